/*
 * Runs the move-to-Trash code in Files against real folders and checks both the disk and the
 * events that reach the Finder. main lays out a Trash in a temporary folder, points the
 * environment at it before anything else starts, and hands its path to the test object. The cases
 * then call Files directly: home items are looked up in that Trash by their original path, while
 * folders on /dev/shm bring out the code -120. A FinderRecorder shows what was handed on, and a
 * LogCapture shows what was logged.
 */
#include "Application.h"
#include "FileManager.h"
#include "Files.h"
#include "FinderAppleEvents.h"
#include "FinderRecorder.h"
#include "LoopVolume.h"
#include "ObjcRuntime.h"
#include "SystemLog.h"
#include "TrashFolder.h"
#include "TreeFixture.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using TrashFolder::onDisk;

namespace {

// Collects the system log's lines while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // The sink keeps a pointer to this object, which is why copying is deleted and why the
        // destructor must replace the sink before lines is destroyed.
        SystemLog::setSink([this](const QByteArray &line) { lines.append(line); });
    }
    ~LogCapture() { SystemLog::setSink({}); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QByteArrayList lines;
};

// Items for a case, written as "home:NAME" (a folder on the home volume),
// "shm:NAME" (a folder on /dev/shm, which has no Trash), "gone:NAME" (never
// made) and "absent" (no item).
class Places
{
public:
    Places() : mShm(QStringLiteral("/dev/shm/bw-trash-XXXXXX")) {}

    // Both temporary folders can fail to be made, so a case checks this before it asks for items.
    [[nodiscard]] bool isValid() const { return mHome.isValid() && mShm.isValid(); }

    // The item a "kind:name" description stands for, made on disk the first
    // time it is asked for.
    FolderItem item(const QByteArray &description)
    {
        // A default-constructed FolderItem is the null item, as opposed to "gone:NAME", which has
        // a path with nothing at it.
        if (description == "absent")
            return {};
        // Splits at the first colon: "shm:X" gives the kind "shm" and the name "X".
        const qsizetype colon = description.indexOf(':');
        const QByteArray kind = description.left(colon);
        const QByteArray name = description.mid(colon + 1);
        // Asking again for the same description gives the same path without touching the disk.
        // Cases can therefore build their expected lists after the call under test, and an item
        // that the call moved away is not made anew.
        const bool first = !mMade.contains(description);
        mMade.insert(description);
        if (kind == "shm") {
            const QByteArray path = QFile::encodeName(mShm.path()) + '/' + name;
            if (first)
                (void)::mkdir(path.constData(), 0755);
            return FolderItem::fromPath(path);
        }
        // "home:A" becomes a folder A holding just a .DS_Store. "gone:NAME" skips this step but
        // shares the return below, so it names a path on the home volume where nothing was made.
        if (kind == "home" && first)
            mHome.add(name + "/.DS_Store");
        return FolderItem::fromPath(mHome.path(name));
    }

    QList<FolderItem> items(const QByteArrayList &descriptions)
    {
        QList<FolderItem> result;
        for (const QByteArray &description : descriptions)
            result.append(item(description));
        return result;
    }

    // Goes through item() too, so the expected URLs come from the same paths as the items given to
    // the code under test.
    QStringList urls(const QByteArrayList &descriptions)
    {
        QStringList result;
        for (const QByteArray &description : descriptions)
            result << item(description).urlString();
        return result;
    }

private:
    TreeFixture mHome;
    QTemporaryDir mShm;
    QSet<QByteArray> mMade;
};

// What the Finder got, up to a sentinel: a waited-for activate event, which
// the Finder handles after everything sent before it.
QList<FinderRecorder::Event> finderEventsSoFar(const FinderRecorder &finder)
{
    // The count is taken before the sentinel is sent; one event more than this is what the wait
    // below looks for.
    const int before = finder.events().size();
    if (!FinderAppleEvents::BringFinderToFront() || !finder.waitForEvents(before + 1))
        return {};
    QList<FinderRecorder::Event> events = finder.events();
    // The sentinel is this function's own event, so it is dropped and the caller sees just what
    // the code under test sent.
    events.removeLast();
    return events;
}

} // namespace

