#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// The rows of a hierarchical list box: top-level rows, each of which may be
// expandable; an expanded row shows child rows that its owner adds while the
// row expands, and that go away when it collapses.
//
// The owner addresses rows by a flat index: the rows in display order, the
// child rows of expanded rows included. Every row has a text and a tag (any
// value) per column, and may keep a record: bytes its owner packs what the
// row stands for into. Rows are cheap to find by index: top-level rows are
// one array of small values, and flat indices are resolved by walking only
// the expanded rows, of which there are few.
//
// A cell whose text was never set shows what the text source makes of the
// row's record and tags, made when it is asked for: a list of a million rows
// whose texts follow from their records keeps, per row, a few fixed bytes
// and its record, which lives with every other top-level row's in one
// buffer. Texts, tags and notes are kept apart, for the few rows that have
// them.
class ListBoxModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBoxModel)

public:
    explicit ListBoxModel(int columnCount, QObject *parent = nullptr);
    ~ListBoxModel() override;

    void setHeaders(const QStringList &headers);

    // What a row holds for the text source: its record and its tags (tags[c]
    // is column c's, tagCount of them). Valid for the call only.
    struct RowData
    {
        QByteArrayView record;
        const QVariant *tags = nullptr;
        int tagCount = 0;
    };
    // Makes the text of a cell none was set for, from what the row holds.
    // It may be called on any thread, with copies of the record and tags, so
    // it must use nothing else.
    using TextSource = std::function<QString(int column, const RowData &row)>;
    void setTextSource(TextSource source);
    [[nodiscard]] const TextSource &textSource() const { return mTextSource; }

    // Number of rows in display order, expanded child rows included.
    [[nodiscard]] int listCount() const;
    // Adds a row at the end: under the row being expanded while its
    // expandRow signal is handled, else at the top level. A null text leaves
    // the row's texts to the text source; record is kept with the row as it
    // is. Returns the new row's flat index.
    int addRow(const QString &text, bool expandable, QByteArrayView record = {});
    [[nodiscard]] int lastIndex() const { return mLastIndex; }

    [[nodiscard]] QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    [[nodiscard]] QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant &tag);
    // The record the row was added with; empty for none.
    [[nodiscard]] QByteArray rowRecord(int row) const;
    // The same without a copy, valid until a row is added or removed.
    [[nodiscard]] QByteArrayView rowRecordView(int row) const;
    // The bytes of the top-level rows' records, all together.
    [[nodiscard]] qsizetype recordBytes() const { return mRecords.size() - mRecordGarbage; }

    // A note on a row: its tooltip, and a mark before its first column.
    // Kept apart from the rows: few rows have one.
    void setRowNote(int row, const QString &note);
    [[nodiscard]] QString rowNote(int row) const;
    void setNoteIcon(const QIcon &icon) { mNoteIcon = icon; }

    void removeRow(int row);
    // Removes many rows at once; rows are flat indices, in any order.
    void removeRows(std::vector<int> rows);
    void removeAllRows();

    [[nodiscard]] bool isExpandable(int row) const;
    [[nodiscard]] bool isExpanded(int row) const;
    // Top-level rows only. Expanding raises expandRow, collapsing removes the
    // child rows; expanding again raises expandRow again.
    void setExpanded(int row, bool expanded);
    // Flat indices of the expanded rows, in order.
    [[nodiscard]] std::vector<int> expandedRows() const;
    // The depth of a row: 0 for top-level rows, 1 for child rows.
    [[nodiscard]] int rowDepth(int row) const;

    // Top-level rows added between beginBatch and endBatch reach the views in
    // one insertion. Anything but adding top-level rows ends the batch first.
    void beginBatch();
    void endBatch();

    // A number that stays with a row for as long as it exists and is never
    // given to another row of this list; 0 for no row.
    [[nodiscard]] quint64 rowId(int row) const;

private:
    struct Extra;

