/*
 * Builds small trees of folders, files and links in a temporary folder, and helps tests run code
 * without root's rights. The constructors pass each entry to add(), which picks the kind from its
 * spelling and makes missing parents first. A failed step while building ends the program through
 * qFatal, so no test runs on half a tree.
 */
#include "TreeFixture.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TreeFixture::TreeFixture() : mRoot(QFile::encodeName(mDir.path()))
{
}

TreeFixture::TreeFixture(const QStringList &entries) : TreeFixture()
{
    for (const QString &entry : entries)
        add(entry.toUtf8());
}

// Places the tree under a given parent, for instance on another volume. Qt replaces the XXXXXX
// with random characters.
TreeFixture::TreeFixture(const QByteArray &parent, const QStringList &entries)
    : mDir(QFile::decodeName(parent) + QStringLiteral("/brindlewick-XXXXXX")), mRoot(QFile::encodeName(mDir.path()))
{
    for (const QString &entry : entries)
        add(entry.toUtf8());
}

TreeFixture::~TreeFixture()
{
    if (mDir.isValid())
        removeTree(mRoot);
}

void removeTree(const QByteArray &path)
{
    ::nftw(
        path.constData(),
        [](const char *p, const struct stat *, int, FTW *) {
            (void)::remove(p);
            // Zero lets the walk go on, so one entry that can't be removed doesn't stop the rest.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

QByteArray TreeFixture::path(const QByteArray &relative) const
{
    if (relative.isEmpty() || relative == ".")
        return mRoot;
    return mRoot + '/' + relative;
}

static void makeFolders(const QByteArray &path)
{
    QByteArray partial;
    for (const QByteArray &part : path.split('/')) {
        // For "/a/b" the first piece is empty and gives "/", then come "//a" and "//a/b". Linux
        // reads the doubled slash as one.
        if (!partial.isEmpty() || path.startsWith('/'))
            partial += '/';
        partial += part;
        // A folder that exists already is fine, since entries share parents.
        if (!part.isEmpty() && ::mkdir(partial.constData(), 0755) != 0 && errno != EEXIST)
            qFatal("mkdir %s: %s", partial.constData(), std::strerror(errno));
    }
}

void TreeFixture::add(const QByteArray &entry)
{
    // "a -> b" is a link, "a/" a folder, anything else an empty file.
    const qsizetype arrow = entry.indexOf(" -> ");
    if (arrow >= 0) {
        const QByteArray link = path(entry.left(arrow));
        makeFolders(link.left(link.lastIndexOf('/')));
        // The target is stored as written, not placed under the root, so a link may be relative or
        // dangling. In "a/l -> ../x" the arrow is at 3, and the target starts at 7.
        if (::symlink(entry.mid(arrow + 4).constData(), link.constData()) != 0)
            qFatal("symlink %s: %s", link.constData(), std::strerror(errno));
    } else if (entry.endsWith('/')) {
        makeFolders(path(entry.chopped(1)));
    } else {
        write(entry, {});
    }
}

void TreeFixture::write(const QByteArray &relative, const QByteArray &contents)
{
    const QByteArray file = path(relative);
    makeFolders(file.left(file.lastIndexOf('/')));
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, contents.constData(), static_cast<size_t>(contents.size())) != contents.size())
        qFatal("write %s: %s", file.constData(), std::strerror(errno));
    ::close(fd);
}

// Root ignores permission bits, so a test of unreadable folders needs another user. As root, body
// runs in a forked child and its bytes come back through a pipe; changes it makes to variables are
// lost. Otherwise it runs right here.
QByteArray runWithoutPrivileges(const std::function<QByteArray()> &body)
{
    if (::geteuid() != 0)
        return body();
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe: %s", std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group goes first, because a process that has given up root may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const QByteArray result = body();
        qsizetype done = 0;
        // A pipe may take fewer bytes than offered, so the rest is sent in further rounds.
        while (done < result.size()) {
            const ssize_t n = ::write(fds[1], result.constData() + done, static_cast<size_t>(result.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t n;
    // Reading ends when no write end is open, which is why the parent closed its own. It must come
    // before waitpid: a child with more output than the pipe holds would wait for a reader
    // forever.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("unprivileged child failed (status %d)", status);
    return result;
}

void openUpForOthers(const QByteArray &folder)
{
    // The temporary folder itself is private to its owner.
    ::chmod(folder.constData(), 0755);
    ::nftw(
        folder.constData(),
        [](const char *p, const struct stat *st, int, FTW *) {
            // Files and links keep their modes. Without FTW_DEPTH a folder is visited before its
            // contents.
            if (S_ISDIR(st->st_mode))
                ::chmod(p, 0755);
            return 0;
        },
        16, FTW_PHYS);
}