// Each case builds its own items in temporary folders, but they share one Trash for the whole run.
// Arrivals are therefore looked up by original path, not by name, since several cases trash a
// folder called A.
class TestTrash : public QObject
{
    Q_OBJECT

public:
    explicit TestTrash(QByteArray trash) : mTrash(std::move(trash)) {}

private Q_SLOTS:
    void referencesStayWithTheirItem();
    void directMove_data();
    void directMove();
    void refusalsAreLogged();
    void moveItemsToTrashViaFinder_data();
    void moveItemsToTrashViaFinder();
    void handOverToFinder_data();
    void handOverToFinder();
    void trashedFolderIsRestorable();
    void volumeWithItsOwnTrash();

private:
    // The folder that holds files and info, as main laid it out.
    QByteArray mTrash;
};

// A file reference stands for the item it was taken from, not for the path. After A is renamed and
// a new A is made at its path, moving the old reference must fail and leave both folders where
// they are.
void TestTrash::referencesStayWithTheirItem()
{
    TreeFixture tree({"A/keep.txt"});
    // Builds the NSURL by messaging the class through the Objective-C runtime, as this is plain
    // C++ without message syntax.
    const auto nsurl = [](const QString &text) {
        return objc_msgSend<id>(NSClassFromString("NSURL"), sel_registerName("URLWithString:"),
                                NSStringFromUtf8(text.toStdString()));
    };
    FSRef ref;
    QVERIFY(CFURLGetFSRef(nsurl(FolderItem::fromPath(tree.path("A")).urlString()), &ref));

    // Another folder takes A's place: the reference must not move it.
    QVERIFY(::rename(tree.path("A").constData(), tree.path("A-old").constData()) == 0);
    tree.add("A/");
    FSRef target;
    // "Not found" is the right answer although a folder does exist at the path: it is not the one
    // the reference was taken from.
    QCOMPARE(FSMoveObjectToTrashSync(&ref, &target, 0x0C), OSStatus(fnfErr));
    QVERIFY(onDisk(tree.path("A")));
    QVERIFY(onDisk(tree.path("A-old/keep.txt")));

    // No reference can be had for a path with nothing at it, nor for a URL that is not a file URL.
    QVERIFY(!CFURLGetFSRef(nsurl(FolderItem::fromPath(tree.path("missing")).urlString()), &ref));
    QVERIFY(!CFURLGetFSRef(nsurl(QStringLiteral("https://example.org/A")), &ref));
    // A reference that CFURLGetFSRef never filled is told apart from one whose item has gone: it
    // gives errFSBadFSRef, not fnfErr.
    const FSRef madeUp{};
    QCOMPARE(FSMoveObjectToTrashSync(&madeUp, &target, 0x0C), OSStatus(errFSBadFSRef));
}

void TestTrash::directMove_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("onShm");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QByteArray>("survivor"); // must stay where it is

    QTest::newRow("folder") << QByteArrayList{"Folder/.DS_Store"} << QByteArray("Folder") << false << qint64(0)
                            << QByteArray();
    QTest::newRow("link: the link goes, its target stays")
        << QByteArrayList{"Target/keep.txt", "link -> Target"} << QByteArray("link") << false << qint64(0)
        << QByteArray("Target/keep.txt");
    // No entries are made for this row, and directMove takes the empty list as the sign that there
    // is nothing to look for in the Trash afterwards.
    QTest::newRow("already gone counts as moved")
        << QByteArrayList{} << QByteArray("gone") << false << qint64(0) << QByteArray();
    QTest::newRow("volume without a Trash") << QByteArrayList{"Stays/"} << QByteArray("Stays") << true
                                            << qint64(-120) << QByteArray("Stays");
}

void TestTrash::directMove()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, name);
    QFETCH(bool, onShm);
    QFETCH(qint64, code);
    QFETCH(QByteArray, survivor);

    QTemporaryDir shm(QStringLiteral("/dev/shm/bw-trash-XXXXXX"));
    QVERIFY(shm.isValid());
    TreeFixture home;
    // Every path of a case comes from here, so the one flag onShm decides which volume the whole
    // case runs on.
    const auto path = [&](const QByteArray &relative) {
        return onShm ? QFile::encodeName(shm.path()) + '/' + relative : home.path(relative);
    };
    for (const QByteArray &entry : entries) {
        // On /dev/shm entries can only be folders written with a closing slash: "Stays/" loses its
        // last character and mkdir gets "Stays".
        if (onShm)
            QVERIFY(::mkdir(path(entry.chopped(1)).constData(), 0755) == 0);
        else
            home.add(entry);
    }

    // Starts after the fixtures are made, so the lines it holds come from the move alone.
    LogCapture log;
    QCOMPARE(Files::FSMoveToTrash(FolderItem::fromPath(path(name))), code);
    QCOMPARE(log.lines, QByteArrayList()); // neither a move nor -120 is logged
    if (!survivor.isEmpty())
        QVERIFY(onDisk(path(survivor)));
    // Code 0 is also the answer for an item that was already gone, so the Trash is searched only
    // when the case had made something.
    if (code == 0 && !entries.isEmpty()) {
        QVERIFY(!onDisk(path(name)));
        QVERIFY(onDisk(TrashFolder::find(mTrash, path(name))));
    }
}

