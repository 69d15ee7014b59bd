#pragma once

#include "FoundItem.h"
#include "FreedesktopTrash.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <atomic>
#include <thread>

// The window's last Trash command, kept so that it can be undone: for each
// item it moved, where the item was and where it lies in the Trash, and when
// the command ran. Undo puts the items back off the window thread, each
// through FreedesktopTrash::restore (the record the move made must still
// match, nothing is followed, nothing is put over what took its place); the
// end reaches the window through its event loop.
class TrashUndo final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashUndo)
public:
    struct Item
    {
        FreedesktopTrash::TrashedItem moved;
        FileId id; // the folder found by the search; unknown for other items
    };
    struct Outcome
    {
        Item item;
        FreedesktopTrash::Status status;
    };

    explicit TrashUndo(QObject *parent = nullptr);
    // Waits for the item under way.
    ~TrashUndo() override;

    // The items one Trash command moved between started and ended; replaces
    // what was kept. No items: nothing to undo.
    void remember(QList<Item> items, const QDateTime &started, const QDateTime &ended);
    [[nodiscard]] bool canUndo() const { return !mItems.isEmpty() && !isRunning(); }
    [[nodiscard]] bool isRunning() const { return mWorker.joinable() && !mFinished; }

    // Puts the kept items back, the last moved first; they are forgotten.
    void start();
    [[nodiscard]] int total() const { return static_cast<int>(mRunning.size()); }
    [[nodiscard]] int done() const { return mDone.load(); }
    // One per item, complete once finished was signalled.
    [[nodiscard]] const QList<Outcome> &outcomes() const { return mOutcomes; }

Q_SIGNALS:
    void finished();

private:
    void run();

    QList<Item> mItems;
    QDateTime mStarted;
    QDateTime mEnded;
    QList<Item> mRunning;
    QList<Outcome> mOutcomes; // written by the worker until it finishes
    std::atomic<int> mDone{0};
    std::atomic<bool> mFinished{false};
    std::thread mWorker;
};
