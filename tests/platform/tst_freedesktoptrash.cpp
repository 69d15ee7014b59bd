/*
 * Moves real files and folders to the Trash and then looks on disk: the item gone from its place
 * and present under files/, with a .trashinfo record under info/. The home Trash is a throwaway
 * one that initTestCase() sets up through the environment; the slots share it, so an entry left by
 * one is still there for the next. Trash folders on other volumes are tried on a LoopVolume, and
 * those checks are skipped where none can be mounted. The last two slots drive binFor(),
 * moveInto() and putBack() directly instead of going through moveToTrash().
 */
#include "FreedesktopTrash.h"
#include "PosixFs.h"
#include "LoopVolume.h"
#include "TrashFolder.h"
#include "TreeFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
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
    void volumeTrashRules_data();
    void volumeTrashRules();
    void homeTrashElsewhere();
    void putBackUndoesAMove();
    void binsAreFoundOncePerVolume();

private:
    // Holds the home Trash for the whole run; as a member it outlives the slots, so mTrash stays a
    // valid path.
    TreeFixture mHome;
    QByteArray mTrash;
};

// A failed check here stops the whole run, so no slot goes on to use the real home Trash.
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
    // The process umask cuts the mode given to mkdir(): with 022, 0777 becomes 0755. chmod() is
    // not subject to it, so the folders end up writable for others.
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
    // The link itself has to move. Following it would take Target away, and keep.txt, named as the
    // survivor, would be gone.
    QTest::newRow("link to a folder") << QByteArrayList{"Target/keep.txt", "link -> Target"} << QByteArray("link")
                                      << QByteArray("Target/keep.txt");
    // The lone byte 0xe9 is not valid UTF-8, so a detour through QString could change the name;
    // the test passes names as QByteArray from end to end.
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
    QCOMPARE(FreedesktopTrash::moveToTrash(path).code, 0);
    QVERIFY(!onDisk(path));
    QVERIFY(onDisk(mTrash + "/files/" + name));
    // In the home Trash the record holds the item's full original path, unlike on a volume of its
    // own, where it starts from the volume's top.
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
    // Declared outside the branch because QTemporaryDir deletes its folder when destroyed, and the
    // item has to exist until the last check.
    std::unique_ptr<QTemporaryDir> shm;
    TreeFixture tree({"present/"});
    if (where == "home") {
        path = tree.path("missing");
    } else if (!where.isEmpty()) {
        shm = std::make_unique<QTemporaryDir>(QFile::decodeName(where) + QStringLiteral("/bw-trash-XXXXXX"));
        QVERIFY(shm->isValid());
        // The item is a folder inside the temporary one, so its parent is writable and the volume
        // is what stands in the way of the move.
        path = QFile::encodeName(shm->path()) + "/item";
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
    }
    QCOMPARE(FreedesktopTrash::moveToTrash(path).code, code);
    // Only the refused item on the other volume was there to begin with; the other two rows have
    // nothing that could stay.
    if (!path.isEmpty() && where != "home")
        QVERIFY(onDisk(path));
}

void TestFreedesktopTrash::permissionDenied()
{
    // The item's folder belongs to root: nobody may take the item out of it.
    TreeFixture tree({"Locked/victim.txt"});
    openUpForOthers(tree.root());
    const QByteArray path = tree.path("Locked/victim.txt");
    const QByteArray code = runWithoutPrivileges([&] { return QByteArray::number(FreedesktopTrash::moveToTrash(path).code); });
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
    QCOMPARE(FreedesktopTrash::moveToTrash(path).code, 0);
    QVERIFY(!onDisk(path));
    const QByteArray trash = volume.root() + "/.Trash-" + QByteArray::number(::getuid());
    QVERIFY(onDisk(trash + "/files/Folder"));
    // A volume's Trash records the path from the volume's top.
    QCOMPARE(recordedPath(trash + "/info/Folder.trashinfo"), QByteArray("Folder"));
}

