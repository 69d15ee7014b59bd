/*
 * Works through a list of items on a worker thread and reports back through the object's own event
 * loop. start() launches run(), which hands items to act(), or to the actor set for tests, and
 * collects the outcomes. A timer compares the atomic count of handled items with the last one
 * shown, so the worker itself emits no signal. The end is posted as a queued call, and the
 * destructor stops and joins the worker before the members it uses go away.
 */
#include "CleanupRun.h"

#include "FreedesktopTrash.h"

#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace {

std::mutex gActorLock;
CleanupRun::Actor gActor;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

} // namespace

CleanupRun::CleanupRun(Mode mode, QList<Item> items, unsigned threads, QObject *parent)
    : QObject(parent), mMode(mode), mItems(std::move(items)), mThreads(threads)
{
    mProgressTimer.setInterval(kProgressInterval);
    connect(&mProgressTimer, &QTimer::timeout, this, [this] {
        if (done() != mDoneShown) {
            mDoneShown = done();
            Q_EMIT progressed();
        }
    });
}

CleanupRun::~CleanupRun()
{
    mStop = true;
    // Needed even after finished(): destroying a std::thread that is still joinable terminates the
    // process. The check covers a run that was never started.
    if (mWorker.joinable())
        mWorker.join();
}

void CleanupRun::setActorForTesting(Actor actor)
{
    const std::lock_guard lock(gActorLock);
    gActor = std::move(actor);
}

void CleanupRun::start()
{
    mProgressTimer.start();
    // One start per object: mWorker stays joinable until the destructor, and assigning over a
    // joinable thread terminates the process.
    mWorker = std::thread([this] { run(); });
}

EmptyFolderRemoval::Action CleanupRun::act(Mode mode, const Item &item)
{
    return act(mode, item, ProtectedFolders(item.target.root.isEmpty() ? QByteArrayList{}
                                                                        : QByteArrayList{item.target.root}));
}

EmptyFolderRemoval::Action CleanupRun::act(Mode mode, const Item &item, const ProtectedFolders &protection,
                                           FreedesktopTrash::Bins *bins)
{
    using EmptyFolderRemoval::Action;
    using EmptyFolderRemoval::Outcome;
    if (item.isFolder)
        return mode == Mode::Trash ? EmptyFolderRemoval::moveToTrash(item.target, protection, bins)
                                   : EmptyFolderRemoval::deleteForGood(item.target, protection);
    const QByteArray path = item.item.nativePath();
    if (mode == Mode::Trash) {
        QByteArray trashedPath;
        const FreedesktopTrash::Status status = FreedesktopTrash::moveToTrash(path, &trashedPath);
        if (status.ok())
            return Action{Outcome::Trashed, 0, {}, trashedPath, {}};
        if (status.code == FreedesktopTrash::kNoTrashOnVolume)
            return Action{Outcome::NoTrash, 0, status.why, {}, {}};
        // Callers expect errno values, so kNotFound becomes ENOENT and every other failure EIO.
        return Action{Outcome::Failed, status.code == FreedesktopTrash::kNotFound ? ENOENT : EIO, status.why, {}, {}};
    }
    const EmptyFolderRemoval::Result removal = EmptyFolderRemoval::removeItem(path);
    if (removal.removed())
        return Action{Outcome::Deleted, 0, {}, {}, {}};
    // ENOTEMPTY means the item still holds something, so it counts as kept, not failed.
    return Action{removal.error == ENOTEMPTY ? Outcome::Kept : Outcome::Failed, removal.error, removal.message, {}, {}};
}

void CleanupRun::run()
{
    Actor actor;
    {
        const std::lock_guard lock(gActorLock);
        // Copied so that the lock is not held while items are handled; a later
        // setActorForTesting() leaves this run alone.
        actor = gActor;
    }
    // Read once for the stage, with every searched folder the items lie in.
    QByteArrayList searched;
    for (const Item &item : mItems) {
        if (!item.target.root.isEmpty() && !searched.contains(item.target.root))
            searched.append(item.target.root);
    }
    const ProtectedFolders protection(searched);
    FreedesktopTrash::Bins bins;
    (void)EmptyFolderRemoval::actOnAll(
        std::size_t(mItems.size()), mThreads,
        [&](std::size_t i) {
            const Item &item = mItems[qsizetype(i)];
            return actor ? actor(mMode, item) : act(mMode, item, protection, &bins);
        },
        [&](std::size_t i, EmptyFolderRemoval::Action action) {
            mOutcomes.append(Outcome{mItems[qsizetype(i)].item, std::move(action)});
            ++mDone;
        },
        [&] { return mStop.load(); });
    mFinished = true;
    // Runs on this object's thread, so isFinished() can be true a little before finished()
    // arrives. The last count is signalled first, as the timer may not have shown it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            mProgressTimer.stop();
            mDoneShown = done();
            Q_EMIT progressed();
            Q_EMIT finished();
        },
        Qt::QueuedConnection);
}