public:
    // A row as forEachRow visits it; valid during the visit only.
    class RowRef
    {
    public:
        [[nodiscard]] quint64 id() const { return mId; }
        // The text set for column; a null text when none was (the row shows
        // what the text source makes of its record and tags).
        [[nodiscard]] QString storedText(int column) const;
        // Invalid when none was set.
        [[nodiscard]] QVariant tag(int column) const;
        // The row's record, as addRow was given it.
        [[nodiscard]] QByteArrayView record() const { return mRecord; }

    private:
        friend class ListBoxModel;
        RowRef(quint64 id, QByteArrayView record, const Extra *extra, int columns)
            : mId(id), mRecord(record), mExtra(extra), mColumns(columns)
        {
        }
        quint64 mId;
        QByteArrayView mRecord;
        const Extra *mExtra;
        int mColumns;
    };
    using RowVisitor = std::function<void(int row, const RowRef &rowRef)>;
    // Visits every row in display order, child rows of expanded rows
    // included, with its flat index. One walk over the rows.
    void forEachRow(const RowVisitor &visit) const;
    // The same for a slice: top-level rows from firstTop on, at most maxTops
    // of them, each followed by its child rows. Returns the top-level row to
    // go on from, or -1 when the walk reached the end.
    int forEachRow(int firstTop, int maxTops, const RowVisitor &visit) const;
    // Changes whenever rows are removed, or added anywhere but at the end of
    // the top level: while it stays, the top-level rows seen so far keep
    // their places.
    [[nodiscard]] quint64 layoutSerial() const { return mLayoutSerial; }

    [[nodiscard]] QModelIndex indexOfRow(int row, int column = 0) const;
    [[nodiscard]] int rowOfIndex(const QModelIndex &index) const;

    // QAbstractItemModel
    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex &child) const override;
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] bool hasChildren(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // A row is expanding: add its child rows now, with addRow.
    void expandRow(int row);

private:
    struct Row;
    struct Child;
    struct Expansion;
    // Where a flat index leads: a top-level row, or a child row of the
    // expansion of one.
    struct Place
    {
        int top = -1;
        Expansion *parent = nullptr;
        int child = -1;
        [[nodiscard]] bool isValid() const { return top >= 0; }
    };

    [[nodiscard]] Place placeOf(int row) const;
    [[nodiscard]] Place placeOf(const QModelIndex &index) const;
    [[nodiscard]] quint64 idAt(const Place &place) const;
    [[nodiscard]] QByteArrayView recordAt(const Place &place) const;
    [[nodiscard]] const Extra *extraAt(const Place &place) const;
    Extra &extraFor(const Place &place);
    [[nodiscard]] QString textOf(const Place &place, int column) const;
    [[nodiscard]] bool hasNote(const Place &place) const;
    [[nodiscard]] Expansion *expansionOf(int top) const;
    [[nodiscard]] int flatIndexOfTop(int top) const;
    [[nodiscard]] int committedCount() const;
    void flushBatch();
    void collapse(Expansion *expansion);
    void forgetChildren(Expansion &expansion);
    void forgetTop(Row &row);
    void dropTopRun(int first, int last);
    void dropMarkedTops();
    void compactRecords();

    int mColumnCount;
    QStringList mHeaders;
    TextSource mTextSource;
    // The top-level rows, in order; those from mCommitted on belong to the
    // open batch and have not reached the views yet.
    std::vector<Row> mTop;
    int mCommitted = 0;
    // Whether each top-level row is expandable, beside mTop: the view asks
    // it of every row at every layout, and reading it from the rows
    // themselves would touch all of them.
    std::vector<bool> mTopExpandable;
    // The records of the top-level rows, one after the other in the rows'
    // order, and how many of its bytes belong to rows that are gone.
    QByteArray mRecords;
    qsizetype mRecordGarbage = 0;
    // Texts and tags of the top-level rows that have any, by row id.
    QHash<quint64, Extra> mExtras;
    // The expanded top-level rows with their child rows, by row.
    std::vector<std::unique_ptr<Expansion>> mExpanded;
    int mChildRowsShown = 0; // child rows of all expanded rows
    Expansion *mExpanding = nullptr;
    bool mBatching = false;
    int mLastIndex = -1;
    quint64 mNextId = 1;
    QHash<quint64, QString> mNotes; // by row id
    QIcon mNoteIcon;
    quint64 mLayoutSerial = 0;
};
