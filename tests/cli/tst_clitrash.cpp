/*
 * Checks how empty folders are trashed or deleted in two ways: by running the command-line program
 * as a child process and looking at its exit code, output and the disk, and by calling CliCleanup
 * in this process with its two output streams captured in files. Both ways share the Trash that
 * initTestCase sets up through environment variables, which child processes inherit. Fixtures made
 * without a base folder lie on the Trash's volume, while those under /dev/shm have no Trash, which
 * leads to the deletion path. Tests that need the tree to change midway do it from the hook or a
 * second thread.
 */
#include "CliCleanup.h"
#include "TrashFolder.h"
#include "TreeFixture.h"

#include "EmptyFolderRemoval.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

using TrashFolder::onDisk;

namespace {

// What one run of the command left behind. A default-made Run stands for a command that could not
// be run at all.
struct Run
{
    // No finished process can exit with -1, so a missing terminal or a crash fails a comparison
    // with any expected code.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The freedesktop Trash of the tests: HOME and XDG_DATA_HOME in a temporary
// folder on the same volume as the fixtures, for this process (set before
// GLib first reads them) and for every command it runs.
struct TestHome
{
    // The trailing slashes make folders, so files and info exist before the first move.
    TreeFixture home{{"data/Trash/files/", "data/Trash/info/"}};
    // Computed from home, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    QByteArray trash = home.path("data/Trash");

