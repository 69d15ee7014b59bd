#include "ListBoxModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Column 0 texts of every row, in display order; child rows indented.
QStringList rows(const ListBoxModel &model)
{
    QStringList result;
    for (int row = 0; row < model.listCount(); ++row)
        result << (model.rowDepth(row) ? QStringLiteral("  ") : QString()) + model.cellText(row, 0);
    return result;
}

// Expanding row "X" adds the children "X.1" .. "X.n", n taken from its tag.
void addChildrenFromTag(ListBoxModel &model)
{
    QObject::connect(&model, &ListBoxModel::expandRow, &model, [&model](int row) {
        const QString name = model.cellText(row, 0);
        for (int i = 1; i <= model.cellTag(row, 1).toInt(); ++i) {
            const int child = model.addRow(name + QLatin1Char('.') + QString::number(i), true);
            QCOMPARE(child, row + i);
            model.setCellText(child, 2, QStringLiteral("path"));
        }
    });
}

// The top-level rows a view sees as able to have children: what it shows
// a disclosure triangle for.
QList<int> expandableForViews(const ListBoxModel &model)
{
    QList<int> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (!(model.flags(index) & Qt::ItemNeverHasChildren) && model.hasChildren(index))
            result << row;
    }
    return result;
}

void addTop(ListBoxModel &model, const QString &name, int children)
{
    const int row = model.addRow(name, children > 0);
    model.setCellTag(row, 1, children);
}

} // namespace

class TestListBoxModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flatRowsFollowExpansion();
    void batchReachesViewsInOneInsertion();
    void removeRowsOfBothKinds();
    void removeManyScatteredRows();
    void textsFromTheTextSource();
    void recordsStayWithTheirRows();
};

