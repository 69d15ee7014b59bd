// The results list of the main window: one row per found folder, expandable
// into the names it holds, and the refresh that drops rows whose items are
// gone or now lie in a Trash.

#include "MainWindow.h"

#include "Tr.h"

#include "ByteText.h"
#include "ResultsRefresh.h"

QString MainWindow::foundRowText(int column, const ListBoxModel::RowData &row)
{
    const QVariant *tags = row.tags;
    const int count = row.tagCount;
    if (count == 0)
        return {};
    // Column 0 the name, 1 how many names it holds (when any), 2 the path.
    switch (column) {
    case 0:
        return tags[0].value<FolderItem>().displayName();
    case 1: {
        const qsizetype names = count > 1 ? tags[1].value<QByteArrayList>().size() : 0;
        return names > 0 ? QString::number(names) : QString();
    }
    case 2:
        return path(tags[0].value<FolderItem>());
    default:
        return {};
    }
}

void MainWindow::addToList(const FolderItem &folder, const QByteArrayList &names, FileId id)
{
    // No texts: the list makes them from the tags when a row is shown
    // (foundRowText), so that a row holds little more than its folder.
    const int row = mResultsList->addRow(QString(), !names.isEmpty());
    mResultsList->setCellTag(row, 0, QVariant::fromValue(folder));
    mResultsList->setCellTag(row, 1, QVariant::fromValue(names));
    if (id.isKnown())
        mResultsList->setCellTag(row, 2, QVariant::fromValue(id));
    if (mProtection) {
        if (const QString reason = mProtection->reasonFor(folder.nativePath()); !reason.isEmpty())
            mResultsList->rows()->setRowNote(row, QString(Tr::Protected_never_moved).arg(reason));
    }
}

void MainWindow::resultsList_ExpandRow(int row)
{
    const auto folder = mResultsList->cellTag(row, 0).value<FolderItem>();
    const auto names = mResultsList->cellTag(row, 1).value<QByteArrayList>();
    for (const QByteArray &name : names) {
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
