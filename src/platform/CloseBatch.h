#pragma once

#include "SharedFd.h"
#include "UniqueFd.h"

// Descriptors to close, gathered while their numbers follow on from one
// another and closed together, with one close_range for up to kMaxRun of
// them: a walk that leaves folder after folder closes dozens of descriptors
// with one system call instead of one each. A number in the run stays taken
// until the run is closed, so no other descriptor can be among them. For
// one thread.
class CloseBatch final : public FdCloser
{
public:
    static constexpr int kMaxRun = 64;

    CloseBatch() = default;
    CloseBatch(const CloseBatch &) = delete;
    CloseBatch &operator=(const CloseBatch &) = delete;
    ~CloseBatch() { (void)flush(); }

    // Adds fd to the run, or closes the run and starts another with it.
    void closeLater(UniqueFd fd) override;
    // Closes the run now. False when there was none.
    bool flush();
    // Descriptors waiting in the run.
    [[nodiscard]] int size() const { return mLow < 0 ? 0 : mHigh - mLow + 1; }

private:
    int mLow = -1;
    int mHigh = -1;
};
