#include "ListingPrefetcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

ListingPrefetcher::ListingPrefetcher(unsigned threads, std::size_t maxDescriptors, std::size_t maxBytes)
    : mMaxDescriptors(maxDescriptors), mMaxBytes(maxBytes)
{
    mThreads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        mThreads.emplace_back([this] { run(); });
}

ListingPrefetcher::~ListingPrefetcher()
{
    {
        std::lock_guard lock(mLock);
        mEnding = true;
    }
    mChanged.notify_all();
    for (std::thread &thread : mThreads)
        thread.join();
}

unsigned ListingPrefetcher::defaultThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

void ListingPrefetcher::queue(int dirFd, std::vector<std::string> names, std::vector<Slot> &slots)
{
    slots.clear();
    {
        std::lock_guard lock(mLock);
        if (mDescriptors + 1 > mMaxDescriptors)
            return;
        ++mDescriptors;
    }
    UniqueFd dup(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!dup) {
        std::lock_guard lock(mLock);
        --mDescriptors;
        return;
    }
    auto group = std::make_shared<Group>(mDescriptors);
    group->dirFd = std::move(dup);
    group->names = std::move(names);
    group->slots.reserve(group->names.size());
    for (std::size_t i = 0; i < group->names.size(); ++i)
        group->slots.push_back(std::make_shared<Listing>());
    slots = group->slots;
    {
        std::lock_guard lock(mLock);
        mGroups.push_front(std::move(group));
    }
    mChanged.notify_all();
}

ListingPrefetcher::Slot ListingPrefetcher::take(const Slot &slot)
{
    if (!slot)
        return {};
    std::unique_lock lock(mLock);
    if (slot->state == Listing::State::Queued) {
        slot->state = Listing::State::Dropped;
        return {};
    }
    mChanged.wait(lock, [&] { return slot->state != Listing::State::Running; });
    if (slot->state != Listing::State::Done)
        return {};
    slot->state = Listing::State::Taken;
    mBytes -= slot->bytes;
    if (slot->fd)
        --mDescriptors;
    lock.unlock();
    mChanged.notify_all();
    if (slot->failed)
        return {};
    return slot;
}

void ListingPrefetcher::run()
{
    std::unique_lock lock(mLock);
    for (;;) {
        if (mEnding)
            return;
        std::shared_ptr<Group> group;
        for (auto it = mGroups.begin(); it != mGroups.end();) {
            Group &g = **it;
            while (g.next < g.slots.size() && g.slots[g.next]->state != Listing::State::Queued)
                ++g.next;
            if (g.next < g.slots.size()) {
                group = *it;
                break;
            }
            it = mGroups.erase(it);
        }
        if (!group || mDescriptors + 1 > mMaxDescriptors || mBytes >= mMaxBytes) {
            mChanged.wait(lock);
            continue;
        }
        const Slot slot = group->slots[group->next];
        const std::string &name = group->names[group->next];
        ++group->next;
        slot->state = Listing::State::Running;
        ++mDescriptors; // for the folder's own descriptor
        lock.unlock();
        work(*group, name, *slot);
        lock.lock();
        if (!slot->fd)
            --mDescriptors;
        mBytes += slot->bytes;
        slot->state = Listing::State::Done;
        mChanged.notify_all();
    }
}

void ListingPrefetcher::work(const Group &group, const std::string &name, Listing &result) const
{
    const auto fail = [&result] {
        result.failed = true;
        result.fd.reset();
        result.listing.clear();
    };
    int fd;
    do
        fd = ::openat(group.dirFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail();
    result.fd.reset(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail();
    result.dev = st.st_dev;
    result.ino = st.st_ino;
    if (posixfs::readDirectory(fd, result.listing, &result.typeError) != 0)
        return fail();
    for (std::size_t i = 0; i < result.listing.size(); ++i) {
        if (result.listing.name(i) == Invisibility::kHiddenListName) {
            if (result.listing.entry(i).type == DT_REG) {
                result.invisibility = Invisibility::forListing(fd, result.listing, &result.hiddenError);
                if (result.hiddenError == EMFILE || result.hiddenError == ENFILE)
                    return fail();
            }
            break;
        }
    }
    result.bytes = result.listing.bytes();
}
