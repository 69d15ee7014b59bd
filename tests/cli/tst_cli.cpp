#include "CommandLine.h"
#include "ResultWriter.h"
#include "TreeFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &args, bool unprivileged = false)
{
    QProcess process;
    process.setProgram(QStringLiteral(BRINDLEWICK_CLI));
    process.setArguments(args);
    if (unprivileged && ::geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    process.start();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QString arg(const QByteArray &path)
{
    return QFile::decodeName(path);
}

} // namespace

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
    void closedPipeEndsQuietly();
};

void TestCli::formats_data()
{
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("nullTerminated");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("paths") << false << false << false << QByteArray("/t/A\n");
    QTest::newRow("names") << true << false << false << QByteArray("/t/A\n  .DS_Store\n  Icon\r\n");
    QTest::newRow("null") << false << false << true << QByteArray("/t/A\0", 5);
    QTest::newRow("names, null") << true << false << true << QByteArray("/t/A\0  .DS_Store\0  Icon\r\0", 25);
    QTest::newRow("json") << false << true << false
                          << QByteArray("{\"path\":\"/t/A\",\"names\":[\".DS_Store\",\"Icon\\r\"]}\n");
}

void TestCli::formats()
{
    QFETCH(bool, names);
    QFETCH(bool, json);
    QFETCH(bool, nullTerminated);
    const FoundItem item{FolderItem::fromPath("/t/A"), {".DS_Store", "Icon\r"}};
    QTEST(ResultWriter::format(item, {names, json, nullTerminated}), "expected");
}

void TestCli::jsonKeepsEveryByte()
{
    const QByteArray badName("\xff\xfe.x");
    const QByteArray quoted("\"quoted\"\\\n\x01");
    const FoundItem item{FolderItem::fromPath("/t/caf\xe9"), {badName, quoted, "\xc3\xa9t\xc3\xa9"}};
    const QByteArray line = ResultWriter::format(item, {false, true, false});
    QVERIFY(line.endsWith('\n'));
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
    const Run ignoring = runCli({QStringLiteral("-H"), arg(fixture.root())});
    QCOMPARE(ignoring.out, fixture.path("B") + "\n");
    QCOMPARE(ignoring.exitCode, 0);
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no folder") << QStringList{} << QByteArray("no FOLDER given");
    QTest::newRow("unknown option") << QStringList{"--bogus", "/"} << QByteArray("unknown option '--bogus'");
    QTest::newRow("missing folder") << QStringList{"/nonexistent-brindlewick"}
                                    << QByteArray("/nonexistent-brindlewick: No such file or directory");
    QTest::newRow("a file, not a folder") << QStringList{"/etc/hostname"} << QByteArray("/etc/hostname: not a folder");
    QTest::newRow("json with null") << QStringList{"--json", "-0", "/"} << QByteArray("cannot be combined");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const Run run = runCli(args);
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
    openUpForOthers(fixture.root());
    QVERIFY(::chmod(fixture.path("A/Locked").constData(), 0) == 0);
    const Run run = runCli({arg(fixture.root())}, true);
    ::chmod(fixture.path("A/Locked").constData(), 0755);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, fixture.path("Empty") + "\n");
    QCOMPARE(run.err, "brindlewick-cli: cannot list " + fixture.path("A/Locked") + ": Permission denied\n");
}

void TestCli::closedPipeEndsQuietly()
{
    // Far more output than a pipe holds, read by a reader that stops at once.
    TreeFixture fixture;
    for (int i = 0; i < 3000; ++i)
        fixture.add("folder-with-a-long-enough-name-" + QByteArray::number(i) + "/");
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QStringLiteral("'%1' '%2' | head -n 1; echo \"status ${PIPESTATUS[0]}\"")
                                           .arg(QStringLiteral(BRINDLEWICK_CLI), arg(fixture.root()))});
    QVERIFY(shell.waitForFinished(60000));
    const QList<QByteArray> lines = shell.readAllStandardOutput().split('\n');
    QVERIFY(lines[0].startsWith(fixture.root() + "/folder-with"));
    QCOMPARE(lines[1], QByteArray("status 0"));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
