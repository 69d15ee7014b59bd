#include "ListingPrefetcher.h"

#include "CloseBatch.h"
#include "Mounts.h"

#include "EmptinessRule.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// Descriptors the walk is done with are handed to the threads in batches of
// up to this many, and an eighth of what may be held ahead.
constexpr std::size_t kMaxCloseBatch = 32;

// Checks of a listing under way before the walk sleeps on it: most take a
// few microseconds, far less than a sleep and a wake.
constexpr int kSpins = 1000;

// One listing in this many is timed for whether it waited on the disk: the
// first while the disk was seen waiting lately (or more threads than the
// base list), the second while every listing comes from memory. The number
// of listing threads is reconsidered every this many samples.
constexpr unsigned kSampleEvery = 4;
constexpr unsigned kSampleEveryInMemory = 16;
constexpr unsigned kSamplesPerAdapt = 8;
// Shares, in 1/1024ths, of sampled listings that waited on the disk: above
// the first one more thread lists, below the second one fewer.
constexpr unsigned kBlockedToGrow = 512;
constexpr unsigned kBlockedToShrink = 128;

// Voluntary context switches of the calling thread so far: a listing that
// had to wait for the disk gave up the processor at least once. (Being
// preempted is involuntary, and does not count.)
long voluntarySwitches()
{
    struct rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

ListingPrefetcher::ListingPrefetcher(unsigned threads, unsigned maxThreads, Room onDisk, Room inMemory,
                                     bool ignoreHidden)
    : mOnDisk{std::max<std::size_t>(onDisk.descriptors, 1), onDisk.bytes},
      mInMemory{std::max<std::size_t>(inMemory.descriptors, 1), inMemory.bytes},
      mIgnoreHidden(ignoreHidden),
      mCloseBatch(std::clamp<std::size_t>(inMemory.descriptors / 8, 1, kMaxCloseBatch)),
      mThreadCount(threads),
      mMaxThreadCount(std::max(threads, maxThreads))
{
}

void ListingPrefetcher::startThreads()
{
    mActive.store(mThreadCount, std::memory_order_relaxed);
    mStarted.store(true, std::memory_order_release);
    // Those that list while the tree is cached; the others start one at a
    // time when listings are found waiting on the disk (see adaptLocked).
    mThreads.reserve(mMaxThreadCount);
    for (unsigned i = 0; i < mThreadCount; ++i)
        mThreads.emplace_back([this, i] { run(i); });
}

void ListingPrefetcher::walkListed(std::uint64_t ns)
{
    if (mStarted.load(std::memory_order_relaxed))
        return;
    mWalkListingNs += ns;
    if (mWalkListingNs < kStartAfterNs)
        return;
    startThreads(); // they claim what was queued meanwhile at once
}

void ListingPrefetcher::adaptLocked(bool sampled, bool blocked)
{
    if (!sampled)
        return;
    mBlockedShare = mBlockedShare - mBlockedShare / 8 + (blocked ? 1024 / 8 : 0);
    const unsigned active = mActive.load(std::memory_order_relaxed);
    // From the first listing seen waiting, samples come often enough to add
    // threads quickly, and threads waiting for room find more.
    const bool diskSeen = mBlockedShare >= kBlockedToShrink / 2 || active > mThreadCount;
    if (mDiskSeen.exchange(diskSeen, std::memory_order_relaxed) != diskSeen && diskSeen)
        mWork.notify_all();
    if (++mSamplesSinceAdapt < kSamplesPerAdapt)
        return;
    mSamplesSinceAdapt = 0;
    if (mBlockedShare > kBlockedToGrow && active < mMaxThreadCount) {
        // Thread number active lists from now on: started now the first
        // time (never once the prefetcher is ending, so that the destructor
        // joins every thread there is), woken from mIdle after that. When
        // the system has no thread to give, the threads there are go on.
        if (mThreads.size() <= active) {
            if (mEnding)
                return;
            try {
                mThreads.emplace_back([this, active] { run(active); });
            } catch (const std::system_error &) {
                return;
            }
        }
        mActive.store(active + 1, std::memory_order_relaxed);
        mIdle.notify_all();
    } else if (mBlockedShare < kBlockedToShrink && active > mThreadCount) {
        mActive.store(active - 1, std::memory_order_relaxed);
        mWork.notify_all(); // the thread let go waits on mIdle from now on
    }
}

ListingPrefetcher::~ListingPrefetcher()
{
    {
        std::lock_guard lock(mLock);
        mEnding = true;
    }
    mWork.notify_all();
    mIdle.notify_all();
    for (std::thread &thread : mThreads)
        thread.join();
    // Whatever is still held goes now; its descriptors come back through
    // closeLater and are closed here.
    mOffers.clear();
    (void)closePending();
}

unsigned ListingPrefetcher::defaultThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

unsigned ListingPrefetcher::defaultMaxThreads()
{
    // A disk serves many reads at once, and a thread that waits on it costs
    // no processor: a cold walk of 100,000 folders on two processors takes a
    // fifth less time with 24 threads than with 8 (32 are no faster: the
    // room ahead runs out first).
    return std::clamp(12 * std::thread::hardware_concurrency(), 4u, 24u);
}

std::shared_ptr<ListingPrefetcher::Group> ListingPrefetcher::makeGroup(const SharedFd &dirFd,
                                                                       const posixfs::DirectoryListing &listing,
                                                                       const std::uint32_t *indices, std::size_t count,
                                                                       const Place &place, std::uint32_t first)
{
    auto group = std::make_shared<Group>();
    group->dirFd = dirFd;
    group->place = place;
    group->first = first;
    group->nameOffsets.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        group->nameOffsets.push_back(static_cast<std::uint32_t>(group->names.size()));
        group->names.append(listing.name(indices[k]));
        group->names.push_back('\0');
    }
    group->slots = std::make_unique<Group::Slot[]>(count);
    return group;
}

