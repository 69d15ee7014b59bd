#include "HierarchicalListBox.h"

#include "ByteText.h"
#include "UnhandledError.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// Draws cell texts with their control characters visible: a tab or newline
// in a file name must never lay the row out in two.
class VisibleControlsDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        // Before the base class, which would turn a newline into a line
        // break of its own.
        if (value.typeId() == QMetaType::QString)
            return QStyledItemDelegate::displayText(ByteText::withVisibleControls(value.toString()), locale);
        return QStyledItemDelegate::displayText(value, locale);
    }
};

} // namespace

HierarchicalListBox::HierarchicalListBox(QWidget *parent) : QTreeView(parent)
{
    setItemDelegate(new VisibleControlsDelegate(this));
    // Long paths keep both their start and their name in view.
    setTextElideMode(Qt::ElideMiddle);
    mLayoutTimer.setSingleShot(true);
    connect(&mLayoutTimer, &QTimer::timeout, this, [this] { doItemsLayout(); });
    useRows(new ListBoxModel(1, this));
    // The view expands and collapses rows (disclosure triangle, keys); the
    // rows follow, and the owner fills an expanding row.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { mRows->setExpanded(mRows->rowOfIndex(index), true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { mRows->setExpanded(mRows->rowOfIndex(index), false); });
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(false);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (DoubleClick)
            UnhandledError::guard(DoubleClick);
    });
}

void HierarchicalListBox::setColumnCount(int count)
{
    mColumnCount = qMax(1, count);
    if (mRows->columnCount() != mColumnCount)
        useRows(new ListBoxModel(mColumnCount, this));
    applyCaptions();
    // New columns take the declared widths again.
    mWidthsApplied = false;
    if (isVisible())
        applyWidths();
}

void HierarchicalListBox::setHeading(const QString &tabSeparated)
{
    mCaptions = tabSeparated.split(QLatin1Char('\t'));
    applyCaptions();
}

void HierarchicalListBox::setColumnWidths(const QString &widths)
{
    mWidthSpec = widths;
    mWidthsApplied = false;
    // A hidden list has not been laid out yet: its first resize applies them.
    if (isVisible())
        applyWidths();
}

QList<int> HierarchicalListBox::columnWidthsFor(int width) const
{
    QList<int> widths(mColumnCount, -1);
    const QStringList parts = mWidthSpec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    int used = 0;
    int given = 0;
    for (int i = 0; i < mColumnCount && i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = false;
        int w = 0;
        if (part.endsWith(QLatin1Char('%'))) {
            const double percent = part.chopped(1).toDouble(&ok);
            w = ok ? static_cast<int>(width * percent / 100.0) : 0;
        } else {
            w = part.toInt(&ok);
        }
        if (!ok)
            continue;
        widths[i] = qMax(0, w);
        used += widths[i];
        ++given;
    }
    const int open = mColumnCount - given;
    const int rest = open > 0 ? qMax(0, width - used) / open : 0;
    for (int &w : widths) {
        if (w < 0)
            w = rest;
    }
    return widths;
}