// Both refusals must give -54 and one log line naming the item. Root makes the folders, then the
// moves run without privileges, because root itself would not be refused.
void TestTrash::refusalsAreLogged()
{
    if (::geteuid() != 0)
        QSKIP("needs root to drop privileges");
    // Locked belongs to root: nobody may take anything out of it. Sealed
    // cannot even be looked into, so its entry cannot be referenced; it
    // still exists, and must not count as moved.
    TreeFixture tree({"Locked/victim", "Sealed/inside"});
    openUpForOthers(tree.root());
    // Done after openUpForOthers so that Sealed ends up closed whatever that call opened. With
    // mode 0700 only its owner, root, can look inside.
    QVERIFY(::chmod(tree.path("Sealed").constData(), 0700) == 0);

    // The unprivileged part brings its findings back as one byte string, and the comparison is
    // made outside it.
    const QByteArray outcome = runWithoutPrivileges([&] {
        QByteArray result;
        for (const QByteArray name : {"Locked/victim", "Sealed/inside"}) {
            LogCapture log;
            const qint64 code = Files::FSMoveToTrash(FolderItem::fromPath(tree.path(name)));
            // Each item adds two lines: its code, then its log lines joined with '|'. A second log
            // line for one item would show up as an extra '|' and fail the comparison.
            result += QByteArray::number(code) + '\n' + log.lines.join('|') + '\n';
        }
        return result;
    });
    QCOMPARE(outcome, "-54\nCan't move to trash (err -54): " + tree.path("Locked/victim") + '\n'
                          + "-54\nCan't move to trash (err -54): " + tree.path("Sealed/inside") + '\n');
    // Checked outside the unprivileged call, because without search permission on Sealed even an
    // existing entry cannot be seen.
    QVERIFY(onDisk(tree.path("Locked/victim")));
    QVERIFY(onDisk(tree.path("Sealed/inside")));
}

void TestTrash::moveItemsToTrashViaFinder_data()
{
    QTest::addColumn<QByteArrayList>("items");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("errMsg");
    QTest::addColumn<QByteArrayList>("noTrash"); // appended after what was there
    QTest::addColumn<QByteArrayList>("toFinder");

    // The same text that the case puts into outMsg before the call, so equality means that the
    // message was left alone.
    const QString untouched = QStringLiteral("as passed in");
    const QString noTrash = QStringLiteral("Volume has no Trash folder");
    QTest::newRow("empty list") << QByteArrayList{} << true << true << false << untouched << QByteArrayList{}
                                << QByteArrayList{};
    QTest::newRow("all move; absent and gone entries skipped")
        << QByteArrayList{"home:A", "absent", "home:B", "gone:C"} << true << true << false << untouched
        << QByteArrayList{} << QByteArrayList{};
    // With separate set, items on a volume without a Trash go to the caller's list, the call
    // reports failure, and the Finder hears nothing.
    QTest::newRow("no Trash, set apart") << QByteArrayList{"shm:X", "shm:Y"} << true << false << true << noTrash
                                         << QByteArrayList{"shm:X", "shm:Y"} << QByteArrayList{};
    QTest::newRow("no Trash beside moved items, set apart")
        << QByteArrayList{"home:A", "shm:X"} << true << false << true << noTrash << QByteArrayList{"shm:X"}
        << QByteArrayList{};
    // Without separate, the same kind of item is no failure: X and Y go to the Finder in their
    // list order, and A, moved directly, is left out of the request.
    QTest::newRow("no Trash, to the Finder") << QByteArrayList{"shm:X", "home:A", "shm:Y"} << false << true << false
                                             << untouched << QByteArrayList{} << QByteArrayList{"shm:X", "shm:Y"};
}

