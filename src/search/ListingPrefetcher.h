#pragma once

#include "Invisibility.h"
#include "PosixFs.h"
#include "SharedFd.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Opens and lists folders ahead of the walk on a few threads.
//
// The walk queues the subfolders of each folder it lists itself, all but the
// first, which it enters at once. A thread that lists a folder ahead queues
// that folder's subfolders in turn, so the threads run down the tree ahead
// of the walk. The threads take the queued folder the walk will come to
// first: every folder has a place in the walk's order (its position among
// its parent's subfolders, after its parent's place), and the smallest place
// queued goes next. Threads that listed side by side thus never run off into
// a subtree the walk reaches last while it waits, at the disk, on a folder
// no thread took. The walk takes each result when it gets to
// that folder: a finished one at once; for one under way it reads further
// ahead itself meanwhile, and waits only when there is nothing to read; and
// it does the work itself when no thread has begun it. What is held ahead is
// bounded in descriptors and in bytes; when that is spent, the threads wait
// until the walk has taken half of it. The threads also close the
// descriptors the walk is done with, off the walk's path.
//
// The threads start only when they pay: once the walk has spent a few
// milliseconds listing, itself, folders that a thread could have listed
// ahead. A small tree, or a chain of folders one in the other, is walked
// without them. Once started, the number of threads that list adapts to the
// disk: while listings block on it (the listing thread gives up the
// processor to wait), more listings are kept in flight, up to maxThreads;
// when the tree is cached, it goes back to threads.
//
// Only the reading happens ahead; the walk judges every entry itself, in its
// own order, and uses a folder read ahead only when it is the one its
// parent's listing named and it has not been removed since.
class ListingPrefetcher final : public FdCloser
{
public:
    struct Group;

    // A folder's place in the walk's order: the position of each folder on
    // the way down to it among its parent's subfolders, from the top, 4 bytes
    // each, most significant first. Compared byte by byte, places sort in the
    // walk's order. Only the first kLevels levels count: below them folders
    // share their place (the order only says which to read first, and a place
    // as long as the tree is deep would cost a chain of thousands of folders
    // more than it saves).
    class Place
    {
    public:
        static constexpr std::size_t kLevels = 16;
        // One level down, to the subfolder at position; no change once the
        // place is kLevels deep.
        void descend(std::size_t position)
        {
            if (mSize < 4 * kLevels)
                push(position);
        }
        // One level down, however deep: an offer's place (see mOffers).
        void push(std::size_t position)
        {
            mSize = static_cast<std::uint8_t>(mSize + 4);
            setLast(position);
        }
        // The last level's position becomes position.
        void setLast(std::size_t position)
        {
            const auto value = static_cast<std::uint32_t>(position);
            for (std::size_t k = 0; k < 4; ++k)
                mBytes[mSize - 4 + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
        }
        friend bool operator<(const Place &a, const Place &b)
        {
            const int order = std::memcmp(a.mBytes.data(), b.mBytes.data(), std::min(a.mSize, b.mSize));
            return order < 0 || (order == 0 && a.mSize < b.mSize);
        }

    private:
        std::uint8_t mSize = 0; // in bytes
        std::array<unsigned char, 4 * (kLevels + 1)> mBytes{};
    };

    // One folder opened and listed ahead.
    struct Listing
    {
        SharedFd fd;
        posixfs::DirectoryListing listing;
        int typeError = 0;
        Invisibility invisibility;
        int hiddenError = 0;
        // Its subfolders, in listing order, queued when it was listed; null
        // when it has none.
        std::shared_ptr<Group> subfolders;
        std::size_t bytes = 0;
    };

    // The subfolders of one folder, queued together.
    struct Group
    {
        enum class State : std::uint8_t { Queued, Running, Done, Taken, Dropped, Cancelled };
        struct Slot
        {
            std::atomic<State> state{State::Queued};
            std::unique_ptr<Listing> result; // while Running or Done
        };

        SharedFd dirFd;
        // The folder's place in the walk's order; entry i is its subfolder
        // number first + i.
        Place place;
        std::uint32_t first = 0;
        std::string names; // each followed by a NUL
        std::vector<std::uint32_t> nameOffsets; // where each name begins in names
        std::unique_ptr<Slot[]> slots;
        std::size_t next = 0; // the first name a thread may still claim

        [[nodiscard]] std::size_t size() const { return nameOffsets.size(); }
        [[nodiscard]] const char *name(std::size_t i) const { return names.data() + nameOffsets[i]; }
        [[nodiscard]] std::atomic<State> &state(std::size_t i) { return slots[i].state; }
        // The place of entry i in the walk's order.
        [[nodiscard]] Place placeOf(std::size_t i) const
        {
            Place result = place;
            result.descend(first + i);
            return result;
        }
        // The place a thread claims the next entry under (see mOffers): it
        // always ends in that entry's position, so that it can move on in
        // place, even where the group's own place is as deep as places go.
        [[nodiscard]] Place offerPlace() const
        {
            Place result = place;
            result.push(first + next);
            return result;
        }
    };

