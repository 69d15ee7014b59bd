#include "ListBoxModel.h"

#include <QTimer>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace {

// Beyond this many separate runs of rows to remove, one reset of the model is
// cheaper than one removal per run (each renumbers the rows behind it).
constexpr std::size_t kMaxRemovalRuns = 64;

} // namespace

// Kept small: a list may hold a million of them.
struct ListBoxModel::Node
{
    Node *parent = nullptr;
    quint64 id = 0;
    int row = 0; // among its siblings
    bool expandable = false;
    bool expanded = false;
    bool dropping = false; // marked by removeRows, on its way out
    // One text per column once any was set; none while the row's texts
    // come from the text source.
    std::unique_ptr<QString[]> texts;
    // Grown on first use; three live in the row itself.
    QVarLengthArray<QVariant, 3> tags;
    std::vector<std::unique_ptr<Node>> children;
};

quint64 ListBoxModel::RowRef::id() const
{
    return mNode.id;
}

QString ListBoxModel::RowRef::storedText(int column) const
{
    return mNode.texts ? mNode.texts[static_cast<std::size_t>(column)] : QString();
}

QVariant ListBoxModel::RowRef::tag(int column) const
{
    return column >= 0 && column < mNode.tags.size() ? mNode.tags[column] : QVariant();
}

void ListBoxModel::setTextSource(TextSource source)
{
    mTextSource = std::move(source);
}

QString ListBoxModel::textOf(const Node &node, int column) const
{
    if (node.texts && !node.texts[static_cast<std::size_t>(column)].isNull())
        return node.texts[static_cast<std::size_t>(column)];
    if (!mTextSource || node.tags.isEmpty())
        return {};
    return mTextSource(column, node.tags.constData(), static_cast<int>(node.tags.size()));
}

ListBoxModel::ListBoxModel(int columnCount, QObject *parent) : QAbstractItemModel(parent), mColumnCount(columnCount)
{
}

ListBoxModel::~ListBoxModel() = default;

void ListBoxModel::freeGoneRows()
{
    constexpr std::size_t kRowsPerTurn = 4096;
    const std::size_t n = std::min(kRowsPerTurn, mGone.size());
    mGone.erase(mGone.end() - static_cast<std::ptrdiff_t>(n), mGone.end());
    if (!mGone.empty())
        QTimer::singleShot(0, this, &ListBoxModel::freeGoneRows);
}

void ListBoxModel::setHeaders(const QStringList &headers)
{
    mHeaders = headers;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, mColumnCount - 1);
}

int ListBoxModel::committedCount() const
{
    return static_cast<int>(mTop.size()) + mChildRowsShown;
}

int ListBoxModel::listCount() const
{
    return committedCount() + static_cast<int>(mPending.size());
}

ListBoxModel::Node *ListBoxModel::nodeAt(int row) const
{
    if (row < 0)
        return nullptr;
    const int committed = committedCount();
    if (row >= committed) {
        const auto pending = static_cast<std::size_t>(row - committed);
        return pending < mPending.size() ? mPending[pending].get() : nullptr;
    }
    int childRowsBefore = 0;
    for (const Node *expanded : mExpanded) {
        const int expandedRow = expanded->row + childRowsBefore;
        if (row <= expandedRow)
            break;
        const int children = static_cast<int>(expanded->children.size());
        if (row <= expandedRow + children)
            return expanded->children[static_cast<std::size_t>(row - expandedRow - 1)].get();
        childRowsBefore += children;
    }
    return mTop[static_cast<std::size_t>(row - childRowsBefore)].get();
}

int ListBoxModel::flatIndexOf(const Node *node) const
{
    if (node->parent)
        return flatIndexOf(node->parent) + 1 + node->row;
    int childRowsBefore = 0;
    for (const Node *expanded : mExpanded) {
        if (expanded->row >= node->row)
            break;
        childRowsBefore += static_cast<int>(expanded->children.size());
    }
    return node->row + childRowsBefore;
}

