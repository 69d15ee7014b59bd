// The results list of the main window: one row per found folder, expandable
// into the names it holds, and the refresh that drops rows whose items are
// gone or now lie in a Trash.

#include "MainWindow.h"

#include "Tr.h"

#include "ByteText.h"
#include "FoundRow.h"
#include "ResultsRefresh.h"

QString MainWindow::foundRowText(int column, const ListBoxModel::RowData &row)
{
    // Column 0 the name, 1 how many names it holds (when any), 2 the path.
    const FoundRow found(row.record);
    if (found.isNull())
        return {};
    switch (column) {
    case 0:
        return found.folder().displayName();
    case 1: {
        const qsizetype names = found.nameCount();
        return names > 0 ? QString::number(names) : QString();
    }
    case 2:
        return path(found.folder());
    default:
        return {};
    }
}

void MainWindow::addToList(const FolderItem &folder, const QByteArrayList &names, FileId id)
{
    // No texts: the list makes them from the record when a row is shown
    // (foundRowText), so that a row holds little more than its folder's
    // path and names, in the list's one buffer of records.
    FoundRow::pack(mRowRecord, folder, names, id);
    addRecordToList(mRowRecord);
}

void MainWindow::addRecordToList(QByteArrayView record)
{
    const FoundRow found(record);
    const int row = mResultsList->addRow(QString(), found.hasNames(), record);
    if (mProtection) {
        const QByteArrayView path = found.path();
        if (const QString reason = mProtection->reasonFor(QByteArray::fromRawData(path.data(), path.size()));
            !reason.isEmpty())
            mResultsList->rows()->setRowNote(row, QString(Tr::Protected_never_moved).arg(reason));
    }
}

FolderItem MainWindow::rowItem(int row) const
{
    // Found-folder rows keep their folder in their record, content rows
    // their entry in the tag of column 0.
    if (const FoundRow found(mResultsList->rows()->rowRecordView(row)); !found.isNull())
        return found.folder();
    return mResultsList->cellTag(row, 0).value<FolderItem>();
}

void MainWindow::resultsList_ExpandRow(int row)
{
    // The record is copied: the rows it adds may move the list's records.
    const QByteArray record = mResultsList->rowRecord(row);
    const FoundRow found(record);
    const FolderItem folder = found.folder();
    for (const QByteArray &name : found.names()) {
        const int added = mResultsList->addRow(ByteText::toDisplayText(name), false);
        const FolderItem entry = folder.child(name, false);
        mResultsList->setCell(added, 2, path(entry));
        mResultsList->setCellTag(added, 0, QVariant::fromValue(entry));
    }
}

void MainWindow::updateList()
{
    // The file-system checks run off the window thread: a list of 100,000
    // rows, or one on a slow disk, must not stall the window.
    if (!mRefresh)
        mRefresh = new ResultsRefresh(mResultsList, this);
    mRefresh->request();
}

bool MainWindow::isRefreshing() const
{
    return mRefresh && mRefresh->isBusy();
}

void MainWindow::Reload()
{
    updateList();
}

void MainWindow::Event_Activate()
{
    Reload();
}
