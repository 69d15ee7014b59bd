#pragma once

#include "SharedFd.h"
#include "UniqueFd.h"

#include <array>
#include <atomic>
#include <mutex>

// Descriptors to close, gathered up to kMaxBatch and then closed together:
// each run of adjacent numbers among them with one close_range, a lone one
// with close. A walk that leaves folder after folder frees numbers that the
// next folders take, so most of what it closes comes in long runs: dozens
// of descriptors for one system call instead of one each. Only numbers
// gathered are ever closed: a number waiting in the batch stays taken until
// then, so no other descriptor can have it. Walks on several threads may
// share one: their numbers interleave, and only together do they make runs.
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
    // Closes the batch now. False when it was empty.
    bool flush();
    // Descriptors waiting in the batch (without the lock: a walk asks it for
    // every folder it opens).
    [[nodiscard]] int size() const { return mCount.load(std::memory_order_relaxed); }

private:
    bool flushLocked();

    std::mutex mLock;
    std::array<int, kMaxBatch> mFds{};
    std::atomic<int> mCount{0}; // changed under mLock
};