int ListBoxModel::addRow(const QString &text, bool expandable)
{
    auto node = std::make_unique<Node>();
    node->id = mNextId++;
    node->expandable = expandable;
    if (!text.isNull()) {
        node->texts = std::make_unique<QString[]>(static_cast<std::size_t>(mColumnCount));
        node->texts[0] = text;
    }
    Node *added = node.get();
    if (mExpanding) {
        Node *parent = mExpanding;
        node->parent = parent;
        node->expandable = false;
        node->row = static_cast<int>(parent->children.size());
        ++mLayoutSerial;
        beginInsertRows(createIndex(parent->row, 0, nullptr), node->row, node->row);
        parent->children.push_back(std::move(node));
        ++mChildRowsShown;
        endInsertRows();
    } else if (mBatching) {
        node->row = static_cast<int>(mTop.size() + mPending.size());
        mPending.push_back(std::move(node));
    } else {
        node->row = static_cast<int>(mTop.size());
        beginInsertRows({}, node->row, node->row);
        mTopExpandable.push_back(expandable);
        mTop.push_back(std::move(node));
        endInsertRows();
    }
    mLastIndex = flatIndexOf(added);
    return mLastIndex;
}

QString ListBoxModel::cellText(int row, int column) const
{
    const Node *node = nodeAt(row);
    if (!node || column < 0 || column >= mColumnCount)
        return {};
    return textOf(*node, column);
}

