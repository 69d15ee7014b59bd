#include "CocoaNSWorkspace.h"
#include "FileManager1StandIn.h"
#include "FinderAppleEvents.h"
#include "FinderRecorder.h"
#include "FolderOpener.h"
#include "TreeFixture.h"

#include <QTest>

#include <mutex>

// Runs on a session bus of its own (dbus-run-session), where a file manager
// exists only while a test runs its stand-in. Every Finder event of these
// calls is sent and answered before the call returns; the file manager's
// ShowItems goes out on another thread.
class TestReveal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void throughTheFileManager_data();
    void throughTheFileManager();
    void withoutAFileManager_data();
    void withoutAFileManager();
    void refusedShowItemsOpensTheFolders();
    void folderHandlerIsNeverThisApplication_data();
    void folderHandlerIsNeverThisApplication();

private:
    QList<FolderItem> items(const QByteArrayList &names) const;
    QStringList urls(const QByteArrayList &names) const;
    std::unique_ptr<TreeFixture> mTree;
};

void TestReveal::init()
{
    mTree = std::make_unique<TreeFixture>(QStringList{"A/", "B b/", "C\xc3\xa9.txt"});
}

// "-" stands for an absent entry; "gone" was never made.
QList<FolderItem> TestReveal::items(const QByteArrayList &names) const
{
    QList<FolderItem> result;
    for (const QByteArray &name : names)
        result.append(name == "-" ? FolderItem() : FolderItem::fromPath(mTree->path(name)));
    return result;
}

QStringList TestReveal::urls(const QByteArrayList &names) const
{
    QStringList result;
    for (const FolderItem &item : items(names))
        result << item.urlString();
    return result;
}

void TestReveal::throughTheFileManager_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<QByteArrayList>("shown"); // one ShowItems call, or none

    const QByteArrayList several{"B b", "-", "gone", "A", "C\xc3\xa9.txt"};
    const QByteArrayList shown{"B b", "gone", "A", "C\xc3\xa9.txt"};
    QTest::newRow("list, activate") << false << several << true << shown;
    QTest::newRow("list, no activation") << false << several << false << shown;
    QTest::newRow("empty list") << false << QByteArrayList{} << true << QByteArrayList{};
    QTest::newRow("one item, activate") << true << QByteArrayList{"A"} << true << QByteArrayList{"A"};
    QTest::newRow("one item, no activation") << true << QByteArrayList{"A"} << false << QByteArrayList{"A"};
    QTest::newRow("no item") << true << QByteArrayList{"-"} << true << QByteArrayList{};
}

void TestReveal::throughTheFileManager()
{
    QFETCH(bool, single);
    QFETCH(QByteArrayList, names);
    QFETCH(bool, activate);
    QFETCH(QByteArrayList, shown);

    FileManager1StandIn fileManager;
    QVERIFY(fileManager.start());
    FinderRecorder finder;
    if (single)
        FinderAppleEvents::RevealItemInFinder(items(names).value(0), activate);
    else
        FinderAppleEvents::RevealItemsInFinder(items(names), activate);

    // The request goes out on another thread: the call has returned already.
    if (shown.isEmpty())
        QTest::qWait(100);
    QTRY_COMPARE(fileManager.shownItems(), shown.isEmpty() ? QList<QStringList>{} : QList<QStringList>{urls(shown)});
    // No make-visible event; the Finder is activated only after a reveal,
    // and only when asked to.
    const QList<FinderRecorder::Event> events = finder.events();
    QCOMPARE(events.size(), activate && !shown.isEmpty() ? 1 : 0);
    if (!events.isEmpty()) {
        QCOMPARE(events[0].eventClass + events[0].eventID, QStringLiteral("miscactv"));
        QVERIFY(!events[0].hasDirectObject);
    }
}

void TestReveal::withoutAFileManager_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<QStringList>("events"); // class and ID of each Finder event

    QTest::newRow("list, activate") << false << true << QStringList{"miscmvis", "miscactv"};
    QTest::newRow("list, no activation") << false << false << QStringList{"miscmvis"};
    QTest::newRow("one item: no fall-back") << true << true << QStringList{};
}

void TestReveal::withoutAFileManager()
{
    QFETCH(bool, single);
    QFETCH(bool, activate);
    QFETCH(QStringList, events);

    QVERIFY(Cocoa::NSWorkspace::sharedInstance());
    QVERIFY(!Cocoa::NSWorkspace::RevealInFinder(items({"A"})));
    FinderRecorder finder;
    if (single)
        FinderAppleEvents::RevealItemInFinder(items({"A"}).value(0), activate);
    else
        FinderAppleEvents::RevealItemsInFinder(items({"B b", "-", "gone", "A"}), activate);

    QStringList received;
    for (const FinderRecorder::Event &event : finder.events())
        received << event.eventClass + event.eventID;
    QCOMPARE(received, events);
    // The make-visible event lists the items that exist, in order.
    if (!events.isEmpty())
        QCOMPARE(finder.events().at(0).urls, urls({"B b", "A"}));
}

