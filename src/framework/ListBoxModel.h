#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QVarLengthArray>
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
// value) per column. Rows are cheap to find by index: each node keeps its own
// row number, and flat indices are resolved by walking only the expanded
// rows, of which there are few.
//
// A cell whose text was never set shows what the text source makes of the
// row's tags, made when it is asked for: a list of a million rows whose
// texts follow from their tags keeps only the tags.
class ListBoxModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBoxModel)

public:
    explicit ListBoxModel(int columnCount, QObject *parent = nullptr);
    ~ListBoxModel() override;

    void setHeaders(const QStringList &headers);

    // Makes the text of a cell none was set for, from the row's tags (tags[c]
    // is column c's, count of them). It may be called on any thread, with
    // copies of the tags, so it must use nothing else.
    using TextSource = std::function<QString(int column, const QVariant *tags, int count)>;
    void setTextSource(TextSource source);
    [[nodiscard]] const TextSource &textSource() const { return mTextSource; }

    // Number of rows in display order, expanded child rows included.
    [[nodiscard]] int listCount() const;
    // Adds a row at the end: under the row being expanded while its
    // expandRow signal is handled, else at the top level. Returns the new
    // row's flat index.
    int addRow(const QString &text, bool expandable);
    [[nodiscard]] int lastIndex() const { return mLastIndex; }

    [[nodiscard]] QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    [[nodiscard]] QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant &tag);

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
    struct Node;
    // A row as forEachRow visits it; valid during the visit only.
    class RowRef
    {
    public:
        explicit RowRef(const Node &node) : mNode(node) {}
        [[nodiscard]] quint64 id() const;
        // The text set for column; a null text when none was (the row shows
        // what the text source makes of its tags).
        [[nodiscard]] QString storedText(int column) const;
        // Invalid when none was set.
        [[nodiscard]] QVariant tag(int column) const;

    private:
        const Node &mNode;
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
    [[nodiscard]] Node *nodeAt(int row) const;
    [[nodiscard]] QString textOf(const Node &node, int column) const;
    [[nodiscard]] int flatIndexOf(const Node *node) const;
    [[nodiscard]] int committedCount() const;
    void flushBatch();
    void renumber(std::vector<std::unique_ptr<Node>> &nodes, std::size_t from);
    void removeChildren(Node *node);
    void forgetExpanded(Node *node);

    int mColumnCount;
    QStringList mHeaders;
    TextSource mTextSource;
    std::vector<std::unique_ptr<Node>> mTop;
    // Whether each top-level row is expandable, beside mTop: the view asks
    // it of every row at every layout, and reading it from the rows
    // themselves would touch all of them.
    std::vector<bool> mTopExpandable;
    // Rows removed from the model, freed a slice at a time.
    std::vector<std::unique_ptr<Node>> mGone;
    void freeGoneRows();
    std::vector<std::unique_ptr<Node>> mPending; // top-level rows of the open batch
    std::vector<Node *> mExpanded;               // expanded top-level rows, by row
    int mChildRowsShown = 0;                     // child rows of all expanded rows
    Node *mExpanding = nullptr;
    bool mBatching = false;
    int mLastIndex = -1;
    quint64 mNextId = 1;
    QHash<quint64, QString> mNotes; // by row id
    QIcon mNoteIcon;
    quint64 mLayoutSerial = 0;
};
