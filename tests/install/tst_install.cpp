/*
 * Installs the built program once into a temporary prefix and checks the result as a user's system
 * would meet it. The install step runs before the tests and fills the prefix they share, so they
 * read that tree but leave it unchanged. Some checks parse installed files directly, while others
 * start the installed command or tools such as readelf and ldd through one helper that gathers
 * exit code and output. Paths are written relative to the prefix and joined to it in one place.
 * External validators are optional: where one is missing, its test is skipped.
 */
#include "TreeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString kAppId = QStringLiteral(BRINDLEWICK_APP_ID);

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // Blocks for at most 120000 ms, two minutes, and needs no event loop.
    process.waitForFinished(120000);
    // A process that crashed is reported as -1, so callers that expect 0 fail on it whatever code
    // the system left.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// A file that can't be opened reads as empty, the same as an empty file. Callers need no separate
// check, since their content checks fail on empty input: no keys, an XML error, or a missing first
// line.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of a desktop entry's [Desktop Entry] group.
QHash<QString, QString> desktopEntryKeys(const QByteArray &contents)
{
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine);
        if (line.startsWith(u'[')) {
            // Any other header switches collection off again, so a Name in a later group can't
            // overwrite the one of the main group. The match is exact, without trimming.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The first '=' divides key from value, so "Exec=a --b=c" gives "Exec" and "a --b=c".
        // Requiring eq > 0 drops lines without '=' (-1) and lines with an empty key (0). If a key
        // is repeated, the last value wins.
        if (inGroup && eq > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// The RUNPATH entries of an ELF file, as readelf shows them.
QStringList runPath(const QString &file)
{
    const Run r = run(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    // Takes what stands in the brackets, as in "(RUNPATH) Library runpath: [$ORIGIN/../lib/x]".
    // The older RPATH tag is accepted as well. The dot doesn't match a newline, so the match stays
    // within one line of the output.
    static const QRegularExpression re(QStringLiteral(R"(\((?:RUNPATH|RPATH)\).*\[(.*)\])"));
    const QRegularExpressionMatch m = re.match(QString::fromLocal8Bit(r.out));
    // Empty parts are kept on purpose: "a::b" gives "a", "" and "b", and
    // binariesFindTheirLibrary() looks for that empty entry. A file without the tag gives an empty
    // list instead.
    return m.hasMatch() ? m.captured(1).split(u':') : QStringList();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layout_data();
    void layout();
    void binariesFindTheirLibrary_data();
    void binariesFindTheirLibrary();
    void installedCommandSearches();
    void desktopEntry();
    void desktopEntryValidates();
    void metainfoValidates();
    void iconIsSvg();
    void manPageNamesEveryOption();

private:
    QString installed(const QString &relative) const { return mPrefix.path() + u'/' + relative; }

    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir mPrefix;
    // Relative to the prefix, so it has to go through installed() before use.
    QString mLibDir;
};

// Qt Test calls this before the other tests and runs none of them if it fails, so they may rely on
// a complete install.
void TestInstall::initTestCase()
{
    QVERIFY(mPrefix.isValid());
    // The named component keeps this install's list of files out of the
    // install_manifest.txt that a real install leaves for uninstalling.
    const Run r = run(QStringLiteral(BRINDLEWICK_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(BRINDLEWICK_BUILD_DIR), QStringLiteral("--prefix"),
                       mPrefix.path(), QStringLiteral("--component"), QStringLiteral("brindlewick")});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    mLibDir = QStringLiteral(BRINDLEWICK_LIBDIR "/brindlewick");
}

void TestInstall::layout_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("executable");

    QTest::newRow("window") << QStringLiteral("bin/brindlewick") << true;
    QTest::newRow("command") << QStringLiteral("bin/brindlewick-cli") << true;
    QTest::newRow("CF library") << QStringLiteral(BRINDLEWICK_LIBDIR "/brindlewick/libbw_cfstandin.so") << false;
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(kAppId) << false;
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId) << false;
    QTest::newRow("icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId) << false;
    QTest::newRow("man window") << QStringLiteral("share/man/man1/brindlewick.1") << false;
    QTest::newRow("man command") << QStringLiteral("share/man/man1/brindlewick-cli.1") << false;
}

void TestInstall::layout()
{
    QFETCH(QString, relative);
    QFETCH(bool, executable);
    const QFileInfo info(installed(relative));
    QVERIFY2(info.isFile(), qPrintable(relative));
    QVERIFY(info.size() > 0);
    // False means only that the bit isn't checked, not that it must be absent.
    if (executable)
        QVERIFY(info.isExecutable());
}

void TestInstall::binariesFindTheirLibrary_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("built"); // the same binary in the build tree
    QTest::newRow("window") << QStringLiteral("bin/brindlewick")
                            << QStringLiteral(BRINDLEWICK_BUILD_DIR "/src/app/brindlewick");
    QTest::newRow("command") << QStringLiteral("bin/brindlewick-cli")
                             << QStringLiteral(BRINDLEWICK_BUILD_DIR "/src/cli/brindlewick-cli");
}

// Each binary's RUNPATH leads, relative to where the binary lies, to the
// installed CF library and never back into the build tree; and every library
// it needs resolves. Neither the installed binary nor the one in the build
// tree has an empty RUNPATH entry: the loader takes one for the current
// folder, where anyone could leave a library of the same name.
void TestInstall::binariesFindTheirLibrary()
{
    QFETCH(QString, binary);
    QFETCH(QString, built);
    const QString path = installed(binary);
    const QStringList entries = runPath(path);
    for (const QString &file : {path, built}) {
        const QStringList fileEntries = runPath(file);
        QVERIFY2(!fileEntries.contains(QString()), qPrintable(file + QLatin1String(": ") + fileEntries.join(u':')));
    }
    QVERIFY2(!entries.isEmpty(), "no RUNPATH");
    const QString libraryDir = QDir(installed(mLibDir)).canonicalPath();
    bool reachesLibrary = false;
    for (const QString &entry : entries) {
        // An entry into the build tree would let the binary work here and fail once that tree is
        // gone.
        QVERIFY2(!entry.startsWith(QStringLiteral(BRINDLEWICK_BUILD_DIR)), qPrintable(entry));
        QString resolved = entry;
        // The loader expands $ORIGIN to the folder of the binary, which is imitated here. With a
        // prefix /p, "$ORIGIN/../lib/brindlewick" becomes "/p/bin/../lib/brindlewick", and
        // canonicalPath() reduces that to "/p/lib/brindlewick" for the comparison.
        resolved.replace(QLatin1String("$ORIGIN"), QFileInfo(path).absolutePath());
        if (QDir(resolved).canonicalPath() == libraryDir)
            reachesLibrary = true;
    }
    QVERIFY2(reachesLibrary, qPrintable(entries.join(u':')));

    const Run ldd = run(QStringLiteral("ldd"), {path});
    QCOMPARE(ldd.exitCode, 0);
    QVERIFY2(!ldd.out.contains("not found"), ldd.out.constData());
    for (const QByteArray &line : ldd.out.split('\n')) {
        // "\tlibbw_cfstandin.so => /prefix/bin/../lib/brindlewick/libbw_cfstandin.so (0x...)"
        if (!line.contains("libbw_cfstandin"))
            continue;
        // Skips the three characters of "=> " and cuts at the next space, which drops the load
        // address. canonicalPath() of the file info then gives the folder of the library, without
        // its file name.
        const QByteArray found = line.mid(line.indexOf("=> ") + 3).split(' ').value(0);
        QCOMPARE(QFileInfo(QFile::decodeName(found)).canonicalPath(), libraryDir);
    }
}

void TestInstall::installedCommandSearches()
{
    const QString cli = installed(QStringLiteral("bin/brindlewick-cli"));
    Run r = run(cli, {QStringLiteral("--version")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("brindlewick-cli " BRINDLEWICK_VERSION "\n"));

    // A folder that holds nothing but .DS_Store counts as empty and is printed, while Full, with a
    // real file, must not appear. The exact comparison also rules out any extra output.
    TreeFixture tree({QStringLiteral("Empty/.DS_Store"), QStringLiteral("Full/a.txt")});
    r = run(cli, {QFile::decodeName(tree.root())});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, tree.path("Empty") + '\n');
}

void TestInstall::desktopEntry()
{
    const QHash<QString, QString> keys =
        desktopEntryKeys(readFile(installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId))));
    for (const char *key : {"Name", "GenericName", "GenericName[de]", "Comment", "Comment[de]"})
        QVERIFY2(!keys.value(QLatin1String(key)).isEmpty(), key);
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The binary by name, so that it is found on PATH wherever it lies.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("brindlewick %F"));
    QCOMPARE(keys.value(QStringLiteral("Icon")), kAppId);
    // Lists in desktop entries are separated by semicolons, so splitting compares whole items:
    // "Utility;Qt;" contains "Utility", but "Utilities;" would not.
    QVERIFY(keys.value(QStringLiteral("Categories")).split(u';').contains(QStringLiteral("Utility")));
    QVERIFY(keys.value(QStringLiteral("MimeType")).split(u';').contains(QStringLiteral("inode/directory")));
}

