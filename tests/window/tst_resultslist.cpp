#include "Application.h"
#include "ByteText.h"
#include "FoundRow.h"
#include "HierarchicalListBox.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "ResultsRefresh.h"
#include "TreeFixture.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <atomic>
#include <numeric>

#include <cstdio>

namespace {

using S = WindowTestSupport;

void searchAndWait(const QByteArray &folder)
{
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    QVERIFY(w.Search(FolderItem::fromPath(folder)));
    QTRY_VERIFY(w.statusLbl()->text().startsWith(QLatin1String("Searched ")) && S::finished());
}

int rowNamed(const QString &name)
{
    HierarchicalListBox *list = S::window().resultsList();
    for (int row = 0; row < list->listCount(); ++row)
        if (list->cell(row, 0) == name)
            return row;
    return -1;
}

// Counts the refresh passes and holds each on its worker, before it checks
// any row, until released; lets passes run freely again when it goes.
class HeldPasses
{
public:
    explicit HeldPasses(bool hold = true) : mHold(hold)
    {
        ResultsRefresh::setPassHookForTesting([this] {
            ++mPasses;
            while (mHold)
                QThread::msleep(1);
        });
    }
    ~HeldPasses()
    {
        mHold = false;
        ResultsRefresh::setPassHookForTesting({});
    }
    HeldPasses(const HeldPasses &) = delete;
    HeldPasses &operator=(const HeldPasses &) = delete;

    [[nodiscard]] int passes() const { return mPasses.load(); }
    void release() { mHold = false; }

private:
    std::atomic<int> mPasses{0};
    std::atomic<bool> mHold;
};

} // namespace

class TestResultsList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv("XDG_DATA_HOME", mDataHome.path().toUtf8()); }
    void rowsCountsAndExpansion();
    void foundRowKeepsWhatItWasGiven_data();
    void foundRowKeepsWhatItWasGiven();
    void nestedChainDeepestFirst();
    void refreshDropsRowsOfItemsGoneOrTrashed_data();
    void refreshDropsRowsOfItemsGoneOrTrashed();
    void refreshKeepsTheOrderOfManyScatteredRows();
    void refreshAskedForWhileOneRunsFollowsIt();
    void refreshTakesLongListsInSlices();
    void checkOfOneRow_data();
    void checkOfOneRow();
    void refreshOfAnEmptyList();
    void activationRefreshes();
    void copyPutsFullPathsOnTheClipboard();
    void longListGrowingAtItsEndIsLaidOutLater();
    void rowsAddedOutOfViewPaintNothing();

private:
    QTemporaryDir mDataHome;
};

void TestResultsList::rowsCountsAndExpansion()
{
    TreeFixture fixture({"Plain/", "Full/.DS_Store", "Full/B/", "keep"});
    fixture.add("odd\xff/");
    searchAndWait(fixture.root());
    HierarchicalListBox *list = S::window().resultsList();

    const int plain = rowNamed(QStringLiteral("Plain"));
    QVERIFY(plain >= 0);
    QCOMPARE(list->cell(plain, 1), QString());
    QCOMPARE(list->cell(plain, 2), QString::fromUtf8(fixture.path("Plain")));
    QVERIFY(!list->rows()->isExpandable(plain));
    QCOMPARE(S::window().rowItem(plain).nativePath(), fixture.path("Plain"));
    QCOMPARE(FoundRow(list->rowRecord(plain)).names(), QByteArrayList{});
    QVERIFY(rowNamed(QStringLiteral("odd\\xFF")) >= 0); // a name that is not UTF-8, shown readably

    int full = rowNamed(QStringLiteral("Full"));
    QCOMPARE(list->cell(full, 1), QStringLiteral("2"));
    QVERIFY(list->rows()->isExpandable(full));
    for (int round = 0; round < 2; ++round) {
        list->setRowExpanded(full, true);
        QCOMPARE(list->listCount(), 6);
        QCOMPARE(list->cell(full + 1, 0), QStringLiteral(".DS_Store"));
        QCOMPARE(list->cell(full + 1, 2), QString::fromUtf8(fixture.path("Full/.DS_Store")));
        QCOMPARE(list->cell(full + 2, 0), QStringLiteral("B"));
        QCOMPARE(S::window().rowItem(full + 2).nativePath(), fixture.path("Full/B"));
        QCOMPARE(list->cell(full + 2, 1), QString());
        list->setRowExpanded(full, false);
        QCOMPARE(list->listCount(), 4);
    }
}

