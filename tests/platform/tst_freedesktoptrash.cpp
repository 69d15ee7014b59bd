#include "FreedesktopTrash.h"
#include "SystemLog.h"
#include "LoopVolume.h"
#include "TrashFolder.h"
#include "TreeFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using TrashFolder::onDisk;
using TrashFolder::recordedPath;

class TestFreedesktopTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void movesIntoTheUsersTrash_data();
    void movesIntoTheUsersTrash();
    void failuresAreNeverZero_data();
    void failuresAreNeverZero();
    void permissionDenied();
    void volumeWithItsOwnTrash();
    void missingGioIsLoggedAndMovesNothing();

private:
    TreeFixture mHome;
    QByteArray mTrash;
};

void TestFreedesktopTrash::initTestCase()
{
    QVERIFY(mHome.isValid());
    // Before GLib first reads them; it keeps what it read.
    const QByteArray home = mHome.root();
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/data");
    mTrash = home + "/data/Trash";
    // The unprivileged case below must be able to reach the Trash.
    QVERIFY(::mkdir((home + "/data").constData(), 0777) == 0);
    QVERIFY(::mkdir(mTrash.constData(), 0777) == 0);
    QVERIFY(::mkdir((mTrash + "/files").constData(), 0777) == 0);
    QVERIFY(::mkdir((mTrash + "/info").constData(), 0777) == 0);
    for (const QByteArray &dir : {home, home + "/data", mTrash, mTrash + "/files", mTrash + "/info"})
        QVERIFY(::chmod(dir.constData(), 0777) == 0);
}

void TestFreedesktopTrash::movesIntoTheUsersTrash_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("survivor"); // must stay where it is

    QTest::newRow("file") << QByteArrayList{"plain.txt"} << QByteArray("plain.txt") << QByteArray();
    QTest::newRow("folder with content") << QByteArrayList{"Full/.DS_Store", "Full/Inner/"} << QByteArray("Full")
                                         << QByteArray();
    QTest::newRow("name with spaces") << QByteArrayList{"two words/"} << QByteArray("two words") << QByteArray();
    QTest::newRow("link to a folder") << QByteArrayList{"Target/keep.txt", "link -> Target"} << QByteArray("link")
                                      << QByteArray("Target/keep.txt");
    QTest::newRow("name that is not UTF-8") << QByteArrayList{"caf\xe9/"} << QByteArray("caf\xe9") << QByteArray();
    QTest::newRow("dangling link") << QByteArrayList{"dangling -> nowhere"} << QByteArray("dangling") << QByteArray();
}

void TestFreedesktopTrash::movesIntoTheUsersTrash()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, survivor);

    TreeFixture tree;
    for (const QByteArray &entry : entries)
        tree.add(entry);
    const QByteArray path = tree.path(name);
    QCOMPARE(FreedesktopTrash::moveToTrash(path), 0);
    QVERIFY(!onDisk(path));
    QVERIFY(onDisk(mTrash + "/files/" + name));
    QCOMPARE(recordedPath(mTrash + "/info/" + name + ".trashinfo"), path);
    if (!survivor.isEmpty())
        QVERIFY(onDisk(tree.path(survivor)));
}

void TestFreedesktopTrash::failuresAreNeverZero_data()
{
    QTest::addColumn<QByteArray>("where");
    QTest::addColumn<int>("code");

    QTest::newRow("gone") << QByteArray("home") << -43;
    QTest::newRow("volume without a Trash") << QByteArray("/dev/shm") << -120;
    QTest::newRow("empty path") << QByteArray() << FreedesktopTrash::kBadName;
}

void TestFreedesktopTrash::failuresAreNeverZero()
{
    QFETCH(QByteArray, where);
    QFETCH(int, code);

    QByteArray path;
    std::unique_ptr<QTemporaryDir> shm;
    TreeFixture tree({"present/"});
    if (where == "home") {
        path = tree.path("missing");
    } else if (!where.isEmpty()) {
        shm = std::make_unique<QTemporaryDir>(QFile::decodeName(where) + QStringLiteral("/bw-trash-XXXXXX"));
        QVERIFY(shm->isValid());
        path = QFile::encodeName(shm->path()) + "/item";
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
    }
    QCOMPARE(FreedesktopTrash::moveToTrash(path), code);
    if (!path.isEmpty() && where != "home")
        QVERIFY(onDisk(path));
}

void TestFreedesktopTrash::permissionDenied()
{
    // The item's folder belongs to root: nobody may take the item out of it.
    TreeFixture tree({"Locked/victim.txt"});
    openUpForOthers(tree.root());
    const QByteArray path = tree.path("Locked/victim.txt");
    const QByteArray code = runWithoutPrivileges([&] { return QByteArray::number(FreedesktopTrash::moveToTrash(path)); });
    if (::geteuid() != 0)
        QSKIP("needs root to drop privileges");
    QCOMPARE(code.toInt(), FreedesktopTrash::kPermissionDenied);
    QVERIFY(onDisk(path));
    QVERIFY(!onDisk(mTrash + "/info/victim.txt.trashinfo")); // the half-made entry is undone
}

void TestFreedesktopTrash::volumeWithItsOwnTrash()
{
    LoopVolume volume;
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("no loop-mounted volume here: ") + volume.error()));
    const QByteArray path = volume.root() + "/Folder";
    QVERIFY(::mkdir(path.constData(), 0755) == 0);
    QCOMPARE(FreedesktopTrash::moveToTrash(path), 0);
    QVERIFY(!onDisk(path));
    const QByteArray trash = volume.root() + "/.Trash-" + QByteArray::number(::getuid());
    QVERIFY(onDisk(trash + "/files/Folder"));
    // A volume's Trash records the path from the volume's top.
    QCOMPARE(recordedPath(trash + "/info/Folder.trashinfo"), QByteArray("Folder"));
}

void TestFreedesktopTrash::missingGioIsLoggedAndMovesNothing()
{
    // Without GIO the move fails as an I/O error, the item stays, and the
    // system log says why; with it back, the next move works.
    TreeFixture tree({"Keep/"});
    QByteArrayList logged;
    const SystemLog::Sink previous = SystemLog::setSink([&](const QByteArray &line) { logged << line; });
    FreedesktopTrash::setGioLibraryForTesting("libbrindlewick-no-such-gio.so.0");
    const int code = FreedesktopTrash::moveToTrash(tree.path("Keep"));
    FreedesktopTrash::setGioLibraryForTesting("libgio-2.0.so.0");
    SystemLog::setSink(previous);

    QCOMPARE(code, FreedesktopTrash::kIoError);
    QVERIFY(onDisk(tree.path("Keep")));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged[0].startsWith("Cannot load GIO for the Trash: ") && logged[0].contains("no-such-gio"),
             logged[0].constData());
    QCOMPARE(FreedesktopTrash::moveToTrash(tree.path("Keep")), FreedesktopTrash::kMoved);
}

QTEST_GUILESS_MAIN(TestFreedesktopTrash)
#include "tst_freedesktoptrash.moc"