    TestHome()
    {
        // Changes the environment of the whole process. A QProcess started without an environment
        // of its own passes it on, so runCli needs no further set-up.
        qputenv("HOME", home.root());
        qputenv("XDG_DATA_HOME", home.path("data"));
    }
    // Where the item that was at original lies in the Trash, or empty.
    [[nodiscard]] QByteArray trashed(const QByteArray &original) const { return TrashFolder::find(trash, original); }
};

// Runs brindlewick-cli. With answer set, its standard input is a terminal
// on which answer is typed; without, it is an empty pipe.
Run runCli(const QStringList &args, const QByteArray *answer = nullptr)
{
    // The process gets its answer before it asks: a terminal keeps what was typed until somebody
    // reads it, so no waiting for the question is needed here.
    QProcess process;
    process.setProgram(QStringLiteral(BRINDLEWICK_CLI));
    process.setArguments(args);
    // The value -1 marks that no terminal was opened, and the master end is closed further down
    // under the same test.
    int master = -1, slave = -1;
    if (answer) {
        // Makes a pair of connected ends: the child sees the slave as its terminal, and the test
        // types into the master.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return {};
        // Runs in the child after QProcess has set up its standard streams and before the program
        // starts, so dup2 replaces the input pipe. Only calls that are allowed between fork and
        // exec may stand here. The new session cuts the child off from the terminal the tests run
        // on.
        process.setChildProcessModifier([slave] {
            ::setsid();
            // Leaves with a code no test expects, and by _exit, so that the exit handlers copied
            // from the test process do not run in the child.
            if (::dup2(slave, STDIN_FILENO) < 0)
                ::_exit(98);
        });
    }
    process.start();
    // The child holds its own copy of the slave once start() has returned, so the parent's copy
    // can go. The master must stay open until the child ends, as closing it hangs up the terminal.
    if (answer) {
        (void)!::write(master, answer->constData(), static_cast<size_t>(answer->size()));
        ::close(slave);
    } else {
        // Gives the child end of input at once, so a read from standard input cannot block.
        process.closeWriteChannel();
    }
    // While it waits, QProcess keeps reading both output streams, so a child that prints a lot
    // does not get stuck on a full pipe.
    process.waitForFinished(60000);
    if (master >= 0)
        ::close(master);
    // After a crash exitCode() means nothing, so the crash is turned into -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// QProcess encodes its arguments the way file names are encoded, so decoding the path here gives
// the child the same bytes back.
QString arg(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// Builds what a search would have found, but without the folder's identity: the FileId stays
// default-made. The test with the concurrent changer fills in device and inode instead.
FoundItem foundAt(const QByteArray &path, QByteArrayList names = {})
{
    return FoundItem{FolderItem::fromPath(path), std::move(names), FileId{}};
}

// Keeps order and duplicates, so comparing the result also checks the order in which CliCleanup
// returns folders.
QByteArrayList paths(const QList<FoundItem> &items)
{
    QByteArrayList result;
    for (const FoundItem &item : items)
        result << item.folder.nativePath();
    return result;
}

// A file that collects what CliCleanup writes, read back as bytes.
struct Capture
{
    // Removes the file from disk when the Capture goes out of scope.
    QTemporaryFile file;
    // The descriptor exists only once the file is open, so this has to happen before fd() is
    // called.
    Capture() { (void)file.open(); }
    // The descriptor still belongs to file: whoever gets it may write to it but must not close it.
    [[nodiscard]] int fd() { return file.handle(); }
    [[nodiscard]] QByteArray text()
    {
        // Writing through the descriptor moves the offset that it shares with file, so a read
        // without going back to the start would find nothing.
        file.seek(0);
        return file.readAll();
    }
};

} // namespace

// QtTest runs the slots in the order of their declaration, feeds a test the rows of the _data slot
// with its name, and calls cleanup() after each row.
class TestCliTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void topMost_data();
    void topMost();
    void trashMovesTopMostFoldersOnly();
    void volumeWithoutTrash_data();
    void volumeWithoutTrash();
    void deleteWithoutTerminalOrYesRefused();
    void asksOnceOnATerminal_data();
    void asksOnceOnATerminal();
    void jsonSaysWhatHappened();
    void confirmationAnswers_data();
    void confirmationAnswers();
    void changedSinceTheSearchIsLeftAlone_data();
    void changedSinceTheSearchIsLeftAlone();
    void bindMountInsideIsNeverEntered();
    void theTrashIsNeverCleanedUp();
    void stopEndsBetweenFolders();
    void signalEndsTheCleanUp_data();
    void signalEndsTheCleanUp();
    void controlCharactersEscapedOnATerminal();
    void concurrentChangerLosesNothing_data();
    void concurrentChangerLosesNothing();

private:
    // Filled in initTestCase rather than at construction, and alive until the test object goes, so
    // the Trash outlasts the single tests.
    std::unique_ptr<TestHome> mHome;
};

// Nothing empties this Trash between tests, so items pile up in it. Tests find theirs by original
// path, which is unique because the fixtures have folders of their own.
void TestCliTrash::initTestCase()
{
    mHome = std::make_unique<TestHome>();
}

// The hooks capture local variables of their test by reference. Removing the hook after each row,
// failed ones included, keeps it from being called when those variables are gone.
void TestCliTrash::cleanup()
{
    CliCleanup::setHookForTesting({});
}

// The rows list found folders with the inner ones before the outer ones in most cases, so the
// outcome cannot rest on seeing the outermost first. The expected lists keep the order of found.
void TestCliTrash::topMost_data()
{
    QTest::addColumn<QByteArrayList>("found");
    QTest::addColumn<QByteArrayList>("roots");
    QTest::addColumn<QByteArrayList>("expected");

    // /r/A/B/C and /r/A/B lie inside /r/A and go along with it, which leaves /r/A and /r/X.
    QTest::newRow("nested go with the outermost")
        << QByteArrayList{"/r/A/B/C", "/r/A/B", "/r/A", "/r/X"} << QByteArrayList{"/r"}
        << QByteArrayList{"/r/A", "/r/X"};
    // /r was found empty too, but it is the searched folder. It must not swallow /r/A and /r/X,
    // which are then the top-most ones that may go.
    QTest::newRow("the searched folder stays, its folders go")
        << QByteArrayList{"/r/A/B", "/r/A", "/r/X", "/r"} << QByteArrayList{"/r"} << QByteArrayList{"/r/A", "/r/X"};
    // The search reaches /r/S/A from both searched folders, so it is listed twice. /r and /r/S are
    // left out as searched folders, and one /r/S/A remains.
    QTest::newRow("a searched folder inside another stays")
        << QByteArrayList{"/r/S/A", "/r/S", "/r", "/r/S/A"} << QByteArrayList{"/r", "/r/S"}
        << QByteArrayList{"/r/S/A"};
    // Moving /r/A would carry the searched folder /r/A/S away with it, so neither is taken and
    // /r/X alone is left.
    QTest::newRow("a folder that holds a searched folder stays")
        << QByteArrayList{"/r/A/S", "/r/A", "/r/X"} << QByteArrayList{"/r", "/r/A/S"} << QByteArrayList{"/r/X"};
    QTest::newRow("found twice, taken once") << QByteArrayList{"/r/A", "/r/A"} << QByteArrayList{"/r", "/r"}
                                             << QByteArrayList{"/r/A"};
    // As bytes /r/AB/C begins with /r/A, but the next byte is B and not a slash, so it is not
    // inside. A plain prefix test would drop it.
    QTest::newRow("a name that only begins like a found one")
        << QByteArrayList{"/r/AB/C", "/r/A"} << QByteArrayList{"/r"} << QByteArrayList{"/r/AB/C", "/r/A"};
    // The root folder already ends in a slash. Adding another before comparing would give //,
    // which /A does not begin with.
    QTest::newRow("a folder of the root folder") << QByteArrayList{"/A"} << QByteArrayList{"/"}
                                                 << QByteArrayList{"/A"};
}

void TestCliTrash::topMost()
{
    QFETCH(QByteArrayList, found);
    QFETCH(QByteArrayList, roots);
    QFETCH(QByteArrayList, expected);
    QList<FoundItem> items;
    for (const QByteArray &path : found)
        items << foundAt(path);
    QCOMPARE(paths(CliCleanup::topMost(items, roots)), expected);
}

// The top-most empty folders go to the Trash with what they hold, each with
// its .trashinfo; the searched folder, visible files and the folders that
// hold them stay.
void TestCliTrash::trashMovesTopMostFoldersOnly()
{
    // A counts as empty although it holds files: .DS_Store and the icon file, whose name ends in a
    // carriage return, do not make it visible content. Full is kept by keep.txt, but E inside it
    // is a candidate of its own.
    TreeFixture tree({"A/.DS_Store", "A/B/C/Icon\r", "A/D/", "Full/keep.txt", "Full/E/"});
    // With Only gone nothing is left in this tree, which shows that a searched folder stays even
    // then.
    TreeFixture emptyRoot({"Only/"});

    const Run r = runCli({QStringLiteral("--trash"), arg(tree.root()), arg(emptyRoot.root())});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    // Splitting leaves an empty piece after the last newline, which is dropped before the
    // comparison.
    QByteArrayList printed = r.out.split('\n');
    printed.removeAll(QByteArray());
    // The fixtures' temporary names decide which path sorts first, so both lists are sorted and
    // the order of the printed lines is left open.
    std::sort(printed.begin(), printed.end());
    QByteArrayList expected{emptyRoot.path("Only"), tree.path("A"), tree.path("Full/E")};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(printed, expected);

    // A folder that is no longer on disk might also have been deleted. Finding it in the Trash by
    // its original path tells the two apart.
    for (const QByteArray &gone : {tree.path("A"), tree.path("Full/E"), emptyRoot.path("Only")}) {
        QVERIFY2(!onDisk(gone), gone.constData());
        QVERIFY2(!mHome->trashed(gone).isEmpty(), gone.constData()); // recorded by a .trashinfo
    }
    // B and C have no printed line of their own, so they must be found inside the trashed A, down
    // to the hidden file.
    QVERIFY(onDisk(mHome->trashed(tree.path("A")) + "/B/C/Icon\r")); // nested folders went with it
    QVERIFY(onDisk(tree.path("Full/keep.txt")));
    QVERIFY(onDisk(emptyRoot.root())); // the searched folder itself stays, even empty
}

// Both rows use a volume without a Trash. Exit code 1 means that folders were left, and 0 that all
// of them could be dealt with.
void TestCliTrash::volumeWithoutTrash_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("left without --delete") << QStringList{"--trash"} << 1 << false;
    QTest::newRow("deleted with --delete --yes") << QStringList{"--trash", "--delete", "--yes"} << 0 << true;
}

void TestCliTrash::volumeWithoutTrash()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(bool, deleted);

