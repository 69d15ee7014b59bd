// Deleting an empty folder for good: what may go, what must stay, and tries
// to make the removal touch what it must not.
#include "EmptyFolderRemoval.h"
#include "FreedesktopTrash.h"
#include "Mounts.h"
#include "OpenDescriptors.h"
#include "TrashFolder.h"
#include "TreeFixture.h"

#include "PosixFs.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using EmptyFolderRemoval::Outcome;
using EmptyFolderRemoval::Stage;

namespace {

thread_local QByteArray tSnapshotRoot;
thread_local QStringList *tSnapshot = nullptr;

// Every entry below root (root itself left out) with its kind, sorted; links
// are listed, never followed.
QStringList snapshot(const QByteArray &root)
{
    QStringList entries;
    tSnapshotRoot = root;
    tSnapshot = &entries;
    ::nftw(
        root.constData(),
        [](const char *path, const struct stat *st, int, FTW *) {
            const QByteArray p(path);
            if (p != tSnapshotRoot) {
                const char kind = S_ISDIR(st->st_mode) ? 'd' : S_ISLNK(st->st_mode) ? 'l' : 'f';
                tSnapshot->append(QString::fromLatin1(p.mid(tSnapshotRoot.size() + 1).toPercentEncoding("/")) + ' '
                                  + QLatin1Char(kind));
            }
            return 0;
        },
        16, FTW_PHYS);
    tSnapshot = nullptr;
    entries.sort();
    return entries;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Outside data a removal must never reach: a folder with a visible file and
// an invisible one, beside the folder to remove.
const QStringList kOutside = {"outside/keep.txt", "outside/.keep", "outside/inner/"};

class HookGuard
{
public:
    explicit HookGuard(std::function<void(Stage, const QByteArray &)> fn)
    {
        EmptyFolderRemoval::setHookForTesting(std::move(fn));
    }
    ~HookGuard() { EmptyFolderRemoval::setHookForTesting({}); }
    HookGuard(const HookGuard &) = delete;
    HookGuard &operator=(const HookGuard &) = delete;
};

// Moves the folder to the Trash (trash) or deletes it, found below root.
EmptyFolderRemoval::Action act(bool trash, const QByteArray &path, const QByteArray &root, FileId id = {})
{
    const EmptyFolderRemoval::Target target{path, root, id, false};
    return trash ? EmptyFolderRemoval::moveToTrash(target) : EmptyFolderRemoval::deleteForGood(target);
}

FileId idOf(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? FileId{st.st_dev, st.st_ino} : FileId{};
}

// Makes a visible entry of the given kind at path: a file, a named pipe, a
// socket, a link, or a hard link to the file link.
void makeEntry(const QByteArray &kind, const QByteArray &path, const QByteArray &other)
{
    if (kind == "file") {
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);
    } else if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(path.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        ::close(fd);
    } else if (kind == "link") {
        QVERIFY(::symlink(other.constData(), path.constData()) == 0);
    } else if (kind == "hard link") {
        QVERIFY(::link(other.constData(), path.constData()) == 0);
    }
}

} // namespace

class TstEmptyFolderRemoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mHome.isValid());
        qputenv("HOME", mHome.root());
        qputenv("XDG_DATA_HOME", mHome.path("data"));
    }
    void cleanup() { EmptyFolderRemoval::setHookForTesting({}); }

    void removesWhatIsStillEmpty_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty") << QStringList{"F/"};
        QTest::newRow("invisible files") << QStringList{"F/.DS_Store", "F/Icon\r", "F/.hidden", "F/listed name"};
        QTest::newRow("empty folders below, invisible ones too")
            << QStringList{"F/a/b/c/", "F/a/.DS_Store", "F/.cache/x/", "F/.cache/.y", "F/a/b/Icon\r"};
        QTest::newRow("invisible links to outside data")
            << QStringList{"F/.to-outside -> ../outside", "F/sub/.abs -> /", "F/.dangling -> nowhere"};
        QTest::newRow("name listed in a subfolder's .hidden")
            << QStringList{"F/sub/.hidden", "F/sub/notes"};
    }

    void removesWhatIsStillEmpty()
    {
        QFETCH(QStringList, entries);
        TreeFixture tree(kOutside + entries);
        if (exists(tree.path("F/.hidden")))
            tree.write("F/.hidden", "listed name\n");
        if (exists(tree.path("F/sub/.hidden")))
            tree.write("F/sub/.hidden", "notes\n");
        const QStringList outside = snapshot(tree.path("outside"));

        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(tree.path("F"));
        QVERIFY2(result.removed(), qPrintable(result.message));
        QCOMPARE(result.error, 0);
        QVERIFY(result.message.isEmpty());
        QVERIFY(!exists(tree.path("F")));
        QCOMPARE(snapshot(tree.path("outside")), outside);
    }

    // Visible content anywhere below keeps the folder exactly as it was:
    // not even its invisible files go.
    void keepsWhatHasContent_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("visible file") << QStringList{"F/.DS_Store", "F/a.txt"};
        QTest::newRow("visible file deep down") << QStringList{"F/.DS_Store", "F/a/b/c/d.txt", "F/e/"};
        QTest::newRow("inside an invisible folder") << QStringList{"F/.DS_Store", "F/.git/config"};
        QTest::newRow("visible link to outside data") << QStringList{"F/.DS_Store", "F/docs -> ../outside"};
        QTest::newRow("visible dangling link") << QStringList{"F/x/.DS_Store", "F/x/gone -> nowhere"};
        QTest::newRow("file named like Icon") << QStringList{"F/Icon", "F/.DS_Store"};
    }

    void keepsWhatHasContent()
    {
        QFETCH(QStringList, entries);
        TreeFixture tree(kOutside + entries);
        const QStringList before = snapshot(tree.root());

        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(tree.path("F"));
        QVERIFY(!result.removed());
        QCOMPARE(result.error, ENOTEMPTY);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(snapshot(tree.root()), before);
    }

    void refusesWhatIsNoEmptyFolder_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("error");
        QTest::newRow("gone") << QStringList{} << int(ENOENT);
        QTest::newRow("a file") << QStringList{"F"} << int(ENOTDIR);
        QTest::newRow("a link to an empty folder") << QStringList{"empty/.DS_Store", "F -> empty"} << int(ELOOP);
        QTest::newRow("a link to outside data") << QStringList{"F -> outside"} << int(ELOOP);
    }

    void refusesWhatIsNoEmptyFolder()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, error);
        TreeFixture tree(kOutside + entries);
        const QStringList before = snapshot(tree.root());
        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(tree.path("F"));
        QCOMPARE(result.error, error);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(snapshot(tree.root()), before);
    }

    // A link that has taken the place of a folder above the item must not
    // lead the removal to the empty folder it points at.
    void neverFollowsALinkAboveTheItem()
    {
        TreeFixture tree(kOutside + QStringList{"elsewhere/F/.DS_Store", "up -> elsewhere"});
        const QStringList before = snapshot(tree.root());
        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(tree.path("up/F"));
        QCOMPARE(result.error, int(ELOOP));
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(snapshot(tree.root()), before);
    }

    // The tree changes after the search's re-check, while the removal works.
    void keepsWhatChangesDuringRemoval_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("mustStay");
        // change: "file X" makes a visible file X, "link X" swaps the folder
        // for a link to X, "swap" swaps it for another folder holding a
        // visible file.
        QTest::newRow("visible file before a subfolder is listed")
            << int(Stage::Opening) << QByteArray("F/a") << QByteArray("file new.txt") << int(ENOTEMPTY)
            << QStringList{"F/a/new.txt", "F/a"};
        QTest::newRow("visible file after a subfolder was emptied")
            << int(Stage::Removing) << QByteArray("F/a") << QByteArray("file new.txt") << int(ENOTEMPTY)
            << QStringList{"F/a/new.txt"};
        QTest::newRow("visible file in the folder itself, at the end")
            << int(Stage::Removing) << QByteArray("F") << QByteArray("file new.txt") << int(ENOTEMPTY)
            << QStringList{"F/new.txt"};
        QTest::newRow("subfolder swapped for a link to outside data")
            << int(Stage::Opening) << QByteArray("F/a") << QByteArray("link outside") << int(EBUSY)
            << QStringList{"F/a"};
        QTest::newRow("invisible subfolder swapped for a link to outside data")
            << int(Stage::Opening) << QByteArray("F/.b") << QByteArray("link outside") << int(EBUSY)
            << QStringList{"F/.b"};
        QTest::newRow("subfolder swapped for another folder")
            << int(Stage::Opening) << QByteArray("F/a") << QByteArray("swap") << int(EBUSY)
            << QStringList{"F/a/visible.txt"};
        QTest::newRow("emptied subfolder swapped for another folder")
            << int(Stage::Removing) << QByteArray("F/a") << QByteArray("swap") << int(EBUSY)
            << QStringList{"F/a/visible.txt"};
        QTest::newRow("folder swapped for a link before it is opened")
            << int(Stage::Opening) << QByteArray("F") << QByteArray("link outside") << int(EBUSY) << QStringList{"F"};
    }

    void keepsWhatChangesDuringRemoval()
    {
        QFETCH(int, stage);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, change);
        QFETCH(int, error);
        QFETCH(QStringList, mustStay);
        TreeFixture tree(kOutside + QStringList{"F/.DS_Store", "F/a/.x", "F/a/b/", "F/.b/.y", "other/visible.txt"});
        const QStringList outside = snapshot(tree.path("outside"));

        // The folder is set aside under a private name before it is emptied:
        // the change comes to it there, as from a process that holds it open.
        QByteArray aside;
        bool changed = false;
        HookGuard guard([&](Stage at, const QByteArray &path) {
            if (at == Stage::Moved)
                aside = path;
            const QByteArray target = aside + folder.mid(1);
            if (changed || int(at) != stage || path != target)
                return;
            changed = true;
            if (change.startsWith("file ")) {
                QFile file(QFile::decodeName(target + '/' + change.mid(5)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else if (change.startsWith("link ")) {
                QVERIFY(::rename(target.constData(), tree.path("moved-away").constData()) == 0);
                QVERIFY(::symlink(tree.path(change.mid(5)).constData(), target.constData()) == 0);
            } else {
                QVERIFY(::rename(target.constData(), tree.path("moved-away").constData()) == 0);
                QVERIFY(::rename(tree.path("other").constData(), target.constData()) == 0);
            }
        });

        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(tree.path("F"));
        QVERIFY(changed);
        QCOMPARE(result.error, error);
        QVERIFY(!result.message.isEmpty());
        for (const QString &path : mustStay)
            QVERIFY2(exists(tree.path(path.toUtf8())), qPrintable(path));
        QCOMPARE(snapshot(tree.path("outside")), outside);
    }

    // Another file system mounted below the folder is never entered.
    void neverCrossesIntoAnotherVolume()
    {
        TreeFixture tree({"F/.DS_Store", "F/mnt/"});
        if (::mount("none", tree.path("F/mnt").constData(), "tmpfs", 0, nullptr) != 0)
            QSKIP("no tmpfs can be mounted here");
        const QByteArray inside = tree.path("F/mnt/.inside");
        tree.add("F/mnt/.inside");
        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(tree.path("F"));
        const bool insideKept = exists(inside);
        const bool mountKept = exists(tree.path("F/mnt"));
        ::umount(tree.path("F/mnt").constData());
        QCOMPARE(result.error, EXDEV);
        QVERIFY(insideKept);
        QVERIFY(mountKept);
    }

    // The tree changes after the folder was judged empty and just before it
    // is moved (to the Trash, or aside to be deleted). Whatever arrives
    // with it is seen where it went, and the folder is put back as it was;
    // nothing outside the searched folder is touched.
    void changeJustBeforeTheMove_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("outcome");
        for (bool trash : {true, false}) {
            const char *how = trash ? "trash" : "delete";
            for (const char *kind : {"file", "fifo", "socket", "link", "hard link"})
                QTest::addRow("%s, visible %s added", how, kind) << trash << QByteArray(kind) << int(Outcome::Kept);
            QTest::addRow("%s, .hidden emptied", how) << trash << QByteArray(".hidden") << int(Outcome::Kept);
            QTest::addRow("%s, bind mount inside", how) << trash << QByteArray("bind") << int(Outcome::Kept);
            // The same where the kernel cannot refuse the crossing itself.
            QTest::addRow("%s, bind mount inside, no openat2", how)
                << trash << QByteArray("bind without openat2") << int(Outcome::Kept);
            // The folder held is the one found: it goes, the link's target stays.
            QTest::addRow("%s, parent swapped for a link outside", how)
                << trash << QByteArray("parent") << int(trash ? Outcome::Trashed : Outcome::Deleted);
        }
    }

    void changeJustBeforeTheMove()
    {
        QFETCH(bool, trash);
        QFETCH(QByteArray, change);
        QFETCH(int, outcome);
        TreeFixture tree({"P/F/.DS_Store", "P/F/doc", "P/F/m/", "P/keep.txt"});
        tree.write("P/F/.hidden", "doc\n");
        // Outside the searched folder: a folder of the same shape, with a file.
        TreeFixture outside({"F/.DS_Store", "F/doc", "F/m/", "F/precious.txt"});
        const QStringList outsideBefore = snapshot(outside.root());
        const QByteArray found = tree.path("P/F");
        const QByteArray root = tree.path("P");
        bool mounted = false;
        const bool bind = change.startsWith("bind");
        Mounts::setWithoutOpenat2ForTesting(change == "bind without openat2");
        const auto restore = qScopeGuard([] { Mounts::setWithoutOpenat2ForTesting(false); });

        HookGuard guard([&](Stage at, const QByteArray &path) {
            if (at != Stage::Checked || path != found)
                return;
            if (change == ".hidden")
                tree.write("P/F/.hidden", "");
            else if (bind) // an empty folder: only the mount itself keeps F
                mounted = ::mount(outside.path("F/m").constData(), tree.path("P/F/m").constData(), nullptr, MS_BIND,
                                  nullptr) == 0;
            else if (change == "parent") {
                QVERIFY(::rename(tree.path("P").constData(), tree.path("Q").constData()) == 0);
                QVERIFY(::symlink(outside.root().constData(), tree.path("P").constData()) == 0);
            } else
                makeEntry(change, found + "/new", outside.path("F/precious.txt"));
        });
        const EmptyFolderRemoval::Action action = act(trash, found, root, idOf(found));
        const bool stillMounted = mounted && ::umount(tree.path("P/F/m").constData()) == 0;
        if (bind && !mounted)
            QSKIP("no bind mount can be made here");
        QVERIFY(!mounted || stillMounted); // put back with the mount in place

        QCOMPARE(int(action.outcome), outcome);
        QCOMPARE(snapshot(outside.root()), outsideBefore);
        if (change == "parent") {
            QVERIFY(!exists(tree.path("Q/F")));
            return;
        }
        QVERIFY2(action.why.contains(QLatin1String("put back")), qPrintable(action.why));
        if (bind)
            QVERIFY2(action.why.contains(QLatin1String("mount point")), qPrintable(action.why));
        QVERIFY(exists(found + "/.DS_Store") && exists(found + "/doc"));
        if (change != ".hidden" && !bind)
            QVERIFY(exists(found + "/new"));
        QVERIFY(TrashFolder::find(mHome.path("data/Trash"), found).isEmpty());
    }

    // A change made to the folder where it went, by a process that still
    // holds it, keeps it: it is judged there again, and put back.
    void changeWhereItWent_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("trash, file added in the Trash") << true << int(Stage::Moved) << QByteArray("file");
        QTest::newRow("delete, file added aside") << false << int(Stage::Moved) << QByteArray("file");
        // ".hidden" emptied while the subfolders are deleted: the name it
        // hid is visible now, and stays.
        QTest::newRow("delete, .hidden emptied during the deletion") << false << int(Stage::Opening)
                                                                     << QByteArray(".hidden");
    }

    void changeWhereItWent()
    {
        QFETCH(bool, trash);
        QFETCH(int, stage);
        QFETCH(QByteArray, change);
        TreeFixture tree({"F/.DS_Store", "F/doc", "F/sub/.a", "F/sub/.b"});
        tree.write("F/.hidden", "doc\n");
        const QByteArray found = tree.path("F");
        QByteArray where;
        HookGuard guard([&](Stage at, const QByteArray &path) {
            if (at == Stage::Moved)
                where = path;
            if (int(at) != stage || (at == Stage::Opening && path != where + "/sub"))
                return;
            if (change == "file") {
                QFile file(QFile::decodeName(where + "/new"));
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                QFile hidden(QFile::decodeName(where + "/.hidden"));
                QVERIFY(hidden.open(QIODevice::WriteOnly | QIODevice::Truncate));
            }
        });
        const EmptyFolderRemoval::Action action = act(trash, found, tree.root(), idOf(found));
        QCOMPARE(int(action.outcome), int(Outcome::Kept));
        QVERIFY(!where.isEmpty());
        QVERIFY(exists(found + "/doc"));
        QVERIFY(!exists(where));
        if (change == "file")
            QVERIFY(exists(found + "/new") && exists(found + "/.DS_Store"));
    }

    // The look before a move or a deletion reads quickly (a short read ends
    // a folder's listing); the judge once the folder is out of reach reads
    // every folder to its end. With every read made short, the quick look
    // sees nothing in F, and the visible file deep in it still keeps it.
    void quickLookIsCheckedOnceOutOfReach_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::newRow("trash") << true;
        QTest::newRow("delete") << false;
    }

    void quickLookIsCheckedOnceOutOfReach()
    {
        QFETCH(bool, trash);
        TreeFixture tree({"F/.a", "F/.b", "F/sub/.c", "F/sub/visible.txt"});
        const QByteArray found = tree.path("F");
        {
            const UniqueFd fd(::open(found.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!Mounts::listingEnds(fd.get(), true).shortRead)
                QSKIP("the test folder's file system may read short: every look reads to the end there");
        }
        const QStringList before = snapshot(found);
        // Each read holds two entries at most: a folder's first, "." and "..".
        posixfs::setReadBytesForTesting(48);
        const auto restore = qScopeGuard([] { posixfs::setReadBytesForTesting(0); });
        bool outOfReach = false;
        HookGuard guard([&](Stage at, const QByteArray &) { outOfReach = outOfReach || at == Stage::Moved; });
        const EmptyFolderRemoval::Action action = act(trash, found, tree.root(), idOf(found));
        QCOMPARE(int(action.outcome), int(Outcome::Kept));
        QVERIFY2(outOfReach, "the quick look saw the visible file: the judge afterwards went untried");
        QVERIFY(action.why.endsWith(QLatin1String("so it was put back")));
        QCOMPARE(snapshot(found), before);
    }

    // What may not go is refused before anything is touched: a folder that
    // is not the one found, one in the Trash, one holding the Trash, and a
    // removal that could not finish (this user may not remove the folder
    // from its parent).
    void refusedBeforeAnythingIsTouched_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QByteArray>("situation");
        QTest::addColumn<QString>("why");
        for (bool trash : {true, false}) {
            const char *how = trash ? "trash" : "delete";
            QTest::addRow("%s, replaced by another empty folder", how) << trash << QByteArray("replaced")
                                                                      << QStringLiteral("replaced");
            QTest::addRow("%s, inside the Trash", how) << trash << QByteArray("in trash") << QStringLiteral("in the Trash");
            QTest::addRow("%s, holds the Trash", how) << trash << QByteArray("holds trash") << QStringLiteral("Trash folder");
            QTest::addRow("%s, the searched folder itself", how) << trash << QByteArray("root")
                                                                << QStringLiteral("protected: searched folder");
        }
        QTest::addRow("delete, read-only parent") << false << QByteArray("read-only") << QString();
        QTest::addRow("delete, another user's folder in a sticky folder") << false << QByteArray("sticky") << QString();
    }

    void refusedBeforeAnythingIsTouched()
    {
        QFETCH(bool, trash);
        QFETCH(QByteArray, situation);
        QFETCH(QString, why);
        TreeFixture tree({"P/F/.DS_Store", "P/F/sub/.x"});
        QByteArray found = tree.path("P/F");
        QByteArray root = tree.path("P");
        FileId id = idOf(found);
        if (situation == "replaced") {
            tree.add("P/G/");
            QVERIFY(::rename(found.constData(), tree.path("old").constData()) == 0);
            QVERIFY(::rename(tree.path("P/G").constData(), found.constData()) == 0);
        } else if (situation == "in trash") {
            const QByteArray trashed = mHome.path("data/Trash/files/F");
            QVERIFY(QDir().mkpath(QFile::decodeName(trashed + "/sub")));
            found = trashed;
            root = mHome.root();
            id = idOf(found);
        } else if (situation == "holds trash") {
            QVERIFY(QDir().mkpath(QFile::decodeName(mHome.path("data/Trash/files"))));
            found = mHome.path("data");
            root = mHome.root();
            id = idOf(found);
        } else if (situation == "root") {
            root = found;
        }
        const QStringList before = snapshot(tree.root());
        const QStringList homeBefore = snapshot(mHome.root());

        EmptyFolderRemoval::Action action;
        if (situation == "read-only" || situation == "sticky") {
            if (::geteuid() != 0)
                QSKIP("needs root to make a folder of another user");
            openUpForOthers(tree.root());
            // nobody may write into F and below, but not into P; or P is a
            // sticky folder that F's owner (uid 1) shares with nobody.
            QVERIFY(::chmod(root.constData(), situation == "sticky" ? 01777 : 0755) == 0);
            for (const QByteArray &p : {found, found + "/sub", found + "/.DS_Store", found + "/sub/.x"})
                QVERIFY(::chown(p.constData(), situation == "sticky" ? 1 : 65534, 65534) == 0);
            QVERIFY(::chmod(found.constData(), 0777) == 0);
            const QByteArray said = runWithoutPrivileges([&] {
                const auto a = EmptyFolderRemoval::deleteForGood({found, root, id, false});
                return QByteArray::number(int(a.outcome)) + ' ' + a.why.toUtf8();
            });
            QVERIFY2(said.startsWith(QByteArray::number(int(Outcome::Failed))), said.constData());
        } else {
            action = act(trash, found, root, id);
            QCOMPARE(int(action.outcome),
                     int(situation == "holds trash" || situation == "root" ? Outcome::Kept : Outcome::Failed));
            QVERIFY2(action.why.contains(why), qPrintable(action.why));
        }
        QCOMPARE(snapshot(tree.root()), before);
        QCOMPARE(snapshot(mHome.root()), homeBefore);
    }

    // Paths far longer than PATH_MAX are reached through descriptors.
    void longPaths_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::newRow("trash") << true;
        QTest::newRow("delete") << false;
    }

    void longPaths()
    {
        QFETCH(bool, trash);
        TreeFixture tree({"P/"});
        QByteArray relative = "P";
        int fd = ::open(tree.path("P").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const QByteArray name(200, 'd');
        while (relative.size() < 5000) {
            QVERIFY(::mkdirat(fd, name.constData(), 0755) == 0);
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            relative += '/' + name;
        }
        QVERIFY(::mkdirat(fd, "F", 0755) == 0);
        QVERIFY(::close(::openat(fd, "F/.DS_Store", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) == 0);
        ::close(fd);
        const QByteArray found = tree.path(relative + "/F");
        const EmptyFolderRemoval::Action action = act(trash, found, tree.path("P"));
        QVERIFY2(action.done(), qPrintable(action.why));
        int error = 0;
        const UniqueFd deep = posixfs::openDirectory(tree.path(relative).constData(), error);
        QVERIFY(deep);
        struct stat st;
        QCOMPARE(::fstatat(deep.get(), "F", &st, AT_SYMLINK_NOFOLLOW), -1);
        if (trash)
            QVERIFY(exists(action.trashedPath + "/.DS_Store"));
        // The chain left is empty: it goes the same way.
        QVERIFY(act(false, tree.path("P/" + name), tree.path("P")).done());
    }

    // Folders acted on side by side are handed on in their order, on the
    // calling thread; a stop starts nothing more, and every folder started
    // is handed on.
    void actOnAllHandsOnInOrder_data()
    {
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<bool>("stop");
        for (unsigned threads : {1u, 2u, 4u}) {
            QTest::addRow("%u threads", threads) << threads << false;
            QTest::addRow("%u threads, stopped", threads) << threads << true;
        }
    }

    void actOnAllHandsOnInOrder()
    {
        QFETCH(unsigned, threads);
        QFETCH(bool, stop);
        constexpr std::size_t kCount = 200;
        std::mutex lock;
        std::set<std::size_t> acted;
        std::atomic<int> entered{0};
        bool sideBySide = false;
        const auto actOn = [&](std::size_t i) {
            if (i < 2 && threads > 1) {
                // The first two wait for each other: they must run at once.
                ++entered;
                for (int waited = 0; entered < 2 && waited < 5000; ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::lock_guard guard(lock);
                sideBySide = entered >= 2;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50 * ((kCount - i) % 7)));
            const std::lock_guard guard(lock);
            acted.insert(i);
            return EmptyFolderRemoval::Action{EmptyFolderRemoval::Outcome::Kept, int(i), {}, {}, {}};
        };
        std::vector<std::size_t> handed;
        std::atomic<std::size_t> handedCount{0}; // stopped() is asked on the workers
        const std::thread::id caller = std::this_thread::get_id();
        bool onCaller = true;
        const std::size_t count = EmptyFolderRemoval::actOnAll(
            kCount, threads, actOn,
            [&](std::size_t i, const EmptyFolderRemoval::Action &action) {
                onCaller = onCaller && std::this_thread::get_id() == caller && action.error == int(i);
                handed.push_back(i);
                ++handedCount;
            },
            [&] { return stop && handedCount >= 5; });

        QVERIFY(onCaller);
        QCOMPARE(count, handed.size());
        for (std::size_t i = 0; i < handed.size(); ++i)
            QCOMPARE(handed[i], i);
        QCOMPARE(acted.size(), handed.size()); // nothing started and left unreported
        if (stop)
            QVERIFY(count >= 5 && count < kCount);
        else
            QCOMPARE(count, kCount);
        QCOMPARE(sideBySide, threads > 1);
    }

    // Folders of one name, from many parents, go to the Trash side by side:
    // each gets a name of its own there and a record of where it was. The
    // judges on the four threads close what they open together; nothing
    // stays open once the clean-up is done.
    void sameNamesSideBySide()
    {
        QStringList entries;
        for (int i = 0; i < 30; ++i)
            entries << QStringLiteral("P%1/same/.DS_Store").arg(i) << QStringLiteral("P%1/same/sub/Icon\r").arg(i);
        TreeFixture tree(entries);
        std::vector<EmptyFolderRemoval::Target> targets;
        for (int i = 0; i < 30; ++i)
            targets.push_back({tree.path("P" + QByteArray::number(i) + "/same"), tree.root(), {}, false});
        QSet<QByteArray> trashedAt;
        // One Trash, found once, shared by the four threads.
        const ProtectedFolders protection({tree.root()});
        std::atomic<bool> heldAfterMove{false};
        const int before = openDescriptorCount();
        auto bins = std::make_unique<FreedesktopTrash::Bins>();
        const std::size_t count = EmptyFolderRemoval::actOnAll(
            targets.size(), 4,
            [&](std::size_t i) {
                EmptyFolderRemoval::Action action = EmptyFolderRemoval::moveToTrash(targets[i], protection, bins.get());
                if (isHeldOpen(action.trashedPath))
                    heldAfterMove = true;
                return action;
            },
            [&](std::size_t, const EmptyFolderRemoval::Action &action) {
                QCOMPARE(action.outcome, EmptyFolderRemoval::Outcome::Trashed);
                trashedAt.insert(action.trashedPath);
            },
            [] { return false; });
        bins.reset(); // it holds the Trash open for the clean-up
        QCOMPARE(openDescriptorCount(), before);
        QVERIFY(!heldAfterMove);
        QCOMPARE(count, targets.size());
        QCOMPARE(trashedAt.size(), qsizetype(targets.size()));
        for (const EmptyFolderRemoval::Target &target : targets) {
            QVERIFY(!exists(target.path));
            const QByteArray place = TrashFolder::find(mHome.path("data/Trash"), target.path);
            QVERIFY2(trashedAt.contains(place), target.path.constData());
            QVERIFY(exists(place + "/.DS_Store"));
        }
    }

    void removeItem_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<int>("error");
        QTest::newRow("invisible file") << QByteArray("F/.DS_Store") << 0;
        QTest::newRow("Icon file") << QByteArray("F/Icon\r") << 0;
        QTest::newRow("invisible link, not its target") << QByteArray("F/.out -> ../outside") << 0;
        QTest::newRow("visible file") << QByteArray("F/a.txt") << int(EPERM);
        QTest::newRow("visible link") << QByteArray("F/out -> ../outside") << int(EPERM);
        QTest::newRow("empty folder") << QByteArray("F/sub/") << 0;
    }

    void removeItem()
    {
        QFETCH(QByteArray, item);
        QFETCH(int, error);
        TreeFixture tree(kOutside + QStringList{"F/keep/"});
        tree.add(item);
        QByteArray relative = item.contains(" -> ") ? item.left(item.indexOf(" -> ")) : item;
        if (relative.endsWith('/'))
            relative.chop(1);
        const QStringList outside = snapshot(tree.path("outside"));

        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeItem(tree.path(relative));
        QCOMPARE(result.error, error);
        QCOMPARE(exists(tree.path(relative)), error != 0);
        QVERIFY(exists(tree.path("F/keep")));
        QCOMPARE(snapshot(tree.path("outside")), outside);
    }

private:
    TreeFixture mHome{{"data/Trash/files/", "data/Trash/info/"}};
};

QTEST_GUILESS_MAIN(TstEmptyFolderRemoval)
#include "tst_emptyfolderremoval.moc"
