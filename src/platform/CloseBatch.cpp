#include "CloseBatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

void CloseBatch::closeLater(UniqueFd fd)
{
    if (!fd)
        return;
    const std::lock_guard guard(mLock);
    mFds[static_cast<std::size_t>(mCount++)] = fd.release();
    if (mCount == kMaxBatch)
        (void)flushLocked();
}

bool CloseBatch::flush()
{
    const std::lock_guard guard(mLock);
    return flushLocked();
}

bool CloseBatch::flushLocked()
{
    if (mCount == 0)
        return false;
    const auto end = mFds.begin() + mCount;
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
    mCount = 0;
    return true;
}