    // Z holds a hidden file inside a hidden folder and still counts as empty, so the deletion has
    // to go down more than one level.
    TreeFixture shm("/dev/shm", {"X/.DS_Store", "X/Y/", "keep.txt", "Z/.cache/.tmp"});
    // QFETCH made a local copy of the options, so adding the path does not change the row.
    const Run r = runCli(options << arg(shm.root()));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(onDisk(shm.path("X")), !deleted);
    QCOMPARE(onDisk(shm.path("Z")), !deleted);
    QVERIFY(onDisk(shm.path("keep.txt")));
    if (deleted) {
        QCOMPARE(r.err, QByteArray());
        QVERIFY(r.out.contains(shm.path("X") + '\n'));
        QVERIFY(r.out.contains(shm.path("Z") + '\n'));
    } else {
        // Standard output lists what was done, so it stays empty when nothing was. The reasons go
        // to standard error.
        QCOMPARE(r.out, QByteArray());
        QVERIFY(r.err.contains("left " + shm.path("X") + ": its volume has no Trash"));
        QVERIFY(r.err.contains("left " + shm.path("Z") + ": its volume has no Trash"));
        // The folders must be left whole: clearing out the hidden files before giving up would be
        // a loss as well.
        QVERIFY(onDisk(shm.path("X/.DS_Store")) && onDisk(shm.path("Z/.cache/.tmp")));
    }
}

// Without a terminal to ask on and without --yes, --delete does nothing at
// all, the Trash moves included.
void TestCliTrash::deleteWithoutTerminalOrYesRefused()
{
    // A could go to the Trash without any question. That it is still there at the end shows that
    // the refusal comes before the first move.
    TreeFixture tree({"A/"});
    TreeFixture shm("/dev/shm", {"X/", "keep.txt"});
    const Run r = runCli({QStringLiteral("--trash"), QStringLiteral("--delete"), arg(tree.root()), arg(shm.root())});
    // The refusal has a code of its own, distinct from the 1 that stands for folders left behind.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("no terminal to ask on"));
    QVERIFY(r.err.contains("--yes"));
    QCOMPARE(r.out, QByteArray());
    QVERIFY(onDisk(tree.path("A")));
    QVERIFY(onDisk(shm.path("X")));
}

void TestCliTrash::asksOnceOnATerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("yes") << QByteArray("y\n") << true;
    QTest::newRow("no") << QByteArray("n\n") << false;
}

