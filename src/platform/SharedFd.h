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
// through closer when one is given (which must outlive every copy). It has
// one owner, and costs no allocation, until it is first copied: most
// descriptors of a walk are never shared.
class SharedFd
{
public:
    SharedFd() = default;
    explicit SharedFd(UniqueFd fd, FdCloser *closer = nullptr) : mOwn(std::move(fd)), mCloser(closer) {}
    SharedFd(const SharedFd &other) : mShared(other.shared()) {}
    SharedFd &operator=(const SharedFd &other)
    {
        if (this != &other) {
            std::shared_ptr<Shared> shared = other.shared();
            reset();
            mShared = std::move(shared);
        }
        return *this;
    }
    SharedFd(SharedFd &&other) noexcept
        : mOwn(std::move(other.mOwn)), mCloser(other.mCloser), mShared(std::move(other.mShared))
    {
    }
    SharedFd &operator=(SharedFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            mOwn = std::move(other.mOwn);
            mCloser = other.mCloser;
            mShared = std::move(other.mShared);
        }
        return *this;
    }
    ~SharedFd() { releaseOwn(); }

    [[nodiscard]] int get() const { return mShared ? mShared->fd.get() : mOwn.get(); }
    explicit operator bool() const { return mShared != nullptr || mOwn.isValid(); }
    void reset()
    {
        releaseOwn();
        mShared.reset();
    }

private:
    struct Shared
    {
        Shared(UniqueFd owned, FdCloser *by) : fd(std::move(owned)), closer(by) {}
        Shared(const Shared &) = delete;
        Shared &operator=(const Shared &) = delete;
        ~Shared()
        {
            if (closer && fd)
                closer->closeLater(std::move(fd));
        }

        UniqueFd fd;
        FdCloser *closer;
    };

    // A sole owner lets go as the last owner does.
    void releaseOwn() noexcept
    {
        if (mOwn && mCloser)
            mCloser->closeLater(std::move(mOwn));
        mOwn.reset();
    }

    // A sole owner turns into a shared one when it is first copied.
    const std::shared_ptr<Shared> &shared() const
    {
        if (mOwn)
            mShared = std::make_shared<Shared>(std::move(mOwn), mCloser);
        return mShared;
    }

    mutable UniqueFd mOwn;                   // while there is one owner
    FdCloser *mCloser = nullptr;             // for mOwn
    mutable std::shared_ptr<Shared> mShared; // once there may be more
};
