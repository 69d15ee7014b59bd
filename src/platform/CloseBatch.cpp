#include "CloseBatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

void CloseBatch::closeLater(UniqueFd fd)
{
    if (!fd)
        return;
    const std::lock_guard guard(mLock);
    const int count = mCount.load(std::memory_order_relaxed);
    mFds[static_cast<std::size_t>(count)] = fd.release();
    mCount.store(count + 1, std::memory_order_relaxed);
    if (count + 1 == kMaxBatch)
        (void)flushLocked();
}

bool CloseBatch::flush()
{
    const std::lock_guard guard(mLock);
    return flushLocked();
}

bool CloseBatch::flushLocked()
{
    const int count = mCount.load(std::memory_order_relaxed);
    if (count == 0)
        return false;
    const auto end = mFds.begin() + count;
    std::sort(mFds.begin(), end);
    for (auto run = mFds.begin(); run != end;) {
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
    mCount.store(0, std::memory_order_relaxed);
    return true;
}