void TestListBoxModel::flatRowsFollowExpansion()
{
    ListBoxModel model(3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addChildrenFromTag(model);
    addTop(model, QStringLiteral("A"), 2);
    addTop(model, QStringLiteral("B"), 0);
    addTop(model, QStringLiteral("C"), 3);
    QCOMPARE(model.lastIndex(), 2);
    QVERIFY(!model.isExpandable(1));

    model.setExpanded(2, true);
    model.setExpanded(0, true);
    QCOMPARE(rows(model), (QStringList{"A", "  A.1", "  A.2", "B", "C", "  C.1", "  C.2", "  C.3"}));
    QCOMPARE(model.cellText(6, 2), QStringLiteral("path"));
    QCOMPARE(model.expandedRows(), (std::vector<int>{0, 4}));
    QVERIFY(!model.isExpandable(1)); // child rows never expand
    QCOMPARE(model.rowOfIndex(model.indexOfRow(6)), 6);

    // Collapsing drops the child rows; expanding again makes them afresh, once.
    model.setExpanded(0, false);
    QCOMPARE(rows(model), (QStringList{"A", "B", "C", "  C.1", "  C.2", "  C.3"}));
    model.setExpanded(0, true);
    model.setExpanded(0, true);
    QCOMPARE(rows(model), (QStringList{"A", "  A.1", "  A.2", "B", "C", "  C.1", "  C.2", "  C.3"}));

    // New top-level rows go to the end, after the children of expanded rows.
    QCOMPARE(model.addRow(QStringLiteral("D"), false), 8);
    QCOMPARE(model.cellTag(8, 1), QVariant());
    model.removeAllRows();
    QCOMPARE(model.listCount(), 0);
}

void TestListBoxModel::batchReachesViewsInOneInsertion()
{
    ListBoxModel model(3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addChildrenFromTag(model);
    addTop(model, QStringLiteral("A"), 1);
    model.setExpanded(0, true);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.beginBatch();
    for (int i = 0; i < 100; ++i) {
        const int row = model.addRow(QString::number(i), false);
        QCOMPARE(row, 2 + i);
        model.setCellText(row, 2, QStringLiteral("p%1").arg(i));
    }
    QCOMPARE(model.listCount(), 102);
    QCOMPARE(model.cellText(101, 2), QStringLiteral("p99"));
    QCOMPARE(model.rowCount(), 1); // views see nothing yet
    model.endBatch();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.rowCount(), 101);
    QCOMPARE(expandableForViews(model), QList<int>{0});
    QCOMPARE(model.data(model.index(100, 2)).toString(), QStringLiteral("p99"));
}

void TestListBoxModel::removeRowsOfBothKinds()
{
    ListBoxModel model(3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addChildrenFromTag(model);
    addTop(model, QStringLiteral("A"), 3);
    addTop(model, QStringLiteral("B"), 2);
    addTop(model, QStringLiteral("C"), 0);
    addTop(model, QStringLiteral("D"), 2);
    model.setExpanded(0, true);
    model.setExpanded(4, true);
    model.setExpanded(8, true);
    QCOMPARE(rows(model), (QStringList{"A", "  A.1", "  A.2", "  A.3", "B", "  B.1", "  B.2", "C", "D", "  D.1", "  D.2"}));
    QCOMPARE(expandableForViews(model), (QList<int>{0, 1, 3}));

    // A child row, an expanded row with its children, a row after them.
    model.removeRows({2, 4, 7, 5});
    QCOMPARE(rows(model), (QStringList{"A", "  A.1", "  A.3", "D", "  D.1", "  D.2"}));
    QCOMPARE(model.expandedRows(), (std::vector<int>{0, 3}));
    QCOMPARE(expandableForViews(model), (QList<int>{0, 1}));
    model.removeRow(4);
    model.removeRow(0);
    QCOMPARE(rows(model), (QStringList{"D", "  D.2"}));
    model.removeRow(7); // no such row
    QCOMPARE(model.listCount(), 2);

    // A row that expands, removed before one that does not.
    model.removeAllRows();
    addTop(model, QStringLiteral("E"), 1);
    addTop(model, QStringLiteral("F"), 0);
    addTop(model, QStringLiteral("G"), 1);
    model.removeRow(0);
    QCOMPARE(expandableForViews(model), QList<int>{1});
}

void TestListBoxModel::removeManyScatteredRows()
{
    ListBoxModel model(3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addChildrenFromTag(model);
    for (int i = 0; i < 1000; ++i)
        addTop(model, QString::number(i), i == 500 ? 2 : 0);
    model.setExpanded(500, true);
    std::vector<int> odd;
    for (int row = 1; row < model.listCount(); row += 2)
        odd.push_back(row);
    model.removeRows(odd); // the first child of 500 among them
    QCOMPARE(model.listCount(), 501);
    QCOMPARE(model.cellText(250, 0), QStringLiteral("500"));
    QCOMPARE(model.cellText(251, 0), QStringLiteral("500.2"));
    QCOMPARE(model.cellText(252, 0), QStringLiteral("502"));
    QCOMPARE(model.cellText(500, 0), QStringLiteral("998"));
    QCOMPARE(model.expandedRows(), std::vector<int>{250});
    QCOMPARE(expandableForViews(model), QList<int>{250});
}

void TestListBoxModel::textsFromTheTextSource()
{
    // Cells without a text of their own show what the source makes of the
    // row's tags; a text set later wins over it, in the model's data, in
    // cellText and for a visitor; rows without tags show nothing.
    ListBoxModel model(3);
    QAbstractItemModelTester tester(&model);
    model.setTextSource([](int column, const ListBoxModel::RowData &row) {
        return QStringLiteral("%1:%2/%3").arg(row.tags[0].toString()).arg(column).arg(row.tagCount);
    });
    const int lazy = model.addRow(QString(), false);
    model.setCellTag(lazy, 0, QStringLiteral("a"));
    const int named = model.addRow(QStringLiteral("own"), false);
    model.setCellTag(named, 0, QStringLiteral("b"));
    model.setCellTag(named, 1, 7);
    const int bare = model.addRow(QString(), false);

    QCOMPARE(model.data(model.index(lazy, 2), Qt::DisplayRole).toString(), QStringLiteral("a:2/1"));
    QCOMPARE(model.cellText(lazy, 0), QStringLiteral("a:0/1"));
    QCOMPARE(model.cellText(named, 0), QStringLiteral("own"));
    QCOMPARE(model.cellText(named, 1), QStringLiteral("b:1/2"));
    QCOMPARE(model.cellText(bare, 0), QString());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCellText(lazy, 2, QStringLiteral("set"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.cellText(lazy, 2), QStringLiteral("set"));
    QCOMPARE(model.cellText(lazy, 0), QStringLiteral("a:0/1"));

    QStringList visited;
    model.forEachRow([&](int row, const ListBoxModel::RowRef &ref) {
        visited << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(row)
                       .arg(ref.storedText(0).isNull() ? QStringLiteral("-") : ref.storedText(0))
                       .arg(ref.storedText(2).isNull() ? QStringLiteral("-") : ref.storedText(2))
                       .arg(ref.tag(0).toString())
                       .arg(ref.tag(1).isValid() ? QStringLiteral("true") : QStringLiteral("false"));
    });
    QCOMPARE(visited, (QStringList{QStringLiteral("0 - set a false"), QStringLiteral("1 own - b true"),
                                   QStringLiteral("2 - -  false")}));
}

void TestListBoxModel::recordsStayWithTheirRows()
{
    // The top-level rows' records share one buffer, compacted once the
    // records of removed rows outweigh the rest. Through removals of runs
    // and of scattered rows, a batch, child rows and texts set on some rows,
    // every row keeps its own record, and shows what the source makes of it.
    ListBoxModel model(3);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTextSource([](int column, const ListBoxModel::RowData &row) {
        return column == 0 ? QString::fromLatin1(row.record) : QString();
    });
    QObject::connect(&model, &ListBoxModel::expandRow, &model, [&model](int row) {
        model.addRow(QString(), false, model.rowRecord(row) + ".child");
    });
    // Records of varied lengths; every tenth row has none.
    const auto recordOf = [](int i) { return i % 10 ? "r" + QByteArray::number(i) + QByteArray(i % 7, '+') : QByteArray(); };
    QList<int> kept;
    for (int i = 0; i < 600; ++i) {
        model.addRow(QString(), i == 301, recordOf(i));
        kept << i;
    }
    model.setCellText(302, 2, QStringLiteral("set"));
    model.setExpanded(301, true);
    const auto check = [&] {
        QCOMPARE(model.listCount(), kept.size() + (kept.contains(301) ? 1 : 0));
        QList<int> seen;
        model.forEachRow([&](int row, const ListBoxModel::RowRef &ref) {
            if (model.rowDepth(row) == 1) {
                QCOMPARE(ref.record(), recordOf(301) + ".child");
                return;
            }
            const int i = kept[seen.size()];
            seen << i;
            QCOMPARE(ref.record(), recordOf(i));
            QCOMPARE(model.rowRecord(row), recordOf(i));
            QCOMPARE(model.cellText(row, 0), QString::fromLatin1(recordOf(i)));
            QCOMPARE(model.cellText(row, 2), i == 302 ? QStringLiteral("set") : QString());
        });
        QCOMPARE(seen, kept);
    };

    // A run at the front, then two rows in every three, scattered.
    model.removeRows({0, 1, 2, 3, 4});
    kept.remove(0, 5);
    check();
    std::vector<int> scattered;
    QList<int> left;
    for (int at = 0, row = 0; at < kept.size(); ++at, ++row) {
        if (kept[at] == 301)
            ++row; // its child row follows it
        if (kept[at] % 3 == 0 || kept[at] == 301 || kept[at] == 302)
            left << kept[at];
        else
            scattered.push_back(row);
    }
    model.removeRows(scattered);
    kept = left;
    check();

    // Rows added after that, in a batch, and rows removed again.
    model.beginBatch();
    for (int i = 600; i < 700; ++i) {
        model.addRow(QString(), false, recordOf(i));
        kept << i;
    }
    model.endBatch();
    check();
    model.removeRows({0, model.listCount() - 1});
    kept.removeFirst();
    kept.removeLast();
    check();

    model.removeAllRows();
    model.addRow(QString(), false, "again");
    QCOMPARE(model.rowRecord(0), QByteArray("again"));
}

QTEST_MAIN(TestListBoxModel)
#include "tst_listboxmodel.moc"