void HierarchicalListBox::setMultipleSelection(bool multiple)
{
    setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void HierarchicalListBox::setRowExpanded(int row, bool expanded)
{
    const QModelIndex index = mRows->indexOfRow(row);
    if (index.isValid())
        setExpanded(index, expanded); // the view's signal expands the row
}

std::vector<int> HierarchicalListBox::selectedRows() const
{
    // From the selection's ranges: asking the selection model for its
    // selected rows checks every row against every range, which takes
    // seconds for thousands of scattered rows. Rows are selected whole.
    std::vector<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        if (!range.isValid() || range.left() != 0)
            continue;
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(mRows->rowOfIndex(mRows->index(r, 0, range.parent())));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString HierarchicalListBox::selectedRowsText() const
{
    QStringList lines;
    for (int row : selectedRows()) {
        if (mCopyColumn >= 0) {
            lines << cell(row, mCopyColumn);
            continue;
        }
        QStringList cells;
        for (int column = 0; column < mColumnCount; ++column)
            cells << cell(row, column);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

bool HierarchicalListBox::canCopy() const
{
    return selectionModel()->hasSelection();
}

bool HierarchicalListBox::hasSelection() const
{
    return selectionModel()->hasSelection();
}

bool HierarchicalListBox::isRowSelected(int row) const
{
    const QModelIndex index = mRows->indexOfRow(row);
    return index.isValid() && selectionModel()->isRowSelected(index.row(), index.parent());
}

void HierarchicalListBox::copySelectedRows()
{
    if (canCopy())
        QGuiApplication::clipboard()->setText(selectedRowsText());
}

void HierarchicalListBox::selectAll()
{
    // The view selects the rows it has laid out; a long list growing at its
    // end may owe a layout for the last few (see doItemsLayout): one put off
    // until mLayoutTimer, or one the view has posted for rows added since
    // the last. Either happens now, in full: with the layout clock cleared,
    // doItemsLayout puts nothing off, and the view's selectAll runs a posted
    // layout first.
    mSinceLayout.invalidate();
    if (mLayoutTimer.isActive())
        doItemsLayout();
    QTreeView::selectAll();
}

bool HierarchicalListBox::canSelectAll() const
{
    const QAbstractItemView::SelectionMode mode = selectionMode();
    return listCount() > 0 && (mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection);
}

void HierarchicalListBox::useRows(ListBoxModel *rows)
{
    rows->setTextSource(mTextSource);
    // Any change but rows added at the end of the top level makes the view's
    // layout wrong, not merely short: it is laid out again at once.
    const auto changedInPlace = [this] { mOnlyAppended = false; };
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &parent, int start, int) {
                if (parent.isValid() || start != mRows->rowCount(QModelIndex()))
                    mOnlyAppended = false;
            });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, changedInPlace);
    connect(rows, &QAbstractItemModel::rowsAboutToBeMoved, this, changedInPlace);
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, changedInPlace);
    connect(rows, &QAbstractItemModel::layoutAboutToBeChanged, this, changedInPlace);
    connect(rows, &QAbstractItemModel::columnsAboutToBeInserted, this, changedInPlace);
    connect(rows, &QAbstractItemModel::columnsAboutToBeRemoved, this, changedInPlace);
    mOnlyAppended = false;
    connect(rows, &ListBoxModel::expandRow, this, [this](int row) {
        if (ExpandRow)
            UnhandledError::guard([&] { ExpandRow(row); });
    });
    connect(rows, &QAbstractItemModel::modelReset, this, &HierarchicalListBox::restoreExpansion);
    QTreeView::setModel(rows);
    // A reset drops the selection without a selection change; connected
    // after the view made its selection model, so this runs after the drop.
    connect(rows, &QAbstractItemModel::modelReset, this, &HierarchicalListBox::changed);
    delete std::exchange(mRows, rows);
}