    // What may be held ahead: listings' descriptors and bytes.
    struct Room
    {
        std::size_t descriptors;
        std::size_t bytes;
    };

    // threads list while listings are served from memory, up to maxThreads
    // while they wait on the disk; onDisk bounds what is held ahead while
    // listings wait on the disk, inMemory while they come from memory (a
    // walk that waits on nothing needs little ahead of it, and keeps its
    // memory small); ignoreHidden is the walk's own setting, so that the
    // threads enter the folders the walk will enter.
    ListingPrefetcher(unsigned threads, unsigned maxThreads, Room onDisk, Room inMemory, bool ignoreHidden);
    ~ListingPrefetcher();
    ListingPrefetcher(const ListingPrefetcher &) = delete;
    ListingPrefetcher &operator=(const ListingPrefetcher &) = delete;

    // Queues entries `indices` (subfolders) of listing, the listing of the
    // folder dirFd, whose place in the walk's order is place (see Group);
    // indices[0] is that folder's subfolder number first.
    [[nodiscard]] std::shared_ptr<Group> queue(const SharedFd &dirFd, const posixfs::DirectoryListing &listing,
                                               const std::uint32_t *indices, std::size_t count, const Place &place,
                                               std::uint32_t first);

    // The result for subfolder i of group, once: a finished listing, waiting
    // for one under way; nullptr when no thread had begun it (none will now)
    // or it failed, and the walk does the work itself.
    [[nodiscard]] std::unique_ptr<Listing> take(Group &group, std::size_t i);

    // The walk will not come to subfolders from..end of group, or to
    // anything below listing: what was read or queued for them goes.
    void drop(Group &group, std::size_t from);
    void drop(std::unique_ptr<Listing> listing);

    // A listing the walk is done with, kept to be filled again.
    void recycle(std::unique_ptr<Listing> listing);

    // A descriptor whose close happens on a listing thread.
    [[nodiscard]] SharedFd share(UniqueFd fd) { return SharedFd(std::move(fd), this); }
    void closeLater(UniqueFd fd) override;
    // Closes at once what was handed over to close: for a walk that has run
    // out of descriptors. False when there was none.
    bool closePending();

    // The walk listed a folder itself, taking ns nanoseconds, that a thread
    // could have listed ahead (it was queued). The threads start once that
    // adds up to kStartAfter: then they pay for their start and hand-offs.
    void walkListed(std::uint64_t ns);
    [[nodiscard]] bool started() const { return mStarted.load(std::memory_order_relaxed); }
    // Listings were seen waiting on the disk lately.
    [[nodiscard]] bool diskSeen() const { return mDiskSeen.load(std::memory_order_relaxed); }
    static constexpr std::uint64_t kStartAfterNs = 8'000'000;
    // Test seam: the threads start with the walk's first queue.
    static void setStartAtOnceForTesting(bool atOnce) { sStartAtOnce = atOnce; }

    // Test seam: every listing counts as one that waited on the disk, so
    // that as many threads list as may.
    static void setAlwaysWaitingForTesting(bool always) { sAlwaysWaiting = always; }

    // The threads a search runs on for this machine, the walk's own
    // included: one per processor, 2 to 4.
    [[nodiscard]] static unsigned defaultThreads();
    // The most threads a search runs on while its listings wait on the
    // disk, the walk's own included: twelve per processor, 4 to 24.
    [[nodiscard]] static unsigned defaultMaxThreads();

private:
    using State = Group::State;

    void run(unsigned index);
    // Counts a listing a thread made, and whether it waited for the disk;
    // every so often lets one more thread list, or one fewer. mLock held.
    void adaptLocked(bool sampled, bool blocked);
    void startThreads();
    // One folder read ahead on the calling thread: false when there is none
    // to read, or no room.
    bool helpOnce();
    [[nodiscard]] std::shared_ptr<Group> claimLocked(std::size_t &i);
    void workAndPublish(std::unique_lock<std::mutex> &lock, const std::shared_ptr<Group> &group, std::size_t i);
    [[nodiscard]] bool work(const Group &group, std::size_t i, Listing &result);
    [[nodiscard]] static std::shared_ptr<Group> makeGroup(const SharedFd &dirFd,
                                                          const posixfs::DirectoryListing &listing,
                                                          const std::uint32_t *indices, std::size_t count,
                                                          const Place &place, std::uint32_t first);
    // Makes group's next entry one that a thread may claim. mLock held.
    void offerLocked(const std::shared_ptr<Group> &group);
    void dropLocked(Group &group, std::size_t from, std::vector<std::unique_ptr<Listing>> &gone);
    void releaseLocked(Listing &result, std::vector<std::unique_ptr<Listing>> &gone);
    // The room ahead now: onDisk while listings were seen waiting on it.
    [[nodiscard]] const Room &room() const { return mDiskSeen.load(std::memory_order_relaxed) ? mOnDisk : mInMemory; }
    // Room for one more listing ahead.
    [[nodiscard]] bool hasRoom() const
    {
        const Room &now = room();
        return mDescriptors.load(std::memory_order_relaxed) < now.descriptors
               && mBytes.load(std::memory_order_relaxed) < now.bytes;
    }
    // Threads waiting for room are woken once half of it is free, not for
    // every listing the walk takes.
    [[nodiscard]] bool halfFree() const
    {
        const Room &now = room();
        return mDescriptors.load(std::memory_order_relaxed) <= now.descriptors / 2
               && mBytes.load(std::memory_order_relaxed) <= now.bytes / 2;
    }
    void release(const Listing &result);

