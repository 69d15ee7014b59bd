/*
 * Draws and removes a status line on a terminal, with mShown linking the two: update sets it once
 * something was written, and clear writes only while it is set.
 */
#include "ProgressLine.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::int64_t nowMs()
{
    timespec ts{};
    // A monotonic clock, so changing the system time does not disturb the interval between
    // drawings.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Returns to the first column and erases to the end of the line.
constexpr char kClearLine[] = "\r\033[K";

} // namespace

ProgressLine::ProgressLine(int fd, bool enabled) : mFd(fd), mEnabled(enabled), mLastDrawMs(nowMs())
{
}

void ProgressLine::update(std::uint64_t foldersSearched, std::uint64_t emptyFound)
{
    if (!mEnabled)
        return;
    const std::int64_t now = nowMs();
    if (now - mLastDrawMs < 100) // a search that ends quickly shows no line at all
        return;
    mLastDrawMs = now;
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%sSearching: %llu folders searched, %llu empty found", kClearLine,
                                static_cast<unsigned long long>(foldersSearched),
                                static_cast<unsigned long long>(emptyFound));
    if (n > 0 && ::write(mFd, line, static_cast<std::size_t>(n)) > 0)
        mShown = true;
}

void ProgressLine::clear()
{
    if (!mShown)
        return;
    mShown = false;
    // The size less one leaves out the terminating NUL.
    if (::write(mFd, kClearLine, sizeof kClearLine - 1) < 0)
        return;
}
