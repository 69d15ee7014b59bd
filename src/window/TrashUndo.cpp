/*
 * Hands the remembered items to one worker thread, which restores them in reverse order and
 * records an outcome for each, then queues finished() to this object's thread.
 */
#include "TrashUndo.h"

#include <QMetaObject>

#include <algorithm>

TrashUndo::TrashUndo(QObject *parent) : QObject(parent) {}

TrashUndo::~TrashUndo()
{
    if (mWorker.joinable())
        mWorker.join();
}

void TrashUndo::remember(QList<Item> items, const QDateTime &started, const QDateTime &ended)
{
    mItems = std::move(items);
    mStarted = started;
    mEnded = ended;
}

void TrashUndo::start()
{
    if (!canUndo())
        return;
    // A worker that has ended stays joinable until joined, and assigning to a joinable std::thread
    // terminates the program.
    if (mWorker.joinable())
        mWorker.join();
    mRunning = std::exchange(mItems, {});
    std::reverse(mRunning.begin(), mRunning.end());
    mOutcomes.clear();
    mDone = 0;
    mFinished = false;
    mWorker = std::thread([this] { run(); });
}

void TrashUndo::run()
{
    for (const Item &item : std::as_const(mRunning)) {
        mOutcomes.append(Outcome{item, FreedesktopTrash::restore(item.moved, mStarted, mEnded)});
        ++mDone;
    }
    // Set before the signal is queued, so a slot of finished() already sees isRunning() false.
    mFinished = true;
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
}
