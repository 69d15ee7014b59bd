#include "CocoaNSWorkspace.h"
#include "FileManager1StandIn.h"
#include "FinderAppleEvents.h"
#include "FinderRecorder.h"
#include "TreeFixture.h"

#include <QTest>

// Runs on a session bus of its own (dbus-run-session), where a file manager
// exists only while a test runs its stand-in. Every event of these calls is
// sent and answered before the call returns, so what the recorders hold
// afterwards is all there is.
class TestReveal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void throughTheFileManager_data();
    void throughTheFileManager();
    void withoutAFileManager_data();
    void withoutAFileManager();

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

    QCOMPARE(fileManager.shownItems(), shown.isEmpty() ? QList<QStringList>{} : QList<QStringList>{urls(shown)});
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

QTEST_GUILESS_MAIN(TestReveal)
#include "tst_reveal.moc"
