// The results list of the main window: one row per found folder, expandable
// into the names it holds, and the refresh that drops rows whose items are
// gone or now lie in a Trash.

#include "MainWindow.h"

#include "ByteText.h"
#include "Files.h"
#include "ResultsRefresh.h"
#include "UnhandledError.h"

#include <stdexcept>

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
    // The file-system checks run off the window thread (a list of 100,000
    // rows, or one on a slow disk, must not stall the window); the rows the
    // pass changed are updated here when it is done. Rows added meanwhile
    // are left to the next refresh, rows removed meanwhile are skipped.
    if (!mRefresh) {
        const auto snapshot = [this] {
            std::vector<ResultsRefresh::Row> rows;
            rows.reserve(static_cast<std::size_t>(mResultsList->listCount()));
            mResultsList->rows()->forEachRow(
                [&](int, quint64 id, const QList<QString> &texts, const QList<QVariant> &tags) {
                    ResultsRefresh::Row row{.id = id, .item = {}, .name = texts.value(0), .path = texts.value(2)};
                    if (!tags.isEmpty() && tags.first().canConvert<FolderItem>())
                        row.item = tags.first().value<FolderItem>();
                    rows.push_back(std::move(row));
                });
            return rows;
        };
        const auto apply = [this](const ResultsRefresh::Changes &changes, const QString &error) {
            UnhandledError::guard([&] {
                std::vector<int> gone;
                std::vector<std::pair<int, const ResultsRefresh::Change *>> rewritten;
                if (!changes.isEmpty()) {
                    mResultsList->rows()->forEachRow([&](int row, quint64 id, const QList<QString> &, const QList<QVariant> &) {
                        const auto it = changes.constFind(id);
                        if (it == changes.constEnd())
                            return;
                        if (it->remove)
                            gone.push_back(row);
                        else
                            rewritten.emplace_back(row, &it.value());
                    });
                }
                // Rewritten rows keep their place; the rows to drop go in one
                // removal.
                for (const auto &[row, change] : rewritten) {
                    mResultsList->setCell(row, 0, change->name);
                    mResultsList->setCell(row, 2, change->path);
                }
                mResultsList->removeRows(std::move(gone));
                if (!error.isEmpty())
                    throw std::runtime_error(error.toStdString());
            });
        };
        mRefresh = new ResultsRefresh(snapshot, apply, this);
    }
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