void TestInstall::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    const Run r = run(validator, {installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId))});
    // Any message on standard output fails the test too, even when the exit code is 0.
    QVERIFY2(r.exitCode == 0 && r.out.isEmpty(), (r.out + r.err).constData());
}

void TestInstall::metainfoValidates()
{
    const QString file = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId));
    // These checks come before the search for the validator, so they also run where appstreamcli
    // is missing.
    QXmlStreamReader xml(readFile(file));
    QString id;
    QString launchable;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
    }
    // Checked before the values, so that a malformed or empty file is reported as a parse error
    // and not as a wrong id.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, kAppId);
    QCOMPARE(launchable, kAppId + QLatin1String(".desktop"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed");
    // With --no-net the validator doesn't check remote links, so the result doesn't depend on a
    // connection.
    const Run r = run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), file});
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
}

void TestInstall::iconIsSvg()
{
    QXmlStreamReader xml(readFile(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId))));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QLatin1String("svg"));
    QVERIFY(!xml.attributes().value(QLatin1String("viewBox")).isEmpty());
    // The reader reports an error only when it gets there, so the rest of the file is read to
    // prove it well-formed.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

// The command's manual page keeps up with its --help: every option that
// --help names is described in it.
void TestInstall::manPageNamesEveryOption()
{
    const Run help = run(installed(QStringLiteral("bin/brindlewick-cli")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QString page = QString::fromUtf8(readFile(installed(QStringLiteral("share/man/man1/brindlewick-cli.1"))));
    QVERIFY(page.startsWith(QLatin1String(".TH BRINDLEWICK-CLI 1")));
    // Manual page source writes a literal hyphen as "\-". After this, "\-\-help" reads "--help"
    // and can be compared with the names from the help output.
    page.replace(QLatin1String("\\-"), QLatin1String("-"));

    QStringList options;
    for (const QByteArray &line : help.out.split('\n')) {
        // An option line: indented, its options, then two spaces and the
        // description (which may mention options in passing). The lines that
        // continue a description are indented further.
        if (!line.startsWith("  ") || line.startsWith("    "))
            continue;
        // For "  -h, --help  Show this" the part before the double space is "-h, --help", which
        // then splits into two names.
        const QString names = QString::fromUtf8(line).trimmed().section(QLatin1String("  "), 0, 0);
        for (const QString &name : names.split(QLatin1String(", "))) {
            // Cuts off a value placeholder, so both "--name <x>" and "--name=<x>" leave "--name".
            if (name.startsWith(u'-'))
                options.append(name.section(u' ', 0, 0).section(u'=', 0, 0));
        }
    }
    // Guards the loop below, which would pass without checking anything if no option had been
    // recognised.
    QVERIFY(options.contains(QStringLiteral("--help")));
    for (const QString &name : std::as_const(options)) {
        // The name must stand alone: "-h" isn't found inside "--help", nor "--no" inside
        // "--no-net", because a word character or hyphen on either side rejects the match.
        const QRegularExpression described(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(name)));
        QVERIFY2(page.contains(described), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
