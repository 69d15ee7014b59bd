// The commands on the selected rows of the results list: Reveal (button,
// Return, double-click), Trash, and the arrow keys that collapse and expand
// rows; and the two buttons, which are on exactly when there is something to
// act on.

#include "MainWindow.h"

#include "Beep.h"
#include "FinderAppleEvents.h"
#include "Files.h"
#include "FoundRow.h"
#include "ListingPrefetcher.h"
#include "MessageBox.h"
#include "Tr.h"

#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Folders named in the alert and the dialog before "and N more".
constexpr qsizetype kNamedInAlert = 10;
constexpr qsizetype kNamedInDialog = 5;

} // namespace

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
    if (mCleanup || isUndoing())
        return;
    // Top to bottom; an item shown in two selected rows is in the list twice.
    // Found-folder rows also hold the folder the search found.
    QList<FolderItem> items;
    QHash<QByteArray, FileId> foundIds;
    for (int row : mResultsList->selectedRows()) {
        items << rowItem(row);
        const FileId id = FoundRow(mResultsList->rows()->rowRecordView(row)).id();
        if (action == Action::Trash && id.isKnown())
            foundIds.insert(items.constLast().nativePath(), id);
    }

    if (action == Action::Reveal) {
        FinderAppleEvents::RevealItemsInFinder(items, true);
        return;
    }

    // The walk holds while the command works (a resume from tickleTimer
    // lets it go on); the buttons stay off until the command is over.
    mSearchThread->Suspend();
    mCommandRunning = true;
    updateButtons(false);
    mCleanupOutcomes.clear();
    mStatusBeforeCleanup = mStatusLbl->text();
    mAgainOrStopCaption = mAgainOrStopBut->text();
    mAgainOrStopEnabled = mAgainOrStopBut->isEnabled();
    mAgainOrStopVisible = mAgainOrStopBut->isVisible();
    mCleanupItems = cleanupItems(items, foundIds);
    mCleanupStarted = QDateTime::currentDateTime();
    mCleanupClock.start();
    startCleanup(CleanupRun::Mode::Trash, mCleanupItems);
}

QList<CleanupRun::Item> MainWindow::cleanupItems(const QList<FolderItem> &items,
                                                 const QHash<QByteArray, FileId> &foundIds) const
{
    // A selected item inside another selected folder goes with it; each
    // item goes once. The searched folder itself never goes, so what it
    // holds goes on its own.
    QByteArrayList roots;
    for (const FolderItem &folder : mStartDirs.isEmpty() ? QList<FolderItem>{mStartDir} : mStartDirs) {
        if (folder)
            roots << folder.nativePath();
    }
    // The innermost searched folder a path lies in (or is), else empty.
    const auto rootOf = [&roots](const QByteArray &path) {
        QByteArray best;
        for (const QByteArray &root : roots) {
            const bool under = path == root || path.startsWith(root == "/" ? root : root + '/');
            if (under && root.size() > best.size())
                best = root;
        }
        return best;
    };
    QSet<QByteArray> selected;
    for (const FolderItem &item : items) {
        if (item && !roots.contains(item.nativePath()))
            selected.insert(item.nativePath());
    }
    QList<CleanupRun::Item> result;
    QSet<QByteArray> taken;
    for (const FolderItem &item : items) {
        if (!item)
            continue;
        const QByteArray path = item.nativePath();
        bool inside = false;
        for (qsizetype slash = path.lastIndexOf('/'); slash > 0 && !inside; slash = path.lastIndexOf('/', slash - 1))
            inside = selected.contains(path.left(slash));
        if (inside || taken.contains(path))
            continue;
        taken.insert(path);
        const bool isFolder = foundIds.contains(path) || item.isDirectory();
        // The searched folder it lies in, when it does: the folder is reached
        // from there, never through a link.
        result.append(CleanupRun::Item{
            item, EmptyFolderRemoval::Target{path, rootOf(path), foundIds.value(path), mIgnoreHidden}, isFolder});
    }
    return result;
}

void MainWindow::startCleanup(CleanupRun::Mode mode, QList<CleanupRun::Item> items)
{
    // As many items side by side as a search has threads.
    mCleanup = new CleanupRun(mode, std::move(items), ListingPrefetcher::defaultThreads(), this);
    connect(mCleanup, &CleanupRun::progressed, this, &MainWindow::cleanupProgressed);
    connect(mCleanup, &CleanupRun::finished, this, &MainWindow::cleanupStageFinished);
    // Stop ends the command between two folders.
    mAgainOrStopBut->setText(Tr::Stop);
    mAgainOrStopBut->setEnabled(true);
    mAgainOrStopBut->setVisible(true);
    cleanupProgressed();
    mCleanup->start();
}

void MainWindow::cleanupProgressed()
{
    if (!mCleanup)
        return;
    const QLocale locale;
    const LocalizedText &what = mCleanup->mode() == CleanupRun::Mode::Trash ? Tr::Moving_to_the_Trash : Tr::Deleting;
    mStatusLbl->setText(
        QString(what).arg(locale.toString(mCleanup->done()), locale.toString(mCleanup->total())));
}