void TestCliTrash::asksOnceOnATerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, deleted);

    // A goes to the Trash whatever the answer is, so it is not part of the number in the question.
    TreeFixture tree({"A/"});
    // X and Y are the two folders that the question counts. One question covers both.
    TreeFixture shm("/dev/shm", {"X/", "Y/.DS_Store", "keep.txt"});
    const Run r = runCli({QStringLiteral("--trash"), QStringLiteral("--delete"), arg(tree.root()), arg(shm.root())},
                         &answer);
    // Counting the question on standard error also shows that it stays out of standard output,
    // where the paths go.
    QCOMPARE(r.err.count("permanently?"), 1);
    QVERIFY(r.err.contains("Delete 2 folders permanently?"));
    QVERIFY(!onDisk(tree.path("A"))); // the Trash needs no question
    QCOMPARE(onDisk(shm.path("X")), !deleted);
    QCOMPARE(onDisk(shm.path("Y")), !deleted);
    QVERIFY(onDisk(shm.path("keep.txt")));
    QCOMPARE(r.exitCode, deleted ? 0 : 1);
    // The reason names the refusal, which sets it apart from a run without --delete, where the
    // text ends after the missing Trash.
    if (!deleted)
        QVERIFY(r.err.contains("left " + shm.path("X") + ": its volume has no Trash, and deleting it was declined"));
}

// The two folders give one success and one failure in a single run, so both shapes of a record are
// checked.
void TestCliTrash::jsonSaysWhatHappened()
{
    TreeFixture tree({"A/.DS_Store"});
    TreeFixture shm("/dev/shm", {"X/", "keep.txt"});
    const Run r = runCli({QStringLiteral("--trash"), QStringLiteral("--json"), arg(tree.root()), arg(shm.root())});
    QCOMPARE(r.exitCode, 1);
    // Keyed by path, so the order of the records does not matter.
    QHash<QString, QJsonObject> records;
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        // One line is one JSON object. A line that does not parse gives an empty object under the
        // empty path, and the count of two then fails.
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        records.insert(record.value(QLatin1String("path")).toString(), record);
    }
    QCOMPARE(records.size(), 2);
    const QJsonObject a = records.value(arg(tree.path("A")));
    QCOMPARE(a.value(QLatin1String("result")).toString(), QStringLiteral("trashed"));
    QCOMPARE(a.value(QLatin1String("names")).toVariant().toStringList(), QStringList{".DS_Store"});
    // A success has no error key at all, rather than an empty text.
    QVERIFY(!a.contains(QLatin1String("error")));
    const QJsonObject x = records.value(arg(shm.path("X")));
    QCOMPARE(x.value(QLatin1String("result")).toString(), QStringLiteral("no-trash"));
    QVERIFY(x.value(QLatin1String("error")).toString().contains(QLatin1String("no Trash")));
    QVERIFY(r.err.contains(shm.path("X"))); // failures go to stderr as well
}

// Just a whole y or yes agrees, in any case and with spaces around it. What is left over, an empty
// line included, counts as no.
void TestCliTrash::confirmationAnswers_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("yes");

    QTest::newRow("y") << QByteArray("y\n") << true;
    QTest::newRow("YES, spaced") << QByteArray("  YES \n") << true;
    QTest::newRow("n") << QByteArray("n\n") << false;
    QTest::newRow("just Return") << QByteArray("\n") << false;
    // Nothing is written, so the reader meets the end of input before any line.
    QTest::newRow("end of input") << QByteArray() << false;
    QTest::newRow("something else") << QByteArray("yess\n") << false;
    QTest::newRow("only the first line counts") << QByteArray("n\ny\n") << false;
}

void TestCliTrash::confirmationAnswers()
{
    QFETCH(QByteArray, typed);
    QFETCH(bool, yes);

    // The pipe takes the place of standard input. The answers are short enough for its buffer, so
    // they can be written before anybody reads.
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    QCOMPARE(::write(fds[1], typed.constData(), static_cast<size_t>(typed.size())), typed.size());
    ::close(fds[1]);
    Capture err;
    QList<FoundItem> folders;
    // Makes F0 to F11. They need not exist on disk, since the question works from the list alone.
    for (int i = 0; i < 12; ++i)
        folders << foundAt("/dev/shm/F" + QByteArray::number(i));
    QCOMPARE(CliCleanup::confirmDeletion(folders, fds[0], err.fd()), yes);
    ::close(fds[0]);
    const QByteArray question = err.text();
    // F9 is the tenth folder and the last one named. F10 and F11 are summed up as 12 - 10 = 2
    // more, while the question itself gives the full 12.
    QVERIFY(question.contains("/dev/shm/F9\n"));
    QVERIFY(!question.contains("/dev/shm/F10"));
    QVERIFY(question.contains("... and 2 more"));
    // The text ends without a newline, so the answer is typed on the same line.
    QVERIFY(question.endsWith("Delete 12 folders permanently? They cannot be restored. [y/N] "));
}

// Between the search and the move (or the deletion) the tree changes: a
// folder gains a visible file, is replaced by a link, or a folder above it
// becomes a link to somewhere else. Nothing that was not found is moved or
// deleted, and each such folder is named.
void TestCliTrash::changedSinceTheSearchIsLeftAlone_data()
{
    QTest::addColumn<bool>("onShm");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QByteArray>("why");

    // Two places and four changes make eight rows, with names such as "trashing, now a link". The
    // last column is a piece of the message that must give the reason.
    for (bool onShm : {false, true}) {
        const char *where = onShm ? "deleting" : "trashing";
        QTest::addRow("%s, gained a visible file", where) << onShm << QByteArray("file") << QByteArray("kept");
        // B was already there at the time of the search, so looking at the folder's own entries
        // again is not enough: the check has to go down.
        QTest::addRow("%s, gained one deep inside", where) << onShm << QByteArray("deep") << QByteArray("kept");
        QTest::addRow("%s, now a link", where) << onShm << QByteArray("link") << QByteArray("symbolic link");
        QTest::addRow("%s, a folder above is now a link", where) << onShm << QByteArray("parent")
                                                                 << QByteArray("a folder above it");
    }
}