std::shared_ptr<ListingPrefetcher::Group> ListingPrefetcher::queue(const SharedFd &dirFd,
                                                                   const posixfs::DirectoryListing &listing,
                                                                   const std::uint32_t *indices, std::size_t count,
                                                                   const Place &place, std::uint32_t first)
{
    std::shared_ptr<Group> group = makeGroup(dirFd, listing, indices, count, place, first);
    if (!mStarted.load(std::memory_order_relaxed)) {
        // Until the threads pay (see walkListed), the queue is only kept.
        if (!sStartAtOnce.load(std::memory_order_relaxed)) {
            std::lock_guard lock(mLock);
            offerLocked(group);
            return group;
        }
        startThreads();
    }
    bool wake;
    {
        std::lock_guard lock(mLock);
        offerLocked(group);
        // A sleeping thread is woken for two folders or more: one folder
        // (a chain of folders, one in the other) the walk reads as fast
        // itself, without a wake and a sleep for each.
        mQueuedWhileWaiting += count;
        wake = mThreadsWaitingForWork > 0 && mQueuedWhileWaiting >= 2 && hasRoom();
        if (wake)
            mQueuedWhileWaiting = 0;
    }
    if (wake)
        mWork.notify_one();
    return group;
}

std::unique_ptr<ListingPrefetcher::Listing> ListingPrefetcher::take(Group &group, std::size_t i)
{
    // Only the walk takes, and only the walk drops what it can reach, so a
    // finished listing is taken without the lock.
    std::atomic<State> &state = group.state(i);
    State expected = State::Queued;
    // Not begun: the walk does it, and no thread will.
    if (state.compare_exchange_strong(expected, State::Dropped, std::memory_order_acq_rel))
        return nullptr;
    // While a thread reads this one, the walk reads further ahead itself,
    // then spins a little, and sleeps only when neither helps.
    while (state.load(std::memory_order_acquire) == State::Running && helpOnce()) {
    }
    for (int spin = 0; spin < kSpins && state.load(std::memory_order_acquire) == State::Running; ++spin)
        cpuRelax();
    if (state.load(std::memory_order_acquire) == State::Running) {
        std::unique_lock lock(mLock);
        mWalkWaiting = true;
        mReady.wait(lock, [&] { return state.load(std::memory_order_acquire) != State::Running; });
        mWalkWaiting = false;
    }
    if (state.load(std::memory_order_acquire) != State::Done)
        return nullptr;
    state.store(State::Taken, std::memory_order_relaxed);
    std::unique_ptr<Listing> result = std::move(group.slots[i].result);
    if (!result)
        return nullptr; // it failed ahead: the walk meets the failure itself
    release(*result);
    if (mThreadsWaitingForRoom.load(std::memory_order_relaxed) > 0 && halfFree()) {
        std::lock_guard lock(mLock); // so that no thread misses it between its check and its wait
        mWork.notify_all();
    }
    return result;
}

