/*
 * Keeps a list with one level of child rows as a Qt item model, addressed by flat row numbers that
 * count shown children too. A flat number is first turned into a Place, either a top-level index
 * or a child of an expansion. Reads then go from there to the row, its slice of the shared record
 * buffer, or its entry in a side table keyed by id. Text nobody set comes from the text source.
 * Rows added in a batch stay uncommitted until flushBatch announces them; removing and expanding
 * flush first, so that views know each row involved.
 */
#include "ListBoxModel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace {

// Beyond this many separate runs of rows to remove, one reset of the model is
// cheaper than one removal per run (each moves the rows behind it).
constexpr std::size_t kMaxRemovalRuns = 64;

} // namespace

// Texts and tags of a row that has any. Texts: one per column once any was
// set, none while the row's texts come from the text source; tags: grown on
// first use.
struct ListBoxModel::Extra
{
    QStringList texts;
    QVariantList tags;
};

// A top-level row. Kept small and held by value: a list may hold a million.
// Its place among the top-level rows is its index in mTop.
struct ListBoxModel::Row
{
    enum Flag : quint8 {
        Expanded = 1,
        Dropping = 2, // marked by removeRows, on its way out
        HasExtra = 4, // has an entry in mExtras
        HasNote = 8,  // has an entry in mNotes
    };
    // Key into mExtras and mNotes. Unlike the index in mTop it does not change when rows before
    // this one go.
    quint64 id = 0;
    qsizetype recordAt = 0; // in mRecords
    quint32 recordSize = 0;
    // HasExtra and HasNote mirror the side tables so that a plain row costs no lookup. Set and
    // clear them together with the entry, or lookups and cleanup will miss it.
    quint8 flags = 0;
};

// A child row: few of them exist, only while their row is expanded.
struct ListBoxModel::Child
{
    quint64 id = 0;
    QByteArray record;
    Extra extra;
};

// An expanded top-level row and its child rows. Its address is the internal
// pointer of its children's model indices.
struct ListBoxModel::Expansion
{
    int top = 0; // the row's place among the top-level rows, kept current
    std::vector<Child> children;
};

// Gives just the text that was set; a null string means that the text source supplies it.
QString ListBoxModel::RowRef::storedText(int column) const
{
    return mExtra && column >= 0 && column < mExtra->texts.size() ? mExtra->texts[column] : QString();
}

QVariant ListBoxModel::RowRef::tag(int column) const
{
    return mExtra && column >= 0 && column < mExtra->tags.size() ? mExtra->tags[column] : QVariant();
}

ListBoxModel::ListBoxModel(int columnCount, QObject *parent) : QAbstractItemModel(parent), mColumnCount(columnCount)
{
}

// Defined here because the members hold Row and Expansion, which are complete types only in this
// file.
ListBoxModel::~ListBoxModel() = default;

void ListBoxModel::setTextSource(TextSource source)
{
    mTextSource = std::move(source);
}

void ListBoxModel::setHeaders(const QStringList &headers)
{
    mHeaders = headers;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, mColumnCount - 1);
}

// Counts the rows the views know. Child rows are announced as they are added, so only top-level
// rows can be waiting in a batch.
int ListBoxModel::committedCount() const
{
    return mCommitted + mChildRowsShown;
}

int ListBoxModel::listCount() const
{
    return static_cast<int>(mTop.size()) + mChildRowsShown;
}

// Turns a flat row number into a place by walking the expansions in order and counting the child
// rows passed. With top-level row 1 expanded to two children, flat rows 2 and 3 are its children 0
// and 1, and flat row 4 is top-level row 2: 4 less the 2 children before it. Out of range gives an
// invalid place.
ListBoxModel::Place ListBoxModel::placeOf(int row) const
{
    if (row < 0 || row >= listCount())
        return {};
    // Rows of the open batch come after every expanded row.
    int childRowsBefore = 0;
    for (const auto &expansion : mExpanded) {
        const int expandedRow = expansion->top + childRowsBefore;
        if (row <= expandedRow)
            break;
        const int children = static_cast<int>(expansion->children.size());
        if (row <= expandedRow + children)
            return {expansion->top, expansion.get(), row - expandedRow - 1};
        childRowsBefore += children;
    }
    return {row - childRowsBefore, nullptr, -1};
}