// A found-folder row keeps its folder, names and id packed in its record:
// any bytes, lengths that take more than one byte, no names or no id.
void TestResultsList::foundRowKeepsWhatItWasGiven_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<quint64>("inode"); // 0: no id
    QTest::addColumn<QString>("shownName");

    QTest::newRow("plain") << QByteArray("/a/Plain") << QByteArrayList{} << quint64(0) << "Plain";
    QTest::newRow("invisible names")
        << QByteArray("/a/b") << QByteArrayList{".DS_Store", "Icon\r", "sub"} << quint64(42) << "b";
    QTest::newRow("long and odd bytes") << "/" + QByteArray(300, 'p') + "/n\xff\n"
                                        << QByteArrayList{QByteArray(200, 'x'), "\x80"} << (quint64(1) << 63)
                                        << "n\\xFF\n";
    QTest::newRow("root") << QByteArray("/") << QByteArrayList{"a"} << quint64(2) << "/";
}

void TestResultsList::foundRowKeepsWhatItWasGiven()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArrayList, names);
    QFETCH(quint64, inode);
    QFETCH(QString, shownName);
    const FileId id{.device = inode ? 7u : 0u, .inode = inode};
    QByteArray record = "left over from the last row";
    FoundRow::pack(record, FolderItem::fromPath(path), names, id);
    const FoundRow row(record);
    QVERIFY(!row.isNull());
    QCOMPARE(row.path().toByteArray(), path);
    QCOMPARE(row.folder().nativePath(), path);
    QCOMPARE(row.names(), names);
    QCOMPARE(row.nameCount(), names.size());
    QCOMPARE(row.id(), id);
    const ListBoxModel::RowData data{record, nullptr, 0};
    QCOMPARE(MainWindow::foundRowText(0, data), shownName);
    QCOMPARE(MainWindow::foundRowText(1, data), names.isEmpty() ? QString() : QString::number(names.size()));
    QCOMPARE(MainWindow::foundRowText(2, data), ByteText::toDisplayText(path));
    // A row without a record is no found folder's.
    QVERIFY(FoundRow(QByteArrayView()).isNull());
}

void TestResultsList::nestedChainDeepestFirst()
{
    TreeFixture fixture({"A/B/C/Icon\r"});
    searchAndWait(fixture.root());
    HierarchicalListBox *list = S::window().resultsList();
    const QString root = FolderItem::fromPath(fixture.root()).displayName();
    QCOMPARE(S::rows(), (QStringList{"C", "B", "A", root}));
    // Expanding each parent shows its empty child by name; the rows below
    // the expanded one move down and keep their place in the order.
    list->setRowExpanded(3, true);
    list->setRowExpanded(1, true);
    list->setRowExpanded(0, true);
    QCOMPARE(S::rows(), (QStringList{"C", "  Icon\r", "B", "  C", "A", root, "  A"}));
}

void TestResultsList::refreshDropsRowsOfItemsGoneOrTrashed_data()
{
    // The rows are found again where they were taken, or, once the list's
    // layout changed meanwhile (a row collapsed), by a walk over the list.
    QTest::addColumn<bool>("collapseMeanwhile");
    QTest::newRow("layout kept") << false;
    QTest::newRow("row collapsed while the pass checks") << true;
}

void TestResultsList::refreshDropsRowsOfItemsGoneOrTrashed()
{
    QFETCH(bool, collapseMeanwhile);
    TreeFixture fixture({"Stays/", "Deleted/", "Renamed/", "Trashed/", "Parent/.DS_Store", "Parent/Child/", "keep"});
    searchAndWait(fixture.root());
    HierarchicalListBox *list = S::window().resultsList();
    list->setRowExpanded(rowNamed(QStringLiteral("Parent")), true);
    QCOMPARE(list->listCount(), 8);

    const QByteArray trash = QFile::encodeName(mDataHome.path()) + "/Trash/files";
    QVERIFY(QDir().mkpath(QFile::decodeName(trash)));
    QVERIFY(::rmdir(fixture.path("Deleted").constData()) == 0);
    QVERIFY(::rename(fixture.path("Renamed").constData(), fixture.path("Renamed2").constData()) == 0);
    QVERIFY(::rename(fixture.path("Trashed").constData(), (trash + "/Trashed").constData()) == 0);
    QVERIFY(::rename(fixture.path("Parent/Child").constData(), (trash + "/Child").constData()) == 0);

    const QStringList before = S::rows();
    HeldPasses held(collapseMeanwhile);
    S::window().Reload();
    if (collapseMeanwhile) {
        QTRY_COMPARE(held.passes(), 1);
        list->setRowExpanded(rowNamed(QStringLiteral("Parent")), false);
        held.release();
    }
    QTRY_VERIFY(!S::window().isRefreshing());
    // Child's own row went to the Trash, and so did its content row under
    // Parent; the deleted and the renamed folders are gone from their paths.
    // The rest keep their order.
    QStringList expected;
    for (const QString &row : before)
        if (QStringList{"  .DS_Store", "Parent", "Stays"}.contains(row) && !(collapseMeanwhile && row.startsWith(' ')))
            expected << row;
    QCOMPARE(expected.size(), collapseMeanwhile ? 2 : 3);
    QCOMPARE(S::rows(), expected);
}