// The rules of a volume's own Trash, on a loop-mounted ext4 volume. Only a
// kind of volume without a Trash is ever called one: a Trash folder that is
// unsafe, or a disk that is full, is a failure that moves nothing.
void TestFreedesktopTrash::volumeTrashRules_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("trash"); // where the item must land, from the volume's top; empty: nowhere
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("why");

    // The expected folder names depend on who runs the test: effective user 1000 gives .Trash-1000
    // and .Trash/1000.
    const QByteArray uid = QByteArray::number(::geteuid());
    QTest::newRow("no Trash yet: .Trash-UID is made") << QByteArray() << ".Trash-" + uid << 0 << QString();
    QTest::newRow("sticky .Trash: .Trash/UID") << QByteArray("sticky") << ".Trash/" + uid << 0 << QString();
    QTest::newRow("a .Trash that is not sticky is passed over")
        << QByteArray("not sticky") << ".Trash-" + uid << 0 << QString();
    QTest::newRow("a .Trash that is a link is passed over") << QByteArray("shared link") << ".Trash-" + uid << 0
                                                            << QString();
    QTest::newRow(".Trash-UID planted as a link") << QByteArray("own link") << QByteArray() << FreedesktopTrash::kIoError
                                                  << QStringLiteral("symbolic link");
    QTest::newRow(".Trash-UID of another user") << QByteArray("foreign") << QByteArray()
                                                << FreedesktopTrash::kPermissionDenied << QStringLiteral("another user");
    QTest::newRow("full volume") << QByteArray("full") << QByteArray() << FreedesktopTrash::kDiskFull
                                 << QStringLiteral("could not be made");
    QTest::newRow("an earlier item of that name keeps its record")
        << QByteArray("taken") << ".Trash-" + uid << 0 << QString();
}

