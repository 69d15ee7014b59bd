#pragma once

#include <cstdint>

// A one-line progress display on a terminal (folders searched, empty folders
// found), redrawn at most ten times a second and cleared before anything
// else is written to the terminal.
class ProgressLine
{
public:
    ProgressLine(int fd, bool enabled);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Redraws the line if enough time has passed since the last drawing.
    void update(std::uint64_t foldersSearched, std::uint64_t emptyFound);
    // Removes the line from the terminal, if it is shown.
    void clear();

private:
    int mFd;
    bool mEnabled;
    bool mShown = false;
    std::int64_t mLastDrawMs = 0;
};