void MainWindow::cleanupStageFinished()
{
    CleanupRun *stage = std::exchange(mCleanup, nullptr);
    if (!stage)
        return;
    const bool stopped = stage->wasStopped();
    const CleanupRun::Mode mode = stage->mode();
    mCleanupOutcomes += stage->outcomes();
    stage->deleteLater();
    if (mode == CleanupRun::Mode::Delete || stopped) {
        finishCleanup();
        return;
    }

    // Items on a volume without a Trash were left as they are; the user may
    // delete them instead.
    QList<CleanupRun::Item> noTrash;
    QSet<QByteArray> noTrashPaths;
    for (const CleanupRun::Outcome &outcome : std::as_const(mCleanupOutcomes)) {
        if (outcome.action.outcome == EmptyFolderRemoval::Outcome::NoTrash)
            noTrashPaths.insert(outcome.item.nativePath());
    }
    for (const CleanupRun::Item &item : std::as_const(mCleanupItems)) {
        if (noTrashPaths.contains(item.item.nativePath()))
            noTrash.append(item);
    }
    if (noTrash.isEmpty()) {
        finishCleanup();
        return;
    }
    QStringList lines;
    lines << (noTrash.size() == 1 ? QString(Tr::One_item_will_be_deleted)
                                  : QString(Tr::N_items_will_be_deleted).arg(QLocale().toString(noTrash.size())));
    for (qsizetype i = 0; i < noTrash.size() && i < kNamedInDialog; ++i)
        lines << path(noTrash[i].item);
    if (noTrash.size() > kNamedInDialog)
        lines << QString(Tr::and_more).arg(QLocale().toString(noTrash.size() - kNamedInDialog));
    const qint64 answer = ShowMessageDialog(this, QStringLiteral("stop"), Tr::Delete, QStringLiteral("*"), QString(),
                                            Tr::One_or_more_items_cannot,
                                            QString(Tr::You_can_delete_these_ite) + QStringLiteral("\n\n")
                                                + lines.join(QLatin1Char('\n')));
    // Outcomes of the items the dialog was about: the deletion's, or none
    // (Cancel leaves them as they are, and says nothing of them).
    mCleanupOutcomes.erase(std::remove_if(mCleanupOutcomes.begin(), mCleanupOutcomes.end(),
                                          [](const CleanupRun::Outcome &outcome) {
                                              return outcome.action.outcome == EmptyFolderRemoval::Outcome::NoTrash;
                                          }),
                           mCleanupOutcomes.end());
    if (answer == 1 && !mCleanup) {
        startCleanup(CleanupRun::Mode::Delete, std::move(noTrash));
        return;
    }
    finishCleanup();
}

void MainWindow::finishCleanup()
{
    // What went to the Trash can be put back by Undo: each item with where
    // it lies now and the folder the search found.
    QHash<QByteArray, FileId> ids;
    for (const CleanupRun::Item &item : std::as_const(mCleanupItems)) {
        if (item.isFolder)
            ids.insert(item.item.nativePath(), item.target.id);
    }
    QList<TrashUndo::Item> moved;
    int trashed = 0;
    int deleted = 0;
    for (const CleanupRun::Outcome &outcome : std::as_const(mCleanupOutcomes)) {
        const EmptyFolderRemoval::Action &action = outcome.action;
        trashed += action.outcome == EmptyFolderRemoval::Outcome::Trashed;
        deleted += action.outcome == EmptyFolderRemoval::Outcome::Deleted;
        if (action.outcome == EmptyFolderRemoval::Outcome::Trashed && !action.trashedPath.isEmpty()) {
            const QByteArray original = outcome.item.nativePath();
            moved.append({{original, action.trashedPath}, ids.value(original)});
        }
    }
    if (!mUndo)
        mUndo = new TrashUndo(this);
    mUndo->remember(std::move(moved), mCleanupStarted, QDateTime::currentDateTime());
    updateUndoItem();
    QString done = QString(Tr::N_moved_to_the_Trash)
                       .arg(QLocale().toString(trashed), QLocale().toString(mCleanupItems.size()));
    if (deleted > 0)
        done += QLatin1Char('\n') + QString(Tr::N_deleted).arg(QLocale().toString(deleted), QLocale().toString(mCleanupItems.size()));
    noticeInBackground(mCleanupClock, Tr::Clean_up_finished, done);

    // Every item left, with why, in one alert; an item already gone counts
    // as moved.
    QStringList left;
    for (const CleanupRun::Outcome &outcome : std::as_const(mCleanupOutcomes)) {
        const EmptyFolderRemoval::Action &action = outcome.action;
        if (action.done() || (action.outcome == EmptyFolderRemoval::Outcome::Failed && action.error == ENOENT))
            continue;
        left << path(outcome.item) + QStringLiteral(": ") + action.why;
    }
    mCleanupOutcomes.clear();
    mCleanupItems.clear();
    mStatusLbl->setText(mStatusBeforeCleanup);
    mAgainOrStopBut->setText(mAgainOrStopCaption);
    mAgainOrStopBut->setEnabled(mAgainOrStopEnabled);
    mAgainOrStopBut->setVisible(mAgainOrStopVisible);
    alertItemsLeft(Tr::An_error_occured, std::move(left));
    // Rows go when the refresh finds their items gone or in a Trash.
    mRefreshTimer->setMode(Timer::Single);
    mCommandRunning = false;
    updateButtons(true);
    mSearchThread->Resume();
}

void MainWindow::alertItemsLeft(const QString &heading, QStringList lines)
{
    if (lines.isEmpty())
        return;
    const qsizetype more = lines.size() - kNamedInAlert;
    if (more > 0) {
        lines.erase(lines.begin() + kNamedInAlert, lines.end());
        lines << QString(Tr::and_more).arg(QLocale().toString(more));
    }
    Beep::sound();
    MessageBox::show(heading + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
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
    const FolderItem item = rowItem(selected.front());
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
