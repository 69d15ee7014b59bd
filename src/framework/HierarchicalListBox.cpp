#include "HierarchicalListBox.h"

#include "UnhandledError.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>

HierarchicalListBox::HierarchicalListBox(QWidget *parent)
    : QTreeView(parent), mHeaderModel(new QStandardItemModel(0, 1, this))
{
    QTreeView::setModel(mHeaderModel);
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
}

void HierarchicalListBox::setColumnCount(int count)
{
    mColumnCount = qMax(1, count);
    mHeaderModel->setColumnCount(mColumnCount);
    applyCaptions();
    applyWidths();
}

void HierarchicalListBox::setHeading(const QString &tabSeparated)
{
    mCaptions = tabSeparated.split(QLatin1Char('\t'));
    applyCaptions();
}

void HierarchicalListBox::setColumnWidths(const QString &spec)
{
    mWidthSpec = spec;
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

void HierarchicalListBox::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model ? model : mHeaderModel);
    applyCaptions();
    applyWidths();
}

void HierarchicalListBox::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    applyWidths();
}

void HierarchicalListBox::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    if (KeyDown)
        UnhandledError::guard([&] { handled = KeyDown(event); });
    if (handled)
        event->accept();
    else
        QTreeView::keyPressEvent(event);
}

void HierarchicalListBox::applyCaptions()
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    for (int i = 0; i < m->columnCount(); ++i)
        m->setHeaderData(i, Qt::Horizontal, i < mCaptions.size() ? mCaptions.at(i) : QString());
}

void HierarchicalListBox::applyWidths()
{
    if (mWidthSpec.isEmpty())
        return;
    const QList<int> widths = columnWidthsFor(viewport()->width());
    // The last column stretches over whatever is left.
    for (int i = 0; i + 1 < widths.size(); ++i)
        setColumnWidth(i, widths.at(i));
}
