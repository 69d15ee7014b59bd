#include "EmptyFolderSearch.h"
#include "TreeFixture.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Runs the search and keeps what it reports.
class RecordingSearch : public EmptyFolderSearch
{
public:
    // Called at every yield point; lets a test request a stop mid-walk.
    std::function<void(RecordingSearch &)> onYield;
    int yields = 0;
    int foundAfterStop = 0;

    using EmptyFolderSearch::mFoundItems;

protected:
    void found(const FolderItem &folder, QByteArrayList names) override
    {
        if (mStop)
            ++foundAfterStop;
        EmptyFolderSearch::found(folder, std::move(names));
    }
    void yieldPoint() override
    {
        ++yields;
        if (onYield)
            onYield(*this);
    }
};

// "relative/path|name1,name2", the root as "."
QStringList describe(const QList<FoundItem> &items, const QByteArray &root)
{
    QStringList lines;
    for (const FoundItem &item : items) {
        QByteArray path = item.folder.nativePath();
        path = path == root ? QByteArray(".") : path.mid(root.size() + 1);
        lines << QString::fromUtf8(path + '|' + item.names.join(','));
    }
    return lines;
}

QStringList search(const TreeFixture &tree, bool ignoreHidden, bool *completed = nullptr, bool *rootEmpty = nullptr)
{
    RecordingSearch search;
    search.mIgnoreHidden = ignoreHidden;
    bool isEmpty = false;
    const bool result = search.traverse(FolderItem::fromPath(tree.root()), isEmpty);
    if (completed)
        *completed = result;
    if (rootEmpty)
        *rootEmpty = isEmpty;
    return describe(search.takeFoundItems(), tree.root());
}

// Makes a chain of `levels` folders named `name` below root, relative to
// descriptors, since the full path soon exceeds PATH_MAX.
void makeChain(const QByteArray &root, int levels, const char *name, const char *sibling = nullptr)
{
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels; ++i) {
        QVERIFY(::mkdirat(fd, name, 0755) == 0);
        if (sibling)
            QVERIFY(::mkdirat(fd, sibling, 0755) == 0);
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(next >= 0);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

} // namespace

class TestEmptyFolderSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
    void nonUtf8AndNewlineNames();
    void folderThatCannotBeListedCountsAsContent();
    void startFolderMissingOrNotAFolder();
    void stopWhileListingDeepFolder();
    void deepChainBeyondPathMax();
    void deepTreeReopensClosedFolders();
};

void TestEmptyFolderSearch::rule_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("ignoreHidden");
    // One report per folder: "folder|invisible files;empty subfolders". The
    // file system picks the listing order, so names are compared as two
    // groups: all invisible files first, then all empty subfolders.
    QTest::addColumn<QStringList>("reports");

    const QStringList example{"a.txt", "A/.DS_Store", "A/B/Icon\r", "A/B/.cache/"};
    QTest::newRow("worked example") << example << false
                                    << QStringList{"A/B/.cache|;", "A/B|Icon\r;.cache", "A|.DS_Store;B"};
    QTest::newRow("worked example, invisible folders ignored") << example << true << QStringList{};

    QTest::newRow("empty start folder") << QStringList{} << false << QStringList{".|;"};
    QTest::newRow("only .DS_Store") << QStringList{".DS_Store"} << false << QStringList{".|.DS_Store;"};
    QTest::newRow("chain, Icon at the bottom")
        << QStringList{"A/B/C/Icon\r"} << false << QStringList{"A/B/C|Icon\r;", "A/B|;C", "A|;B", ".|;A"};
    QTest::newRow("visible file deep down, empty siblings")
        << QStringList{"A/B/C/file", "A/B/C/.DS_Store", "A/B/E/", "A/D/", "F/.x"} << false
        << QStringList{"A/B/E|;", "A/D|;", "F|.x;"};
    QTest::newRow("invisible files first, then empty subfolders")
        << QStringList{"Z/", ".a", "Y/.b", ".c"} << false << QStringList{"Y|.b;", "Z|;", ".|.a,.c;Y,Z"};
    QTest::newRow("invisible folder ignored counts as content, empty or not")
        << QStringList{"E/.git/", "F/.cache/x"} << true << QStringList{};
    QTest::newRow("empty invisible folder looked into")
        << QStringList{"E/.git/", "E/.DS_Store"} << false << QStringList{"E/.git|;", "E|.DS_Store;.git", ".|;E"};
    QTest::newRow("invisible link to a folder is a name, never entered")
        << QStringList{"T/x", "D/.link -> ../T", "D/.dangling -> nowhere"} << false
        << QStringList{"D|.dangling,.link;"};
    QTest::newRow("visible link is content") << QStringList{"T/", "D/link -> ../T"} << false << QStringList{"T|;"};
    QTest::newRow(".hidden hides a plain file and a folder")
        << QStringList{"D/notes.txt", "D/build/x.o", "D/.hidden", "D/Keep/"} << true << QStringList{"D/Keep|;"};
    QTest::newRow(".hidden entries are judged like invisible ones")
        << QStringList{"D/notes.txt", "D/build/", "D/.hidden"} << false
        << QStringList{"D/build|;", "D|.hidden,notes.txt;build", ".|;D"};
}