void TestCliTrash::changedSinceTheSearchIsLeftAlone()
{
    QFETCH(bool, onShm);
    QFETCH(QByteArray, change);
    QFETCH(QByteArray, why);

    const QByteArray base = onShm ? QByteArray("/dev/shm") : QByteArray();
    // Both branches build the fixture in place, so TreeFixture need not be copied or moved here.
    TreeFixture tree = base.isEmpty() ? TreeFixture({"P/A/.DS_Store", "P/A/B/", "P/keep.txt"})
                                      : TreeFixture(base, {"P/A/.DS_Store", "P/A/B/", "P/keep.txt"});
    // Outside the found folders: an empty folder of the same shape, which a
    // link can lead to.
    TreeFixture outside = base.isEmpty() ? TreeFixture({"A/.DS_Store", "A/B/"})
                                         : TreeFixture(base, {"A/.DS_Store", "A/B/"});
    // Taken before anything changes: the tests go on asking for this path even when another object
    // lies there.
    const QByteArray found = tree.path("P/A");

    // On /dev/shm the change comes after the Trash refused the folder, just
    // before its deletion.
    CliCleanup::setHookForTesting([&](const QByteArray &path, bool deleting) {
        // The hook also runs for the attempt to move. On /dev/shm that call comes with deleting
        // false and must leave the tree alone, or the first check would already stop the folder.
        if (path != found || deleting != onShm)
            return;
        if (change == "file") {
            tree.write("P/A/new.txt", "x");
        } else if (change == "deep") {
            tree.write("P/A/B/new.txt", "x");
        } else if (change == "link") {
            // The real folder is set aside, so that it can be checked later, and a link takes its
            // place. The link leads to a folder of the same shape, which would pass as empty if
            // the link were followed.
            QVERIFY(::rename(found.constData(), tree.path("P/moved").constData()) == 0);
            QVERIFY(::symlink(outside.path("A").constData(), found.constData()) == 0);
        } else if (change == "parent") {
            // Now P itself is the link, so P/A is a real folder again, just another one. Looking
            // at the last part of the path alone would not notice the swap.
            QVERIFY(::rename(tree.path("P").constData(), tree.path("Q").constData()) == 0);
            QVERIFY(::symlink(outside.root().constData(), tree.path("P").constData()) == 0);
        }
    });

    Capture out, err;
    CliCleanup cleanup(CliCleanup::Options{}, out.fd(), err.fd());
    const QList<FoundItem> folders{foundAt(found, {".DS_Store", "B"})};
    if (onShm) {
        // moveToTrash returns the folders whose volume has no Trash, and these are what
        // deletePermanently is meant to receive.
        const QList<FoundItem> noTrash = cleanup.moveToTrash(folders);
        QCOMPARE(paths(noTrash), paths(folders)); // the first check passes: the tree changes before the deletion
        cleanup.deletePermanently(noTrash);
    } else {
        // An empty result matters here: a folder left because it changed must not be handed on for
        // deletion.
        QVERIFY(cleanup.moveToTrash(folders).isEmpty());
    }

    QVERIFY(cleanup.hadFailures());
    QCOMPARE(out.text(), QByteArray());
    const QByteArray said = err.text();
    QVERIFY2(said.contains(found) && said.contains(why), said.constData());
    // Nothing outside was touched, and nothing went to the Trash.
    QVERIFY(onDisk(outside.path("A/.DS_Store")) && onDisk(outside.path("A/B")));
    QVERIFY(mHome->trashed(found).isEmpty());
    if (change == "file" || change == "deep") {
        // Which of the two files exists depends on the row. In both, the hidden file beside it
        // must have survived as well.
        QVERIFY(onDisk(tree.path("P/A/new.txt")) || onDisk(tree.path("P/A/B/new.txt")));
        QVERIFY(onDisk(tree.path("P/A/.DS_Store")));
    }
    // The folder set aside has to be whole, so the clean-up must not have worked on it under its
    // new name.
    if (change == "link")
        QVERIFY(onDisk(tree.path("P/moved/.DS_Store")));
    if (change == "parent")
        QVERIFY(onDisk(tree.path("Q/A/.DS_Store")));
}

