#pragma once

#include "Invisibility.h"
#include "PosixFs.h"
#include "UniqueFd.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Opens and lists folders ahead of the walk on a few threads. The walk queues
// the subfolders it is going to enter as soon as it has judged a folder's
// entries; the threads take the newest queue first, which is the order in
// which a depth-first walk needs them. The walk takes each result when it
// gets to that folder: a finished one, or it waits for one under way, or it
// does the work itself when no thread has begun it. What is held ahead is
// bounded in descriptors and in bytes; when that is spent, the threads wait
// for the walk.
//
// Only the reading happens ahead; the walk judges every entry itself, in its
// own order, and checks that a folder read ahead is still the one in its
// parent under that name before it uses the result.
class ListingPrefetcher
{
public:
    // One folder opened and listed ahead.
    struct Listing
    {
        UniqueFd fd;
        posixfs::DirectoryListing listing;
        int typeError = 0;
        Invisibility invisibility;
        int hiddenError = 0;
        dev_t dev = 0;
        ino_t ino = 0;
        // Something went wrong ahead (the folder could not be opened or
        // listed, descriptors ran out): the walk does it again itself, so
        // that it meets the failure as it would without reading ahead.
        bool failed = false;

        enum class State { Queued, Running, Done, Taken, Dropped };
        State state = State::Queued;
        std::size_t bytes = 0;
    };
    using Slot = std::shared_ptr<Listing>;

    ListingPrefetcher(unsigned threads, std::size_t maxDescriptors, std::size_t maxBytes);
    ~ListingPrefetcher();
    ListingPrefetcher(const ListingPrefetcher &) = delete;
    ListingPrefetcher &operator=(const ListingPrefetcher &) = delete;

    // Queues the folders `names` inside the open folder dirFd, ahead of
    // everything queued before; slots gets one slot per name (empty slots
    // when nothing can be queued now).
    void queue(int dirFd, std::vector<std::string> names, std::vector<Slot> &slots);

    // The result of slot for the walk, once: a finished listing, waiting for
    // one under way; nullptr when no thread had begun it (none will now) or
    // it failed.
    [[nodiscard]] Slot take(const Slot &slot);

    // The threads' count for this machine: 2 to 4.
    [[nodiscard]] static unsigned defaultThreads();

private:
    // The subfolders of one folder. A group goes when the threads are done
    // with it, always under mLock, and gives its descriptor back then.
    struct Group
    {
        explicit Group(std::size_t &descriptors) : descriptorCount(descriptors) {}
        ~Group() { --descriptorCount; }
        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;

        std::size_t &descriptorCount;
        UniqueFd dirFd; // a duplicate of the walk's descriptor of the folder
        std::vector<std::string> names;
        std::vector<Slot> slots;
        std::size_t next = 0;
    };

    void run();
    void work(const Group &group, const std::string &name, Listing &result) const;

    const std::size_t mMaxDescriptors;
    const std::size_t mMaxBytes;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::shared_ptr<Group>> mGroups; // newest first
    std::size_t mDescriptors = 0; // held by groups and by results not taken
    std::size_t mBytes = 0;       // held by results not taken
    bool mEnding = false;
    std::vector<std::thread> mThreads;
};