ListBoxModel::Place ListBoxModel::placeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // A null pointer marks a top-level index. For a child, the expansion is read directly, so the
    // index may be used only while its parent stays expanded.
    auto *parent = static_cast<Expansion *>(index.internalPointer());
    return parent ? Place{parent->top, parent, index.row()} : Place{index.row(), nullptr, -1};
}

// Needs a valid place, as do recordAt, extraAt, extraFor and hasNote: none of them checks bounds.
quint64 ListBoxModel::idAt(const Place &place) const
{
    return place.parent ? place.parent->children[static_cast<std::size_t>(place.child)].id
                        : mTop[static_cast<std::size_t>(place.top)].id;
}

QByteArrayView ListBoxModel::recordAt(const Place &place) const
{
    if (place.parent)
        return place.parent->children[static_cast<std::size_t>(place.child)].record;
    const Row &row = mTop[static_cast<std::size_t>(place.top)];
    // A view into the shared buffer, good until mRecords next grows, is compacted or is cleared.
    return {mRecords.constData() + row.recordAt, static_cast<qsizetype>(row.recordSize)};
}

// Null for a top-level row without texts or tags. A child always has an Extra, possibly empty, so
// callers must check the list sizes too.
const ListBoxModel::Extra *ListBoxModel::extraAt(const Place &place) const
{
    if (place.parent)
        return &place.parent->children[static_cast<std::size_t>(place.child)].extra;
    const Row &row = mTop[static_cast<std::size_t>(place.top)];
    if (!(row.flags & Row::HasExtra))
        return nullptr;
    const auto it = mExtras.constFind(row.id);
    return it != mExtras.constEnd() ? &it.value() : nullptr;
}

ListBoxModel::Extra &ListBoxModel::extraFor(const Place &place)
{
    if (place.parent)
        return place.parent->children[static_cast<std::size_t>(place.child)].extra;
    Row &row = mTop[static_cast<std::size_t>(place.top)];
    // The flag has to go with the entry that the next line creates if needed: extraAt looks no
    // further when it is clear.
    row.flags |= Row::HasExtra;
    return mExtras[row.id];
}

bool ListBoxModel::hasNote(const Place &place) const
{
    // Children carry no flags, so their ids are looked up; for top-level rows the flag answers.
    if (place.parent)
        return !mNotes.isEmpty() && mNotes.contains(idAt(place));
    return mTop[static_cast<std::size_t>(place.top)].flags & Row::HasNote;
}

// Binary search, which relies on mExpanded being sorted by top. Null when the row is not expanded.
ListBoxModel::Expansion *ListBoxModel::expansionOf(int top) const
{
    const auto it = std::lower_bound(mExpanded.begin(), mExpanded.end(), top,
                                     [](const std::unique_ptr<Expansion> &e, int t) { return e->top < t; });
    return it != mExpanded.end() && (*it)->top == top ? it->get() : nullptr;
}

// The reverse of placeOf for top-level rows: adds the children of the expansions before this row.
// Its own children come after it and do not count.
int ListBoxModel::flatIndexOfTop(int top) const
{
    int childRowsBefore = 0;
    for (const auto &expansion : mExpanded) {
        if (expansion->top >= top)
            break;
        childRowsBefore += static_cast<int>(expansion->children.size());
    }
    return top + childRowsBefore;
}

// A null text means not set and falls through to the text source, while an empty but non-null one
// is shown as blank. Callers check the column; only its upper end is tested here.
QString ListBoxModel::textOf(const Place &place, int column) const
{
    const Extra *extra = extraAt(place);
    if (extra && column < extra->texts.size() && !extra->texts[column].isNull())
        return extra->texts[column];
    // Borrows the record and the tags from the model without copying, so the text source gets
    // pointers that hold only while the model is unchanged.
    const RowData data{recordAt(place), extra ? extra->tags.constData() : nullptr,
                       extra ? static_cast<int>(extra->tags.size()) : 0};
    // A row with neither record nor tags gives the source nothing to work from, so it stays blank.
    if (!mTextSource || (data.record.isEmpty() && data.tagCount == 0))
        return {};
    return mTextSource(column, data);
}

