// The search run of the main window: accepting a folder, the search thread
// and the timers that carry each step of a run to the window thread, and
// the hand-off of found folders from the search thread to the list.

#include "MainWindow.h"

#include "Beep.h"
#include "DesktopNotification.h"
#include "FoundRow.h"
#include "ListingPrefetcher.h"
#include "Tr.h"
#include "UnlistedFoldersNotice.h"
#include "UnhandledError.h"

#include <QLocale>

#include <cstring>

namespace {

std::function<void()> gSearchHook;

// The live counts are drawn at most this often.
constexpr qint64 kCountsIntervalMs = 100;

// "0:07", "12:34", "1:02:03".
QString elapsedText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':')
            + two(seconds % 60);
    return QString::number(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
}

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

void MainWindow::Event_DropObjects(const QList<FolderItem> &items, int action)
{
    if (items.size() == 1) {
        Event_DropObject(items.constFirst(), action);
        return;
    }
    (void)Search(items);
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
    (void)takeFoundRows();
    (void)takeUnlistedFolders();
    mUnlistedNotice->clear();
    mStatusLbl->setText(Tr::Searching + QLatin1Char(' ') + runName());
    mResultsList->setPlaceholderText({});
    mBusyWheel->setVisible(true);
    QByteArrayList searched;
    for (const FolderItem &folder : std::as_const(mStartDirs))
        searched << folder.nativePath();
    mFoundCount = 0;
    mFoldersAtStart = foldersSearched();
    mRunClock.start();
    mCountsDrawn.start();
    mStop = false;
    mIgnoreHidden = mIgnoreHiddenChk->isChecked();
    mOneFileSystem = mSettings.stayOnThisVolume();
    mExcludePatterns = mSettings.excludedFolders();
    mProtection = std::make_unique<ProtectedFolders>(searched.isEmpty() ? QByteArrayList{mStartDir.nativePath()}
                                                                        : searched);
    mListingThreads = ListingPrefetcher::defaultThreads();
    mMaxListingThreads = ListingPrefetcher::defaultMaxThreads();
    mSearchThread->Start();
    mTickleTimer->setMode(Timer::Multiple);
    // Written once the walk is under way: saving the settings takes a few
    // milliseconds the walk need not wait for.
    mSettings.addRecentFolders(searched);
}

void MainWindow::searchThread_Run()
{
    try {
        // The folders of the run one after the other; a stop ends the run.
        const QList<FolderItem> folders = mStartDirs.isEmpty() ? QList<FolderItem>{mStartDir} : mStartDirs;
        for (const FolderItem &folder : folders) {
            bool isEmpty = false;
            if (!traverse(folder, isEmpty) || mStop)
                break;
        }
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
    const quint64 found = mFoundCount.load();
    const QString counts = found == 0 ? QString(Tr::No_empty_folders)
                           : found == 1 ? QString(Tr::One_empty_folder)
                                        : QString(Tr::N_empty_folders).arg(QLocale().toString(found));
    mStatusLbl->setText(Tr::Searched + QLatin1Char(' ') + runName() + suffix + QStringLiteral(": ") + counts);
    mUnlistedNotice->add(takeUnlistedFolders());
    mBusyWheel->setVisible(false);
    if (mBeepWhenFinishedChk->isChecked())
        Beep::sound();
    noticeInBackground(mRunClock, Tr::Search_finished, mStatusLbl->text());
}

void MainWindow::showLiveCounts()
{
    // A Trash command shows its own progress meanwhile.
    if (mCleanup || isUndoing() || mCountsDrawn.elapsed() < kCountsIntervalMs)
        return;
    mCountsDrawn.start();
    const QLocale locale;
    mStatusLbl->setText(Tr::Searching + QLatin1Char(' ') + runName() + QStringLiteral(": ")
                        + QString(Tr::Live_counts)
                              .arg(locale.toString(quint64(foldersSearched() - mFoldersAtStart)),
                                   locale.toString(mFoundCount.load()), elapsedText(mRunClock.elapsed())));
}

void MainWindow::noticeInBackground(const QElapsedTimer &clock, const QString &summary, const QString &body)
{
    // Only a user who went elsewhere during a long wait needs telling.
    if (!clock.isValid() || clock.elapsed() < sBackgroundNoticeAfter.count() || isActiveWindow())
        return;
    DesktopNotification::show(summary, body);
}

void MainWindow::tickleTimer_Action()
{
    mSearchThread->Resume();
    // Records left to the tickle are shown in this turn, not in one more
    // turn of the event loop for the timer.
    if (mFoundPending.load(std::memory_order_acquire)) {
        mFoundPending.store(false, std::memory_order_relaxed);
        foundTimer_Action();
    }
    // Folders that could not be listed are told while the run goes on.
    mUnlistedNotice->add(takeUnlistedFolders());
    showLiveCounts();
}

void MainWindow::yieldPoint()
{
    if (!mSearchThread->isCurrent())
        return;
    if (mSearchThread->requestPending())
        closeLeftFolders(); // a walk on hold keeps open only the folders it is in
    mSearchThread->yield();
    if (gSearchHook)
        gSearchHook();
}

void MainWindow::found(const FolderItem &folder, QByteArrayList names, FileId id)
{
    FoundRow::pack(mSearchRowRecord, folder, names, id);
    const auto size = static_cast<quint32>(mSearchRowRecord.size());
    {
        std::lock_guard lock(mFoundRowsLock);
        mFoundRows.append(reinterpret_cast<const char *>(&size), sizeof size);
        mFoundRows.append(mSearchRowRecord);
    }
    foundItemQueued();
}

QByteArray MainWindow::takeFoundRows()
{
    QByteArray taken;
    std::lock_guard lock(mFoundRowsLock);
    taken.swap(mFoundRows);
    return taken;
}

void MainWindow::foundItemQueued()
{
    mFoundCount.fetch_add(1, std::memory_order_relaxed);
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
    const QByteArray batch = takeFoundRows();
    if (batch.isEmpty())
        return;
    mResultsList->beginBatch();
    for (qsizetype at = 0; at + qsizetype(sizeof(quint32)) <= batch.size();) {
        quint32 size = 0;
        std::memcpy(&size, batch.constData() + at, sizeof size);
        at += sizeof size;
        addRecordToList(QByteArrayView(batch.constData() + at, size));
        at += size;
    }
    mResultsList->endBatch();
}

void MainWindow::refreshTimer_Action()
{
    mRefreshTimer->setMode(Timer::Off);
    Reload();
}
