#include "EmptyFolderSearch.h"
#include "ListingPrefetcher.h"
#include "Mounts.h"
#include "OpenDescriptors.h"
#include "PosixFs.h"
#include "TreeFixture.h"

#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <tuple>

namespace {

// Runs the search and keeps what it reports.
class RecordingSearch : public EmptyFolderSearch
{
public:
    // Called at every yield point; lets a test request a stop mid-walk.
    std::function<void(RecordingSearch &)> onYield;
    int yields = 0;
    int foundAfterStop = 0;

    using EmptyFolderSearch::closeLeftFolders;
    using EmptyFolderSearch::mFoundItems;

protected:
    void found(const FolderItem &folder, QByteArrayList names, FileId id) override
    {
        if (mStop)
            ++foundAfterStop;
        EmptyFolderSearch::found(folder, std::move(names), id);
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

// The search of the tree run as an unprivileged user: its reports (as
// describe gives them), then "unlisted relative/path errno" for each folder
// not listed, then "completed C empty E".
QStringList searchAsOthers(const TreeFixture &tree)
{
    const QByteArray result = runWithoutPrivileges([&] {
        RecordingSearch search;
        bool isEmpty = false;
        const bool completed = search.traverse(FolderItem::fromPath(tree.root()), isEmpty);
        QStringList lines = describe(search.takeFoundItems(), tree.root());
        for (const auto &unlisted : search.takeUnlistedFolders())
            lines << QStringLiteral("unlisted %1 %2")
                         .arg(QString::fromUtf8(unlisted.folder.nativePath().mid(tree.root().size() + 1)))
                         .arg(unlisted.error);
        lines << QStringLiteral("completed %1 empty %2").arg(completed).arg(isEmpty);
        return lines.join(QLatin1Char('\n')).toUtf8();
    });
    return QString::fromUtf8(result).split(QLatin1Char('\n'));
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
// descriptors, since the full path soon exceeds PATH_MAX. Each level also
// holds the siblings given.
void makeChain(const QByteArray &root, int levels, const char *name, const char *sibling = nullptr,
               const char *sibling2 = nullptr)
{
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels; ++i) {
        QVERIFY(::mkdirat(fd, name, 0755) == 0);
        if (sibling)
            QVERIFY(::mkdirat(fd, sibling, 0755) == 0);
        if (sibling2)
            QVERIFY(::mkdirat(fd, sibling2, 0755) == 0);
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(next >= 0);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

// Makes a random tree below root from seed: folders with visible files,
// invisible files, ".hidden" lists, links, invisible folders, some wide.
// The same seed makes the same tree, created in the same order.
void makeRandomTree(const QByteArray &root, quint32 seed, bool deep)
{
    QRandomGenerator random(seed);
    int made = 0;
    std::function<void(const QByteArray &, int)> fill = [&](const QByteArray &folder, int depth) {
        const int maxDepth = deep ? 60 : 5;
        int subfolders = 0;
        if (depth < maxDepth && made < 400) {
            subfolders = deep ? 1 + random.bounded(2) : random.bounded(6);
            if (!deep && random.bounded(12) == 0)
                subfolders = 30;
        }
        QByteArrayList names;
        for (int i = 0; i < subfolders; ++i) {
            const QByteArray name = (random.bounded(8) == 0 ? "." : "") + QByteArray("d") + QByteArray::number(i);
            QVERIFY(::mkdir((folder + '/' + name).constData(), 0755) == 0);
            ++made;
            names << name;
        }
        const auto file = [&](const QByteArray &name) {
            QVERIFY(::close(::open((folder + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) == 0);
        };
        if (random.bounded(5) == 0)
            file("visible");
        if (random.bounded(3) == 0)
            file(".DS_Store");
        if (random.bounded(6) == 0)
            file("Icon\r");
        if (random.bounded(6) == 0) {
            file("listed");
            QFile list(QFile::decodeName(folder + "/.hidden"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(random.bounded(2) ? "listed\nd0\n" : "other\n");
        }
        if (random.bounded(8) == 0)
            QVERIFY(::symlink("..", (folder + "/.up").constData()) == 0);
        if (random.bounded(10) == 0)
            QVERIFY(::symlink("nowhere", (folder + "/link").constData()) == 0);
        for (const QByteArray &name : std::as_const(names))
            fill(folder + '/' + name, depth + 1);
    };
    fill(root, 0);
}

// The folders a walk lists, in the order it lists them (every folder entered).
QByteArrayList listingOrder(const QByteArray &root)
{
    QByteArrayList result;
    std::function<void(const QByteArray &)> visit = [&](const QByteArray &folder) {
        result << folder;
        UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        posixfs::DirectoryListing listing;
        if (!fd || posixfs::readDirectory(fd.get(), listing) != 0)
            return;
        for (std::size_t i = 0; i < listing.size(); ++i) {
            if (listing.isDirectory(i))
                visit(folder + '/' + QByteArray(listing.cName(i)));
        }
    };
    visit(root);
    return result;
}

// Lowers the soft limit of open files for the life of the object.
class FileLimit
{
public:
    explicit FileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &mSaved);
        rlimit lowered = mSaved;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &mSaved); }
    FileLimit(const FileLimit &) = delete;
    FileLimit &operator=(const FileLimit &) = delete;

private:
    rlimit mSaved{};
};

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
    void entryWhoseTypeCannotBeReadIsContent();
    void bigFolderIsListedWhole_data();
    void bigFolderIsListedWhole();
    void hiddenListIsReadWhole_data();
    void hiddenListIsReadWhole();
    void unreadableHiddenListIsReported();
    void descriptorCapIsKept_data();
    void descriptorCapIsKept();
    void leftFoldersCloseBeforeAHold();
    void walkStaysInsideItsFolders_data();
    void walkStaysInsideItsFolders();
    void parallelWalkMatchesSingleThreadWalk_data();
    void parallelWalkMatchesSingleThreadWalk();
    void threadsListFirstWhatTheWalkReachesFirst();

private:
    // Made once, in memory where there is a tmpfs: slow to make and to remove.
    std::unique_ptr<QTemporaryDir> mDeepWideTree;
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

    // Once with the types the listing gives, once with every type read by
    // lstat, as on file systems that store no entry types.
    QStringList actual = search(fixture, ignoreHidden);
    posixfs::setIgnoreEntryTypesForTesting(true);
    const QStringList withoutTypes = search(fixture, ignoreHidden);
    posixfs::setIgnoreEntryTypesForTesting(false);
    QCOMPARE(withoutTypes, actual);

    // A walk that only asks about the start folder reports nothing, and
    // gives the same answer.
    {
        RecordingSearch quiet;
        quiet.mIgnoreHidden = ignoreHidden;
        quiet.mReportFolders = false;
        bool isEmpty = false;
        QVERIFY(quiet.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
        QVERIFY(quiet.takeFoundItems().isEmpty());
        const bool rootReported = std::any_of(reports.begin(), reports.end(),
                                              [](const QString &r) { return r.startsWith(QLatin1String(".|")); });
        QCOMPARE(isEmpty, rootReported);
    }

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

    const QStringList result = searchAsOthers(fixture);
    ::chmod(fixture.path("A/Locked").constData(), 0755);

    QCOMPARE(result, (QStringList{"A/Empty|", QStringLiteral("unlisted A/Locked %1").arg(EACCES), "completed 1 empty 0"}));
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

void TestEmptyFolderSearch::entryWhoseTypeCannotBeReadIsContent()
{
    // Others may list A (r) but not look up its entries (no x): where the
    // listing gives no types, the type of "visible" cannot be read.
    TreeFixture fixture({"A/visible", "B/.DS_Store"});
    openUpForOthers(fixture.root());
    QVERIFY(::chmod(fixture.path("A").constData(), 0744) == 0);

    posixfs::setIgnoreEntryTypesForTesting(true);
    const QStringList result = searchAsOthers(fixture);
    posixfs::setIgnoreEntryTypesForTesting(false);
    ::chmod(fixture.path("A").constData(), 0755);

    QCOMPARE(result, (QStringList{"B|.DS_Store", QStringLiteral("unlisted A %1").arg(EACCES), "completed 1 empty 0"}));
}

void TestEmptyFolderSearch::bigFolderIsListedWhole_data()
{
    QTest::addColumn<bool>("trustShortReads");
    QTest::addColumn<std::size_t>("readBytes"); // 0: the whole buffer
    QTest::newRow("every read to the end") << false << std::size_t{0};
    // Reads that fill the buffer never end the listing; only a short one does.
    QTest::newRow("a short read ends it") << true << std::size_t{0};
    // Where the volume names a folder's end (ext2/3/4), only the read that
    // comes to it ends the listing, not one cut short in the middle.
    QTest::newRow("reads cut short, the volume names the end") << false << std::size_t{4096};
}

void TestEmptyFolderSearch::bigFolderIsListedWhole()
{
    // Several reads' worth of entries: every one is judged and named, and one
    // visible file among them, wherever the listing puts it, is content.
    QFETCH(bool, trustShortReads);
    QFETCH(std::size_t, readBytes);
    posixfs::setReadBytesForTesting(readBytes);
    const auto restoreReads = qScopeGuard([] { posixfs::setReadBytesForTesting(0); });
    const auto search = [&](const TreeFixture &tree, bool) {
        RecordingSearch walk;
        walk.mNeverCrossMounts = trustShortReads;
        walk.mTrustShortListings = trustShortReads;
        bool isEmpty = false;
        (void)walk.traverse(FolderItem::fromPath(tree.root()), isEmpty);
        return describe(walk.takeFoundItems(), tree.root());
    };
    TreeFixture fixture({"E/"});
    constexpr int kInvisible = 6000;
    const int dir = ::open(fixture.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(dir >= 0);
    const auto closeDir = qScopeGuard([&] { ::close(dir); });
    if (readBytes != 0 && Mounts::listingEnds(dir, false).endPosition == 0)
        QSKIP("the volume of the temporary folder names no folder's end");
    QSet<QString> expected;
    for (int i = 0; i < kInvisible; ++i) {
        const QByteArray name = ".f" + QByteArray::number(i);
        const int fd = ::openat(dir, name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        expected.insert(QString::fromUtf8(name));
    }

    QStringList reports = search(fixture, false);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0], QStringLiteral("E|"));
    QVERIFY(reports[1].startsWith(QLatin1String(".|")) && reports[1].endsWith(QLatin1String(",E")));
    const QStringList names = reports[1].mid(2).chopped(2).split(QLatin1Char(','));
    QCOMPARE(names.size(), kInvisible);
    QCOMPARE(QSet<QString>(names.begin(), names.end()), expected);

    fixture.write("visible", "");
    reports = search(fixture, false);
    QCOMPARE(reports, QStringList{"E|"});
}

void TestEmptyFolderSearch::hiddenListIsReadWhole_data()
{
    QTest::addColumn<QByteArray>("hiddenList");
    QTest::addColumn<bool>("reported"); // D, which holds ".hidden" and the visible file "abcde"

    // Filler lines of 100 bytes up to just before 1 MiB, so that the line
    // after them crosses the first MiB after five bytes.
    QByteArray filler;
    for (int i = 0; i < 10485; ++i)
        filler += QByteArray(99, 'f') + '\n';
    filler += QByteArray(70, 'g') + '\n';
    QCOMPARE(filler.size(), (1 << 20) - 5);

    QTest::newRow("small list") << QByteArray("x\nabcde\n") << true;
    QTest::newRow("last line without a newline") << QByteArray("x\nabcde") << true;
    QTest::newRow("name only as a part of a line") << QByteArray("abcdefgh\nabcd\n") << false;
    QTest::newRow("longer line cut at the first MiB") << filler + "abcdefgh\n" << false;
    QTest::newRow("name after the first MiB") << filler + "zz\nabcde\n" << true;
    QTest::newRow("name after an overlong line") << QByteArray(100000, 'y') + "\nabcde\n" << true;
    QTest::newRow("overlong line ending in the name") << QByteArray(100000, 'y') + "abcde\n" << false;
}

void TestEmptyFolderSearch::hiddenListIsReadWhole()
{
    QFETCH(QByteArray, hiddenList);
    QFETCH(bool, reported);
    TreeFixture fixture({"D/abcde", "visible"});
    fixture.write("D/.hidden", hiddenList);
    const QStringList expected = reported ? QStringList{"D|.hidden,abcde"} : QStringList{};
    QStringList actual = search(fixture, false);
    for (QString &line : actual) { // listing order is the file system's
        QStringList names = line.section(QLatin1Char('|'), 1).split(QLatin1Char(','));
        names.sort();
        line = line.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + names.join(QLatin1Char(','));
    }
    QCOMPARE(actual, expected);
}

void TestEmptyFolderSearch::unreadableHiddenListIsReported()
{
    // D's list would hide "x"; nobody but root may read it. E's list could
    // hide nothing, so it does not matter that it cannot be read.
    TreeFixture fixture({"D/x", "E/.DS_Store", "visible"});
    fixture.write("D/.hidden", "x\n");
    fixture.write("E/.hidden", "x\n");
    openUpForOthers(fixture.root());
    QVERIFY(::chmod(fixture.path("D/.hidden").constData(), 0600) == 0);
    QVERIFY(::chmod(fixture.path("E/.hidden").constData(), 0600) == 0);

    QStringList lines = searchAsOthers(fixture);
    lines.removeLast(); // how the walk ended
    lines.sort();
    QStringList names = lines[0].section(QLatin1Char('|'), 1).split(QLatin1Char(','));
    names.sort(); // in listing order
    lines[0] = lines[0].section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + names.join(QLatin1Char(','));
    QCOMPARE(lines, (QStringList{"E|.DS_Store,.hidden", QStringLiteral("unlisted D %1").arg(EACCES)}));
}

void TestEmptyFolderSearch::leftFoldersCloseBeforeAHold()
{
    // The walk leaves 100 empty folders one after another; those it has
    // left wait to be closed together, but a walk about to be held keeps
    // open only the folders it is in.
    QStringList tree;
    for (int i = 0; i < 100; ++i)
        tree << QStringLiteral("W/s%1/").arg(i);
    TreeFixture fixture(tree);
    RecordingSearch walk;
    const int before = openDescriptorCount();
    int waiting = -1;
    int held = -1;
    walk.onYield = [&](RecordingSearch &s) {
        if (held >= 0 || s.mFoundItems.size() < 50)
            return;
        waiting = openDescriptorCount() - before;
        s.closeLeftFolders();
        held = openDescriptorCount() - before;
    };
    bool isEmpty = false;
    QVERIFY(walk.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
    QVERIFY(isEmpty);
    QCOMPARE(openDescriptorCount(), before);
    // The start folder and W, and nothing of the 50 folders left behind.
    QVERIFY2(held >= 0 && held <= 2, qPrintable(QString::number(held)));
    QVERIFY2(waiting > held, qPrintable(QString::number(waiting)));
}

void TestEmptyFolderSearch::descriptorCapIsKept_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("left"); // descriptors left free under the limit; 0: as many as the limit leaves
    QTest::addColumn<int>("startLevel"); // where the walk starts in the tree

    QTest::newRow("limit 64") << 64 << 0 << 0;
    QTest::newRow("limit 1024") << 1024 << 0 << 1200;
    QTest::newRow("limit 64, only 4 descriptors free") << 64 << 4 << 1200;
    QTest::newRow("limit 64, only 3 descriptors free") << 64 << 3 << 1200;
}

void TestEmptyFolderSearch::descriptorCapIsKept()
{
    // 1,500 levels of three folders: "n" goes on, "a" and "z" are empty, so
    // the walk needs most levels again after going deeper than it keeps
    // folders open.
    QFETCH(int, limit);
    QFETCH(int, left);
    QFETCH(int, startLevel);
    constexpr int kLevels = 1500;
    if (!mDeepWideTree) {
        mDeepWideTree = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_emptyfoldersearch-XXXXXX"));
        if (!mDeepWideTree->isValid())
            mDeepWideTree = std::make_unique<QTemporaryDir>();
        makeChain(QFile::encodeName(mDeepWideTree->path()), kLevels, "n", "a", "z");
    }
    QByteArray start = QFile::encodeName(mDeepWideTree->path());
    for (int i = 0; i < startLevel; ++i)
        start += "/n";
    const int levels = kLevels - startLevel;

    std::vector<UniqueFd> fillers;
    int before = 0;
    RecordingSearch search;
    int most = 0;
    search.onYield = [&](RecordingSearch &s) {
        if (s.yields % 7 == 0)
            most = std::max(most, openDescriptorCount() - before);
    };
    bool isEmpty = false;
    {
        FileLimit lowered(static_cast<rlim_t>(limit));
        const std::size_t cap = EmptyFolderSearch::descriptorCap();
        QCOMPARE(cap, std::min<std::size_t>(static_cast<std::size_t>(limit) / 4, EmptyFolderSearch::kMaxOpenFolders));
        if (left > 0) {
            // Descriptors taken by the rest of the process, beyond what the
            // cap leaves it: the walk runs out and must make do.
            for (;;) {
                UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                if (!fd)
                    break;
                fillers.push_back(std::move(fd));
            }
            for (int i = 0; i < left; ++i)
                fillers.pop_back();
        }
        before = openDescriptorCount();
        QVERIFY(search.traverse(FolderItem::fromPath(start), isEmpty));
        fillers.clear();
        // The walk's descriptors, and the one /proc listing the count takes.
        QVERIFY2(most <= static_cast<int>(cap) + 1, qPrintable(QString::number(most)));
    }
    QVERIFY(isEmpty);
    const QList<FoundItem> found = search.takeFoundItems();
    QCOMPARE(found.size(), 1 + 3 * levels);
    QSet<QByteArray> seen;
    for (const FoundItem &item : found)
        seen.insert(item.folder.nativePath());
    QCOMPARE(seen.size(), found.size());
    QCOMPARE(found.last().names.size(), 3);
    QVERIFY(search.takeUnlistedFolders().isEmpty());
}

void TestEmptyFolderSearch::walkStaysInsideItsFolders_data()
{
    QTest::addColumn<bool>("replaceStart");
    QTest::newRow("start folder moved and replaced by a link") << true;
    QTest::newRow("folder on the path replaced by another") << false;
}

void TestEmptyFolderSearch::walkStaysInsideItsFolders()
{
    // start/ is a chain deeper than the walk keeps open, with an empty "s"
    // beside each "n". outside/ has the same shape plus an empty "X" at
    // every level. Once the walk is deep down, start (or start/n) is swapped
    // for outside (or outside/n); the walk must reopen its shallow folders
    // and must not find any X.
    QFETCH(bool, replaceStart);
    const FileLimit lowered(64);
    TreeFixture fixture;
    const int levels = static_cast<int>(EmptyFolderSearch::descriptorCap()) * 2 + 20;
    fixture.add("start/");
    fixture.add("outside/");
    makeChain(fixture.path("start"), levels, "n", "s");
    makeChain(fixture.path("outside"), levels, "n", "s", "X");

    RecordingSearch search;
    bool swapped = false;
    search.onYield = [&](RecordingSearch &s) {
        if (swapped || s.mFoundItems.isEmpty())
            return;
        swapped = true;
        if (replaceStart) {
            QVERIFY(::rename(fixture.path("start").constData(), fixture.path("start.moved").constData()) == 0);
            QVERIFY(::symlink("outside", fixture.path("start").constData()) == 0);
        } else {
            QVERIFY(::rename(fixture.path("start/n").constData(), fixture.path("old-n").constData()) == 0);
            QVERIFY(::rename(fixture.path("outside/n").constData(), fixture.path("start/n").constData()) == 0);
        }
    };
    bool isEmpty = false;
    QVERIFY(search.traverse(FolderItem::fromPath(fixture.path("start")), isEmpty));
    QVERIFY(swapped);
    const QList<FoundItem> found = search.takeFoundItems();
    for (const FoundItem &item : found) {
        QVERIFY2(!item.folder.nativePath().endsWith("/X"), item.folder.nativePath().constData());
        QVERIFY(!item.names.contains("X"));
    }
    if (replaceStart) {
        // The folder held open was walked to its end, under the path given.
        QVERIFY(isEmpty);
        QCOMPARE(found.size(), 1 + 2 * levels);
        QCOMPARE(found.last().folder.nativePath(), fixture.path("start"));
    } else {
        // start/n is no longer the folder listed: content, not looked into.
        QVERIFY(!isEmpty);
        QVERIFY(found.size() < 1 + 2 * levels);
        for (const FoundItem &item : found)
            QVERIFY(item.folder.nativePath() != fixture.path("start/n"));
    }
    QVERIFY(search.takeUnlistedFolders().isEmpty());
}

void TestEmptyFolderSearch::parallelWalkMatchesSingleThreadWalk_data()
{
    QTest::addColumn<bool>("deep");
    QTest::addColumn<bool>("ignoreHidden");
    QTest::addColumn<int>("mode"); // 0: whole walk, 1: a stop at a random point, 2: folders vanish

    const char *modes[] = {"whole", "stop", "vanish"};
    for (int mode = 0; mode < 3; ++mode) {
        for (const bool deep : {false, true}) {
            for (const bool ignoreHidden : {false, true}) {
                if (mode == 2 && ignoreHidden)
                    continue; // the vanishing folders are picked from every folder listed
                QTest::addRow("%s, %s%s", modes[mode], deep ? "deep" : "bushy", ignoreHidden ? ", -H" : "")
                    << deep << ignoreHidden << mode;
            }
        }
    }
}

void TestEmptyFolderSearch::parallelWalkMatchesSingleThreadWalk()
{
    // The walk with folders listed ahead on three threads, and on two that
    // grow to eight, against the walk on one thread, on random trees: the
    // same reports (with each folder's own device and inode) and folders not
    // listed, in the same order, the same yields, the same end. Deep trees
    // run under a limit of 64 open files, so that the descriptor cap is
    // reached.
    //
    // Folders vanish at random yields, picked among the subfolders of
    // folders the walk has listed, while the threads list ahead. A folder
    // is judged as it was when it was opened and listed, by the walk or
    // ahead of it, which may be in the middle of its removal; so the
    // reports and folders not listed of the folders a vanishing cannot
    // touch (neither above nor inside a vanished folder) must be exactly
    // those of the walk of the tree as it was, in its order, and the walk
    // must end.
    QFETCH(bool, deep);
    QFETCH(bool, ignoreHidden);
    QFETCH(int, mode);
    std::unique_ptr<FileLimit> lowered;
    if (deep)
        lowered = std::make_unique<FileLimit>(64);
    // The listing threads start with the walk's first queue, not once they
    // would pay: these trees are small.
    ListingPrefetcher::setStartAtOnceForTesting(true);
    const auto restore = qScopeGuard([] {
        ListingPrefetcher::setStartAtOnceForTesting(false);
        ListingPrefetcher::setAlwaysWaitingForTesting(false);
    });

    for (quint32 seed = 1; seed <= 12; ++seed) {
        const auto run = [&](unsigned threads, int fullYields, unsigned maxThreads = 0) {
            QTemporaryDir dir(QStringLiteral("/dev/shm/tst_emptyfoldersearch-XXXXXX"));
            QTemporaryDir fallback;
            const QByteArray root = QFile::encodeName(dir.isValid() ? dir.path() : fallback.path());
            makeRandomTree(root, seed, deep);
            const QByteArrayList order = mode == 2 ? listingOrder(root) : QByteArrayList{};
            QRandomGenerator random(seed * 7919);
            const int stopAt = mode == 1 && fullYields > 0 ? 1 + random.bounded(fullYields) : -1;
            QList<int> vanishAt;
            for (int i = 0; mode == 2 && fullYields > 0 && i < 4; ++i)
                vanishAt << 1 + random.bounded(fullYields);

            QStringList events;
            QStringList vanished; // relative paths
            struct LoggingSearch : RecordingSearch
            {
                QStringList *events = nullptr;
                QByteArray root;
                QString relative(const FolderItem &folder) const
                {
                    return QString::fromUtf8(folder.nativePath().mid(root.size()));
                }
                void found(const FolderItem &folder, QByteArrayList names, FileId id) override
                {
                    // Its identity is the folder's own, however the walk
                    // came by it (read ahead, reopened, or opened itself).
                    struct stat st;
                    const bool rightId = ::lstat(folder.nativePath().constData(), &st) != 0
                                         || FileId{st.st_dev, st.st_ino} == id;
                    *events << QStringLiteral("found %1 | %2%3")
                                   .arg(relative(folder), QString::fromUtf8(names.join('/')),
                                        rightId ? QString() : QStringLiteral(" WRONG ID"));
                }
                void folderNotListed(const FolderItem &folder, int error) override
                {
                    *events << QStringLiteral("not listed %1 %2").arg(relative(folder)).arg(error);
                }
            } search;
            search.events = &events;
            search.root = root;
            search.mIgnoreHidden = ignoreHidden;
            search.mListingThreads = threads;
            search.mMaxListingThreads = maxThreads;
            search.onYield = [&](RecordingSearch &s) {
                if (s.yields == stopAt)
                    s.mStop = true;
                if (!vanishAt.contains(s.yields))
                    return;
                // A subfolder of a folder listed so far.
                QByteArrayList candidates;
                for (qsizetype i = 0; i < static_cast<qsizetype>(s.foldersSearched()) && i < order.size(); ++i) {
                    for (const QByteArray &folder : order) {
                        if (folder.startsWith(order[i] + '/') && !folder.mid(order[i].size() + 1).contains('/')
                            && QFileInfo::exists(QFile::decodeName(folder)))
                            candidates << folder;
                    }
                }
                if (candidates.isEmpty())
                    return;
                const QByteArray gone = candidates[random.bounded(static_cast<int>(candidates.size()))];
                QDir(QFile::decodeName(gone)).removeRecursively();
                vanished << QString::fromUtf8(gone.mid(root.size()));
            };
            bool isEmpty = false;
            const bool completed = search.traverse(FolderItem::fromPath(root), isEmpty);
            events << QStringLiteral("completed %1 empty %2 yields %3").arg(completed).arg(isEmpty).arg(search.yields);
            return std::make_tuple(events, search.yields, vanished);
        };
        const auto whole = run(1, 0);
        const QStringList &asItWas = std::get<0>(whole);
        // The walk with folders vanishing, held to the walk of the tree as it was.
        const auto checkVanishing = [&](const auto &result) {
            const auto &[events, yields, vanished] = result;
            // Whether the event's folder is a vanished one, inside one or
            // above one ("" is the root).
            const auto touched = [&](const QString &event) {
                const QString folder = event.startsWith(QLatin1String("found "))
                    ? event.mid(6, event.indexOf(QLatin1String(" | ")) - 6)
                    : event.mid(11, event.lastIndexOf(QLatin1Char(' ')) - 11); // "not listed "
                return std::any_of(vanished.begin(), vanished.end(), [&](const QString &gone) {
                    return folder == gone || folder.startsWith(gone + QLatin1Char('/'))
                        || gone.startsWith(folder + QLatin1Char('/'));
                });
            };
            const auto untouched = [&](const QStringList &all) {
                QStringList kept;
                for (const QString &event : all) {
                    if (!event.startsWith(QLatin1String("completed")) && !touched(event))
                        kept << event;
                }
                return kept;
            };
            QCOMPARE(untouched(events), untouched(asItWas));
            QVERIFY(events.last().startsWith(QLatin1String("completed 1 ")));
        };
        const auto single = mode == 0 ? whole : run(1, std::get<1>(whole));
        const auto parallel = run(3, std::get<1>(whole));
        // Listing threads added while listings wait on the disk (here every
        // listing counts as one that waited): up to five more in flight.
        ListingPrefetcher::setAlwaysWaitingForTesting(true);
        const auto adapted = run(2, std::get<1>(whole), 8);
        ListingPrefetcher::setAlwaysWaitingForTesting(false);
        for (const auto *result : {&single, &parallel, &adapted}) {
            for (const QString &event : std::get<0>(*result))
                QVERIFY2(!event.endsWith(QLatin1String(" WRONG ID")), qPrintable(event));
        }
        if (mode == 2) {
            checkVanishing(single);
            checkVanishing(parallel);
            checkVanishing(adapted);
        } else {
            QCOMPARE(std::get<0>(parallel), std::get<0>(single));
            QCOMPARE(std::get<0>(adapted), std::get<0>(single));
        }
    }
}

void TestEmptyFolderSearch::threadsListFirstWhatTheWalkReachesFirst()
{
    // The subfolders of two folders are queued. With room for one listing
    // ahead, the one thread lists the first subfolder the walk will come to,
    // and then waits for room: nothing of the other folder is read.
    using State = ListingPrefetcher::Group::State;
    using Place = ListingPrefetcher::Place;
    const TreeFixture fixture({"early/x/", "early/y/", "late/z/"});
    const auto queueSubfolders = [&](ListingPrefetcher &prefetcher, const char *folder, const Place &place) {
        UniqueFd fd(::open(fixture.path(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        posixfs::DirectoryListing listing;
        if (!fd || posixfs::readDirectory(fd.get(), listing) != 0)
            return std::shared_ptr<ListingPrefetcher::Group>();
        std::vector<std::uint32_t> all(listing.size());
        std::iota(all.begin(), all.end(), 0);
        return prefetcher.queue(SharedFd(std::move(fd)), listing, all.data(), all.size(), place, 0);
    };
    {
        // The folder the walk reaches last is queued last.
        ListingPrefetcher prefetcher(1, 1, {1, 1 << 20}, {1, 1 << 20}, false);
        Place first;
        first.descend(0);
        Place second;
        second.descend(1);
        const auto early = queueSubfolders(prefetcher, "early", first);
        const auto late = queueSubfolders(prefetcher, "late", second);
        QVERIFY(early && early->size() == 2 && late && late->size() == 1);
        prefetcher.walkListed(ListingPrefetcher::kStartAfterNs); // the thread starts with both queued

        QTRY_VERIFY(early->state(0) == State::Done);
        QVERIFY(early->state(1) == State::Queued);
        QVERIFY(late->state(0) == State::Queued);
        const std::unique_ptr<ListingPrefetcher::Listing> listed = prefetcher.take(*early, 0);
        QVERIFY(listed && listed->fd);
    }
    {
        // Deeper than places count, folders share their place; the one
        // queued last is the one a depth-first walk comes to first.
        ListingPrefetcher prefetcher(1, 1, {1, 1 << 20}, {1, 1 << 20}, false);
        Place deep;
        for (std::size_t level = 0; level <= Place::kLevels; ++level)
            deep.descend(0);
        const auto older = queueSubfolders(prefetcher, "late", deep);
        const auto newer = queueSubfolders(prefetcher, "early", deep);
        QVERIFY(older && newer);
        prefetcher.walkListed(ListingPrefetcher::kStartAfterNs);

        QTRY_VERIFY(newer->state(0) == State::Done);
        QVERIFY(older->state(0) == State::Queued);
    }
}

QTEST_GUILESS_MAIN(TestEmptyFolderSearch)
#include "tst_emptyfoldersearch.moc"
