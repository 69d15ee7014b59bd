#pragma once

#include <QStringList>
#include <QTreeView>

#include <functional>

class QStandardItemModel;

// A list of rows that can have child rows, in columns with a header. The
// header captions and the column widths belong to the list box; the rows
// come from the model that is set on it.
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
    void setColumnWidths(const QString &spec);
    [[nodiscard]] QString columnWidthsSpec() const { return mWidthSpec; }
    // The widths the spec gives for a list of the given inner width.
    [[nodiscard]] QList<int> columnWidthsFor(int width) const;

    void setMultipleSelection(bool multiple);

    // Also hands the header captions to the model (setHeaderData).
    void setModel(QAbstractItemModel *model) override;

    // Pressed keys go here first (the event's text() is the key's text);
    // true means handled, false lets the list box handle the key.
    std::function<bool(QKeyEvent *)> KeyDown;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyCaptions();
    void applyWidths();

    int mColumnCount = 1;
    QStringList mCaptions;
    QString mWidthSpec;
    QStandardItemModel *mHeaderModel;
};