void TestFreedesktopTrash::volumeTrashRules()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, trash);
    QFETCH(int, code);
    QFETCH(QString, why);

    LoopVolume volume;
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("no loop-mounted volume here: ") + volume.error()));
    const QByteArray top = volume.root();
    const QByteArray own = top + "/.Trash-" + QByteArray::number(::geteuid());
    // Lies outside the volume as the target of the planted links, to show whether a move reached
    // through them.
    TreeFixture elsewhere({"target/keep.txt"});
    const QByteArray item = top + "/Folder";
    // Made before the setup runs, because the full volume might have no room for it afterwards.
    QVERIFY(::mkdir(item.constData(), 0755) == 0);
    if (setup == "sticky" || setup == "not sticky") {
        QVERIFY(::mkdir((top + "/.Trash").constData(), 0777) == 0);
        // Set apart from mkdir() so the umask cannot change it. 01777 and 0777 differ in the
        // sticky bit alone, which decides between .Trash/UID and .Trash-UID.
        QVERIFY(::chmod((top + "/.Trash").constData(), setup == "sticky" ? 01777 : 0777) == 0);
    } else if (setup == "shared link") {
        QVERIFY(::symlink(elsewhere.path("target").constData(), (top + "/.Trash").constData()) == 0);
    } else if (setup == "own link") {
        QVERIFY(::symlink(elsewhere.path("target").constData(), own.constData()) == 0);
    } else if (setup == "foreign") {
        QVERIFY(::mkdir(own.constData(), 0700) == 0);
        // This is a real folder with mode 0700, so its owner alone is what gets it refused.
        QVERIFY(::chown(own.constData(), 65534, 65534) == 0);
    } else if (setup == "full") {
        // Every block taken, with writes no larger than a block.
        const int filler = ::open((top + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(filler >= 0);
        const QByteArray block(1024, 'x');
        // Ends at the first write that returns 0 or -1; on a full volume that is -1 with ENOSPC.
        while (::write(filler, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        ::close(filler);
    } else if (setup == "taken") {
        QVERIFY(::mkdir(own.constData(), 0700) == 0);
        QVERIFY(::mkdir((own + "/files").constData(), 0700) == 0);
        QVERIFY(::mkdir((own + "/info").constData(), 0700) == 0);
        // Only the record exists, with no files/Folder beside it. The name still counts as taken,
        // because moving the item in under it would overwrite this record.
        QFile earlier(QFile::decodeName(own + "/info/Folder.trashinfo"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("[Trash Info]\nPath=earlier\nDeletionDate=2020-01-01T00:00:00\n");
    }

    const FreedesktopTrash::Status status = FreedesktopTrash::moveToTrash(item);
    QCOMPARE(status.code, code);
    QVERIFY2(status.why.contains(why), qPrintable(status.why));
    QVERIFY(status.code != FreedesktopTrash::kNoTrashOnVolume);
    // Rows that expect a refusal: the item stays, and the link's target has gained neither files
    // nor info, which a Trash set up through the link would have left there.
    if (trash.isEmpty()) {
        QVERIFY(onDisk(item));
        QVERIFY(!onDisk(elsewhere.path("target/files")) && !onDisk(elsewhere.path("target/info")));
        return;
    }
    QVERIFY(!onDisk(item));
    // Folder.trashinfo is in the way in the taken row, so the item and its new record both become
    // Folder.2, while the path in that record stays Folder, the name to restore.
    const QByteArray name = setup == "taken" ? QByteArray("Folder.2") : QByteArray("Folder");
    QVERIFY(onDisk(top + '/' + trash + "/files/" + name));
    // A volume's Trash records the path from the volume's top.
    QCOMPARE(recordedPath(top + '/' + trash + "/info/" + name + ".trashinfo"), QByteArray("Folder"));
    if (setup == "taken")
        QCOMPARE(recordedPath(top + '/' + trash + "/info/Folder.trashinfo"), QByteArray("earlier"));
    QVERIFY(onDisk(elsewhere.path("target/keep.txt")));
}

// The home Trash follows XDG_DATA_HOME: on another volume, items of this
// volume go to this volume's own Trash; where it cannot be made, the move
// fails and says why.
void TestFreedesktopTrash::homeTrashElsewhere()
{
    LoopVolume volume;
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("no loop-mounted volume here: ") + volume.error()));
    // The variable is process-wide and later slots rely on mTrash, so the value from
    // initTestCase() is put back below.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    QTemporaryDir shm(QStringLiteral("/dev/shm/bw-data-XXXXXX"));
    QVERIFY(shm.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(shm.path()));
    const QByteArray item = volume.root() + "/Folder";
    QVERIFY(::mkdir(item.constData(), 0755) == 0);
    const FreedesktopTrash::Status elsewhere = FreedesktopTrash::moveToTrash(item);

    // XDG_DATA_HOME is a file: the home Trash cannot be made.
    TreeFixture tree({"data", "Keep/"});
    // A regular file can hold no entries, so a Trash folder beneath it cannot be created.
    qputenv("XDG_DATA_HOME", tree.path("data"));
    const FreedesktopTrash::Status blocked = FreedesktopTrash::moveToTrash(tree.path("Keep"));
    // Restored before the results are compared: a failed QCOMPARE or QVERIFY returns from the slot
    // at once and would skip this.
    qputenv("XDG_DATA_HOME", saved);

    QCOMPARE(elsewhere.code, 0);
    QVERIFY(onDisk(volume.root() + "/.Trash-" + QByteArray::number(::geteuid()) + "/files/Folder"));
    QCOMPARE(blocked.code, FreedesktopTrash::kIoError);
    QVERIFY2(blocked.why.contains(QLatin1String("could not be made")) && blocked.why.contains(QLatin1String("data")),
             qPrintable(blocked.why));
    QVERIFY(onDisk(tree.path("Keep")));
}

// A move is undone exactly: the item goes back under its name and its
// record goes; never over something that took the name meanwhile.
void TestFreedesktopTrash::putBackUndoesAMove()
{
    TreeFixture tree({"Folder/.DS_Store"});
    int error = 0;
    // The calls below take the parent as an open descriptor plus a name in it; this object owns
    // the descriptor and has to outlive them.
    const UniqueFd parent = posixfs::openDirectory(tree.root().constData(), error);
    QVERIFY(parent);
    FreedesktopTrash::Bin bin;
    // The Bin is found from the descriptor's volume, here the home Trash, and serves both moves.
    QVERIFY(FreedesktopTrash::binFor(parent.get(), bin).ok());
    // moveInto() fills in the name the item got in the Trash. It can differ from the original, as
    // Folder.2 does in volumeTrashRules(), so the later checks use it.
    QByteArray trashed;
    QVERIFY(FreedesktopTrash::moveInto(bin, parent.get(), "Folder", tree.path("Folder"), trashed).ok());
    QVERIFY(onDisk(mTrash + "/info/" + trashed + ".trashinfo"));
    QVERIFY(FreedesktopTrash::putBack(bin, trashed, parent.get(), "Folder").ok());
    QVERIFY(onDisk(tree.path("Folder/.DS_Store")));
    QVERIFY(!onDisk(mTrash + "/files/" + trashed) && !onDisk(mTrash + "/info/" + trashed + ".trashinfo"));

    QVERIFY(FreedesktopTrash::moveInto(bin, parent.get(), "Folder", tree.path("Folder"), trashed).ok());
    // A new, empty Folder takes the name. It lacks .DS_Store, so finding that file in the Trash
    // below proves that the old folder is still there whole.
    tree.add("Folder/");
    const FreedesktopTrash::Status taken = FreedesktopTrash::putBack(bin, trashed, parent.get(), "Folder");
    QVERIFY(!taken.ok());
    QVERIFY(taken.why.contains(QLatin1String("stays in the Trash")));
    QVERIFY(onDisk(mTrash + "/files/" + trashed + "/.DS_Store")); // still restorable, with its record
    QVERIFY(onDisk(mTrash + "/info/" + trashed + ".trashinfo"));
}

// A clean-up finds each volume's Trash once: items on one volume share it,
// another volume gets its own, and a Trash that could not be found is
// looked for again for the next item.
void TestFreedesktopTrash::binsAreFoundOncePerVolume()
{
    TreeFixture tree({"A/", "B/"});
    FreedesktopTrash::Bins bins;
    const UniqueFd a(::open(tree.path("A").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd b(::open(tree.path("B").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::shared_ptr<const FreedesktopTrash::Bin> home, again;
    QCOMPARE(bins.binFor(a.get(), home).code, 0);
    QCOMPARE(bins.binFor(b.get(), again).code, 0);
    // Compares the pointers, not the paths: the second item has to get the very same Bin, not an
    // equal one found again.
    QCOMPARE(again.get(), home.get());
    QCOMPARE(home->path, mTrash);

    LoopVolume volume;
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("no loop-mounted volume here: ") + volume.error()));
    const QByteArray own = volume.root() + "/.Trash-" + QByteArray::number(::geteuid());
    // A link in place of .Trash-UID makes the first lookup fail, as in the planted link row of
    // volumeTrashRules_data().
    QVERIFY(::symlink(tree.path("A").constData(), own.constData()) == 0);
    const UniqueFd top(::open(volume.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::shared_ptr<const FreedesktopTrash::Bin> onVolume;
    QCOMPARE(bins.binFor(top.get(), onVolume).code, int(FreedesktopTrash::kIoError));
    // With the link gone the same Bins object has to look again. A remembered failure would give
    // kIoError a second time.
    QVERIFY(::unlink(own.constData()) == 0);
    QCOMPARE(bins.binFor(top.get(), onVolume).code, 0);
    QVERIFY(onVolume && onVolume.get() != home.get());
    QCOMPARE(onVolume->path, own);
    QCOMPARE(bins.binFor(b.get(), again).code, 0);
    QCOMPARE(again.get(), home.get());
}

QTEST_GUILESS_MAIN(TestFreedesktopTrash)
#include "tst_freedesktoptrash.moc"