void ListBoxModel::setCellText(int row, int column, const QString &text)
{
    Node *node = nodeAt(row);
    if (!node || column < 0 || column >= mColumnCount)
        return;
    if (!node->texts) {
        if (text.isNull())
            return; // it shows the text source's text already
        node->texts = std::make_unique<QString[]>(static_cast<std::size_t>(mColumnCount));
    }
    node->texts[static_cast<std::size_t>(column)] = text;
    if (row < committedCount()) {
        const QModelIndex cell = createIndex(node->row, column, node->parent);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

QVariant ListBoxModel::cellTag(int row, int column) const
{
    const Node *node = nodeAt(row);
    if (!node || column < 0 || column >= node->tags.size())
        return {};
    return node->tags[column];
}

void ListBoxModel::setCellTag(int row, int column, const QVariant &tag)
{
    Node *node = nodeAt(row);
    if (!node || column < 0 || column >= mColumnCount)
        return;
    if (node->tags.size() <= column)
        node->tags.resize(column + 1);
    node->tags[column] = tag;
}

void ListBoxModel::renumber(std::vector<std::unique_ptr<Node>> &nodes, std::size_t from)
{
    for (std::size_t i = from; i < nodes.size(); ++i)
        nodes[i]->row = static_cast<int>(i);
}

void ListBoxModel::removeChildren(Node *node)
{
    if (node->children.empty())
        return;
    ++mLayoutSerial;
    beginRemoveRows(createIndex(node->row, 0, nullptr), 0, static_cast<int>(node->children.size()) - 1);
    mChildRowsShown -= static_cast<int>(node->children.size());
    node->children.clear();
    endRemoveRows();
}

void ListBoxModel::forgetExpanded(Node *node)
{
    node->expanded = false;
    mExpanded.erase(std::remove(mExpanded.begin(), mExpanded.end(), node), mExpanded.end());
}

void ListBoxModel::removeRow(int row)
{
    removeRows({row});
}

void ListBoxModel::removeRows(std::vector<int> rows)
{
    flushBatch();
    ++mLayoutSerial;
    // Top-level rows to drop are marked, so that finding them again costs
    // nothing however many there are.
    std::vector<Node *> tops;
    std::map<Node *, std::set<int>> childRowsByParent;
    for (int row : rows) {
        Node *node = nodeAt(row);
        if (!node)
            continue;
        if (node->parent) {
            childRowsByParent[node->parent].insert(node->row);
        } else if (!node->dropping) {
            node->dropping = true;
            tops.push_back(node);
        }
    }

    for (auto &[parent, childRows] : childRowsByParent) {
        if (parent->dropping)
            continue; // goes with its parent
        for (auto it = childRows.rbegin(); it != childRows.rend(); ++it) {
            beginRemoveRows(createIndex(parent->row, 0, nullptr), *it, *it);
            parent->children.erase(parent->children.begin() + *it);
            --mChildRowsShown;
            renumber(parent->children, static_cast<std::size_t>(*it));
            endRemoveRows();
        }
    }
    if (tops.empty())
        return;

    // Runs of consecutive top-level rows, last run first, so that a removal
    // never moves a row of a run still to go.
    std::vector<int> topRows;
    for (Node *node : tops)
        topRows.push_back(node->row);
    std::sort(topRows.begin(), topRows.end());
    std::vector<std::pair<int, int>> runs;
    for (int row : topRows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    const auto dropRun = [this](int first, int last) {
        for (int r = first; r <= last; ++r) {
            Node *node = mTop[static_cast<std::size_t>(r)].get();
            if (node->expanded) {
                mChildRowsShown -= static_cast<int>(node->children.size());
                forgetExpanded(node);
            }
        }
        mTop.erase(mTop.begin() + first, mTop.begin() + last + 1);
        mTopExpandable.erase(mTopExpandable.begin() + first, mTopExpandable.begin() + last + 1);
    };
    if (runs.size() > kMaxRemovalRuns) {
        // One pass over the rows: erasing run by run would move the rows
        // behind each run again, quadratic in the rows for scattered runs.
        beginResetModel();
        for (Node *node : tops) {
            if (node->expanded) {
                mChildRowsShown -= static_cast<int>(node->children.size());
                forgetExpanded(node);
            }
        }
        // The rows that go are freed a slice per turn of the event loop:
        // freeing tens of thousands at once would hold the window.
        const auto kept = std::stable_partition(mTop.begin(), mTop.end(),
                                                [](const std::unique_ptr<Node> &node) { return !node->dropping; });
        std::move(kept, mTop.end(), std::back_inserter(mGone));
        mTop.erase(kept, mTop.end());
        renumber(mTop, 0);
        mTopExpandable.resize(mTop.size());
        for (std::size_t i = 0; i < mTop.size(); ++i)
            mTopExpandable[i] = mTop[i]->expandable;
        endResetModel();
        freeGoneRows();
        return;
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        dropRun(it->first, it->second);
        renumber(mTop, static_cast<std::size_t>(it->first));
        endRemoveRows();
    }
}

void ListBoxModel::removeAllRows()
{
    ++mLayoutSerial;
    mNotes.clear();
    beginResetModel();
    mTop.clear();
    mTopExpandable.clear();
    mPending.clear();
    mExpanded.clear();
    mChildRowsShown = 0;
    mLastIndex = -1;
    endResetModel();
}

std::vector<int> ListBoxModel::expandedRows() const
{
    std::vector<int> rows;
    for (const Node *node : mExpanded)
        rows.push_back(flatIndexOf(node));
    return rows;
}

bool ListBoxModel::isExpandable(int row) const
{
    const Node *node = nodeAt(row);
    return node && node->expandable;
}

bool ListBoxModel::isExpanded(int row) const
{
    const Node *node = nodeAt(row);
    return node && node->expanded;
}

int ListBoxModel::rowDepth(int row) const
{
    const Node *node = nodeAt(row);
    return node && node->parent ? 1 : 0;
}

void ListBoxModel::setExpanded(int row, bool expanded)
{
    flushBatch();
    Node *node = nodeAt(row);
    if (!node || !node->expandable || node->expanded == expanded)
        return;
    if (!expanded) {
        removeChildren(node);
        forgetExpanded(node);
        return;
    }
    node->expanded = true;
    mExpanded.insert(std::lower_bound(mExpanded.begin(), mExpanded.end(), node,
                                      [](const Node *a, const Node *b) { return a->row < b->row; }),
                     node);
    Node *outer = std::exchange(mExpanding, node);
    Q_EMIT expandRow(flatIndexOf(node));
    mExpanding = outer;
}

void ListBoxModel::beginBatch()
{
    mBatching = true;
}

void ListBoxModel::endBatch()
{
    flushBatch();
    mBatching = false;
}

void ListBoxModel::flushBatch()
{
    if (mPending.empty())
        return;
    const int first = static_cast<int>(mTop.size());
    beginInsertRows({}, first, first + static_cast<int>(mPending.size()) - 1);
    for (auto &node : mPending) {
        mTopExpandable.push_back(node->expandable);
        mTop.push_back(std::move(node));
    }
    mPending.clear();
    endInsertRows();
}

quint64 ListBoxModel::rowId(int row) const
{
    const Node *node = nodeAt(row);
    return node ? node->id : 0;
}

void ListBoxModel::forEachRow(const RowVisitor &visit) const
{
    (void)forEachRow(0, std::numeric_limits<int>::max(), visit);
}

int ListBoxModel::forEachRow(int firstTop, int maxTops, const RowVisitor &visit) const
{
    const int tops = static_cast<int>(mTop.size());
    const int all = tops + static_cast<int>(mPending.size());
    if (firstTop < 0 || firstTop >= all)
        return -1;
    const auto topAt = [&](int i) -> const Node * {
        return i < tops ? mTop[static_cast<std::size_t>(i)].get() : mPending[static_cast<std::size_t>(i - tops)].get();
    };
    int row = firstTop < tops ? flatIndexOf(topAt(firstTop)) : committedCount() + (firstTop - tops);
    const int end = maxTops >= all - firstTop ? all : firstTop + maxTops;
    for (int i = firstTop; i < end; ++i) {
        const Node *top = topAt(i);
        visit(row++, RowRef(*top));
        if (!top->expanded)
            continue;
        for (const auto &child : top->children)
            visit(row++, RowRef(*child));
    }
    return end < all ? end : -1;
}

QModelIndex ListBoxModel::indexOfRow(int row, int column) const
{
    if (row >= committedCount())
        return {};
    const Node *node = nodeAt(row);
    return node ? createIndex(node->row, column, node->parent) : QModelIndex();
}

int ListBoxModel::rowOfIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    const auto *parent = static_cast<const Node *>(index.internalPointer());
    const Node *node = parent ? parent->children[static_cast<std::size_t>(index.row())].get()
                              : mTop[static_cast<std::size_t>(index.row())].get();
    return flatIndexOf(node);
}

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= mColumnCount)
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(mTop.size()) ? createIndex(row, column, nullptr) : QModelIndex();
    if (parent.internalPointer())
        return {}; // child rows have no children
    const Node *top = mTop[static_cast<std::size_t>(parent.row())].get();
    return row < static_cast<int>(top->children.size()) ? createIndex(row, column, const_cast<Node *>(top))
                                                         : QModelIndex();
}

