// The file manager that the Apple events reach ('MACS'): the Trash, the
// permanent removal on a volume without one, showing items, and its answers.
// Runs on a session bus of its own, with the user's Trash in a temporary
// folder and /dev/shm as the volume without a Trash.
#include "AEManager.h"
#include "AppleEvent.h"
#include "FileManager1StandIn.h"
#include "FinderStandIn.h"
#include "TreeFixture.h"

#include <QFile>
#include <QTest>

#include <ftw.h>
#include <algorithm>
#include <sys/stat.h>

namespace {

// lstat looks at the entry itself, so a link counts as present even when its target is missing.
bool onDisk(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// nftw passes no data of the caller's to its callback, and a lambda that captures could not become
// the function pointer it wants. The root and the result list are handed over through these
// variables instead.
thread_local QByteArray tRoot;
thread_local QStringList *tEntries = nullptr;

// Every entry below root with its kind and size, sorted; links are listed,
// never followed.
QStringList snapshot(const QByteArray &root)
{
    QStringList entries;
    tRoot = root;
    tEntries = &entries;
    ::nftw(
        root.constData(),
        [](const char *path, const struct stat *st, int, FTW *) {
            // FTW_PHYS makes nftw report a link as itself, so the 'l' case can occur.
            const char kind = S_ISDIR(st->st_mode) ? 'd' : S_ISLNK(st->st_mode) ? 'l' : 'f';
            // A folder "b c" below the root becomes "/b%20c d0", and a five-byte file a/x becomes
            // "/a/x f5". Names are percent-encoded, so the first space always ends the path.
            // Folders are given size 0, because their real size depends on the file system and can
            // change with their entries.
            tEntries->append(QString::fromLatin1(QByteArray(path).mid(tRoot.size()).toPercentEncoding("/")) + ' '
                             + QLatin1Char(kind) + QString::number(S_ISDIR(st->st_mode) ? 0 : st->st_size));
            return 0;
        },
        16, FTW_PHYS);
    tEntries = nullptr;
    // nftw visits entries in whatever order the folder gives them, so two snapshots can be
    // compared only when sorted.
    entries.sort();
    return entries;
}

// hasNumber keeps an answer without an error number apart from one that carries 0.
struct Answer
{
    bool sent = false;
    bool hasNumber = false;
    std::int32_t number = 0;
    QString text;
};

// Sends the event with the items as its direct object and waits for the
// answer.
Answer send(const QString &eventClass, const QString &eventID, const QList<QByteArray> &paths)
{
    std::optional<AppleEvent> event = AppleEvent::create(eventClass, eventID, QStringLiteral("MACS"));
    AppleEventDescList list;
    for (const QByteArray &path : paths)
        list.appendFolderItem(FolderItem::fromPath(path));
    (void)event->setDescListParam(QStringLiteral("----"), list);
    event->setTimeout(20);
    Answer answer;
    answer.sent = event->send();
    // Asks for the number as a 32-bit integer; if the reply has none, hasNumber stays false.
    answer.hasNumber = AEGetParamPtr(event->replyPtr(), keyErrorNumber, typeSInt32, nullptr, &answer.number,
                                     sizeof answer.number, nullptr)
        == noErr;
    DescType type = 0;
    Size size = 0;
    if (AESizeOfParam(event->replyPtr(), keyErrorString, &type, &size) == noErr) {
        // The text is converted to UTF-8 on reading and may then need more bytes than the stored
        // form, so the buffer has four times its size. The actual length cuts off the rest.
        QByteArray text(size * 4, '\0');
        Size actual = 0;
        (void)AEGetParamPtr(event->replyPtr(), keyErrorString, typeUTF8Text, nullptr, text.data(), text.size(), &actual);
        answer.text = QString::fromUtf8(text.left(actual));
    }
    return answer;
}

} // namespace

class TstFinderStandIn : public QObject
{
    Q_OBJECT

    TreeFixture mHome;
    QByteArray mTrash;
    std::unique_ptr<FinderStandIn> mFinder;
    QList<QUrl> mOpened;

private Q_SLOTS:
    void initTestCase()
    {
        // Before GLib first reads them; it keeps what it read.
        qputenv("HOME", mHome.root());
        qputenv("XDG_DATA_HOME", mHome.root() + "/data");
        mTrash = mHome.root() + "/data/Trash";
        mFinder = std::make_unique<FinderStandIn>();
        FinderStandIn::setFolderOpenerForTesting([this](const QUrl &url) { mOpened.append(url); });
    }

    // The opener set in initTestCase captures this object and must not stay behind after the
    // tests.
    void cleanupTestCase() { FinderStandIn::setFolderOpenerForTesting({}); }

    // Runs before each case and each data row, so folders opened earlier are not counted.
    void init() { mOpened.clear(); }

