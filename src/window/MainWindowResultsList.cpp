// The results list of the main window: one row per found folder, expandable
// into the names it holds, and the refresh that drops rows whose items are
// gone or now lie in a Trash.

#include "MainWindow.h"

#include "ByteText.h"
#include "Files.h"

void MainWindow::addToList(const FolderItem &folder, const QByteArrayList &names)
{
    const int row = mResultsList->addRow(folder.displayName(), !names.isEmpty());
    if (!names.isEmpty())
        mResultsList->setCell(row, 1, QString::number(names.size()));
    mResultsList->setCell(row, 2, path(folder));
    mResultsList->setCellTag(row, 0, QVariant::fromValue(folder));
    mResultsList->setCellTag(row, 1, QVariant::fromValue(names));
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
    // Bottom-up, so that removing a row never moves a row still to visit;
    // the rows go in one removal at the end.
    std::vector<int> gone;
    for (int row = mResultsList->listCount() - 1; row >= 0; --row) {
        const QVariant tag = mResultsList->cellTag(row, 0);
        FolderItem fresh;
        if (tag.canConvert<FolderItem>())
            fresh = FolderItem::fromUrl(tag.value<FolderItem>().urlString());
        if (!fresh || !fresh.exists()) {
            gone.push_back(row);
            continue;
        }
        const QString name = fresh.displayName();
        if (name == mResultsList->cell(row, 0)) {
            const QString freshPath = path(fresh);
            if (freshPath == mResultsList->cell(row, 2))
                continue;
        }
        if (Files::IsInsideTrash(fresh)) {
            gone.push_back(row);
        } else {
            mResultsList->setCell(row, 0, name);
            mResultsList->setCell(row, 2, path(fresh));
        }
    }
    mResultsList->removeRows(std::move(gone));
}

void MainWindow::Reload()
{
    updateList();
}

void MainWindow::Event_Activate()
{
    Reload();
}