void TestResultsList::refreshKeepsTheOrderOfManyScatteredRows()
{
    // More separate runs of rows to drop than the list removes one by one.
    TreeFixture fixture({"keep"});
    for (int i = 0; i < 300; ++i)
        fixture.add("d" + QByteArray::number(i) + "/");
    searchAndWait(fixture.root());
    const QStringList before = S::rows();
    QCOMPARE(before.size(), 300);
    QStringList expected;
    for (const QString &row : before) {
        if (row.mid(1).toInt() % 3 == 0)
            QVERIFY(::rmdir(fixture.path(row.toUtf8()).constData()) == 0);
        else
            expected << row;
    }
    S::window().Reload();
    QTRY_VERIFY(!S::window().isRefreshing());
    QCOMPARE(S::rows(), expected);
}

// A refresh asked for while one runs is one more pass after it, however
// often it was asked for; a pass leaves alone the rows added after it began.
void TestResultsList::refreshAskedForWhileOneRunsFollowsIt()
{
    TreeFixture fixture({"A/", "B/", "keep"});
    searchAndWait(fixture.root());
    MainWindow &w = S::window();
    HeldPasses held;
    const QStringList before = S::rows();
    QCOMPARE(before.size(), 2);
    QVERIFY(::rmdir(fixture.path("A").constData()) == 0);
    w.Reload();
    QTRY_COMPARE(held.passes(), 1);
    // Added after the pass took the rows: the pass does not see it.
    w.addToList(FolderItem::fromPath(fixture.path("Never")), {});
    for (int i = 0; i < 3; ++i)
        w.Reload();
    QCOMPARE(S::rows(), before + QStringList{"Never"}); // nothing changes while the checks run
    QCoreApplication::processEvents();
    held.release();
    QTRY_VERIFY(!w.isRefreshing());
    QCOMPARE(held.passes(), 2);
    QCOMPARE(S::rows(), QStringList{"B"});
}

// A long list is taken in slices between which the window goes on; rows
// removed in between make the pass take the rows again, so that none is
// missed.
void TestResultsList::refreshTakesLongListsInSlices()
{
    TreeFixture fixture({"Here/", "keep"});
    searchAndWait(fixture.root());
    MainWindow &w = S::window();
    HierarchicalListBox *list = w.resultsList();
    list->removeAllRows();
    const FolderItem here = FolderItem::fromPath(fixture.path("Here"));
    const int total = ResultsRefresh::kSliceRows * 2 + 500;
    const int firstGone = ResultsRefresh::kSliceRows;
    QStringList expected;
    list->beginBatch();
    for (int i = 0; i < total; ++i) {
        // Rows just behind the first slice stand for folders that do not
        // exist.
        const bool gone = i >= firstGone && i < firstGone + 100;
        const FolderItem item = gone ? FolderItem::fromPath(fixture.path("gone-" + QByteArray::number(i))) : here;
        w.addToList(item, {});
        list->setCell(i, 1, QString::number(i));
        if (!gone && i >= 50)
            expected << QString::number(i);
    }
    list->endBatch();
    w.Reload(); // takes the first slice now
    QVERIFY(w.isRefreshing());
    std::vector<int> front(50);
    std::iota(front.begin(), front.end(), 0);
    list->removeRows(front);
    QTRY_VERIFY(!w.isRefreshing());
    QStringList shown;
    for (int row = 0; row < list->listCount(); ++row)
        shown << list->cell(row, 1);
    QCOMPARE(shown, expected);
}