// Appends to the row being expanded while setExpanded is emitting expandRow, and to the top level
// otherwise. Returns the flat row number, which counts rows of an open batch as well. The
// expandable argument has no effect on a child.
int ListBoxModel::addRow(const QString &text, bool expandable, QByteArrayView record)
{
    const quint64 id = mNextId++;
    if (mExpanding) {
        Expansion *parent = mExpanding;
        Child child;
        child.id = id;
        // A child owns its record instead of using mRecords, so compactRecords need not know about
        // children.
        child.record = record.toByteArray();
        // Null text leaves the row to the text source; texts are stored only when one is given.
        if (!text.isNull()) {
            child.extra.texts.resize(mColumnCount);
            child.extra.texts[0] = text;
        }
        const int row = static_cast<int>(parent->children.size());
        // A new child pushes the rows below it down, so the serial changes. A top-level row goes
        // in at the end and moves none, so that path leaves it alone.
        ++mLayoutSerial;
        beginInsertRows(createIndex(parent->top, 0, nullptr), row, row);
        parent->children.push_back(std::move(child));
        ++mChildRowsShown;
        endInsertRows();
        // The parent's flat row, plus one to step past it, plus the position among its children.
        mLastIndex = flatIndexOfTop(parent->top) + 1 + row;
        return mLastIndex;
    }

    Row row;
    row.id = id;
    // Taken before the append, so it is where the record will start: with 10 bytes in the buffer,
    // a 4-byte record gets offset 10 and size 4.
    row.recordAt = mRecords.size();
    row.recordSize = static_cast<quint32>(record.size());
    mRecords.append(record);
    if (!text.isNull()) {
        Extra &extra = mExtras[id];
        extra.texts.resize(mColumnCount);
        extra.texts[0] = text;
        row.flags |= Row::HasExtra;
    }
    const int top = static_cast<int>(mTop.size());
    // No signal in a batch. mCommitted stays behind mTop.size(), and that gap is what flushBatch
    // announces later.
    if (mBatching) {
        mTop.push_back(row);
        mTopExpandable.push_back(expandable);
    } else {
        beginInsertRows({}, top, top);
        mTop.push_back(row);
        mTopExpandable.push_back(expandable);
        mCommitted = static_cast<int>(mTop.size());
        endInsertRows();
    }
    mLastIndex = flatIndexOfTop(top);
    return mLastIndex;
}

QString ListBoxModel::cellText(int row, int column) const
{
    const Place place = placeOf(row);
    if (!place.isValid() || column < 0 || column >= mColumnCount)
        return {};
    return textOf(place, column);
}

