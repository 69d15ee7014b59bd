// The search run of the main window: accepting a folder, the search thread
// and the timers that carry each step of a run to the window thread, and
// the hand-off of found folders from the search thread to the list.

#include "MainWindow.h"

#include "Beep.h"
#include "ListingPrefetcher.h"
#include "Tr.h"
#include "UnlistedFoldersNotice.h"
#include "UnhandledError.h"

namespace {

std::function<void()> gSearchHook;

} // namespace

void MainWindow::setSearchHookForTesting(std::function<void()> hook)
{
    gSearchHook = std::move(hook);
}

void MainWindow::Event_DropObject(const FolderItem &item, int)
{
    if (!item) {
        Beep::sound();
        return;
    }
    (void)Search(item);
}

void MainWindow::againOrStopBut_Action()
{
    if (mCleanup) {
        mCleanup->stop();
        return;
    }
    if (mSearchThread->state() == Thread::NotRunning)
        mStartTimer->setMode(Timer::Single);
    else
        mStop = true;
}

void MainWindow::startTimer_Action()
{
    mStartTimer->setMode(Timer::Off);
    // The last run's end is on its way when a folder was accepted right
    // after its body returned: show it first, so that a run's end never
    // lands on the run that follows.
    showRunEnded();
    mIgnoreHiddenChk->setEnabled(false);
    mAgainOrStopBut->setText(Tr::Stop);
    mAgainOrStopBut->setEnabled(true);
    mAgainOrStopBut->setVisible(true);
    mResultsList->removeAllRows();
    // Records the last run queued but the window has not shown yet belong
    // to the rows just removed; shown now, they would mix into this run.
    // The folders it could not list go with them.
    (void)takeFoundItems();
    (void)takeUnlistedFolders();
    mUnlistedNotice->clear();
    mStatusLbl->setText(Tr::Searching + QLatin1Char(' ') + path(mStartDir));
    mBusyWheel->setVisible(true);
    mStop = false;
    mIgnoreHidden = mIgnoreHiddenChk->isChecked();
    mListingThreads = ListingPrefetcher::defaultThreads();
    mMaxListingThreads = ListingPrefetcher::defaultMaxThreads();
    mSearchThread->Start();
    mTickleTimer->setMode(Timer::Multiple);
}

void MainWindow::searchThread_Run()
{
    try {
        bool isEmpty = false;
        traverse(mStartDir, isEmpty);
    } catch (const ThreadKilled &) {
        return; // the window is closing: no end of the run to show
    } catch (const std::exception &error) {
        // Whatever went wrong, the run ends, as an incomplete one, and the
        // user is told why.
        mStop = true;
        UnhandledError::report(error);
    }
    if (mFoundPending.load(std::memory_order_acquire))
        armFoundTimer();
    ++mRunsEnded;
    mEndedTimer->setModeFromAnyThread(Timer::Single);
}

void MainWindow::endedTimer_Action()
{
    mEndedTimer->setMode(Timer::Off);
    showRunEnded();
}

void MainWindow::showRunEnded()
{
    // A firing whose run was already shown ended (by the next run's start)
    // belongs to no run now.
    const unsigned ended = mRunsEnded;
    if (ended == mRunEndsShown)
        return;
    mRunEndsShown = ended;
    mTickleTimer->setMode(Timer::Off);
    mAgainOrStopBut->setText(Tr::Search_Again_2);
    mAgainOrStopBut->setEnabled(true);
    mIgnoreHiddenChk->setEnabled(true);
    const QString suffix = mStop ? QLatin1Char(' ') + Tr::incomplete : QString();
    mStatusLbl->setText(Tr::Searched + QLatin1Char(' ') + path(mStartDir) + suffix);
    mUnlistedNotice->add(takeUnlistedFolders());
    mBusyWheel->setVisible(false);
    if (mBeepWhenFinishedChk->isChecked())
        Beep::sound();
}

void MainWindow::tickleTimer_Action()
{
    mSearchThread->Resume();
    if (mFoundPending.load(std::memory_order_acquire))
        armFoundTimer();
    // Folders that could not be listed are told while the run goes on.
    mUnlistedNotice->add(takeUnlistedFolders());
}

void MainWindow::yieldPoint()
{
    if (!mSearchThread->isCurrent())
        return;
    mSearchThread->yield();
    if (gSearchHook)
        gSearchHook();
}

void MainWindow::foundItemQueued()
{
    // One pending firing is enough for any number of records: the drain
    // clears the flag before it takes the queue, so a record queued after
    // the take arms the timer again.
    if (mFoundTimerArmed.load(std::memory_order_acquire))
        return;
    // Waking the window for every folder or two of a fast search would take
    // a processor from the search: records found within sFoundWakeInterval
    // of the last wake are armed by the next tickle (every 10 ms while the
    // run goes on), or at the run's end.
    const auto now = std::chrono::steady_clock::now();
    if (now - mLastFoundWake < sFoundWakeInterval) {
        mFoundPending.store(true, std::memory_order_release);
        return;
    }
    mLastFoundWake = now;
    armFoundTimer();
}

void MainWindow::armFoundTimer()
{
    mFoundPending.store(false, std::memory_order_relaxed);
    if (!mFoundTimerArmed.exchange(true))
        mFoundTimer->setModeFromAnyThread(Timer::Single);
}

void MainWindow::foundTimer_Action()
{
    mFoundTimer->setMode(Timer::Off);
    mFoundTimerArmed = false;
    const QList<FoundItem> batch = takeFoundItems();
    if (batch.isEmpty())
        return;
    mResultsList->beginBatch();
    for (const FoundItem &item : batch)
        addToList(item.folder, item.names, item.id);
    mResultsList->endBatch();
}

void MainWindow::refreshTimer_Action()
{
    mRefreshTimer->setMode(Timer::Off);
    Reload();
}