    // Items go to the user's Trash; one already gone needs nothing more.
    void deleteMovesToTheTrash()
    {
        TreeFixture tree({"a/.DS_Store", "b c/", "keep/x.txt", "keep/.DS_Store"});
        const QStringList kept = snapshot(tree.path("keep"));
        // The item "gone" was never made; it must not turn the answer into an error.
        const Answer answer = send("core", "delo", {tree.path("a"), tree.path("b c"), tree.path("gone")});
        QVERIFY(answer.sent);
        QVERIFY(answer.hasNumber);
        QCOMPARE(answer.number, 0);
        QCOMPARE(answer.text, QString());
        QVERIFY(!onDisk(tree.path("a")));
        QVERIFY(!onDisk(tree.path("b c")));
        // Expects the plain names "a" and "b c" in the Trash, so no case that runs earlier may
        // trash items with these names.
        QVERIFY(onDisk(mTrash + "/files/a/.DS_Store"));
        QVERIFY(onDisk(mTrash + "/info/b c.trashinfo"));
        QCOMPARE(snapshot(tree.path("keep")), kept);
    }

    // On /dev/shm the Trash refuses, and only what is still empty goes.
    void deleteOnAVolumeWithoutTrash_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<int>("number");
        // A folder counts as empty as long as everything below it, at any depth, is invisible; sub
        // holds only an icon file, so F goes.
        QTest::newRow("still empty") << QStringList{"F/.DS_Store", "F/sub/Icon\r", "G/"} << QStringList{"F", "G"}
                                     << QStringList{"F", "G"} << 0;
        // One visible file deep inside keeps all of F, its .DS_Store included, and gives -47. G is
        // judged by itself and still goes.
        QTest::newRow("a visible file appeared")
            << QStringList{"F/.DS_Store", "F/sub/new.txt", "G/"} << QStringList{"F", "G"} << QStringList{"G"} << -47;
        QTest::newRow("invisible link inside: only the link goes")
            << QStringList{"F/.out -> OUTSIDE", "F/.hidden"} << QStringList{"F"} << QStringList{"F"} << 0;
        QTest::newRow("visible link inside: kept") << QStringList{"F/.DS_Store", "F/data -> OUTSIDE"}
                                                   << QStringList{"F"} << QStringList{} << -47;
        // A link given as the item itself is refused with -54 and stays, unlike an invisible link
        // found inside a folder.
        QTest::newRow("the folder is a link") << QStringList{"F -> OUTSIDE"} << QStringList{"F"} << QStringList{}
                                              << -54;
        QTest::newRow("an invisible file of a found folder")
            << QStringList{"F/.DS_Store", "F/x.txt"} << QStringList{"F/.DS_Store"} << QStringList{"F/.DS_Store"} << 0;
        QTest::newRow("a visible file") << QStringList{"F/x.txt"} << QStringList{"F/x.txt"} << QStringList{} << -54;
    }