void ListBoxModel::setCellText(int row, int column, const QString &text)
{
    const Place place = placeOf(row);
    if (!place.isValid() || column < 0 || column >= mColumnCount)
        return;
    const Extra *existing = extraAt(place);
    // Without this check, clearing a cell that has no text of its own would create an entry just
    // to hold nulls. Once the row has texts, a null is stored and hands that cell back to the text
    // source.
    if (!existing || existing->texts.isEmpty()) {
        if (text.isNull())
            return; // it shows the text source's text already
    }
    Extra &extra = extraFor(place);
    if (extra.texts.isEmpty())
        extra.texts.resize(mColumnCount);
    extra.texts[column] = text;
    // Rows of an open batch are unknown to the views, so no change may be signalled for them.
    if (row < committedCount()) {
        const QModelIndex cell = place.parent ? createIndex(place.child, column, place.parent)
                                              : createIndex(place.top, column, nullptr);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

QVariant ListBoxModel::cellTag(int row, int column) const
{
    const Place place = placeOf(row);
    const Extra *extra = place.isValid() ? extraAt(place) : nullptr;
    if (!extra || column < 0 || column >= extra->tags.size())
        return {};
    return extra->tags[column];
}

void ListBoxModel::setCellTag(int row, int column, const QVariant &tag)
{
    const Place place = placeOf(row);
    if (!place.isValid() || column < 0 || column >= mColumnCount)
        return;
    Extra &extra = extraFor(place);
    // Grows only as far as needed: a first tag in column 2 makes three entries, the first two of
    // them invalid variants.
    if (extra.tags.size() <= column)
        extra.tags.resize(column + 1);
    extra.tags[column] = tag;
}

QByteArray ListBoxModel::rowRecord(int row) const
{
    return rowRecordView(row).toByteArray();
}

// The view is valid only until the model changes; rowRecord returns a copy that can be kept.
QByteArrayView ListBoxModel::rowRecordView(int row) const
{
    const Place place = placeOf(row);
    return place.isValid() ? recordAt(place) : QByteArrayView();
}

// Drops the children and their notes and corrects the count of shown rows. It sends no signals, so
// the caller must be inside a row removal or a model reset.
void ListBoxModel::forgetChildren(Expansion &expansion)
{
    if (!mNotes.isEmpty()) {
        for (const Child &child : expansion.children)
            mNotes.remove(child.id);
    }
    mChildRowsShown -= static_cast<int>(expansion.children.size());
    expansion.children.clear();
}

void ListBoxModel::collapse(Expansion *expansion)
{
    Row &row = mTop[static_cast<std::size_t>(expansion->top)];
    // With no children there is nothing to announce, and the last row passed to beginRemoveRows
    // would be -1.
    if (!expansion->children.empty()) {
        ++mLayoutSerial;
        beginRemoveRows(createIndex(expansion->top, 0, nullptr), 0, static_cast<int>(expansion->children.size()) - 1);
        forgetChildren(*expansion);
        endRemoveRows();
    }
    row.flags &= static_cast<quint8>(~Row::Expanded);
    // Comes after endRemoveRows, because child indices point at the expansion and views may still
    // use them during the removal. This frees it.
    mExpanded.erase(std::find_if(mExpanded.begin(), mExpanded.end(),
                                 [expansion](const std::unique_ptr<Expansion> &e) { return e.get() == expansion; }));
}

// Clears the side tables for a row about to go. Its record bytes are only counted as garbage;
// compactRecords reclaims them.
void ListBoxModel::forgetTop(Row &row)
{
    if (row.flags & Row::HasExtra)
        mExtras.remove(row.id);
    if (row.flags & Row::HasNote)
        mNotes.remove(row.id);
    mRecordGarbage += row.recordSize;
}

void ListBoxModel::removeRow(int row)
{
    removeRows({row});
}

// All row numbers refer to the list as it is at the call, so they are resolved to places before
// anything is removed. Order does not matter, duplicates count once, and numbers out of range are
// skipped.
void ListBoxModel::removeRows(std::vector<int> rows)
{
    // Pending rows must be announced first, since views cannot be told of the removal of rows they
    // never heard of.
    flushBatch();
    ++mLayoutSerial;
    // Top-level rows to drop are marked, so that finding them again costs
    // nothing however many there are.
    std::vector<int> tops;
    std::map<Expansion *, std::set<int>> childRowsByParent;
    for (int row : rows) {
        const Place place = placeOf(row);
        if (!place.isValid())
            continue;
        if (place.parent) {
            childRowsByParent[place.parent].insert(place.child);
        } else if (Row &top = mTop[static_cast<std::size_t>(place.top)]; !(top.flags & Row::Dropping)) {
            top.flags |= Row::Dropping;
            tops.push_back(place.top);
        }
    }

    for (auto &[parent, childRows] : childRowsByParent) {
        if (mTop[static_cast<std::size_t>(parent->top)].flags & Row::Dropping)
            continue; // goes with its parent
        // Highest first, so that the positions still to be removed stay right.
        for (auto it = childRows.rbegin(); it != childRows.rend(); ++it) {
            beginRemoveRows(createIndex(parent->top, 0, nullptr), *it, *it);
            mNotes.remove(parent->children[static_cast<std::size_t>(*it)].id);
            parent->children.erase(parent->children.begin() + *it);
            --mChildRowsShown;
            endRemoveRows();
        }
    }
    // Child records are not in mRecords, so removing only children leaves no garbage to compact.
    if (tops.empty())
        return;

    std::sort(tops.begin(), tops.end());
    // Neighbours are joined into inclusive ranges: 2, 3 and 7 become 2 to 3 and 7 to 7, which
    // makes two removals.
    std::vector<std::pair<int, int>> runs;
    for (int top : tops) {
        if (!runs.empty() && runs.back().second + 1 == top)
            runs.back().second = top;
        else
            runs.emplace_back(top, top);
    }
    if (runs.size() > kMaxRemovalRuns) {
        // One pass over the rows: removing run by run would move the rows
        // behind each run again, quadratic in the rows for scattered runs.
        beginResetModel();
        dropMarkedTops();
        endResetModel();
    } else {
        // Last run first, so that a removal never moves a row of a run
        // still to go.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            beginRemoveRows({}, it->first, it->second);
            dropTopRun(it->first, it->second);
            endRemoveRows();
        }
    }
    // Records of rows that went stay in the buffer until they are more than
    // what is left: compacting then costs no more than the removals did.
    if (mRecordGarbage > mRecords.size() / 2)
        compactRecords();
}

// Removes the top-level rows first to last, both included, along with their children. The caller
// sends the signals.
void ListBoxModel::dropTopRun(int first, int last)
{
    const int count = last - first + 1;
    for (int top = first; top <= last; ++top) {
        Row &row = mTop[static_cast<std::size_t>(top)];
        if (row.flags & Row::Expanded) {
            // The binary search still works midway through the run, because the remaining
            // expansions are renumbered only after the loop.
            Expansion *expansion = expansionOf(top);
            forgetChildren(*expansion);
            mExpanded.erase(std::find_if(mExpanded.begin(), mExpanded.end(),
                                         [expansion](const std::unique_ptr<Expansion> &e) { return e.get() == expansion; }));
        }
        forgetTop(row);
    }
    mTop.erase(mTop.begin() + first, mTop.begin() + last + 1);
    mTopExpandable.erase(mTopExpandable.begin() + first, mTopExpandable.begin() + last + 1);
    mCommitted -= count;
    for (auto &expansion : mExpanded) {
        // Expansions behind the run move up with their rows: after removing 3 to 5, one at 8 is at
        // 5.
        if (expansion->top > last)
            expansion->top -= count;
    }
}

// Drops the marked rows in one pass, sliding those kept to the front. With rows 1 and 3 of five
// marked, an expansion at 4 ends up at 2. It must run inside a model reset.
void ListBoxModel::dropMarkedTops()
{
    // The expanded rows that stay keep their order: each takes the next
    // place among the rows kept.
    auto expansion = mExpanded.begin();
    std::size_t kept = 0;
    for (std::size_t top = 0; top < mTop.size(); ++top) {
        Row &row = mTop[top];
        const bool expanded = row.flags & Row::Expanded;
        if (row.flags & Row::Dropping) {
            if (expanded) {
                // The iterator is at this very row's expansion, because mExpanded is sorted and
                // moves on once per expanded row.
                forgetChildren(**expansion);
                expansion = mExpanded.erase(expansion);
            }
            forgetTop(row);
            continue;
        }
        if (expanded) {
            (*expansion)->top = static_cast<int>(kept);
            ++expansion;
        }
        mTopExpandable[kept] = mTopExpandable[top];
        mTop[kept++] = row;
    }
    mTop.resize(kept);
    mTopExpandable.resize(kept);
    mCommitted = static_cast<int>(kept);
}

// Closes the gaps left by removed rows. With records of 4, 6 and 5 bytes and the middle one gone,
// the last moves from offset 10 to 4 and the buffer shrinks to 9. Views from rowRecordView do not
// survive this.
void ListBoxModel::compactRecords()
{
    // Records lie in the order of their rows, so each moves towards the
    // front, never over one still to move.
    char *bytes = mRecords.data();
    qsizetype to = 0;
    for (Row &row : mTop) {
        // Source and target may overlap when the gap is smaller than the record, hence memmove.
        if (row.recordSize > 0 && row.recordAt != to)
            std::memmove(bytes + to, bytes + row.recordAt, row.recordSize);
        row.recordAt = to;
        to += row.recordSize;
    }
    mRecords.truncate(to);
    mRecords.squeeze();
    mRecordGarbage = 0;
}

// Also drops rows of an open batch, and leaves the batch open. Ids go on counting, so a removed
// row's id is not handed out again.
void ListBoxModel::removeAllRows()
{
    ++mLayoutSerial;
    beginResetModel();
    mNotes.clear();
    mExtras.clear();
    mExpanded.clear();
    mTop = {};
    mTopExpandable = {};
    mRecords = {};
    mRecordGarbage = 0;
    mCommitted = 0;
    mChildRowsShown = 0;
    mLastIndex = -1;
    endResetModel();
}

// Flat row numbers in ascending order, including expanded rows that have no children.
std::vector<int> ListBoxModel::expandedRows() const
{
    std::vector<int> rows;
    int childRowsBefore = 0;
    for (const auto &expansion : mExpanded) {
        rows.push_back(expansion->top + childRowsBefore);
        childRowsBefore += static_cast<int>(expansion->children.size());
    }
    return rows;
}

bool ListBoxModel::isExpandable(int row) const
{
    const Place place = placeOf(row);
    return place.isValid() && !place.parent && mTopExpandable[static_cast<std::size_t>(place.top)];
}

bool ListBoxModel::isExpanded(int row) const
{
    const Place place = placeOf(row);
    return place.isValid() && !place.parent && (mTop[static_cast<std::size_t>(place.top)].flags & Row::Expanded);
}

int ListBoxModel::rowDepth(int row) const
{
    return placeOf(row).parent ? 1 : 0;
}

// Expanding emits expandRow, whose handlers supply the children; collapsing discards them, so the
// next expansion asks again. Child rows and rows not marked expandable are ignored.
void ListBoxModel::setExpanded(int row, bool expanded)
{
    // placeOf counts on batch rows lying behind every expanded row, so rows still pending are
    // committed before one of them can be expanded.
    flushBatch();
    const Place place = placeOf(row);
    if (!place.isValid() || place.parent || !mTopExpandable[static_cast<std::size_t>(place.top)])
        return;
    Row &top = mTop[static_cast<std::size_t>(place.top)];
    if (static_cast<bool>(top.flags & Row::Expanded) == expanded)
        return;
    if (!expanded) {
        collapse(expansionOf(place.top));
        return;
    }
    top.flags |= Row::Expanded;
    auto expansion = std::make_unique<Expansion>();
    expansion->top = place.top;
    Expansion *added = expansion.get();
    // Inserted at its sorted place, which the binary searches and the walks over mExpanded depend
    // on.
    mExpanded.insert(std::lower_bound(mExpanded.begin(), mExpanded.end(), place.top,
                                      [](const std::unique_ptr<Expansion> &e, int t) { return e->top < t; }),
                     std::move(expansion));
    // From here addRow adds children to this row. The former target is put back afterwards, so a
    // handler may expand another row in between. Handlers must add their rows before the signal
    // returns; later ones would land at the top level.
    Expansion *outer = std::exchange(mExpanding, added);
    Q_EMIT expandRow(flatIndexOfTop(place.top));
    mExpanding = outer;
}

void ListBoxModel::beginBatch()
{
    mBatching = true;
}

// Batches do not nest: the first call ends the batch, however often beginBatch was called.
void ListBoxModel::endBatch()
{
    flushBatch();
    mBatching = false;
}

void ListBoxModel::flushBatch()
{
    const int all = static_cast<int>(mTop.size());
    if (mCommitted == all)
        return;
    // With 10 rows committed and 15 held, this announces rows 10 to 14. mCommitted has to change
    // between the two calls, as rowCount reports it.
    beginInsertRows({}, mCommitted, all - 1);
    mCommitted = all;
    endInsertRows();
}

quint64 ListBoxModel::rowId(int row) const
{
    const Place place = placeOf(row);
    return place.isValid() ? idAt(place) : 0;
}

void ListBoxModel::forEachRow(const RowVisitor &visit) const
{
    (void)forEachRow(0, std::numeric_limits<int>::max(), visit);
}

// Visits up to maxTops top-level rows, each with its children, and returns the firstTop for the
// next call or -1 at the end. Ten rows in steps of four give 4, 8 and -1. Rows of an open batch
// are included. The visitor must not change the model, as iterators and borrowed data are in use.
int ListBoxModel::forEachRow(int firstTop, int maxTops, const RowVisitor &visit) const
{
    const int all = static_cast<int>(mTop.size());
    if (firstTop < 0 || firstTop >= all)
        return -1;
    int row = flatIndexOfTop(firstTop);
    auto expansion = std::lower_bound(mExpanded.begin(), mExpanded.end(), firstTop,
                                      [](const std::unique_ptr<Expansion> &e, int t) { return e->top < t; });
    // Compared by subtraction because firstTop + maxTops could overflow when maxTops is the
    // largest int.
    const int end = maxTops >= all - firstTop ? all : firstTop + maxTops;
    for (int top = firstTop; top < end; ++top) {
        const Place place{top, nullptr, -1};
        visit(row++, RowRef(mTop[static_cast<std::size_t>(top)].id, recordAt(place), extraAt(place), mColumnCount));
        if (expansion == mExpanded.end() || (*expansion)->top != top)
            continue;
        for (const Child &child : (*expansion)->children)
            visit(row++, RowRef(child.id, child.record, &child.extra, mColumnCount));
        ++expansion;
    }
    return end < all ? end : -1;
}

// Rows of an open batch get an invalid index, since the views do not have them yet.
QModelIndex ListBoxModel::indexOfRow(int row, int column) const
{
    if (row >= committedCount())
        return {};
    const Place place = placeOf(row);
    if (!place.isValid())
        return {};
    return place.parent ? createIndex(place.child, column, place.parent) : createIndex(place.top, column, nullptr);
}

int ListBoxModel::rowOfIndex(const QModelIndex &index) const
{
    const Place place = placeOf(index);
    if (!place.isValid())
        return -1;
    return flatIndexOfTop(place.top) + (place.parent ? 1 + place.child : 0);
}

// A child's index carries its expansion as internal pointer, which is how parent and placeOf find
// the way back.
QModelIndex ListBoxModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= mColumnCount)
        return {};
    if (!parent.isValid())
        return row < mCommitted ? createIndex(row, column, nullptr) : QModelIndex();
    if (parent.internalPointer())
        return {}; // child rows have no children
    Expansion *expansion = expansionOf(parent.row());
    return expansion && row < static_cast<int>(expansion->children.size()) ? createIndex(row, column, expansion)
                                                                            : QModelIndex();
}

