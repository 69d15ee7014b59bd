#pragma once

#include "ListBoxModel.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include <functional>

// A list of rows that can have child rows, in columns with a header. Rows are
// addressed by their flat index in display order, the child rows of expanded
// rows included (see ListBoxModel). Expanding a row calls ExpandRow, which
// adds the row's children; collapsing it removes them.
class HierarchicalListBox : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HierarchicalListBox)
public:
    explicit HierarchicalListBox(QWidget *parent = nullptr);

    [[nodiscard]] int columnCount() const { return mColumnCount; }
    void setColumnCount(int count);

    // The captions as one text, one caption per tab-separated part.
    void setHeading(const QString &tabSeparated);
    [[nodiscard]] QStringList headerCaptions() const { return mCaptions; }

    // Widths as a comma-separated list of pixels ("120") or percentages of
    // the list's width ("20%"); columns without a width share the rest.
    // They are applied once, when the list first has its size (at once if
    // it is shown); from then on the columns keep what the user sets.
    void setColumnWidths(const QString &widths);
    [[nodiscard]] QString columnWidthsSpec() const { return mWidthSpec; }
    // The widths the width settings give for a list of the given inner width.
    [[nodiscard]] QList<int> columnWidthsFor(int width) const;

    void setMultipleSelection(bool multiple);

    // The rows, by flat index.
    [[nodiscard]] ListBoxModel *rows() const { return mRows; }
    [[nodiscard]] int listCount() const { return mRows->listCount(); }
    int addRow(const QString &text, bool expandable, QByteArrayView record = {})
    {
        return mRows->addRow(text, expandable, record);
    }
    [[nodiscard]] int lastIndex() const { return mRows->lastIndex(); }
    [[nodiscard]] QString cell(int row, int column) const { return mRows->cellText(row, column); }
    void setCell(int row, int column, const QString &text) { mRows->setCellText(row, column, text); }
    [[nodiscard]] QVariant cellTag(int row, int column) const { return mRows->cellTag(row, column); }
    [[nodiscard]] QByteArray rowRecord(int row) const { return mRows->rowRecord(row); }
    // What cells without a text of their own show (see ListBoxModel); kept
    // when the columns change.
    void setTextSource(ListBoxModel::TextSource source)
    {
        mTextSource = std::move(source);
        mRows->setTextSource(mTextSource);
    }
    void setCellTag(int row, int column, const QVariant &tag) { mRows->setCellTag(row, column, tag); }
    void removeRow(int row) { mRows->removeRow(row); }
    void removeRows(std::vector<int> rows) { mRows->removeRows(std::move(rows)); }
    void removeAllRows() { mRows->removeAllRows(); }
    void beginBatch() { mRows->beginBatch(); }
    void endBatch() { mRows->endBatch(); }
    [[nodiscard]] bool isRowExpanded(int row) const { return mRows->isExpanded(row); }
    // Expands or collapses the row, in the list as the user would.
    void setRowExpanded(int row, bool expanded);
    // The flat indices of the selected rows, in display order.
    [[nodiscard]] std::vector<int> selectedRows() const;
    [[nodiscard]] bool hasSelection() const;
    [[nodiscard]] bool isRowSelected(int row) const;

    // What Copy puts on the clipboard: the selected rows, one per line, each
    // as the text of the copy column, or its cells separated by tabs when
    // the column is -1 (the default).
    void setCopyColumn(int column) { mCopyColumn = column; }
    [[nodiscard]] int copyColumn() const { return mCopyColumn; }
    [[nodiscard]] QString selectedRowsText() const;
    [[nodiscard]] bool canCopy() const;
    void copySelectedRows();
    [[nodiscard]] bool canSelectAll() const;
    // Every row, those appended since the last layout included (see
    // doItemsLayout).
    void selectAll() override;

    // A row is expanding: add its child rows now (addRow adds under it).
    std::function<void(int row)> ExpandRow;

    // Pressed keys go here first (the event's text() is the key's text);
    // true means handled, false lets the list box handle the key.
    std::function<bool(QKeyEvent *)> KeyDown;

    // The selection changed, also when rows went with it.
    std::function<void()> Change;

    // A row was double-clicked (not its disclosure triangle). Double-clicks
    // do not expand rows.
    std::function<void()> DoubleClick;

    // A hint drawn in the middle of the list while it has no rows; empty:
    // none.
    void setPlaceholderText(const QString &text);
    [[nodiscard]] QString placeholderText() const { return mPlaceholder; }

    // The columns' widths as the user left them, to keep between runs; a
    // restored state replaces the declared widths.
    [[nodiscard]] QByteArray columnState() const;
    bool restoreColumnState(const QByteArray &state);

    // The context menu was asked for (right button, the Menu key) at pos,
    // in the list's viewport; the row under it is selected first.
    std::function<void(QPoint pos)> ContextMenu;

    // Lays the rows out, or, for a long list that only grew at its end since
    // the last time, a little later.
    void doItemsLayout() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void applyCaptions();
    void applyWidths();
    void useRows(ListBoxModel *rows);
    void restoreExpansion();
    void changed();

    int mColumnCount = 1;
    QStringList mCaptions;
    QString mWidthSpec;
    QString mPlaceholder;
    bool mWidthsApplied = false;
    int mCopyColumn = -1;
    ListBoxModel *mRows = nullptr;
    ListBoxModel::TextSource mTextSource;
    bool mOnlyAppended = false; // since the last layout
    qint64 mLayoutNs = 0;       // what the last layout took
    QElapsedTimer mSinceLayout;
    QTimer mLayoutTimer;
};
