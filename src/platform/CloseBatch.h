#pragma once

#include "SharedFd.h"
#include "UniqueFd.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Descriptors to close, gathered up to kMaxBatch and then closed together:
// each run of adjacent numbers among them with one close_range, a lone one
// with close. A walk that leaves folder after folder frees numbers that the
// next folders take, so most of what it closes comes in long runs: dozens
// of descriptors for one system call instead of one each. Only numbers
// gathered are ever closed: a number waiting in the batch stays taken until
// then, so no other descriptor can have it. Walks on several threads may
// share one: their numbers interleave, and only together do they make runs.
// The lock is held only to add a number or take the batch out: the closing
// happens outside it, so a thread closing a full batch never holds up the
// others adding theirs.
class CloseBatch final : public FdCloser
{
public:
    static constexpr int kMaxBatch = 64;

    CloseBatch() = default;
    CloseBatch(const CloseBatch &) = delete;
    CloseBatch &operator=(const CloseBatch &) = delete;
    ~CloseBatch() { (void)flush(); }

    // Takes fd to be closed with the batch; a full batch is closed now.
    void closeLater(UniqueFd fd) override;
    // Closes the batch now, and waits for the batches other threads took out
    // before it: every descriptor given before the call is closed when it
    // returns. False when there was nothing to close.
    bool flush();
    // Descriptors waiting in the batch (without the lock: a walk asks it for
    // every folder it opens).
    [[nodiscard]] int size() const { return mCount.load(std::memory_order_relaxed); }

    // Test seam: runs on the thread that took a batch out, before it closes it.
    void setBeforeCloseForTesting(std::function<void()> hook) { mBeforeClose = std::move(hook); }

private:
    using Batch = std::array<int, kMaxBatch>;

    // Takes the batch out (mLock held): its numbers go to taken, and its
    // ticket is returned.
    std::uint64_t takeLocked(Batch &taken, int count);
    // Closes what was taken out under ticket (sorting it), and counts it
    // closed.
    void closeTaken(Batch &taken, int count, std::uint64_t ticket);

    std::mutex mLock;
    Batch mFds{};
    std::atomic<int> mCount{0}; // changed under mLock
    std::uint64_t mTaken = 0;   // batches taken out so far (under mLock): the next ticket

    // Batches taken out are closed in any order; every ticket below
    // mClosedBelow is closed, and so are those in mClosedAbove.
    std::mutex mClosedLock;
    std::condition_variable mClosed;
    std::uint64_t mClosedBelow = 0;
    std::vector<std::uint64_t> mClosedAbove;

    std::function<void()> mBeforeClose;
};
