#pragma once

#include "UniqueFd.h"

#include <memory>
#include <utility>

// Takes descriptors to close them somewhere else, later.
class FdCloser
{
public:
    virtual void closeLater(UniqueFd fd) = 0;

protected:
    ~FdCloser() = default;
};

// One file descriptor with several owners: closed when the last one lets go,
// through closer when one is given (which must outlive every copy).
class SharedFd
{
public:
    SharedFd() = default;
    explicit SharedFd(UniqueFd fd, FdCloser *closer = nullptr)
    {
        if (!fd)
            return;
        mFd = std::shared_ptr<UniqueFd>(new UniqueFd(std::move(fd)), [closer](UniqueFd *owned) {
            if (closer)
                closer->closeLater(std::move(*owned));
            delete owned;
        });
    }

    [[nodiscard]] int get() const { return mFd ? mFd->get() : -1; }
    explicit operator bool() const { return mFd != nullptr; }
    void reset() { mFd.reset(); }

private:
    std::shared_ptr<UniqueFd> mFd;
};