void ListingPrefetcher::release(const Listing &result)
{
    mBytes.fetch_sub(result.bytes, std::memory_order_relaxed);
    mDescriptors.fetch_sub(1, std::memory_order_relaxed);
}

void ListingPrefetcher::drop(Group &group, std::size_t from)
{
    std::vector<std::unique_ptr<Listing>> gone;
    bool wake;
    {
        std::lock_guard lock(mLock);
        dropLocked(group, from, gone);
        wake = mThreadsWaitingForRoom > 0 && halfFree();
    }
    if (wake)
        mWork.notify_all();
}

void ListingPrefetcher::drop(std::unique_ptr<Listing> listing)
{
    if (!listing || !listing->subfolders)
        return;
    drop(*listing->subfolders, 0);
}

void ListingPrefetcher::dropLocked(Group &group, std::size_t from, std::vector<std::unique_ptr<Listing>> &gone)
{
    for (std::size_t i = from; i < group.size(); ++i) {
        std::atomic<State> &state = group.state(i);
        switch (state.load(std::memory_order_relaxed)) {
        case State::Queued:
            state.store(State::Dropped, std::memory_order_relaxed);
            break;
        case State::Running:
            state.store(State::Cancelled, std::memory_order_relaxed);
            break;
        case State::Done:
            state.store(State::Dropped, std::memory_order_relaxed);
            if (group.slots[i].result) {
                releaseLocked(*group.slots[i].result, gone);
                gone.push_back(std::move(group.slots[i].result));
            }
            break;
        case State::Taken:
        case State::Dropped:
        case State::Cancelled:
            break;
        }
    }
}

void ListingPrefetcher::releaseLocked(Listing &result, std::vector<std::unique_ptr<Listing>> &gone)
{
    release(result);
    if (result.subfolders)
        dropLocked(*result.subfolders, 0, gone);
}

void ListingPrefetcher::recycle(std::unique_ptr<Listing> listing)
{
    // Small listings only: one of a huge folder would hold its memory for
    // the rest of the walk.
    constexpr std::size_t kMaxSpare = 64;
    constexpr std::size_t kMaxSpareBytes = 64 * 1024;
    if (!listing || listing->listing.bytes() > kMaxSpareBytes)
        return;
    listing->fd.reset();
    listing->listing.clear();
    listing->typeError = 0;
    listing->invisibility = {};
    listing->hiddenError = 0;
    listing->subfolders.reset();
    listing->bytes = 0;
    std::lock_guard lock(mSpareLock);
    if (mSpare.size() < kMaxSpare)
        mSpare.push_back(std::move(listing));
}

void ListingPrefetcher::closeLater(UniqueFd fd)
{
    if (!mStarted.load(std::memory_order_acquire)) {
        // No thread yet: the walk's own thread closes it.
        if (mWalkCloser)
            mWalkCloser->closeLater(std::move(fd));
        return;
    }
    bool wake;
    {
        std::lock_guard lock(mCloseLock);
        mToClose.push_back(std::move(fd));
        wake = mToClose.size() >= mCloseBatch;
    }
    if (wake)
        mWork.notify_one();
}