// A bind mount of a folder outside the searched one, below a found folder:
// the clean-up never enters it, and deletes nothing of it.
void TestCliTrash::bindMountInsideIsNeverEntered()
{
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    // The folder p is kept by its file, while f holds nothing but the mount point m. The folder
    // out lies beside the searched root and must not be reached.
    TreeFixture shm("/dev/shm", {"root/p/f/m/", "root/p/keep", "out/.dot"});
    // A .hidden file names entries to be hidden, so notes.txt counts as hidden too and the mounted
    // folder can look empty although it has real content.
    shm.write("out/.hidden", "notes.txt\n");
    shm.write("out/notes.txt", "precious");
    // Even root can be refused a mount, for example inside a container, so this skips the test as
    // well.
    if (::mount(shm.path("out").constData(), shm.path("root/p/f/m").constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("no bind mount can be made here");
    // With --yes no question stands in the way, so it is the mount point alone that keeps f.
    const Run r = runCli({QStringLiteral("--trash"), QStringLiteral("--delete"), QStringLiteral("--yes"),
                          arg(shm.path("root"))});
    ::umount(shm.path("root/p/f/m").constData());
    // The mount is undone before the first check, because a failing check returns at once and
    // would leave it in place while the fixture is removed.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("kept " + shm.path("root/p/f") + ": it holds a mount point"), r.err.constData());
    for (const char *name : {"out/.hidden", "out/notes.txt", "out/.dot", "root/p/f/m"})
        QVERIFY2(onDisk(shm.path(name)), name);
}

// Empty folders already in the Trash are not moved into it again.
void TestCliTrash::theTrashIsNeverCleanedUp()
{
    // Needs a home of its own, since the Trash has to lie inside the searched tree. The trashed
    // folder f is empty and would otherwise be a candidate.
    TreeFixture home({"data/Trash/files/f/", "data/Trash/info/", "Empty/.DS_Store"});
    home.write("data/Trash/info/f.trashinfo", "[Trash Info]\nPath=/somewhere/f\nDeletionDate=2026-01-01T00:00:00\n");
    QProcess process;
    // Starts from the current environment, which holds the shared test home, and replaces both
    // variables for this process alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), arg(home.root()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), arg(home.path("data")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BRINDLEWICK_CLI), {QStringLiteral("--trash"), arg(home.root())});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // Comparing the whole output shows that f was not reported either.
    QCOMPARE(process.readAllStandardOutput(), home.path("Empty") + '\n');
    QVERIFY(onDisk(home.path("data/Trash/files/f")));
    // A second item called f would get the name f.2 in the Trash.
    QVERIFY(!onDisk(home.path("data/Trash/files/f.2")));
    QCOMPARE(TrashFolder::find(home.path("data/Trash"), home.path("Empty")), home.path("data/Trash/files/Empty"));
}

// A stop (a signal) ends the clean-up between two folders: the one under
// way is finished and reported, the rest stay untouched, and no record is
// left in the Trash for a folder that did not go there.
void TestCliTrash::stopEndsBetweenFolders()
{
    TreeFixture tree({"A/.DS_Store", "B/.DS_Store", "C/.DS_Store"});
    // Zero means carry on, another value is the signal that asked for the stop. It is declared
    // before cleanup, which keeps a pointer to it, and so outlives it.
    std::atomic<int> stop{0};
    // The hook first runs while A is being handled, so the stop arrives in the middle of A. A is
    // still finished, and the flag counts before B.
    CliCleanup::setHookForTesting([&](const QByteArray &, bool) { stop = SIGTERM; });
    Capture out, err;
    CliCleanup cleanup({{}, false, {tree.root()}}, out.fd(), err.fd());
    cleanup.setStopFlag(&stop);
    const QList<FoundItem> folders{foundAt(tree.path("A")), foundAt(tree.path("B")), foundAt(tree.path("C"))};
    // Folders skipped by the stop are not returned as ones without a Trash, so they cannot go on
    // to deletion.
    QVERIFY(cleanup.moveToTrash(folders).isEmpty());
    QCOMPARE(out.text(), tree.path("A") + '\n');
    // Of three folders one was moved, which leaves 3 - 1 = 2.
    QCOMPARE(cleanup.notDone(), 2);
    QVERIFY(!onDisk(tree.path("A")) && onDisk(tree.path("B/.DS_Store")) && onDisk(tree.path("C/.DS_Store")));
    QVERIFY(mHome->trashed(tree.path("B")).isEmpty() && mHome->trashed(tree.path("C")).isEmpty());
}

// SIGINT or SIGTERM while the command asks whether to delete: it deletes
// nothing, reports what it did already, and exits with 128 + the signal.
void TestCliTrash::signalEndsTheCleanUp_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCliTrash::signalEndsTheCleanUp()
{
    QFETCH(int, signal);
    // A is in the Trash by the time the question comes up, and X is the reason for the question.
    // One folder thus shows work that is done, the other work that must not start.
    TreeFixture tree({"A/.DS_Store"});
    TreeFixture shm("/dev/shm", {"X/.DS_Store"});
    int master = -1, slave = -1;
    // No answer is typed into this terminal, so the command stays in its read until the signal
    // arrives.
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    QProcess process;
    process.setProgram(QStringLiteral(BRINDLEWICK_CLI));
    process.setArguments({QStringLiteral("--trash"), QStringLiteral("--delete"), arg(tree.root()), arg(shm.root())});
    process.setChildProcessModifier([slave] {
        ::setsid();
        if (::dup2(slave, STDIN_FILENO) < 0)
            ::_exit(98);
    });
    process.start();
    ::close(slave);
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    // The signal must not be sent before the question is out, or it would hit another stage.
    // Reading in steps of 100 ms collects the text piece by piece, and 30 seconds bound the wait.
    while (!err.contains("[y/N]") && waited.elapsed() < 30000) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    QVERIFY2(err.contains("[y/N]"), err.constData());
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), signal) == 0);
    // The master stays open until the command has ended. Closing it earlier would hang up the
    // terminal and give the read a second way to end.
    QVERIFY(process.waitForFinished(30000));
    ::close(master);
    // A process killed by the signal itself would count as crashed, so this shows that the command
    // caught it and left by its own exit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // That is 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
    QCOMPARE(process.exitCode(), 128 + signal);
    QCOMPARE(process.readAllStandardOutput(), tree.path("A") + '\n');
    QVERIFY(onDisk(shm.path("X/.DS_Store")));
    QVERIFY(!mHome->trashed(tree.path("A")).isEmpty());
}

