#pragma once

#include "EmptyFolderRemoval.h"
#include "FolderItem.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

// One stage of the window's Trash command, off the window thread: each
// item is moved to the Trash or deleted for good, a few side by side,
// through the same clean-up core as the command (folders are checked again
// at the moment they go). Progress and the end reach the window through its
// event loop; stop ends the stage once the items under way are done.
class CleanupRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CleanupRun)
public:
    enum class Mode { Trash, Delete };

    struct Item
    {
        FolderItem item;
        EmptyFolderRemoval::Target target; // for a folder
        bool isFolder = true;              // else an invisible file, link or special file
    };
    struct Outcome
    {
        FolderItem item;
        EmptyFolderRemoval::Action action;
    };
    // What is done with one item; tests stand in for the file system here.
    using Actor = std::function<EmptyFolderRemoval::Action(Mode, const Item &)>;

    // threads: how many items are acted on side by side (the items are
    // top-most: none lies inside another).
    CleanupRun(Mode mode, QList<Item> items, unsigned threads, QObject *parent = nullptr);
    // Stops after the items under way and waits for them.
    ~CleanupRun() override;

    void start();
    // Ends the stage after the items under way.
    void stop() { mStop = true; }

    [[nodiscard]] Mode mode() const { return mMode; }
    [[nodiscard]] int total() const { return static_cast<int>(mItems.size()); }
    [[nodiscard]] int done() const { return mDone.load(); }
    [[nodiscard]] bool isFinished() const { return mFinished.load(); }
    [[nodiscard]] bool wasStopped() const { return mStop.load() && done() < total(); }
    // One per item handled, in order; complete once finished was signalled.
    [[nodiscard]] const QList<Outcome> &outcomes() const { return mOutcomes; }

    // What the window does with one item: the clean-up core's move to the
    // Trash or deletion.
    [[nodiscard]] static EmptyFolderRemoval::Action act(Mode mode, const Item &item);
    [[nodiscard]] static EmptyFolderRemoval::Action act(Mode mode, const Item &item,
                                                        const ProtectedFolders &protection,
                                                        FreedesktopTrash::Bins *bins = nullptr);
    static void setActorForTesting(Actor actor);

Q_SIGNALS:
    // done() grew; at most every 100 ms.
    void progressed();
    void finished();

private:
    void run();

    Mode mMode;
    QList<Item> mItems;
    unsigned mThreads;
    QList<Outcome> mOutcomes; // written by the worker until it finishes
    std::atomic<int> mDone{0};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFinished{false};
    // Looks at done() every 100 ms on the window's thread.
    QTimer mProgressTimer;
    int mDoneShown = 0;
    std::thread mWorker;
};