// A file manager that does not take ShowItems: the caller has gone on
// already, and the items' folders are opened instead.
void TestReveal::refusedShowItemsOpensTheFolders()
{
    FileManager1StandIn fileManager;
    QVERIFY(fileManager.start(true));
    QList<QStringList> launched;
    std::mutex lock;
    FolderOpener::setLauncherForTesting([&](const QStringList &command) {
        const std::lock_guard guard(lock);
        launched << command;
        return true;
    });
    TreeFixture apps({"applications/files.desktop"});
    apps.write("applications/files.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\n"
                                             "MimeType=inode/directory;\n");
    qputenv("XDG_DATA_HOME", apps.root());
    qputenv("XDG_DATA_DIRS", apps.path("none"));
    qputenv("XDG_CONFIG_HOME", apps.path("none"));
    qputenv("XDG_CONFIG_DIRS", apps.path("none"));
    FinderAppleEvents::RevealItemsInFinder(items({"A", "B b"}), false);
    QTRY_COMPARE(fileManager.shownItems().size(), 1);
    const auto count = [&] {
        const std::lock_guard guard(lock);
        return launched.size();
    };
    QTRY_COMPARE(count(), 1);
    FolderOpener::setLauncherForTesting({});
    QCOMPARE(launched[0], (QStringList{"files", FolderItem::fromPath(mTree->root()).urlString()}));
}

// The folder handler comes from the desktop's MIME settings, but this
// application, whose entry opens folders too, is never it: a folder shown
// "in the file manager" would start a search instead. At most ten folders
// are opened, and what is left out, or cannot be opened, is said.
void TestReveal::folderHandlerIsNeverThisApplication_data()
{
    QTest::addColumn<QByteArrayList>("desktopFiles"); // in applications/, ours always
    QTest::addColumn<QByteArray>("defaults");         // mimeapps.list's default for folders
    QTest::addColumn<int>("folders");
    QTest::addColumn<QStringList>("programs");        // started, one per folder opened
    QTest::addColumn<QString>("report");              // part of what the user is told; empty: nothing

    QTest::newRow("ours is the default: the next handler") << QByteArrayList{"files.desktop"}
                                                           << QByteArray(BRINDLEWICK_APP_ID ".desktop;files.desktop;")
                                                           << 2 << QStringList{"files", "files"} << QString();
    QTest::newRow("only ours: nothing opened, and said") << QByteArrayList{} << QByteArray(BRINDLEWICK_APP_ID ".desktop;")
                                                         << 1 << QStringList{} << QStringLiteral("No file manager");
    QTest::newRow("twelve folders: ten opened, two left") << QByteArrayList{"files.desktop"} << QByteArray() << 12
                                                          << QStringList(10, QStringLiteral("files"))
                                                          << QStringLiteral("2 more were left");
}

void TestReveal::folderHandlerIsNeverThisApplication()
{
    QFETCH(QByteArrayList, desktopFiles);
    QFETCH(QByteArray, defaults);
    QFETCH(int, folders);
    QFETCH(QStringList, programs);
    QFETCH(QString, report);

    TreeFixture xdg({"data/applications/", "config/"});
    xdg.write("data/applications/" BRINDLEWICK_APP_ID ".desktop",
              "[Desktop Entry]\nType=Application\nName=Brindlewick\nExec=brindlewick %F\nMimeType=inode/directory;\n");
    for (const QByteArray &file : desktopFiles) {
        xdg.write("data/applications/" + file,
                  "[Desktop Entry]\nType=Application\nName=Files\nExec=files \"--new window\" %U\n"
                  "MimeType=inode/directory;\n");
    }
    if (!defaults.isEmpty())
        xdg.write("config/mimeapps.list", "[Default Applications]\ninode/directory=" + defaults + "\n");
    qputenv("XDG_DATA_HOME", xdg.path("data"));
    qputenv("XDG_DATA_DIRS", xdg.path("none"));
    qputenv("XDG_CONFIG_HOME", xdg.path("config"));
    qputenv("XDG_CONFIG_DIRS", xdg.path("none"));

    QStringList started;
    QList<QStringList> commands;
    QStringList said;
    FolderOpener::setLauncherForTesting([&](const QStringList &command) {
        started << command.first();
        commands << command;
        return true;
    });
    FolderOpener::setReporter([&](const QString &message) { said << message; });
    QByteArrayList paths;
    for (int i = 0; i < folders; ++i)
        paths << mTree->path("A");
    FolderOpener::openFolders(paths);
    FolderOpener::setLauncherForTesting({});
    FolderOpener::setReporter({});

    QVERIFY(!FolderOpener::folderHandlers().contains(QStringLiteral(BRINDLEWICK_APP_ID ".desktop")));
    QCOMPARE(started, programs);
    if (!commands.isEmpty())
        QCOMPARE(commands[0], (QStringList{"files", "--new window", urls({"A"}).value(0)}));
    QCOMPARE(said.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty())
        QVERIFY2(said[0].contains(report), qPrintable(said[0]));
}

QTEST_GUILESS_MAIN(TestReveal)
#include "tst_reveal.moc"