// Names reach a terminal with their control characters escaped: a name
// cannot fake lines of the question or move the cursor.
void TestCliTrash::controlCharactersEscapedOnATerminal()
{
    // Here the terminal is the output side: the question is written to the slave, and the master
    // gives back what would reach the screen.
    int master = -1, slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    QVERIFY(::write(fds[1], "n\n", 2) == 2);
    // The name holds a newline with a fake question, the sequence that clears the screen, and at
    // its end the UTF-8 form of a control character above ASCII that terminals can take as the
    // start of a sequence.
    const QByteArray evil = "/dev/shm/a\nDelete 0 folders permanently? \x1b[2Jb\xc2\x9b";
    QVERIFY(!CliCleanup::confirmDeletion({foundAt(evil)}, fds[0], slave));
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(slave);
    QByteArray shown;
    char buffer[4096];
    ssize_t n;
    // With the slave closed, the master first gives what is still buffered and then an error
    // instead of end of file. Both end the loop.
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)
        shown.append(buffer, n);
    ::close(master);
    // The newline becomes a backslash and an n, and the two bytes of the last character are
    // escaped one by one.
    QVERIFY2(shown.contains("/dev/shm/a\\nDelete 0 folders permanently? \\x1b[2Jb\\xc2\\x9b"), shown.constData());
    QVERIFY(!shown.contains('\x1b'));
    QCOMPARE(shown.count("permanently?"), 2); // the escaped name's, and the question's own
}

