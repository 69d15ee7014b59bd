#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A folder tree made for one test in a temporary folder.
//
// Entries are written as paths relative to the root: "a.txt" is an empty
// file, "A/" a folder, "A/B/.cache/" a nested folder (parents are made as
// needed), "l -> ../x" a symbolic link. Names may hold any byte but "/"
// and NUL, so fixtures also take raw bytes.
class TreeFixture
{
public:
    TreeFixture();
    explicit TreeFixture(const QStringList &entries);
    // The tree in a new temporary folder inside parent ("/dev/shm" for a
    // volume without a Trash).
    TreeFixture(const QByteArray &parent, const QStringList &entries);
    // Removes the tree byte-exact, names that are not UTF-8 included.
    ~TreeFixture();
    TreeFixture(const TreeFixture &) = delete;
    TreeFixture &operator=(const TreeFixture &) = delete;

    [[nodiscard]] bool isValid() const { return mDir.isValid(); }
    // The root folder, absolute, no trailing separator.
    [[nodiscard]] QByteArray root() const { return mRoot; }
    [[nodiscard]] QByteArray path(const QByteArray &relative) const;

    void add(const QByteArray &entry);
    void write(const QByteArray &relative, const QByteArray &contents);

private:
    QTemporaryDir mDir;
    QByteArray mRoot;
};

// Removes path and everything below it without following links, by bytes.
void removeTree(const QByteArray &path);

// Runs body in a child process that has given up root's privileges (it runs
// as "nobody"), so that permission bits are honoured even when the tests run
// as root. Whatever body returns travels back to the caller. Without root
// the body simply runs here.
QByteArray runWithoutPrivileges(const std::function<QByteArray()> &body);

// Makes folder (and everything in it) reachable for the unprivileged user.
void openUpForOthers(const QByteArray &folder);