void TestEmptyFolderSearch::rule()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, ignoreHidden);
    QFETCH(QStringList, reports);

    TreeFixture fixture(tree);
    if (tree.contains(QStringLiteral("D/.hidden")))
        fixture.write("D/.hidden", "notes.txt\nbuild\n");

    const QStringList actual = search(fixture, ignoreHidden);

    // Every folder is reported after every folder inside it.
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const QString folder = actual[i].section(QLatin1Char('|'), 0, 0);
        for (qsizetype j = i + 1; j < actual.size(); ++j) {
            const QString later = actual[j].section(QLatin1Char('|'), 0, 0);
            QVERIFY2(folder != QLatin1String(".") && !later.startsWith(folder + QLatin1Char('/')),
                     qPrintable(QStringLiteral("%1 reported before %2").arg(folder, later)));
        }
    }

    // Same folders, and each names list is its invisible files, then its
    // empty subfolders.
    QMap<QString, QString> expected;
    for (const QString &report : reports)
        expected.insert(report.section(QLatin1Char('|'), 0, 0), report.section(QLatin1Char('|'), 1));
    QCOMPARE(actual.size(), expected.size());
    for (const QString &line : actual) {
        const QString folder = line.section(QLatin1Char('|'), 0, 0);
        QVERIFY2(expected.contains(folder), qPrintable(QStringLiteral("unexpected report %1").arg(folder)));
        const QStringList names = line.section(QLatin1Char('|'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList files = expected[folder].section(QLatin1Char(';'), 0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList folders = expected[folder].section(QLatin1Char(';'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList actualFiles = names.mid(0, files.size());
        QStringList actualFolders = names.mid(files.size());
        files.sort();
        folders.sort();
        actualFiles.sort();
        actualFolders.sort();
        QCOMPARE(actualFiles, files);
        QCOMPARE(actualFolders, folders);
    }
}

void TestEmptyFolderSearch::nonUtf8AndNewlineNames()
{
    TreeFixture fixture;
    const QByteArray latin1Folder("caf\xe9");
    fixture.add(latin1Folder + "/.\xff\xfe");
    fixture.add("line\nbreak/.DS_Store");
    fixture.add("line\nbreak/" + latin1Folder + "/");

    RecordingSearch search;
    bool isEmpty = false;
    QVERIFY(search.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
    QVERIFY(isEmpty);
    QMap<QByteArray, QByteArrayList> reported;
    for (const FoundItem &item : search.takeFoundItems())
        reported.insert(item.folder.nativePath(), item.names);
    QCOMPARE(reported.value(fixture.path(latin1Folder)), QByteArrayList{".\xff\xfe"});
    QCOMPARE(reported.value(fixture.path("line\nbreak/" + latin1Folder)), QByteArrayList{});
    QCOMPARE(reported.value(fixture.path("line\nbreak")), (QByteArrayList{".DS_Store", latin1Folder}));
    QCOMPARE(reported.size(), 4);
}

void TestEmptyFolderSearch::folderThatCannotBeListedCountsAsContent()
{
    TreeFixture fixture({"A/Locked/", "A/.DS_Store", "A/Empty/"});
    openUpForOthers(fixture.root());
    QVERIFY(::chmod(fixture.path("A/Locked").constData(), 0) == 0);

    const QByteArray result = runWithoutPrivileges([&] {
        RecordingSearch search;
        bool isEmpty = false;
        const bool completed = search.traverse(FolderItem::fromPath(fixture.root()), isEmpty);
        QStringList lines = describe(search.takeFoundItems(), fixture.root());
        for (const auto &unlisted : search.takeUnlistedFolders())
            lines << QStringLiteral("unlisted %1 %2").arg(QString::fromUtf8(unlisted.folder.nativePath().mid(fixture.root().size() + 1))).arg(unlisted.error);
        lines << QStringLiteral("completed %1 empty %2").arg(completed).arg(isEmpty);
        return lines.join(QLatin1Char('\n')).toUtf8();
    });
    ::chmod(fixture.path("A/Locked").constData(), 0755);

    QCOMPARE(QString::fromUtf8(result).split(QLatin1Char('\n')),
             (QStringList{"A/Empty|", QStringLiteral("unlisted A/Locked %1").arg(EACCES), "completed 1 empty 0"}));
}

void TestEmptyFolderSearch::startFolderMissingOrNotAFolder()
{
    TreeFixture fixture({"file"});
    for (const QByteArray &start : {fixture.path("gone"), fixture.path("file")}) {
        RecordingSearch search;
        bool isEmpty = false;
        QVERIFY(search.traverse(FolderItem::fromPath(start), isEmpty));
        QVERIFY(!isEmpty);
        QVERIFY(search.takeFoundItems().isEmpty());
        QVERIFY(search.takeUnlistedFolders().isEmpty());
    }
    RecordingSearch stopped;
    stopped.mStop = true;
    bool isEmpty = false;
    QVERIFY(!stopped.traverse(FolderItem::fromPath(fixture.path("gone")), isEmpty));
}

void TestEmptyFolderSearch::stopWhileListingDeepFolder()
{
    // A chain root/A/B/Deep: root, A and B give one yield each, then the 50
    // entries of Deep one each. The stop comes at Deep's tenth entry.
    TreeFixture fixture;
    for (int i = 0; i < 50; ++i)
        fixture.add(QByteArray("A/B/Deep/.f") + QByteArray::number(i));

    RecordingSearch search;
    constexpr int kStopAt = 3 + 10;
    search.onYield = [](RecordingSearch &s) {
        if (s.yields == kStopAt)
            s.mStop = true;
    };
    bool isEmpty = false;
    QVERIFY(!search.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
    QVERIFY(!isEmpty);
    QCOMPARE(search.foldersSearched(), 4u);
    QCOMPARE(search.yields, kStopAt); // no entry read after the stop
    QVERIFY(search.takeFoundItems().isEmpty());
    QVERIFY(search.mStop); // the walk reads the flag, never resets it
}

void TestEmptyFolderSearch::deepChainBeyondPathMax()
{
    // 3,000 levels of "abc": the deepest path is about 12,000 bytes.
    TreeFixture fixture;
    makeChain(fixture.root(), 3000, "abc");
    RecordingSearch search;
    bool isEmpty = false;
    QVERIFY(search.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
    QVERIFY(isEmpty);
    const QList<FoundItem> found = search.takeFoundItems();
    QCOMPARE(found.size(), 3001);
    QCOMPARE(found.first().folder.nativePath().size(), fixture.root().size() + 3000 * 4);
    QVERIFY(found.first().names.isEmpty());
    for (qsizetype i = 1; i < found.size(); ++i) {
        QCOMPARE(found[i].folder.nativePath().size(), found[i - 1].folder.nativePath().size() - 4);
        QCOMPARE(found[i].names, QByteArrayList{"abc"});
    }
    QVERIFY(found.first().folder.exists()); // file items work beyond PATH_MAX too
    QVERIFY(found.first().folder.isDirectory());
    QVERIFY(search.takeUnlistedFolders().isEmpty());
}

void TestEmptyFolderSearch::deepTreeReopensClosedFolders()
{
    // Each level holds the next level and an empty sibling; where the
    // sibling comes after the next level in listing order, the walk needs
    // its folder again after more folders below it were opened than it
    // keeps open.
    TreeFixture fixture;
    makeChain(fixture.root(), 400, "n", "s");
    fixture.add("visible-file");
    RecordingSearch search;
    bool isEmpty = false;
    QVERIFY(search.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
    QVERIFY(!isEmpty);
    const QList<FoundItem> found = search.takeFoundItems();
    QCOMPARE(found.size(), 800); // every "n" and every "s"; not the root
    QSet<QByteArray> seen;
    for (const FoundItem &item : found) {
        const QByteArray path = item.folder.nativePath();
        QVERIFY(!seen.contains(path));
        seen.insert(path);
        if (path.endsWith("/n") && path.size() - fixture.root().size() < 400 * 2) {
            // Its own "n" and "s" were reported before it and are its names.
            QVERIFY(seen.contains(path + "/n") && seen.contains(path + "/s"));
            QCOMPARE(item.names.size(), 2);
        }
    }
    QVERIFY(search.takeUnlistedFolders().isEmpty());
}

QTEST_GUILESS_MAIN(TestEmptyFolderSearch)
#include "tst_emptyfoldersearch.moc"