void HierarchicalListBox::doItemsLayout()
{
    // The view lays out every row again whenever rows are added, which
    // costs in proportion to the rows, and then paints every row it shows.
    // A list that only grows at its end (a search adds rows at every turn of
    // the event loop) is laid out at most every 50 ms once it is longer than
    // a few screens, and a very long one at most every ten times what its
    // last layout took, so that laying it out never takes more than a small
    // share of the window's thread. Rows not laid out yet are simply not
    // shown yet.
    constexpr int kLongList = 256;
    constexpr qint64 kLayoutIntervalMs = 50;
    const int rowCount = mRows->rowCount(QModelIndex());
    if (mOnlyAppended && mSinceLayout.isValid() && rowCount >= kLongList) {
        const qint64 interval = std::max(kLayoutIntervalMs, mLayoutNs * 10 / 1000000);
        const qint64 elapsed = mSinceLayout.elapsed();
        if (elapsed < interval) {
            if (!mLayoutTimer.isActive())
                mLayoutTimer.start(static_cast<int>(interval - elapsed));
            return;
        }
    }
    // Rows added below the bottom edge change nothing that shows but the
    // scroll bar, which repaints itself: the rows shown are not painted again.
    // They are below it when the view, as last laid out, could scroll further
    // down. (Asking the view where a row is would lay it out first.) Not when
    // the scroll bar is still to appear: the rows get narrower then. The
    // header, which the view's layout repaints too, is the same then.
    const QScrollBar *bar = verticalScrollBar();
    const bool unchangedInView = mOnlyAppended && bar->isVisible() && bar->value() < bar->maximum();
    mLayoutTimer.stop();
    mOnlyAppended = true;
    mSinceLayout.start();
    // Set directly: setUpdatesEnabled(true) would repaint everything.
    if (unchangedInView) {
        viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
        header()->viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    QTreeView::doItemsLayout();
    if (unchangedInView) {
        viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
        header()->viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    mLayoutNs = mSinceLayout.nsecsElapsed();
}

void HierarchicalListBox::restoreExpansion()
{
    // A reset (a large removal) clears the view's expanded rows; the rows
    // that are still expanded open again, without a new expand event.
    for (int row : mRows->expandedRows())
        setExpanded(mRows->indexOfRow(row), true);
}

void HierarchicalListBox::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    if (!mWidthsApplied)
        applyWidths();
}

void HierarchicalListBox::setPlaceholderText(const QString &text)
{
    mPlaceholder = text;
    viewport()->update();
}

void HierarchicalListBox::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (mPlaceholder.isEmpty() || listCount() > 0)
        return;
    QPainter painter(viewport());
    QColor colour = palette().color(QPalette::Text);
    colour.setAlphaF(0.55f);
    painter.setPen(colour);
    painter.drawText(viewport()->rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap, mPlaceholder);
}

QByteArray HierarchicalListBox::columnState() const
{
    return header()->saveState();
}

bool HierarchicalListBox::restoreColumnState(const QByteArray &state)
{
    if (state.isEmpty() || !header()->restoreState(state) || header()->count() != mColumnCount)
        return false;
    // The columns keep what the user set last time, not the declared shares.
    mWidthsApplied = true;
    header()->setStretchLastSection(true);
    return true;
}

void HierarchicalListBox::contextMenuEvent(QContextMenuEvent *event)
{
    if (!ContextMenu) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    QPoint pos = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard: at the current row, not where the mouse is.
        const QRect current = visualRect(currentIndex());
        pos = current.isValid() ? current.center() : QPoint(4, 4);
    } else {
        // A click on a row that is not selected selects it alone, as file
        // managers do; one on a selected row keeps the selection.
        const QModelIndex at = indexAt(pos);
        if (at.isValid() && !selectionModel()->isRowSelected(at.row(), at.parent()))
            selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (at.isValid())
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    }
    event->accept();
    UnhandledError::guard([&] { ContextMenu(pos); });
}

void HierarchicalListBox::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    if (KeyDown)
        UnhandledError::guard([&] { handled = KeyDown(event); });
    if (!handled && event->matches(QKeySequence::Copy)) {
        // The view's own copy would take only the current cell.
        copySelectedRows();
        handled = true;
    }
    if (handled)
        event->accept();
    else
        QTreeView::keyPressEvent(event);
}

void HierarchicalListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    changed();
}

void HierarchicalListBox::changed()
{
    if (Change)
        UnhandledError::guard(Change);
}

void HierarchicalListBox::applyCaptions()
{
    QStringList headers = mCaptions.mid(0, mColumnCount);
    while (headers.size() < mColumnCount)
        headers << QString();
    mRows->setHeaders(headers);
}

void HierarchicalListBox::applyWidths()
{
    if (mWidthSpec.isEmpty())
        return;
    mWidthsApplied = true;
    const QList<int> widths = columnWidthsFor(viewport()->width());
    // The last column stretches over whatever is left.
    for (int i = 0; i + 1 < widths.size(); ++i)
        setColumnWidth(i, widths.at(i));
}