void TestResultsList::checkOfOneRow_data()
{
    QTest::addColumn<QByteArray>("item"); // empty: the row holds no item
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownPath");
    QTest::addColumn<QString>("verdict"); // keep, remove or rewrite

    QTest::newRow("unchanged") << QByteArray("A") << "A" << "" << "keep";
    QTest::newRow("gone") << QByteArray("Gone") << "Gone" << "" << "remove";
    QTest::newRow("no item") << QByteArray() << "A" << "" << "remove";
    QTest::newRow("shown under another name") << QByteArray("A") << "Old" << "" << "rewrite";
    QTest::newRow("shown at another path") << QByteArray("A") << "A" << "/elsewhere/A" << "rewrite";
    QTest::newRow("changed and in the Trash") << QByteArray("Trash/files/T") << "Old" << "" << "remove";
    QTest::newRow("unchanged in the Trash") << QByteArray("Trash/files/T") << "T" << "" << "keep";
}

void TestResultsList::checkOfOneRow()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, shownName);
    QFETCH(QString, shownPath);
    QFETCH(QString, verdict);
    TreeFixture fixture({"A/", "Trash/files/T/"});
    qputenv("XDG_DATA_HOME", fixture.root());
    ResultsRefresh::Row row;
    row.id = 1;
    if (!item.isEmpty())
        row.tag = QVariant::fromValue(FolderItem::fromPath(fixture.path(item)));
    row.name = shownName;
    row.path = shownPath.isEmpty() ? QString::fromUtf8(fixture.path(item)) : shownPath;
    const std::optional<ResultsRefresh::Change> change = ResultsRefresh::check(row);
    QCOMPARE(!change ? QStringLiteral("keep") : change->remove ? QStringLiteral("remove") : QStringLiteral("rewrite"),
             verdict);
    if (verdict == QLatin1String("rewrite")) {
        QCOMPARE(change->name, QStringLiteral("A"));
        QCOMPARE(change->path, QString::fromUtf8(fixture.path("A")));
    }
}

void TestResultsList::refreshOfAnEmptyList()
{
    TreeFixture fixture({"keep"});
    searchAndWait(fixture.root());
    QCOMPARE(S::window().resultsList()->listCount(), 0);
    S::window().Reload();
    QVERIFY(!S::window().isRefreshing()); // nothing to check
    QCOMPARE(S::window().resultsList()->listCount(), 0);
}

void TestResultsList::activationRefreshes()
{
    TreeFixture fixture({"A/", "B/", "keep"});
    searchAndWait(fixture.root());
    QCOMPARE(S::rows().size(), 2);
    QVERIFY(::rmdir(fixture.path("A").constData()) == 0);
    QEvent activation(QEvent::ActivationChange);
    QApplication::setActiveWindow(&S::window());
    QTRY_VERIFY(S::window().isActiveWindow());
    QApplication::sendEvent(&S::window(), &activation);
    QTRY_COMPARE(S::rows(), QStringList{"B"});
}

void TestResultsList::longListGrowingAtItsEndIsLaidOutLater()
{
    // A long list that only grows at its end may be laid out a little
    // later; rows added that way do show, and every other change (a row
    // removed, a row expanded) is laid out at once, so the view never holds
    // a row that is gone or misses children it shows.
    HierarchicalListBox list;
    list.resize(300, 200);
    list.show();
    list.ExpandRow = [&](int) { list.addRow(QStringLiteral("child"), false); };
    const auto shownAs = [&](int row) {
        const QRect rect = list.visualRect(list.rows()->indexOfRow(row));
        return rect.isValid() ? list.indexAt(rect.center()).data().toString() : QString();
    };
    for (int i = 0; i < 3000; ++i)
        list.addRow(QString::number(i), i == 0);
    QTRY_COMPARE(shownAs(2999), QStringLiteral("2999"));
    for (int burst = 0; burst < 5; ++burst) {
        list.addRow(QStringLiteral("late %1").arg(burst), false);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(shownAs(3004), QStringLiteral("late 4"));

    list.addRow(QStringLiteral("last"), false);
    list.removeRow(1);
    QCOMPARE(shownAs(1), QStringLiteral("2"));
    QCOMPARE(shownAs(3004), QStringLiteral("last"));
    list.addRow(QStringLiteral("after"), false);
    list.setRowExpanded(0, true);
    QCOMPARE(shownAs(1), QStringLiteral("child"));
    QCOMPARE(shownAs(3006), QStringLiteral("after"));

    // Select All takes every row, those still owed a layout included.
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < 50; ++i) {
        list.addRow(QStringLiteral("more %1").arg(i), false);
        QCoreApplication::processEvents();
    }
    list.selectAll();
    QCOMPARE(static_cast<int>(list.selectedRows().size()), list.listCount());
    // So are rows added just after a layout, before the event loop turns
    // (the view's own layout for them is still posted).
    QTRY_COMPARE(shownAs(list.listCount() - 1), QStringLiteral("more 49"));
    list.addRow(QStringLiteral("unlaid 1"), false);
    list.addRow(QStringLiteral("unlaid 2"), false);
    list.selectAll();
    QCOMPARE(static_cast<int>(list.selectedRows().size()), list.listCount());
}

