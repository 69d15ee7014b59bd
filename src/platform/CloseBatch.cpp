#include "CloseBatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

void CloseBatch::closeLater(UniqueFd fd)
{
    if (!fd)
        return;
    Batch full;
    std::uint64_t ticket = 0;
    {
        const std::lock_guard guard(mLock);
        const int count = mCount.load(std::memory_order_relaxed);
        mFds[static_cast<std::size_t>(count)] = fd.release();
        if (count + 1 < kMaxBatch) {
            mCount.store(count + 1, std::memory_order_relaxed);
            return;
        }
        ticket = takeLocked(full, kMaxBatch);
    }
    closeTaken(full, kMaxBatch, ticket);
}

bool CloseBatch::flush()
{
    Batch taken;
    int count = 0;
    std::uint64_t ticket = 0;
    std::uint64_t before = 0; // the batches taken out before this one
    {
        const std::lock_guard guard(mLock);
        count = mCount.load(std::memory_order_relaxed);
        before = mTaken;
        if (count > 0)
            ticket = takeLocked(taken, count);
    }
    if (count > 0)
        closeTaken(taken, count, ticket);
    // A batch another thread took out may hold numbers given from here:
    // wait until it is closed too.
    std::unique_lock guard(mClosedLock);
    mClosed.wait(guard, [&] { return mClosedBelow >= before; });
    return count > 0;
}

std::uint64_t CloseBatch::takeLocked(Batch &taken, int count)
{
    std::copy_n(mFds.begin(), count, taken.begin());
    mCount.store(0, std::memory_order_relaxed);
    return mTaken++;
}

void CloseBatch::closeTaken(Batch &taken, int count, std::uint64_t ticket)
{
    if (mBeforeClose)
        mBeforeClose();
    const auto end = taken.begin() + count;
    std::sort(taken.begin(), end);
    for (auto run = taken.begin(); run != end;) {
        auto last = run;
        while (last + 1 != end && *(last + 1) == *last + 1)
            ++last;
        // close_range fails only before it closes anything (a kernel older
        // than 5.9): then one at a time.
        if (last == run
            || ::syscall(SYS_close_range, static_cast<unsigned>(*run), static_cast<unsigned>(*last), 0) != 0) {
            for (auto it = run; it != last + 1; ++it)
                ::close(*it);
        }
        run = last + 1;
    }
    const std::lock_guard guard(mClosedLock);
    mClosedAbove.push_back(ticket);
    // Tickets are unique: each one erased lets the closed ones below move up.
    while (std::erase(mClosedAbove, mClosedBelow) != 0)
        ++mClosedBelow;
    mClosed.notify_all();
}