    void deleteOnAVolumeWithoutTrash()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, items);
        QFETCH(QStringList, gone);
        QFETCH(int, number);
        // Target of the links in the entries. It holds visible and invisible files, so following a
        // link would leave a mark whichever kind was removed.
        TreeFixture outside({"data/keep.txt", "data/.keep", "data/inner/"});
        TreeFixture volume("/dev/shm", {});
        QVERIFY(volume.isValid());
        // Takes each entry by value because replace() changes the string in place.
        for (QString entry : entries)
            volume.add(entry.replace(QLatin1String("OUTSIDE"), QFile::decodeName(outside.path("data"))).toUtf8());
        const QStringList outsideBefore = snapshot(outside.root());
        // What must be left: everything but the items that may go.
        QStringList expected;
        // The expectation is drawn from the disk before the event is sent, so it includes the real
        // kinds and sizes.
        for (const QString &entry : snapshot(volume.root())) {
            const bool goes = std::any_of(gone.cbegin(), gone.cend(), [&](const QString &path) {
                // Encoded in the same way as in snapshot(). For "F" the prefix is "/F", and the
                // space or slash required after it matches "/F d0" and "/F/.DS_Store f0" but not
                // another item such as "/F2 d0".
                const QString shown = QLatin1Char('/') + QString::fromLatin1(path.toUtf8().toPercentEncoding("/"));
                return entry.startsWith(shown + QLatin1Char(' ')) || entry.startsWith(shown + QLatin1Char('/'));
            });
            if (!goes)
                expected.append(entry);
        }

        QList<QByteArray> paths;
        for (const QString &item : items)
            paths.append(volume.path(item.toUtf8()));
        const Answer answer = send("core", "delo", paths);
        QVERIFY(answer.sent);
        QVERIFY(answer.hasNumber);
        QCOMPARE(answer.number, number);
        QCOMPARE(answer.text.isEmpty(), number == 0);
        QCOMPARE(snapshot(volume.root()), expected);
        // Nothing that a link points to may have changed.
        QCOMPARE(snapshot(outside.root()), outsideBefore);
    }

    // A folder kept on the volume without a Trash is kept whole, and its
    // answer says which one and why; what could go has gone.
    void mixedVolumesAnswerPerItem()
    {
        TreeFixture home({"trashed/"});
        TreeFixture volume("/dev/shm", {"F/.DS_Store", "F/new.txt", "G/.DS_Store"});
        const QStringList keptF = snapshot(volume.path("F"));
        const Answer answer = send("core", "delo", {home.path("trashed"), volume.path("F"), volume.path("G")});
        QCOMPARE(answer.number, -47);
        QVERIFY(answer.text.contains(QString::fromUtf8(volume.path("F"))));
        // Only F failed, so the text has one line; a second failure report would bring a line
        // break.
        QCOMPARE(answer.text.count(QLatin1Char('\n')), 0);
        QVERIFY(!onDisk(home.path("trashed")));
        QVERIFY(!onDisk(volume.path("G")));
        QCOMPARE(snapshot(volume.path("F")), keptF);
    }

    void showItemsWithoutAFileManagerOpensTheirFolders()
    {
        TreeFixture tree({"a/x.txt", "a/y/", "b/"});
        // x.txt and y share the folder a, b lies in the root, and gone/z does not exist. Four
        // items thus lead to two folders, each opened once and in order of first appearance.
        const Answer answer = send("misc", "mvis", {tree.path("a/x.txt"), tree.path("a/y"), tree.path("b"),
                                                    tree.path("gone/z")});
        QCOMPARE(answer.number, 0);
        // Opening may follow after the answer has come back, so the check is repeated until it
        // holds or times out.
        QTRY_COMPARE(mOpened.size(), 2);
        QCOMPARE(mOpened, (QList<QUrl>{QUrl::fromLocalFile(QFile::decodeName(tree.path("a"))),
                                       QUrl::fromLocalFile(QFile::decodeName(tree.root()))}));
    }

    void showItemsGoesToTheFileManager()
    {
        FileManager1StandIn fileManager;
        QVERIFY(fileManager.start());
        TreeFixture tree({"a b/"});
        // The byte 0xff is not valid UTF-8, so the name survives only if the URL is made from raw
        // bytes.
        tree.add("c\xff/");
        const QList<QByteArray> paths{tree.path("a b"), tree.path("c\xff")};
        const Answer answer = send("misc", "mvis", paths + QList<QByteArray>{tree.path("gone")});
        QCOMPARE(answer.number, 0);
        QStringList urls;
        for (const QByteArray &path : paths)
            urls.append(FolderItem::fromPath(path).urlString());
        // Both existing items arrive in a single call, and the missing one is left out.
        QTRY_COMPARE(fileManager.shownItems(), (QList<QStringList>{urls}));
        // Leaves time for a late fallback to show itself before the check that no folder was
        // opened.
        QTest::qWait(50);
        QVERIFY(mOpened.isEmpty());
    }

    void showItemsFallsBackWhenTheFileManagerRefuses()
    {
        FileManager1StandIn fileManager;
        // With true the file manager gets the request but refuses it.
        QVERIFY(fileManager.start(true));
        TreeFixture tree({"a/"});
        QCOMPARE(send("misc", "mvis", {tree.path("a")}).number, 0);
        QTRY_COMPARE(mOpened, (QList<QUrl>{QUrl::fromLocalFile(QFile::decodeName(tree.root()))}));
        // Shows that the file manager was asked once before the folder was opened instead.
        QCOMPARE(fileManager.shownItems().size(), 1);
    }

    void showNothingWhenNothingExists()
    {
        TreeFixture tree;
        // Having nothing to show is not an error.
        QCOMPARE(send("misc", "mvis", {tree.path("gone")}).number, 0);
        QTest::qWait(50);
        QVERIFY(mOpened.isEmpty());
    }

    void otherEventsAreAnswered_data()
    {
        QTest::addColumn<QString>("eventClass");
        QTest::addColumn<QString>("eventID");
        QTest::addColumn<int>("number");
        QTest::newRow("activate") << "misc" << "actv" << 0;
        // The two refused rows each have one half that belongs to a known event, so class and ID
        // must match together.
        QTest::newRow("unknown ID") << "core" << "dele" << int(errAEEventNotHandled);
        QTest::newRow("unknown class") << "aevt" << "delo" << int(errAEEventNotHandled);
    }

    void otherEventsAreAnswered()
    {
        QFETCH(QString, eventClass);
        QFETCH(QString, eventID);
        QFETCH(int, number);
        TreeFixture tree({"a/"});
        const Answer answer = send(eventClass, eventID, {tree.path("a")});
        QVERIFY(answer.sent);
        QVERIFY(answer.hasNumber);
        QCOMPARE(answer.number, number);
        QCOMPARE(answer.text.isEmpty(), number == 0);
        // The item went along with the event, so it would be missing if an unknown event were
        // taken for a removal.
        QVERIFY(onDisk(tree.path("a")));
    }
};

QTEST_GUILESS_MAIN(TstFinderStandIn)
#include "tst_finderstandin.moc"