void TestTrash::moveItemsToTrashViaFinder()
{
    QFETCH(QByteArrayList, items);
    QFETCH(bool, separate);
    QFETCH(bool, done);
    QFETCH(bool, failed);
    QFETCH(QString, errMsg);
    QFETCH(QByteArrayList, noTrash);
    QFETCH(QByteArrayList, toFinder);

    Places places;
    QVERIFY(places.isValid());
    FinderRecorder finder;
    // Stands in the list before the call, so the comparison below shows that new entries are
    // appended and old ones kept.
    const FolderItem earlier = FolderItem::fromPath("/earlier/item");
    QList<FolderItem> noTrashItems{earlier};
    bool outFailed = true;
    // Starts as the opposite of the expected value, so the check cannot pass unless the call sets
    // it.
    bool outDone = !done;
    QString outMsg = QStringLiteral("as passed in");
    const QList<FolderItem> list = places.items(items);
    Files::MoveItemsToTrashViaFinder(list, separate, outFailed, outDone, outMsg, noTrashItems);

    QCOMPARE(outDone, done);
    QCOMPARE(outFailed, failed);
    QCOMPARE(outMsg, errMsg);
    QCOMPARE(noTrashItems, QList<FolderItem>{earlier} + places.items(noTrash));
    const QList<FinderRecorder::Event> events = finderEventsSoFar(finder);
    // No entries here means no event at all, not an event with an empty list.
    if (toFinder.isEmpty()) {
        QCOMPARE(events.size(), 0);
    } else {
        QCOMPARE(events.size(), 1);
        // Class and ID are joined for one comparison: "core" and "delo" give "coredelo".
        QCOMPARE(events[0].eventClass + events[0].eventID, QStringLiteral("coredelo"));
        QCOMPARE(events[0].urls, places.urls(toFinder));
    }
    // Uses the list built before the call. "absent" and "gone" entries are passed over, as there
    // was nothing on disk to move or keep.
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].startsWith("home:")) {
            QVERIFY2(!list[i].exists(), items[i].constData());
            QVERIFY(onDisk(TrashFolder::find(mTrash, list[i].nativePath())));
        } else if (items[i].startsWith("shm:")) {
            QVERIFY2(list[i].exists(), items[i].constData()); // nothing here deletes
        }
    }
}

void TestTrash::handOverToFinder_data()
{
    QTest::addColumn<QList<qint64>>("codes");
    QTest::addColumn<QByteArrayList>("failures");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QByteArrayList>("noTrash");
    QTest::addColumn<QByteArrayList>("toFinder");

    // Codes and failures belong together by position: X and Y have -120 and are set apart, while A
    // has -54 and goes to the Finder.
    QTest::newRow("mixed, set apart") << QList<qint64>{-120, -54, -120} << QByteArrayList{"shm:X", "home:A", "shm:Y"}
                                      << true << QByteArrayList{"shm:X", "shm:Y"} << QByteArrayList{"home:A"};
    // Without separate the code makes no difference: -120, -54 and 1 all go to the Finder.
    QTest::newRow("mixed, not set apart")
        << QList<qint64>{-120, -54, 1} << QByteArrayList{"shm:X", "home:A", "home:B"} << false << QByteArrayList{}
        << QByteArrayList{"shm:X", "home:A", "home:B"};
    // Code -120 alone does not set an item apart; it must also still exist. X is gone, so it goes
    // to the Finder, while Y exists and is listed.
    QTest::newRow("no Trash but gone meanwhile: to the Finder")
        << QList<qint64>{-120, -120} << QByteArrayList{"gone:X", "shm:Y"} << true << QByteArrayList{"shm:Y"}
        << QByteArrayList{"gone:X"};
}

