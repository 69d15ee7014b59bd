// The commands on the selected rows of the results list: Reveal (button,
// Return, double-click), Trash, and the arrow keys that collapse and expand
// rows; and the two buttons, which are on exactly when there is something to
// act on.

#include "MainWindow.h"

#include "Beep.h"
#include "FinderAppleEvents.h"
#include "Files.h"
#include "MessageBox.h"
#include "Tr.h"

#include <QGuiApplication>

namespace {

const char *const kNoTrashMessage =
    "One or more items cannot be moved to the Trash because the volume has no Trash folder.";
const char *const kNoTrashExplanation =
    "You can delete these items instead. They will be deleted immediately. You can\u2019t undo this action.";

MainWindow::TrashMover gTrashMover;

void moveItemsToTrash(const QList<FolderItem> &items, bool separateNoTrash, bool &failed, bool &done,
                      QString &errMsg, QList<FolderItem> &noTrashItems)
{
    if (gTrashMover)
        gTrashMover(items, separateNoTrash, failed, done, errMsg, noTrashItems);
    else
        Files::MoveItemsToTrashViaFinder(items, separateNoTrash, failed, done, errMsg, noTrashItems);
}

} // namespace

void MainWindow::setTrashMoverForTesting(TrashMover mover)
{
    gTrashMover = std::move(mover);
}

void MainWindow::revealBut_Action()
{
    processSelected(Action::Reveal);
}

void MainWindow::deleteBut_Action()
{
    processSelected(Action::Trash);
}

void MainWindow::processSelected(Action action)
{
    // The walk holds at its next yield point while the command works; a
    // resume from tickleTimer lets it go on while a dialog waits for the
    // user. However the command ends, even by an error, the walk goes on and
    // the buttons follow the selection again.
    mSearchThread->Suspend();
    mCommandRunning = true;
    struct Restore
    {
        MainWindow *window;
        ~Restore()
        {
            window->mCommandRunning = false;
            window->updateButtons(true);
            window->mSearchThread->Resume();
        }
    } restore{this};
    updateButtons(false);

    // Top to bottom; an item shown in two selected rows is in the list twice.
    QList<FolderItem> items;
    for (int row : mResultsList->selectedRows())
        items << mResultsList->cellTag(row, 0).value<FolderItem>();

    if (action == Action::Reveal) {
        FinderAppleEvents::RevealItemsInFinder(items, true);
        return;
    }

    bool failed = false;
    bool done = false;
    QString errMsg;
    QList<FolderItem> noTrashItems;
    moveItemsToTrash(items, true, failed, done, errMsg, noTrashItems);
    if (!noTrashItems.isEmpty()) {
        // The dialog takes the place of "Volume has no Trash folder".
        errMsg.clear();
        const qint64 answer = ShowMessageDialog(this, QStringLiteral("stop"), QStringLiteral("Delete"),
                                                QStringLiteral("*"), QString(), QString::fromUtf8(kNoTrashMessage),
                                                QString::fromUtf8(kNoTrashExplanation));
        if (answer == 1)
            moveItemsToTrash(items, false, failed, done, errMsg, noTrashItems);
    }
    if (!errMsg.isEmpty()) {
        Beep::sound();
        MessageBox::show(Tr::An_error_occured + QStringLiteral("\n\n") + errMsg);
    }
    // Rows go only when the refresh finds their items gone or in a Trash.
    mRefreshTimer->setMode(Timer::Single);
}

void MainWindow::updateButtons(bool enable)
{
    const bool on = enable && !mCommandRunning && mResultsList->hasSelection();
    mDeleteBut->setEnabled(on);
    mRevealBut->setEnabled(on);
    if (!enable)
        repaint(); // show the disabled buttons before the command blocks the window
}

void MainWindow::resultsList_Change()
{
    updateButtons(true);
}

void MainWindow::resultsList_DoubleClick()
{
    const std::vector<int> selected = mResultsList->selectedRows();
    if (selected.empty())
        return;
    const auto item = mResultsList->cellTag(selected.front(), 0).value<FolderItem>();
    // Alt is this platform's Option key: held down, the file manager stays
    // behind.
    const bool optionDown = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    FinderAppleEvents::RevealItemInFinder(item, !optionDown);
}

bool MainWindow::resultsList_KeyDown(int key)
{
    bool expand = false;
    if (key == Qt::Key_Right)
        expand = true;
    else if (key != Qt::Key_Left)
        return false;

    // Bottom-up: the rows a row gains or loses below it never shift the rows
    // still to visit, nor the first selected row, where the walk ends.
    const std::vector<int> selected = mResultsList->selectedRows();
    if (selected.empty())
        return true;
    ListBoxModel *rows = mResultsList->rows();
    for (int row = mResultsList->listCount() - 1; row >= selected.front(); --row) {
        if (mResultsList->isRowSelected(row) && rows->isExpandable(row))
            mResultsList->setRowExpanded(row, expand);
    }
    return true;
}
