// Where a search does not look: the kernel's own file systems, other file
// systems with one-file-system, and excluded folders. Each counts as
// content: neither it nor a folder holding it is reported.
#include "EmptyFolderSearch.h"
#include "Mounts.h"
#include "TreeFixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The folders a search of root reports, relative to root, sorted; " WRONG
// ID" follows one reported with a device and inode not its own.
QStringList found(const QByteArray &root, bool oneFileSystem = false, const QByteArrayList &exclude = {},
                  unsigned threads = 1)
{
    EmptyFolderSearch search;
    search.mOneFileSystem = oneFileSystem;
    search.mExcludePatterns = exclude;
    search.mListingThreads = threads;
    bool isEmpty = false;
    (void)search.traverse(FolderItem::fromPath(root), isEmpty);
    QStringList result;
    for (const FoundItem &item : search.takeFoundItems()) {
        const QByteArray path = item.folder.nativePath();
        struct stat st;
        const bool rightId = ::lstat(path.constData(), &st) == 0 && FileId{st.st_dev, st.st_ino} == item.id;
        result << (path == root ? QStringLiteral(".") : QString::fromUtf8(path.mid(root.size() + 1)))
                + (rightId ? QString() : QStringLiteral(" WRONG ID"));
    }
    result.sort();
    return result;
}

// A mount table in which folder holds a file system of type fsType on a
// device of its own.
QByteArray fakeMountInfo(TreeFixture &tree, const QByteArray &folder, const char *fsType)
{
    QFile real(QStringLiteral("/proc/self/mountinfo"));
    (void)real.open(QIODevice::ReadOnly);
    tree.write("mountinfo", real.readAll() + "9999 1 0:999 / " + folder + " rw - " + fsType + " none rw\n");
    return tree.path("mountinfo");
}

} // namespace

class TestBoundaries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Mounts::setMountInfoForTesting({}); }

    // A mount below the searched folder, as the mount table gives it.
    void mountsBelowTheStart_data()
    {
        QTest::addColumn<QByteArray>("fsType");
        QTest::addColumn<bool>("oneFileSystem");
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<QStringList>("expected");
        const QStringList entered{".", "A", "A/m", "B"};
        const QStringList skipped{"B"};
        for (unsigned threads : {1u, 3u}) {
            const QByteArray t = "/-j" + QByteArray::number(threads);
            QTest::newRow("proc" + t) << QByteArray("proc") << false << threads << skipped;
            QTest::newRow("cgroup2" + t) << QByteArray("cgroup2") << false << threads << skipped;
            QTest::newRow("autofs" + t) << QByteArray("autofs") << false << threads << skipped;
            QTest::newRow("ext4, crossed" + t) << QByteArray("ext4") << false << threads << entered;
            QTest::newRow("ext4, one file system" + t) << QByteArray("ext4") << true << threads << skipped;
            QTest::newRow("tmpfs, crossed" + t) << QByteArray("tmpfs") << false << threads << entered;
        }
    }

    void mountsBelowTheStart()
    {
        QFETCH(QByteArray, fsType);
        QFETCH(bool, oneFileSystem);
        QFETCH(unsigned, threads);
        QFETCH(QStringList, expected);
        TreeFixture tree({"root/A/m/", "root/B/"});
        Mounts::setMountInfoForTesting(fakeMountInfo(tree, tree.path("root/A/m"), fsType.constData()));
        QCOMPARE(found(tree.path("root"), oneFileSystem, {}, threads), expected);
    }

    // A real file system mounted inside: -x stays on the start's volume.
    // Crossed, the mount point is reported as the top of that file system.
    void oneFileSystemWithARealMount()
    {
        TreeFixture tree({"A/m/", "B/"});
        if (::geteuid() != 0 || ::mount("none", tree.path("A/m").constData(), "tmpfs", 0, nullptr) != 0)
            QSKIP("no tmpfs can be mounted here");
        const QStringList crossed = found(tree.root());
        const QStringList stayed = found(tree.root(), true);
        ::umount(tree.path("A/m").constData());
        QCOMPARE(crossed, (QStringList{".", "A", "A/m", "B"}));
        QCOMPARE(stayed, QStringList{"B"});
    }

    void exclusions_data()
    {
        QTest::addColumn<QByteArrayList>("patterns");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QByteArrayList{} << QStringList{"A", "A/node_modules", "A/node_modules/x", "B", "B/cache"};
        QTest::newRow("a name") << QByteArrayList{"node_modules"} << QStringList{"B", "B/cache"};
        QTest::newRow("a name glob") << QByteArrayList{"node_*"} << QStringList{"B", "B/cache"};
        QTest::newRow("a path from the start") << QByteArrayList{"B/cache"}
                                               << QStringList{"A", "A/node_modules", "A/node_modules/x"};
        QTest::newRow("a path glob") << QByteArrayList{"*/node_modules/"} << QStringList{"B", "B/cache"};
        QTest::newRow("repeated") << QByteArrayList{"cache", "x"} << QStringList{};
        QTest::newRow("matches nothing") << QByteArrayList{"zzz", "Q/cache"}
                                         << QStringList{"A", "A/node_modules", "A/node_modules/x", "B", "B/cache"};
    }

    void exclusions()
    {
        QFETCH(QByteArrayList, patterns);
        QFETCH(QStringList, expected);
        TreeFixture tree({"root/A/node_modules/x/", "root/B/cache/", "root/keep"});
        QCOMPARE(found(tree.path("root"), false, patterns), expected);
        QCOMPARE(found(tree.path("root"), false, patterns, 3), expected);
    }

    // A start folder on the kernel's own file systems is refused, by the
    // command too, and nothing is searched.
    void startOnAKernelFileSystemIsRefused()
    {
        TreeFixture tree({"A/", "keep"});
        QCOMPARE(EmptyFolderSearch::kernelFileSystemOf(tree.root()), QByteArray());
        QCOMPARE(EmptyFolderSearch::kernelFileSystemOf("/proc/self"), QByteArray("proc"));
        QCOMPARE(EmptyFolderSearch::kernelFileSystemOf("/sys/kernel"), QByteArray("sysfs"));

        QProcess cli;
        cli.start(QStringLiteral(BRINDLEWICK_CLI), {QStringLiteral("/sys/kernel"), QFile::decodeName(tree.root())});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 1);
        QCOMPARE(cli.readAllStandardOutput(), tree.path("A") + '\n');
        QVERIFY(cli.readAllStandardError().contains("/sys/kernel: not searched: it is on sysfs"));
    }

    // The command's options reach the search.
    void commandOptions()
    {
        TreeFixture tree({"A/node_modules/", "B/", "keep"});
        QProcess cli;
        cli.start(QStringLiteral(BRINDLEWICK_CLI), {QStringLiteral("-x"), QStringLiteral("--exclude"),
                                                    QStringLiteral("node_modules"), QFile::decodeName(tree.root())});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(cli.readAllStandardOutput(), tree.path("B") + '\n');
    }
};

QTEST_GUILESS_MAIN(TestBoundaries)
#include "tst_boundaries.moc"
