#include "CloseBatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

void CloseBatch::closeLater(UniqueFd fd)
{
    if (!fd)
        return;
    const int n = fd.get();
    if (mLow >= 0 && (n == mLow - 1 || n == mHigh + 1) && size() < kMaxRun) {
        (void)fd.release();
        mLow = std::min(mLow, n);
        mHigh = std::max(mHigh, n);
        return;
    }
    (void)flush();
    mLow = mHigh = fd.release();
}

bool CloseBatch::flush()
{
    if (mLow < 0)
        return false;
    // close_range fails only before it closes anything (a kernel older than
    // 5.9): then one at a time.
    if (mLow == mHigh || ::syscall(SYS_close_range, static_cast<unsigned>(mLow), static_cast<unsigned>(mHigh), 0) != 0) {
        for (int n = mLow; n <= mHigh; ++n)
            ::close(n);
    }
    mLow = mHigh = -1;
    return true;
}