bool ListingPrefetcher::closePending()
{
    std::vector<UniqueFd> batch;
    {
        std::lock_guard lock(mCloseLock);
        batch.swap(mToClose);
    }
    if (batch.empty())
        return false;
    // Descriptors freed together are mostly taken again together: most of
    // them close in runs of adjacent numbers.
    CloseBatch closing;
    for (UniqueFd &fd : batch)
        closing.closeLater(std::move(fd));
    return true;
}

void ListingPrefetcher::offerLocked(const std::shared_ptr<Group> &group)
{
    mOffers.insert(Offer{group->offerPlace(), mOffersMade++, group});
}

std::shared_ptr<ListingPrefetcher::Group> ListingPrefetcher::claimLocked(std::size_t &i)
{
    if (!hasRoom())
        return nullptr;
    while (!mOffers.empty()) {
        const auto offer = mOffers.begin();
        std::shared_ptr<Group> group = offer->group.lock();
        while (group && group->next < group->size()) {
            i = group->next++;
            State expected = State::Queued;
            if (group->state(i).compare_exchange_strong(expected, State::Running, std::memory_order_acq_rel)) {
                mDescriptors.fetch_add(1, std::memory_order_relaxed); // for the folder's own descriptor
                if (group->next == group->size()) {
                    mOffers.erase(offer);
                    return group;
                }
                // Its next entry comes later in the walk's order. It stays
                // first (the common case: a folder of many subfolders that
                // have none) unless it now comes after the second.
                offer->place.setLast(group->first + group->next);
                if (const auto second = std::next(offer);
                    second != mOffers.end() && ByPlace()(*second, *offer))
                    mOffers.insert(mOffers.extract(offer));
                return group;
            }
        }
        mOffers.erase(offer);
    }
    return nullptr;
}

void ListingPrefetcher::workAndPublish(std::unique_lock<std::mutex> &lock, const std::shared_ptr<Group> &group,
                                       std::size_t i)
{
    lock.unlock();
    std::unique_ptr<Listing> result;
    {
        std::lock_guard spareLock(mSpareLock);
        if (!mSpare.empty()) {
            result = std::move(mSpare.back());
            mSpare.pop_back();
        }
    }
    if (!result)
        result = std::make_unique<Listing>();
    // Now and then, whether this listing waited on the disk.
    thread_local unsigned listings = 0;
    const unsigned every = mDiskSeen.load(std::memory_order_relaxed) ? kSampleEvery : kSampleEveryInMemory;
    const bool sampled = ++listings % every == 0 || sAlwaysWaiting.load(std::memory_order_relaxed);
    const long switchesBefore = sampled ? voluntarySwitches() : 0;
    if (!work(*group, i, *result))
        result.reset();
    const bool blocked =
        sampled && (sAlwaysWaiting.load(std::memory_order_relaxed) || voluntarySwitches() != switchesBefore);
    std::vector<std::unique_ptr<Listing>> gone;
    lock.lock();
    adaptLocked(sampled, blocked);
    if (result) {
        mBytes.fetch_add(result->bytes, std::memory_order_relaxed);
        if (result->subfolders)
            offerLocked(result->subfolders);
    } else {
        mDescriptors.fetch_sub(1, std::memory_order_relaxed);
    }
    if (mOffers.size() >= mPruneAt) {
        // Groups the walk has left leave when they come first, and most come
        // first soon; but below the places that count, the newest of one
        // place go first, and the old ones there wait behind them for as
        // long as that subtree lasts.
        std::erase_if(mOffers, [](const Offer &offer) { return offer.group.expired(); });
        mPruneAt = std::max<std::size_t>(64, 2 * mOffers.size());
    }
    std::atomic<State> &state = group->state(i);
    if (state.load(std::memory_order_relaxed) == State::Cancelled) {
        state.store(State::Dropped, std::memory_order_relaxed);
        if (result) {
            releaseLocked(*result, gone);
            gone.push_back(std::move(result));
        }
    } else {
        group->slots[i].result = std::move(result);
        state.store(State::Done, std::memory_order_release);
        if (mWalkWaiting)
            mReady.notify_all();
    }
    if (!gone.empty()) {
        lock.unlock();
        gone.clear();
        lock.lock();
    }
}