void TestTrash::handOverToFinder()
{
    QFETCH(QList<qint64>, codes);
    QFETCH(QByteArrayList, failures);
    QFETCH(bool, separate);
    QFETCH(QByteArrayList, noTrash);
    QFETCH(QByteArrayList, toFinder);

    Places places;
    QVERIFY(places.isValid());
    FinderRecorder finder;
    Files::FailureList list;
    for (int i = 0; i < codes.size(); ++i)
        list.append({codes[i], places.item(failures[i])});
    QList<FolderItem> noTrashItems;
    // Both flags start as the opposite of what must come out, so the call has to write them.
    bool failed = true;
    bool done = false;
    QString errMsg = QStringLiteral("as passed in");
    Files::HandOverToFinder(list, separate, failed, done, errMsg, noTrashItems);

    // The Finder took the request: whatever it does with it, nothing is
    // left to report here.
    QVERIFY(done);
    QVERIFY(!failed);
    QCOMPARE(errMsg, QStringLiteral("as passed in"));
    QCOMPARE(noTrashItems, places.items(noTrash));
    const QList<FinderRecorder::Event> events = finderEventsSoFar(finder);
    // All items travel in one request, whatever mixture of codes they came with.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].urls, places.urls(toFinder));
}

void TestTrash::trashedFolderIsRestorable()
{
    TreeFixture tree({"Project/.DS_Store", "Project/Empty/"});
    // Written apart from the other entries because its contents are compared after the folder is
    // put back.
    tree.write("Project/Icon\r", "icon");
    const QByteArray path = tree.path("Project");
    bool failed = true;
    bool done = false;
    QString errMsg;
    QList<FolderItem> noTrashItems;
    Files::MoveItemsToTrashViaFinder({FolderItem::fromPath(path)}, true, failed, done, errMsg, noTrashItems);
    QVERIFY(done);
    QVERIFY(!failed);
    QVERIFY(!onDisk(path));

    // What the desktop's Trash reads to put it back: the info file with the
    // original path and the deletion date, beside the item itself.
    const QByteArray trashed = TrashFolder::find(mTrash, path);
    QVERIFY(!trashed.isEmpty());
    // The name is taken from where the item landed, not from the original path: the Trash may have
    // given it another name, and the info file follows that one.
    const QByteArray name = trashed.mid(trashed.lastIndexOf('/') + 1);
    QFile info(QFile::decodeName(mTrash + "/info/" + name + ".trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    // The date is one line among others, and MultilineOption lets ^ and $ match at the ends of
    // that line instead of only at those of the whole text.
    QVERIFY(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"),
                               QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(info.readAll()))
                .hasMatch());

    // Puts the folder back with a plain rename, then checks that the invisible file, the empty
    // folder and the icon's contents all came through.
    QVERIFY(::rename(trashed.constData(), path.constData()) == 0);
    QVERIFY(onDisk(tree.path("Project/.DS_Store")));
    QVERIFY(onDisk(tree.path("Project/Empty")));
    QFile icon(QFile::decodeName(tree.path("Project/Icon\r")));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    QCOMPARE(icon.readAll(), QByteArray("icon"));
}

void TestTrash::volumeWithItsOwnTrash()
{
    LoopVolume volume;
    // Mounting a loop volume is not possible everywhere, so the case is skipped with the volume's
    // own reason.
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("no loop-mounted volume here: ") + volume.error()));
    const QByteArray path = volume.root() + "/Folder";
    QVERIFY(::mkdir(path.constData(), 0755) == 0);
    QCOMPARE(Files::FSMoveToTrash(FolderItem::fromPath(path)), qint64(0));
    // The Trash at the top of a volume carries the user's number: for uid 1000 it is
    // ".Trash-1000".
    const QByteArray trash = volume.root() + "/.Trash-" + QByteArray::number(::getuid());
    QVERIFY(onDisk(TrashFolder::find(trash, path, volume.root())));
}

int main(int argc, char **argv)
{
    // The user's Trash in a folder of this run's own, set before GLib first
    // reads the variables (it keeps what it read). Unprivileged cases must be
    // able to reach it.
    TreeFixture home({"data/Trash/files/", "data/Trash/info/"});
    openUpForOthers(home.root());
    // Sets the modes with chmod, since the umask would cut down those given at creation. The empty
    // name stands for the root of the tree itself.
    for (const QByteArray dir : {"", "data", "data/Trash", "data/Trash/files", "data/Trash/info"})
        (void)::chmod(home.path(dir).constData(), 0777);
    qputenv("HOME", home.root());
    qputenv("XDG_DATA_HOME", home.path("data"));

    // Comes after the environment is set. As home is declared earlier, it is destroyed later, so
    // the Trash outlasts the applications and the test object.
    QApplication qtApplication(argc, argv);
    Application application; // the Finder's answers come back to it
    TestTrash test(home.path("data/Trash"));
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trash.moc"
