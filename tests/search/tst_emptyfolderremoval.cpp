// Deleting an empty folder for good: what may go, what must stay, and tries
// to make the removal touch what it must not.
#include "EmptyFolderRemoval.h"
#include "TreeFixture.h"

#include <QTest>

#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

} // namespace

class TstEmptyFolderRemoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QVERIFY(result.message.contains(QString::fromUtf8(tree.path("F"))));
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

        const QByteArray target = tree.path(folder);
        bool changed = false;
        HookGuard guard([&](Stage at, const QByteArray &path) {
            if (changed || int(at) != stage || path != target)
                return;
            changed = true;
            if (change.startsWith("file ")) {
                tree.add(folder + '/' + change.mid(5));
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
};

QTEST_GUILESS_MAIN(TstEmptyFolderRemoval)
#include "tst_emptyfolderremoval.moc"