bool ListingPrefetcher::helpOnce()
{
    std::unique_lock lock(mLock);
    std::size_t i = 0;
    const std::shared_ptr<Group> group = claimLocked(i);
    if (!group)
        return false;
    workAndPublish(lock, group, i);
    return true;
}

void ListingPrefetcher::run(unsigned index)
{
    std::unique_lock lock(mLock);
    for (;;) {
        if (mEnding)
            return;
        if (index >= mActive.load(std::memory_order_relaxed)) {
            // Not needed while listings come from memory. A wake meant for
            // a thread that lists goes on to one.
            if (mThreadsWaitingForWork.load(std::memory_order_relaxed) > 0)
                mWork.notify_one();
            mIdle.wait(lock);
            continue;
        }
        // Descriptors handed back are closed a batch at a time (most of a
        // batch in runs of adjacent numbers), and all of them before a
        // thread with nothing to list waits.
        const auto closeWaiting = [&](std::size_t atLeast) {
            {
                std::lock_guard closeLock(mCloseLock);
                if (mToClose.empty() || mToClose.size() < atLeast)
                    return false;
            }
            lock.unlock();
            (void)closePending();
            lock.lock();
            return true;
        };
        if (closeWaiting(mCloseBatch))
            continue;
        std::size_t i = 0;
        std::shared_ptr<Group> group = claimLocked(i);
        if (!group) {
            if (closeWaiting(1))
                continue;
            std::atomic<unsigned> &waiting = hasRoom() ? mThreadsWaitingForWork : mThreadsWaitingForRoom;
            ++waiting;
            mWork.wait(lock);
            --waiting;
            continue;
        }
        workAndPublish(lock, group, i);
        if (group.use_count() == 1) {
            // The last owner: its descriptor goes back without the lock held.
            lock.unlock();
            group.reset();
            lock.lock();
        }
    }
}

bool ListingPrefetcher::work(const Group &group, std::size_t i, Listing &result)
{
    int fd;
    do
        fd = ::openat(group.dirFd.get(), group.name(i), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    UniqueFd owned(fd);
    if (!mSkippedMounts.empty()) {
        const Mounts::Facts facts = Mounts::factsOf(fd);
        if (facts.isMountRoot
            && std::find(mSkippedMounts.begin(), mSkippedMounts.end(), facts.mountId) != mSkippedMounts.end())
            return false;
    }
    if (posixfs::readDirectory(fd, result.listing, &result.typeError, mListingEnds) != 0)
        return false;
    result.invisibility = EmptinessRule::invisibilityOf(fd, result.listing, &result.hiddenError);
    if (result.hiddenError == EMFILE || result.hiddenError == ENFILE)
        return false;
    result.fd = share(std::move(owned));
    // The subfolders the walk will enter, by the walk's own rule.
    thread_local std::vector<std::uint32_t> subfolders;
    subfolders.clear();
    for (std::size_t k = 0; k < result.listing.size(); ++k) {
        if (EmptinessRule::roleOf(result.listing, k, result.invisibility, mIgnoreHidden)
            == EmptinessRule::Role::Subfolder)
            subfolders.push_back(static_cast<std::uint32_t>(k));
    }
    if (!subfolders.empty())
        result.subfolders =
            makeGroup(result.fd, result.listing, subfolders.data(), subfolders.size(), group.placeOf(i), 0);
    result.bytes = result.listing.bytes()
                   + (result.subfolders ? result.subfolders->names.capacity() + result.subfolders->size() * 32 : 0);
    return true;
}