QModelIndex ListBoxModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    const auto *parent = static_cast<const Node *>(child.internalPointer());
    return createIndex(parent->row, 0, nullptr);
}

int ListBoxModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(mTop.size());
    if (parent.internalPointer() || parent.column() != 0)
        return 0;
    return static_cast<int>(mTop[static_cast<std::size_t>(parent.row())]->children.size());
}

int ListBoxModel::columnCount(const QModelIndex &) const
{
    return mColumnCount;
}

bool ListBoxModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !mTop.empty();
    if (parent.internalPointer() || parent.column() != 0)
        return false;
    // An expandable row shows its disclosure triangle before it has children.
    return mTopExpandable[static_cast<std::size_t>(parent.row())];
}

QVariant ListBoxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::DecorationRole))
        return {};
    const auto *parent = static_cast<const Node *>(index.internalPointer());
    const Node *node = parent ? parent->children[static_cast<std::size_t>(index.row())].get()
                              : mTop[static_cast<std::size_t>(index.row())].get();
    if (role == Qt::DisplayRole)
        return textOf(*node, index.column());
    const auto note = mNotes.constFind(node->id);
    if (role == Qt::DecorationRole)
        return note != mNotes.constEnd() && index.column() == 0 ? QVariant(mNoteIcon) : QVariant();
    return note != mNotes.constEnd() ? *note : QVariant(textOf(*node, index.column()));
}

void ListBoxModel::setRowNote(int row, const QString &note)
{
    const Node *node = nodeAt(row);
    if (!node)
        return;
    if (note.isEmpty())
        mNotes.remove(node->id);
    else
        mNotes.insert(node->id, note);
    const QModelIndex first = indexOfRow(row, 0);
    if (first.isValid()) // a row of an open batch reaches the views later anyway
        Q_EMIT dataChanged(first, indexOfRow(row, mColumnCount - 1), {Qt::ToolTipRole, Qt::DecorationRole});
}

QString ListBoxModel::rowNote(int row) const
{
    const Node *node = nodeAt(row);
    return node ? mNotes.value(node->id) : QString();
}

QVariant ListBoxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < mHeaders.size())
        return mHeaders[section];
    return {};
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalPointer() || !mTopExpandable[static_cast<std::size_t>(index.row())])
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
