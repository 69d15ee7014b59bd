// The main window's keys and menus beyond its buttons: Delete, Escape and F5,
// the results list's context menu, and Edit ▸ Undo Move to Trash.

#include "MainWindow.h"

#include "Beep.h"
#include "MenuBar1.h"
#include "MessageBox.h"
#include "Tr.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>


void MainWindow::installKeyboardCommands()
{
    // Window-wide keys, each doing what its button does, and only when
    // that button could be pressed.
    const auto bind = [this](const QKeySequence &keys, auto run) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    };
    bind(QKeySequence(Qt::Key_Delete), [this] {
        if (mDeleteBut->isEnabled())
            deleteBut_Action();
    });
    // Escape stops a search or a Trash command; after either it does nothing.
    bind(QKeySequence(Qt::Key_Escape), [this] {
        const bool running = mCleanup || mSearchThread->state() != Thread::NotRunning;
        if (running && mAgainOrStopBut->isEnabled())
            againOrStopBut_Action();
    });
    bind(QKeySequence(Qt::Key_F5), [this] {
        const bool idle = !mCleanup && !isUndoing() && mSearchThread->state() == Thread::NotRunning;
        if (idle && mStartDir && mAgainOrStopBut->isVisible() && mAgainOrStopBut->isEnabled())
            againOrStopBut_Action();
    });
}

QMenu *MainWindow::resultsList_ContextMenu(QPoint pos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool on = mRevealBut->isEnabled();
    QAction *reveal = menu->addAction(Tr::Reveal_Item, this, [this] { revealBut_Action(); });
    reveal->setEnabled(on);
    QAction *trash = menu->addAction(Tr::Move_to_Trash, this, [this] { deleteBut_Action(); });
    trash->setShortcut(QKeySequence(Qt::Key_Delete)); // shown as a reminder; the window's key does the work
    trash->setEnabled(mDeleteBut->isEnabled());
    menu->addSeparator();
    QAction *copy = menu->addAction(Tr::Copy_Path, this, [this] { copySelectedPaths(); });
    copy->setEnabled(mResultsList->hasSelection());
    menu->setDefaultAction(reveal);
    menu->popup(mResultsList->viewport()->mapToGlobal(pos));
    return menu;
}

void MainWindow::copySelectedPaths()
{
    QStringList paths;
    for (int row : mResultsList->selectedRows())
        paths << mResultsList->cell(row, 2);
    if (!paths.isEmpty())
        QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

bool MainWindow::canUndoTrash() const
{
    return mUndo && mUndo->canUndo() && !mCleanup;
}

void MainWindow::updateUndoItem()
{
    if (QAction *undo = EditUndo())
        undo->setText(canUndoTrash() ? Tr::Undo_Move_to_Trash : Tr::Undo);
}

bool MainWindow::undoTrash()
{
    if (!canUndoTrash())
        return false;
    mSearchThread->Suspend();
    mCommandRunning = true;
    updateButtons(false);
    connect(mUndo, &TrashUndo::finished, this, &MainWindow::undoFinished, Qt::UniqueConnection);
    mStatusBeforeCleanup = mStatusLbl->text();
    mUndoing = true;
    mUndo->start();
    mStatusLbl->setText(QString(Tr::Putting_back).arg(QLocale().toString(0), QLocale().toString(mUndo->total())));
    updateUndoItem();
    return true;
}

void MainWindow::undoFinished()
{
    // The folders back in place are listed again (they left the list with
    // the refresh after the move); what could not go back is named.
    QStringList left;
    mResultsList->beginBatch();
    for (const TrashUndo::Outcome &outcome : mUndo->outcomes()) {
        const FolderItem item = FolderItem::fromPath(outcome.item.moved.originalPath);
        if (!outcome.status.ok()) {
            left << path(item) + QStringLiteral(": ") + outcome.status.why;
            continue;
        }
        if (outcome.item.id.isKnown())
            addToList(item, {}, outcome.item.id);
    }
    mResultsList->endBatch();
    mStatusLbl->setText(mStatusBeforeCleanup);
    mUndoing = false;
    mCommandRunning = false;
    updateButtons(true);
    updateUndoItem();
    mSearchThread->Resume();
    alertItemsLeft(Tr::Could_not_be_put_back, std::move(left));
}