namespace {

// Every entry below root whose name starts with "v", found without following
// links.
thread_local QByteArrayList *tVisible = nullptr;
// nftw has no way to pass data to its callback, so the callback reaches the result through a
// thread-local pointer that is set for this one walk. Without links being followed, entries
// outside are counted under their own root alone.
QByteArrayList visibleEntries(const QByteArray &root)
{
    QByteArrayList found;
    tVisible = &found;
    ::nftw(
        root.constData(),
        [](const char *path, const struct stat *, int, FTW *ftw) {
            // base is where the last name starts: 7 for /tmp/x/v3. Names without folders can be
            // compared across trees.
            if (path[ftw->base] == 'v')
                tVisible->append(QByteArray(path + ftw->base));
            return 0;
        },
        16, FTW_PHYS);
    // The pointer leads to a local variable, so it must not outlive the call.
    tVisible = nullptr;
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// While the clean-up runs, another process keeps changing the tree: visible
// files, named pipes, links and hard links appear in the found folders, and
// their parent is swapped for a link to a folder outside. Nothing visible is
// ever moved to the Trash or deleted, nothing outside changes, and every
// folder reported as gone is where the report says.
void TestCliTrash::concurrentChangerLosesNothing_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("--trash") << false;
    QTest::newRow("--trash --delete --yes") << true;
}

// Which steps meet depends on timing, so the race is run many times on fresh trees. Checks come
// after the changer has stopped and compare what it made with what is still there.
void TestCliTrash::concurrentChangerLosesNothing()
{
    QFETCH(bool, deleting);
    constexpr int kRuns = 100;
    constexpr int kFolders = 6;
    const QByteArray base = deleting ? QByteArray("/dev/shm") : QByteArray();
    for (int run = 0; run < kRuns; ++run) {
        // P is kept by its file. A0 to A5 hold hidden files on two levels and so count as empty
        // until the changer puts something visible into them.
        QStringList entries{"P/keep.txt"};
        for (int i = 0; i < kFolders; ++i)
            entries << QStringLiteral("P/A%1/.DS_Store").arg(i) << QStringLiteral("P/A%1/sub/.x").arg(i);
        TreeFixture tree = base.isEmpty() ? TreeFixture(entries) : TreeFixture(base, entries);
        // Has a P/A0 too, so that while P is a link the path to a found folder leads to a real
        // folder outside.
        TreeFixture outside = base.isEmpty() ? TreeFixture({"P/keep.txt", "P/A0/.DS_Store", "precious"})
                                             : TreeFixture(base, {"P/keep.txt", "P/A0/.DS_Store", "precious"});
        QList<FoundItem> folders;
        for (int i = 0; i < kFolders; ++i) {
            const QByteArray path = tree.path("P/A" + QByteArray::number(i));
            struct stat st;
            // Device and inode are taken before the changer starts, as a search would do it, so a
            // folder of the same name outside can be told from the one that was found.
            QVERIFY(::lstat(path.constData(), &st) == 0);
            folders << FoundItem{FolderItem::fromPath(path), {}, FileId{st.st_dev, st.st_ino}};
        }

        std::atomic<bool> done{false};
        // Written by the changer alone and read after the join, so it needs no lock.
        QByteArrayList created;
        std::thread changer([&] {
            // Gives each run its own series of choices, the same every time the test is run: 17
            // for run 0, 7936 for run 1.
            quint32 seed = static_cast<quint32>(run * 7919 + 17);
            int n = 0;
            bool swapped = false;
            while (!done) {
                // Unsigned arithmetic wraps at 32 bits, and different bits of the result make the
                // choices. In run 0 the first step turns 17 into 1579902326, which picks A1, not
                // its sub folder, and case 5, a swap.
                seed = seed * 1103515245u + 12345u;
                const QByteArray folder = tree.path("P/A" + QByteArray::number((seed >> 8) % kFolders))
                    + ((seed >> 4) % 3 == 0 ? "/sub" : "");
                // The number goes up only when something was made, so the names in created are
                // unique and a failed one is tried again.
                const QByteArray name = "v" + QByteArray::number(n);
                const QByteArray path = folder + '/' + name;
                bool made = false;
                // Cases 4 and 5 both swap the parent. Making an entry may fail because its folder
                // has already gone, which is expected and not counted.
                switch ((seed >> 16) % 6) {
                case 0: {
                    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
                    made = fd >= 0;
                    if (made)
                        ::close(fd);
                    break;
                }
                case 1: made = ::mkfifo(path.constData(), 0644) == 0; break;
                case 2: made = ::symlink(outside.path("precious").constData(), path.constData()) == 0; break;
                // A hard link needs one file system for both names, which holds because both
                // fixtures are made at the same base.
                case 3: made = ::link(outside.path("precious").constData(), path.constData()) == 0; break;
                default:
                    // The parent swapped for a link outside, and back.
                    if (!swapped) {
                        // While P is a link, what is made in P/A0 lands outside. The folders A1 to
                        // A5 and sub do not exist there, so attempts in them fail.
                        swapped = ::rename(tree.path("P").constData(), tree.path("Q").constData()) == 0
                            && ::symlink(outside.path("P").constData(), tree.path("P").constData()) == 0;
                    } else {
                        swapped = !(::unlink(tree.path("P").constData()) == 0
                                    && ::rename(tree.path("Q").constData(), tree.path("P").constData()) == 0);
                    }
                    break;
                }
                if (made) {
                    created << name;
                    ++n;
                }
            }
            // The stop can come while P is a link. It is put back so that the checks below look at
            // the real tree.
            if (swapped) {
                (void)::unlink(tree.path("P").constData());
                (void)::rename(tree.path("Q").constData(), tree.path("P").constData());
            }
        });
        Capture out, err;
        CliCleanup cleanup({{false, true, false}, false, {tree.root()}}, out.fd(), err.fd());
        const QList<FoundItem> noTrash = cleanup.moveToTrash(folders);
        if (deleting)
            cleanup.deletePermanently(noTrash);
        done = true;
        // Nothing the changer touches may be read before this, neither the list nor the folders.
        changer.join();

        // Sorted as bytes, v10 comes before v2, the order that visibleEntries gives, and not the
        // order of creation.
        std::sort(created.begin(), created.end());
        // Nothing visible went; what the changer made through the link is outside.
        QByteArrayList seen = visibleEntries(tree.root()) + visibleEntries(outside.root());
        // Two sorted lists joined together are not sorted any more.
        std::sort(seen.begin(), seen.end());
        // Equal lists show that no entry was lost and none turned up twice.
        QCOMPARE(seen, created);
        // The Trash is shared with the other runs, but none of the hidden files and folders moved
        // into it has a name that starts with v.
        QCOMPARE(visibleEntries(mHome->trash).size(), 0);
        QVERIFY(onDisk(outside.path("P/keep.txt")) && onDisk(outside.path("P/A0/.DS_Store")));
        QVERIFY(onDisk(outside.path("precious")));
        for (const QByteArray &line : out.text().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            const QByteArray path = QFile::encodeName(record.value(QLatin1String("path")).toString());
            const QString result = record.value(QLatin1String("result")).toString();
            // A folder reported as trashed must be recorded there and gone from its place. Results
            // other than these two are let through, since the changer can keep any folder from
            // going.
            if (result == QLatin1String("trashed"))
                QVERIFY2(!mHome->trashed(path).isEmpty() && !onDisk(path), path.constData());
            else if (result == QLatin1String("deleted"))
                QVERIFY2(!onDisk(path), path.constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestCliTrash)
#include "tst_clitrash.moc"
