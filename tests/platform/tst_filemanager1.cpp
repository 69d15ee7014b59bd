#include "FileManager1.h"
#include "FileManager1StandIn.h"

#include <QTest>

// Runs on a session bus of its own, where nothing owns the file manager's
// name until the test starts its stand-in.
class TestFileManager1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutAFileManager();
    void showItemsHandsOverTheUrlsInOrder();
    void aRefusalIsAFailure();
};

void TestFileManager1::withoutAFileManager()
{
    QVERIFY(!FileManager1::isOwned());
    QVERIFY(!FileManager1::showItems({QStringLiteral("file:///tmp")}));
}

void TestFileManager1::showItemsHandsOverTheUrlsInOrder()
{
    FileManager1StandIn fileManager;
    QVERIFY(fileManager.start());
    QVERIFY(FileManager1::isOwned());

    // Out of alphabetical order and with percent escapes, so sorting or decoding the URLs on the
    // way would fail the comparison.
    const QStringList first{QStringLiteral("file:///b/second"), QStringLiteral("file:///a/first"),
                            QStringLiteral("file:///c/caf%E9%20x")};
    const QStringList second{QStringLiteral("file:///d")};
    QVERIFY(FileManager1::showItems(first));
    QVERIFY(FileManager1::showItems(second));
    QCOMPARE(fileManager.shownItems(), (QList<QStringList>{first, second}));

    fileManager.stop();
    QVERIFY(!FileManager1::isOwned());
}

void TestFileManager1::aRefusalIsAFailure()
{
    FileManager1StandIn fileManager;
    QVERIFY(fileManager.start(true));
    QVERIFY(!FileManager1::showItems({QStringLiteral("file:///x")}));
    // The refused request still arrived: false came from the answer, not from a missing service.
    QCOMPARE(fileManager.shownItems().size(), 1);
}

QTEST_GUILESS_MAIN(TestFileManager1)
#include "tst_filemanager1.moc"