void TestResultsList::rowsAddedOutOfViewPaintNothing()
{
    // A search adds rows all the time; the rows it adds below the bottom
    // edge do not repaint the rows shown. A row added where it shows is
    // painted, and so is everything once the list is scrolled.
    HierarchicalListBox list;
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    struct PaintLog : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } log;
    list.viewport()->installEventFilter(&log);
    const auto settle = [] {
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    };
    const auto rowRect = [&](int row) { return list.visualRect(list.rows()->indexOfRow(row)); };

    list.addRow(QStringLiteral("first"), false);
    settle();
    log.painted = {};
    list.addRow(QStringLiteral("second"), false);
    QTRY_VERIFY(rowRect(1).isValid());
    QTRY_VERIFY(log.painted.intersects(rowRect(1)));

    for (int i = 2; i < 400; ++i)
        list.addRow(QString::number(i), false);
    QTRY_VERIFY(rowRect(399).isValid());
    settle();
    log.painted = {};
    for (int burst = 0; burst < 5; ++burst) {
        list.addRow(QStringLiteral("late %1").arg(burst), false);
        settle();
    }
    QTRY_VERIFY(rowRect(404).isValid());
    settle();
    QVERIFY2(log.painted.isEmpty(), "rows below the bottom edge repainted the view");

    list.scrollToBottom();
    QTRY_VERIFY(log.painted.intersects(rowRect(404)));

    // Rows that just fill the view, then one more: the scroll bar appears
    // and the rows shown get narrower, so they are painted again.
    list.rows()->removeAllRows();
    list.addRow(QStringLiteral("0"), false);
    QTRY_VERIFY(rowRect(0).isValid());
    const int rowHeight = rowRect(0).height();
    const int frame = list.height() - list.viewport()->height();
    list.resize(300, frame + 8 * rowHeight);
    for (int i = 1; i < 8; ++i)
        list.addRow(QString::number(i), false);
    QTRY_VERIFY(rowRect(7).isValid());
    settle();
    QCOMPARE(rowRect(7).bottom(), list.viewport()->height() - 1);
    QVERIFY(!list.verticalScrollBar()->isVisible());
    log.painted = {};
    list.addRow(QStringLiteral("8"), false);
    QTRY_VERIFY(list.verticalScrollBar()->isVisible());
    QTRY_VERIFY(log.painted.intersects(rowRect(0)));
}

void TestResultsList::copyPutsFullPathsOnTheClipboard()
{
    TreeFixture fixture({"Plain/", "Full/.DS_Store", "Full/B/", "keep"});
    searchAndWait(fixture.root());
    Application app;
    app.setMenuBar(&MenuBar1::instance());
    MainWindow &w = S::window();
    HierarchicalListBox *list = w.resultsList();
    QApplication::setActiveWindow(&w);
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);

    const int full = rowNamed(QStringLiteral("Full"));
    list->setRowExpanded(full, true);
    for (int row : {rowNamed(QStringLiteral("Plain")), full + 1})
        list->selectionModel()->select(list->rows()->indexOfRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QStringList expected = {QString::fromUtf8(fixture.path("Plain")), QString::fromUtf8(fixture.path("Full/.DS_Store"))};
    if (full < rowNamed(QStringLiteral("Plain")))
        std::swap(expected[0], expected[1]);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));

    // The list is read-only: only Copy and Select All are offered.
    w.EditMenu()->aboutToShow();
    for (QAction *item : {w.EditUndo(), w.EditCut(), w.EditPaste(), w.EditClear()})
        QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
    QVERIFY(w.EditCopy()->isEnabled());
    QVERIFY(w.EditSelectAll()->isEnabled());
}

QTEST_MAIN(TestResultsList)
#include "tst_resultslist.moc"
