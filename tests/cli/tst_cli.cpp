/*
 * Checks the command-line program from the outside: a test builds a temporary folder tree, runs
 * the program on it in a child process, and compares exit code, stdout and stderr with what the
 * tree should give. The formatting tests call ResultWriter::format directly instead. The exit
 * codes expected are 0 for a full search, 1 when a folder could not be searched or listed, and 2
 * for wrong usage. Files named "keep" or "keep.txt" hold something real, so the folder around them
 * is not reported and the chain of reports stops there. Tests of relative paths hand the child its
 * current folder as a descriptor, which leaves the test process's own folder alone.
 */
#include "CommandLine.h"
#include "ResultWriter.h"
#include "TreeFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>

#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// What one run left behind. An exitCode of -1 means the child crashed; with oneChannel set, err
// stays empty and out holds both streams.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the command; cwdFd (when not -1) becomes its current folder,
// fileLimit (when not 0) its limit of open files, and oneChannel sends its
// stderr into the same pipe as its stdout.
Run runCli(const QStringList &args, bool unprivileged = false, int cwdFd = -1, rlim_t fileLimit = 0,
           bool oneChannel = false)
{
    QProcess process;
    if (oneChannel)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(QStringLiteral(BRINDLEWICK_CLI));
    process.setArguments(args);
    // Root may list a folder whatever its mode, so the tests with mode 0 folders would find
    // nothing locked. Any other user is already bound by the mode and needs no change.
    const bool dropRoot = unprivileged && ::geteuid() == 0;
    // Runs in the child between fork and exec, so nothing here touches the test process. It ends
    // with _exit, which skips the exit handlers and buffers copied from the parent, and the codes
    // 97, 98 and 99 tell which step failed.
    process.setChildProcessModifier([dropRoot, cwdFd, fileLimit] {
        if (cwdFd >= 0 && ::fchdir(cwdFd) != 0)
            ::_exit(97);
        if (fileLimit > 0) {
            // Soft and hard limit are both set, so the program cannot raise its own limit again.
            const rlimit limit{fileLimit, fileLimit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(98);
        }
        // The group must go first: once setuid has given up root, setgid would be refused. Both
        // come after fchdir, which the lesser user might not be permitted to do.
        if (dropRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
    });
    process.start();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Makes `levels` nested folders called name below root (by descriptors, as
// the path may exceed PATH_MAX), each also holding the siblings; returns the
// deepest folder's descriptor.
UniqueFd makeChain(const QByteArray &root, int levels, const QByteArray &name, const QByteArrayList &siblings = {})
{
    // Each step works relative to the folder just made, so the kernel sees only short names
    // however deep the chain gets. An open that fails ends the loop and gives the caller an empty
    // descriptor, which callers check.
    UniqueFd fd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels && fd; ++i) {
        // A sibling that cannot be made is passed over here; the caller's count of reported
        // folders would show it.
        for (const QByteArray &sibling : siblings)
            (void)::mkdirat(fd.get(), sibling.constData(), 0755);
        if (::mkdirat(fd.get(), name.constData(), 0755) != 0)
            return {};
        // The openat call is evaluated before reset is entered, so the parent's descriptor is
        // still open while the child folder is looked up through it.
        fd.reset(::openat(fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return fd;
}

// Used where the order of the reports is not part of the test. "b\na\n" splits into "b", "a" and
// an empty piece after the last newline; that piece is dropped, giving "a", "b". Empty output
// gives an empty list. Duplicates are kept, so a folder reported twice still shows.
QByteArrayList sortedLines(const QByteArray &out)
{
    QByteArrayList lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// QProcess encodes its arguments the way QFile::encodeName does, so decoding here is the matching
// half of that round trip.
QString arg(const QByteArray &path)
{
    return QFile::decodeName(path);
}

} // namespace

// QTest runs the private slots in the order declared, and calls a slot ending in _data first to
// get the rows for the test of the same name. The class has no fields: each test builds its own
// tree, so none depends on another having run.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void jsonKeepsEveryByte();
    void reportsDeepestFirstAcrossFolders();
    void ignoreHiddenFolders();
    void usageErrors_data();
    void usageErrors();
    void folderThatCannotBeListed();
    void resultsAndErrorsKeepTheirOrder();
    void closedPipeEndsQuietly();
    void foldersAreCanonical_data();
    void foldersAreCanonical();
    void currentFolderGoneOrDeep();
    void badFoldersAreNamedAndOthersSearched_data();
    void badFoldersAreNamedAndOthersSearched();
    void eachFolderReportedOnce_data();
    void eachFolderReportedOnce();
    void startFolderLongerThanPathMax_data();
    void startFolderLongerThanPathMax();
    void deepTreeUnderLowFileLimit();
};

void TestCli::formats_data()
{
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("nullTerminated");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("paths") << false << false << false << QByteArray("/t/A\n");
    QTest::newRow("names") << true << false << false << QByteArray("/t/A\n  .DS_Store\n  Icon\r\n");
    // The length is given because the constructor would otherwise stop at the first zero byte: 4
    // bytes of path and 1 terminator make 5.
    QTest::newRow("null") << false << false << true << QByteArray("/t/A\0", 5);
    // 5 bytes for the path, 12 for ".DS_Store" and 8 for "Icon\r", the names counted with their
    // two-space indent and terminator: 25. The carriage return belongs to the file name and is not
    // a line end.
    QTest::newRow("names, null") << true << false << true << QByteArray("/t/A\0  .DS_Store\0  Icon\r\0", 25);
    QTest::newRow("json") << false << true << false
                          << QByteArray("{\"path\":\"/t/A\",\"names\":[\".DS_Store\",\"Icon\\r\"]}\n");
}

void TestCli::formats()
{
    QFETCH(bool, names);
    QFETCH(bool, json);
    QFETCH(bool, nullTerminated);
    const FoundItem item{FolderItem::fromPath("/t/A"), {".DS_Store", "Icon\r"}, FileId{}};
    // QTEST compares the result with the row's "expected" column. The flags go in as names, json,
    // nullTerminated, the same order as the columns.
    QTEST(ResultWriter::format(item, {names, json, nullTerminated}), "expected");
}

// JSON strings must be valid Unicode, while a file name may hold nearly any bytes. A name that is
// not valid UTF-8 is therefore expected as an object whose "bytes" field is base64, and a valid
// one as a plain string.
void TestCli::jsonKeepsEveryByte()
{
    const QByteArray badName("\xff\xfe.x");
    const QByteArray quoted("\"quoted\"\\\n\x01");
    // A lone \xe9 is not valid UTF-8, so the path must take the base64 form as well, while the
    // last name is valid UTF-8 and must stay readable.
    const FoundItem item{FolderItem::fromPath("/t/caf\xe9"), {badName, quoted, "\xc3\xa9t\xc3\xa9"}, FileId{}};
    const QByteArray line = ResultWriter::format(item, {false, true, false});
    QVERIFY(line.endsWith('\n'));
    // One record per line: the newline inside the second name has to be escaped, or a reader that
    // splits on lines would cut the record in two.
    QCOMPARE(line.count('\n'), 1);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(QByteArray::fromBase64(object[QLatin1String("path")][QLatin1String("bytes")].toString().toLatin1()),
             QByteArray("/t/caf\xe9"));
    const QJsonArray names = object[QLatin1String("names")].toArray();
    QCOMPARE(QByteArray::fromBase64(names[0][QLatin1String("bytes")].toString().toLatin1()), badName);
    QCOMPARE(names[1].toString().toUtf8(), quoted);
    QCOMPARE(names[2].toString(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
}

// A/B holds only .DS_Store, so it is reported, and then A, which holds only B. The first root
// stays out because of keep.txt; the second holds only C and follows it. The output is compared
// unsorted, as the order is the point, and the slash added to the second argument must not show up
// in the reports.
void TestCli::reportsDeepestFirstAcrossFolders()
{
    TreeFixture one({"A/B/.DS_Store", "keep.txt"});
    TreeFixture two({"C/"});
    const Run run = runCli({QStringLiteral("--names"), arg(one.root()), arg(two.root()) + QStringLiteral("/")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, one.path("A/B") + "\n  .DS_Store\n" + one.path("A") + "\n  B\n" + two.path("C") + "\n" + two.root()
                          + "\n  C\n");
}

void TestCli::ignoreHiddenFolders()
{
    TreeFixture fixture({"A/.git/", "B/"});
    const Run plain = runCli({arg(fixture.root())});
    QCOMPARE(plain.out.split('\n').size(), 5); // A/.git, A, B, root and the final empty piece
    // With -H, A/.git is neither reported nor treated as nothing, so A, and the root above it, no
    // longer count as empty. Four reports shrink to B alone.
    const Run ignoring = runCli({QStringLiteral("-H"), arg(fixture.root())});
    QCOMPARE(ignoring.out, fixture.path("B") + "\n");
    QCOMPARE(ignoring.exitCode, 0);
}

// The messages are fragments, looked for anywhere in stderr. The -j rows cover a missing value, an
// attached value below the range, and the long form with text for a number.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no folder") << QStringList{} << QByteArray("no FOLDER given");
    QTest::newRow("unknown option") << QStringList{"--bogus", "/"} << QByteArray("unknown option '--bogus'");
    QTest::newRow("json with null") << QStringList{"--json", "-0", "/"} << QByteArray("cannot be combined");
    QTest::newRow("no thread count") << QStringList{"/", "-j"} << QByteArray("-j wants a number from 1 to 64");
    QTest::newRow("zero threads") << QStringList{"-j0", "/"} << QByteArray("-j wants a number from 1 to 64");
    QTest::newRow("threads not a number") << QStringList{"--jobs=x", "/"} << QByteArray("--jobs wants a number");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const Run run = runCli(args);
    // Stdout must stay empty on wrong usage, so a script reading the results never takes the error
    // text for a folder.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(run.out, QByteArray());

    const Run help = runCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: brindlewick-cli"));
    QCOMPARE(runCli({QStringLiteral("--version")}).out, QByteArray("brindlewick-cli " BRINDLEWICK_VERSION "\n"));
}

void TestCli::folderThatCannotBeListed()
{
    TreeFixture fixture({"A/Locked/", "Empty/"});
    // The child may run as another user, who has to get through the fixture's root to reach the
    // locked folder at all.
    openUpForOthers(fixture.root());
    QVERIFY(::chmod(fixture.path("A/Locked").constData(), 0) == 0);
    // The mode is restored before the first check, because a failing QCOMPARE returns from the
    // test at once and would leave the folder locked.
    const Run run = runCli({arg(fixture.root())}, true);
    ::chmod(fixture.path("A/Locked").constData(), 0755);
    QCOMPARE(run.exitCode, 1);
    // A folder that could not be listed is not taken for empty, so neither A/Locked nor A nor the
    // root is reported, while the search still goes on to Empty.
    QCOMPARE(run.out, fixture.path("Empty") + "\n");
    QCOMPARE(run.err, "brindlewick-cli: cannot list " + fixture.path("A/Locked") + ": Permission denied\n");
}

void TestCli::resultsAndErrorsKeepTheirOrder()
{
    // Into a pipe, found folders are gathered into large writes; a folder
    // found before one that cannot be listed still comes first when both go
    // to one pipe.
    TreeFixture one({"Empty/", "keep.txt"});
    TreeFixture two({"Locked/"});
    openUpForOthers(one.root());
    openUpForOthers(two.root());
    QVERIFY(::chmod(two.path("Locked").constData(), 0) == 0);
    // The last argument merges stderr into stdout, so out shows the order in which the two streams
    // were written. With separate pipes that order would be lost.
    const Run run = runCli({arg(one.root()), arg(two.root())}, true, -1, 0, true);
    ::chmod(two.path("Locked").constData(), 0755);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, one.path("Empty") + "\nbrindlewick-cli: cannot list " + two.path("Locked")
                          + ": Permission denied\n");
}

void TestCli::closedPipeEndsQuietly()
{
    // Far more output than a pipe holds, read by a reader that stops at once.
    TreeFixture fixture;
    // The fixed part of the name is 31 bytes, so 3,000 folders give at least 93,000 bytes even
    // before numbers and root path, more than the 64 KiB a Linux pipe holds by default.
    for (int i = 0; i < 3000; ++i)
        fixture.add("folder-with-a-long-enough-name-" + QByteArray::number(i) + "/");
    QProcess shell;
    // Bash is needed for PIPESTATUS, which keeps the program's own status; $? would give that of
    // head. A program killed by SIGPIPE would show as 128 + 13 = 141.
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QStringLiteral("'%1' '%2' | head -n 1; echo \"status ${PIPESTATUS[0]}\"")
                                           .arg(QStringLiteral(BRINDLEWICK_CLI), arg(fixture.root()))});
    QVERIFY(shell.waitForFinished(60000));
    const QList<QByteArray> lines = shell.readAllStandardOutput().split('\n');
    QVERIFY(lines[0].startsWith(fixture.root() + "/folder-with"));
    QCOMPARE(lines[1], QByteArray("status 0"));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
}

// List the reports in byte order: the test sorts only the program's output, not this column.
void TestCli::foldersAreCanonical_data()
{
    QTest::addColumn<QByteArray>("cwd"); // relative to the fixture's root
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("reports"); // relative to the fixture's root

    QTest::newRow("dot") << QByteArray("sub") << QStringList{"."} << QByteArrayList{"sub/e"};
    QTest::newRow("dot dot") << QByteArray("sub") << QStringList{".."}
                             << QByteArrayList{"sub/e", "tree/a", "tree/a/b"};
    QTest::newRow("link to a relative target") << QByteArray() << QStringList{"links/toA"}
                                               << QByteArrayList{"tree/a", "tree/a/b"};
    QTest::newRow("repeated and trailing slashes, dot") << QByteArray() << QStringList{"tree//a/./"}
                                                        << QByteArrayList{"tree/a", "tree/a/b"};
    // From sub, toA leads to tree/a, b goes one down and ".." comes back to tree/a. The reports
    // must name the real folder and not the way through links.
    QTest::newRow("dot dot after a link") << QByteArray("sub") << QStringList{"../links/toA/b/.."}
                                          << QByteArrayList{"tree/a", "tree/a/b"};
}

void TestCli::foldersAreCanonical()
{
    QFETCH(QByteArray, cwd);
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, reports);
    TreeFixture fixture({"tree/a/b/.DS_Store", "tree/keep", "sub/e/", "sub/keep", "links/toA -> ../tree/a", "links/keep"});
    // An empty cwd stands for the fixture's root. The temporary byte arrays live until the whole
    // expression ends, so the pointers stay valid during open.
    const UniqueFd cwdFd(::open(cwd.isEmpty() ? fixture.root().constData() : fixture.path(cwd).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Run run = runCli(args, false, cwdFd.get());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    for (const QByteArray &report : reports)
        expected.append(fixture.path(report));
    QCOMPARE(sortedLines(run.out), expected);
}

void TestCli::currentFolderGoneOrDeep()
{
    TreeFixture fixture;

    // A current folder that was removed: nothing is searched, "/" least of all.
    fixture.add("gone/");
    // Opened before it is removed: the descriptor keeps the dead folder reachable, so the child
    // can still enter it while lookups from there fail.
    const UniqueFd goneFd(::open(fixture.path("gone").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(::rmdir(fixture.path("gone").constData()) == 0);
    // "etc" exists below "/" on a usual system, so a program that fell back to "/" as its current
    // folder would find something to search and fail the checks.
    for (const QString &folder : {QStringLiteral("."), QStringLiteral("etc")}) {
        const Run run = runCli({folder}, false, goneFd.get());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, "brindlewick-cli: " + folder.toUtf8() + ": No such file or directory\n");
    }

    // A current folder deeper than PATH_MAX holding "opt".
    const QByteArray name(200, 'd');
    const UniqueFd deepFd = makeChain(fixture.root(), 25, name);
    QVERIFY(deepFd);
    QVERIFY(::mkdirat(deepFd.get(), "opt", 0755) == 0);
    QVERIFY(::mkdirat(deepFd.get(), "opt/x", 0755) == 0);
    // One check covers both calls: if openat fails it returns -1, and closing -1 fails too.
    QVERIFY(::close(::openat(deepFd.get(), "opt/keep", O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) == 0);
    // Only text to compare with; a path this long could not be handed to the kernel in one call.
    QByteArray deepPath = fixture.root();
    for (int i = 0; i < 25; ++i)
        deepPath += '/' + name;
    const Run run = runCli({QStringLiteral("opt")}, false, deepFd.get());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, deepPath + "/opt/x\n");
}

// A bad folder is named as it was typed, and the good one is searched whether it comes before or
// after it. The exit code is 1 in all these rows.
void TestCli::badFoldersAreNamedAndOthersSearched_data()
{
    QTest::addColumn<QStringList>("args"); // "good" holds one empty folder
    QTest::addColumn<QByteArray>("out");   // "E" for good/E
    QTest::addColumn<QByteArray>("err");

    const QByteArray missing = "brindlewick-cli: /nonexistent-brindlewick: No such file or directory\n";
    QTest::newRow("missing folder after a good one") << QStringList{"good", "/nonexistent-brindlewick"}
                                                     << QByteArray("E") << missing;
    QTest::newRow("missing folder before a good one") << QStringList{"/nonexistent-brindlewick", "good"}
                                                      << QByteArray("E") << missing;
    QTest::newRow("a file, not a folder") << QStringList{"good/keep", "good"} << QByteArray("E")
                                          << QByteArray("brindlewick-cli: good/keep: not a folder\n");
    QTest::newRow("below a file") << QStringList{"good/keep/x", "good"} << QByteArray("E")
                                  << QByteArray("brindlewick-cli: good/keep/x: Not a directory\n");
    QTest::newRow("only a missing folder") << QStringList{"/nonexistent-brindlewick"} << QByteArray() << missing;
}

void TestCli::badFoldersAreNamedAndOthersSearched()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    TreeFixture fixture({"good/E/", "good/keep"});
    const UniqueFd rootFd(::open(fixture.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Run run = runCli(args, false, rootFd.get());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, out.isEmpty() ? QByteArray() : fixture.path("good/" + out) + '\n');
}

void TestCli::eachFolderReportedOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("reports"); // relative to t, sorted

    // t itself is not listed, because t/keep holds it back. Keep this list, and the one for -H, in
    // byte order, as only the program's output is sorted.
    const QByteArrayList all{"a", "a/.git", "a/b", "a/b/c", "x"};
    QTest::newRow("the same folder twice") << QStringList{"t", "t"} << all;
    QTest::newRow("the same folder in two spellings") << QStringList{"t", "./t/"} << all;
    QTest::newRow("nested folder after") << QStringList{"t", "t/a/b"} << all;
    QTest::newRow("nested folder before") << QStringList{"t/a/b", "t"} << all;
    QTest::newRow("nested folder twice, both sides") << QStringList{"t/a", "t", "t/a/b/c"} << all;
    // With -H the search of t does not look into a/.git; asked for by
    // itself it is searched, and reported once.
    const QByteArrayList ignoring{"a/.git", "a/b", "a/b/c", "x"};
    // a is not listed here: -H makes .git count as content of a, even though .git, being named as
    // an argument, is reported itself.
    QTest::newRow("-H, invisible folder after") << QStringList{"-H", "t", "t/a/.git"} << ignoring;
    QTest::newRow("-H, invisible folder before") << QStringList{"-H", "t/a/.git", "t"} << ignoring;
}

void TestCli::eachFolderReportedOnce()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, reports);
    TreeFixture fixture({"t/a/b/c/", "t/a/b/.DS_Store", "t/a/.git/", "t/x/", "t/keep"});
    const UniqueFd rootFd(::open(fixture.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Run run = runCli(args, false, rootFd.get());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    for (const QByteArray &report : reports)
        expected.append(fixture.path("t/" + report));
    // sortedLines keeps duplicates, so a folder reported by two overlapping searches makes this
    // comparison fail.
    QCOMPARE(sortedLines(run.out), expected);
}

void TestCli::startFolderLongerThanPathMax_data()
{
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute") << false;
    QTest::newRow("relative") << true;
}

void TestCli::startFolderLongerThanPathMax()
{
    // 1,100 levels of "abc": the start is 1,050 levels down (over 4,200
    // bytes), and 50 levels of empty folders lie below it.
    QFETCH(bool, relative);
    TreeFixture fixture;
    QVERIFY(makeChain(fixture.root(), 1100, "abc"));
    QByteArray start;
    for (int i = 0; i < 1050; ++i)
        start += "abc/";
    // Without the last slash the text equals the path as it is reported, which the check of the
    // first line relies on.
    start.chop(1);
    const UniqueFd rootFd(::open(fixture.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Run run = runCli({QString::fromLatin1(relative ? start : fixture.path(start))}, false, rootFd.get());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList lines = sortedLines(run.out);
    // The start itself and the 1,100 - 1,050 = 50 folders below it. The start sorts first because
    // its path is a prefix of the others.
    QCOMPARE(lines.size(), 51);
    QCOMPARE(lines.first(), fixture.path(start));
}

void TestCli::deepTreeUnderLowFileLimit()
{
    // 1,500 levels of three folders, searched with 64 descriptors at most;
    // in memory where there is a tmpfs, as such a tree is slow to remove.
    QTemporaryDir dir(QStringLiteral("/dev/shm/tst_cli-XXXXXX"));
    if (!dir.isValid())
        dir.setAutoRemove(false);
    QTemporaryDir fallback;
    // The fallback lies in the system's temporary folder and is used where /dev/shm cannot hold
    // the first one.
    const QString root = dir.isValid() ? dir.path() : fallback.path();
    QVERIFY(makeChain(QFile::encodeName(root), 1500, "n", {"a", "z"}));
    // A search that kept one descriptor open per level would run out long before level 1,500.
    const Run run = runCli({root}, false, -1, 64);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList lines = sortedLines(run.out);
    // Each level adds "n", "a" and "z", 4,500 folders in all, and the root counts too, as it holds
    // nothing but empty folders: 4,501 lines.
    QCOMPARE(lines.size(), 1 + 3 * 1500);
    // The count alone could hide a missing folder behind one reported twice; a set of the same
    // size rules that out.
    QCOMPARE(QSet<QByteArray>(lines.cbegin(), lines.cend()).size(), lines.size());
}

// Builds main around a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