    const Room mOnDisk;
    const Room mInMemory;
    const bool mIgnoreHidden;
    // Mounts the walk does not look into (set before the threads start):
    // a folder read ahead that is the top of one is left to the walk.
    std::vector<std::uint64_t> mSkippedMounts;

    // How listings tell a folder's end, on the one volume the walk reads
    // (set before the threads start).
    posixfs::ListingEnds mListingEnds;
    FdCloser *mWalkCloser = nullptr;

public:
    void setSkippedMounts(std::vector<std::uint64_t> mounts) { mSkippedMounts = std::move(mounts); }
    void setListingEnds(posixfs::ListingEnds ends) { mListingEnds = ends; }
    // Where descriptors go to be closed until the threads start (the walk's
    // thread is the only one then); closed at once without it.
    void setWalkCloser(FdCloser *closer) { mWalkCloser = closer; }

private:
    const std::size_t mCloseBatch;
    const unsigned mThreadCount;    // threads that list while the tree is cached
    const unsigned mMaxThreadCount; // threads started, at most that many list
    std::atomic<bool> mStarted{false};
    std::uint64_t mWalkListingNs = 0; // the walk's thread only, until the start
    static inline std::atomic<bool> sStartAtOnce{false};
    static inline std::atomic<bool> sAlwaysWaiting{false};
    // Threads with a lower index than this claim folders; the others wait.
    std::atomic<unsigned> mActive{0};
    // Of the listings sampled lately, the share that waited for the disk,
    // in 1/1024ths (a moving average); and the samples since the last
    // change of mActive. mLock held.
    unsigned mBlockedShare = 0;
    unsigned mSamplesSinceAdapt = 0;
    // Whether listings were seen waiting on the disk lately (or more threads
    // than the base list): then samples come often, to add threads quickly
    // (a sample costs two system calls), and the room ahead is onDisk.
    std::atomic<bool> mDiskSeen{false};
    std::mutex mLock;
    std::condition_variable mWork;  // the threads wait here for work or room
    std::condition_variable mReady; // the walk waits here for a listing under way
    std::condition_variable mIdle;  // threads not listing now (index >= mActive) wait here
    // Each group with entries left to claim, under the place of its next
    // entry: the first is the one the walk comes to first. The walk's
    // folders and the listings not yet taken own the groups; a group the
    // walk has left is gone, and leaves when it comes first.
    struct Offer
    {
        // Moves on in place while the order of the offers stays (see
        // claimLocked): only its last position changes, never its length.
        mutable Place place;
        std::uint64_t made; // offers made before it
        std::weak_ptr<Group> group;
    };
    // Offers at one place (folders deeper than places count) go newest
    // first: the order in which a depth-first walk comes to them.
    struct ByPlace
    {
        bool operator()(const Offer &a, const Offer &b) const
        {
            return a.place < b.place || (!(b.place < a.place) && a.made > b.made);
        }
    };
    std::set<Offer, ByPlace> mOffers;
    std::uint64_t mOffersMade = 0;
    std::size_t mPruneAt = 64; // mOffers' size at which the gone groups are dropped from it
    std::atomic<std::size_t> mDescriptors{0}; // held by results under way or not taken
    std::atomic<std::size_t> mBytes{0};       // held by results not taken
    std::atomic<unsigned> mThreadsWaitingForWork{0};
    std::atomic<unsigned> mThreadsWaitingForRoom{0};
    bool mWalkWaiting = false;
    bool mEnding = false;
    std::size_t mQueuedWhileWaiting = 0; // folders queued since a thread was last woken for them

    std::mutex mSpareLock;
    std::vector<std::unique_ptr<Listing>> mSpare;

    std::mutex mCloseLock;
    std::vector<UniqueFd> mToClose;

    std::vector<std::thread> mThreads;
};