QModelIndex ListBoxModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    const auto *parent = static_cast<const Expansion *>(child.internalPointer());
    return createIndex(parent->top, 0, nullptr);
}

int ListBoxModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return mCommitted;
    // Following Qt's convention, children hang from column 0 only.
    if (parent.internalPointer() || parent.column() != 0)
        return 0;
    const Expansion *expansion = expansionOf(parent.row());
    return expansion ? static_cast<int>(expansion->children.size()) : 0;
}

int ListBoxModel::columnCount(const QModelIndex &) const
{
    return mColumnCount;
}

// May be true while rowCount is 0, so a view can offer to expand a row whose children are not
// there yet.
bool ListBoxModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return mCommitted > 0;
    if (parent.internalPointer() || parent.column() != 0)
        return false;
    // An expandable row shows its disclosure triangle before it has children.
    return mTopExpandable[static_cast<std::size_t>(parent.row())];
}

QVariant ListBoxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::DecorationRole))
        return {};
    const Place place = placeOf(index);
    if (role == Qt::DisplayRole)
        return textOf(place, index.column());
    const bool noted = hasNote(place);
    if (role == Qt::DecorationRole)
        return noted && index.column() == 0 ? QVariant(mNoteIcon) : QVariant();
    // The note replaces the tooltip in all columns; without one, the tooltip repeats the cell's
    // text.
    return noted ? QVariant(mNotes.value(idAt(place))) : QVariant(textOf(place, index.column()));
}

// Notes are kept by id, so they stay with their row when others are removed. An empty note removes
// it.
void ListBoxModel::setRowNote(int row, const QString &note)
{
    const Place place = placeOf(row);
    if (!place.isValid())
        return;
    const quint64 id = idAt(place);
    if (note.isEmpty())
        mNotes.remove(id);
    else
        mNotes.insert(id, note);
    if (!place.parent) {
        Row &top = mTop[static_cast<std::size_t>(place.top)];
        if (note.isEmpty())
            top.flags &= static_cast<quint8>(~Row::HasNote);
        else
            top.flags |= Row::HasNote;
    }
    const QModelIndex first = indexOfRow(row, 0);
    if (first.isValid()) // a row of an open batch reaches the views later anyway
        Q_EMIT dataChanged(first, indexOfRow(row, mColumnCount - 1), {Qt::ToolTipRole, Qt::DecorationRole});
}

QString ListBoxModel::rowNote(int row) const
{
    const Place place = placeOf(row);
    return place.isValid() ? mNotes.value(idAt(place)) : QString();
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
    // Lets views skip looking for children of child rows and of rows that cannot expand.
    if (index.internalPointer() || !mTopExpandable[static_cast<std::size_t>(index.row())])
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
