#include "EmptyFolderSearch.h"

#include "CloseBatch.h"
#include "EmptinessRule.h"
#include "Invisibility.h"
#include "ListingPrefetcher.h"
#include "Mounts.h"
#include "PosixFs.h"

#include <QScopeGuard>
#include <QSet>

#include <fnmatch.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Listings read ahead of the walk and not yet taken by it, at most: in
// folders (each holds a descriptor; never more than half the walk's own
// descriptor cap) and in bytes, while listings come from memory, and four
// times that while they wait on the disk.
constexpr std::size_t kMaxPrefetchFolders = 256;
constexpr std::size_t kMaxPrefetchBytes = 1 << 20;
constexpr std::size_t kOnDiskFactor = 4;

QByteArray bytesOf(std::string_view s)
{
    return {s.data(), static_cast<qsizetype>(s.size())};
}

QByteArray childPath(QByteArray folderPath, std::string_view name)
{
    if (!folderPath.endsWith('/'))
        folderPath += '/';
    folderPath += QByteArrayView(name.data(), static_cast<qsizetype>(name.size()));
    return folderPath;
}

bool isOutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Gone, or replaced by something that is no folder: content, not a fault.
bool isQuietOpenFailure(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

} // namespace

void EmptyFolderSearch::raiseDescriptorLimit()
{
    posixfs::raiseOpenFileLimit(4 * kMaxOpenFolders);
}

std::size_t EmptyFolderSearch::descriptorCap()
{
    // A quarter of the process's limit, so that the window, the libraries
    // and the rest of the process keep theirs.
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxOpenFolders;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), kMinOpenFolders, kMaxOpenFolders);
}

// One folder of the path being walked: what a recursive traverse call would
// keep on its stack. Frames are reused level by level, so their buffers keep
// their capacity from one folder to the next.
struct EmptyFolderSearch::Frame
{
    SharedFd fd;
    posixfs::DirectoryListing listing;
    std::vector<std::uint32_t> invisibleFiles;  // listing indices, names list part one
    std::vector<std::uint32_t> subfolders;      // listing indices, to descend into
    std::vector<std::uint32_t> emptySubfolders; // listing indices, names list part two
    // Subfolders read ahead: subfolders[k] is ahead's entry k - aheadFirst.
    std::shared_ptr<ListingPrefetcher::Group> ahead;
    std::size_t aheadFirst = 0;
    std::size_t nextSubfolder = 0;
    std::size_t pathLength = 0; // length of this folder's path in the walk's path
    bool hasContent = false;
    // The folder's identity, once known: from its parent's listing, or
    // asked of its descriptor when it is closed before the walk is done
    // with it (so that a reopened folder can be checked) or when it is
    // reported. Asked once at most.
    dev_t dev = 0;
    ino_t ino = 0;
    bool idKnown = false;
    // Whether listings of this folder give its subfolders' own inode
    // numbers, on its device (Mounts::listsOwnInodes).
    bool listingIds = false;

    void setId(dev_t device, ino_t inode)
    {
        dev = device;
        ino = inode;
        idKnown = true;
    }

    void reset(SharedFd folderFd, std::size_t length)
    {
        fd = std::move(folderFd);
        listing.clear();
        invisibleFiles.clear();
        subfolders.clear();
        emptySubfolders.clear();
        ahead.reset();
        aheadFirst = 0;
        nextSubfolder = 0;
        pathLength = length;
        hasContent = false;
        dev = 0;
        ino = 0;
        idKnown = false;
        listingIds = false;
    }

    void markContent()
    {
        // A folder with content is never reported, so its names are moot.
        hasContent = true;
        invisibleFiles.clear();
        emptySubfolders.clear();
    }

    // Content whose remaining subfolders are not looked into.
    void abandon()
    {
        markContent();
        subfolders.resize(nextSubfolder);
    }

    [[nodiscard]] bool hasSubfoldersLeft() const { return nextSubfolder < subfolders.size(); }

    [[nodiscard]] const char *currentSubfolderName() const { return listing.cName(subfolders[nextSubfolder - 1]); }

    [[nodiscard]] QByteArrayList names() const
    {
        QByteArrayList result;
        result.reserve(static_cast<qsizetype>(invisibleFiles.size() + emptySubfolders.size()));
        for (std::uint32_t i : invisibleFiles)
            result.append(bytesOf(listing.name(i)));
        for (std::uint32_t i : emptySubfolders)
            result.append(bytesOf(listing.name(i)));
        return result;
    }
};

// Where a walk does not look: mount points below the start folder that hold
// a file system of the kernel's own (or, on one file system, any other),
// and folders that match the exclusions. Checked on a subfolder before it
// is opened, so that such a folder is never even opened by the walk.
struct EmptyFolderSearch::Bounds
{
    QByteArray root;
    QSet<QByteArray> skipped;
    std::vector<std::uint64_t> skippedMounts;
    QByteArrayList patterns;
    // Every mount point below the start folder, and whether the mount table
    // could be read at all.
    QSet<QByteArray> mountPoints;
    bool mountsKnown = false;

    Bounds(const QByteArray &start, bool readMounts, bool oneFileSystem, const QByteArrayList &exclude)
        : root(start), patterns(exclude)
    {
        if (!readMounts)
            return;
        struct stat st;
        const bool haveRoot = posixfs::statPath({start.constData(), static_cast<std::size_t>(start.size())}, st) == 0;
        const QByteArray below = start.endsWith('/') ? start : start + '/';
        const QList<Mounts::Mount> mounts = Mounts::all();
        mountsKnown = !mounts.isEmpty();
        for (const Mounts::Mount &mount : mounts) {
            if (!mount.mountPoint.startsWith(below))
                continue;
            mountPoints.insert(mount.mountPoint);
            if (Mounts::isPseudoFileSystem(mount.fsType) || (oneFileSystem && haveRoot && mount.device != st.st_dev)) {
                skipped.insert(mount.mountPoint);
                skippedMounts.push_back(mount.id);
            }
        }
    }

    [[nodiscard]] bool active() const { return !skipped.isEmpty() || !patterns.isEmpty(); }

    [[nodiscard]] bool excludes(const QByteArray &folderPath, std::string_view name) const
    {
        const QByteArray child = childPath(folderPath, name);
        if (skipped.contains(child))
            return true;
        if (patterns.isEmpty())
            return false;
        const std::string nameText(name);
        const QByteArray relative = child.startsWith(root + '/') ? child.mid(root.size() + 1) : child;
        for (const QByteArray &pattern : patterns) {
            if (!pattern.contains('/')) {
                if (::fnmatch(pattern.constData(), nameText.c_str(), 0) == 0)
                    return true;
                continue;
            }
            QByteArray trimmed = pattern;
            while (trimmed.size() > 1 && trimmed.endsWith('/'))
                trimmed.chop(1);
            if (::fnmatch(trimmed.constData(), child.constData(), 0) == 0
                || ::fnmatch(trimmed.constData(), relative.constData(), 0) == 0)
                return true;
        }
        return false;
    }
};

QByteArray EmptyFolderSearch::kernelFileSystemOf(const QByteArray &path)
{
    int error = 0;
    const UniqueFd fd = posixfs::openDirectory({path.constData(), static_cast<std::size_t>(path.size())}, error);
    if (!fd)
        return {};
    const Mounts::Facts facts = Mounts::factsOf(fd.get());
    const std::optional<Mounts::Mount> mount = facts.mountId != 0 ? Mounts::byId(facts.mountId) : std::nullopt;
    if (mount && Mounts::isPseudoFileSystem(mount->fsType))
        return mount->fsType;
    return {};
}

bool EmptyFolderSearch::traverse(const FolderItem &folder, bool &isEmpty)
{
    return traverse(folder, UniqueFd(), isEmpty);
}

bool EmptyFolderSearch::traverse(const FolderItem &folder, UniqueFd startFd, bool &isEmpty)
{
    if (!folder)
        return !mStop;

    std::size_t cap = descriptorCap();
    const Bounds bounds(folder.nativePath(), !mNeverCrossMounts, mOneFileSystem, mExcludePatterns);
    const bool bounded = bounds.active();
    // The walk's own descriptors are closed in runs (and those the frames
    // still hold when the walk ends, after them).
    CloseBatch ownBatch;
    CloseBatch &closeBatch = mCloseBatch ? *mCloseBatch : ownBatch;
    mLeftFolders = &closeBatch;
    const auto forgetBatch = qScopeGuard([this] { mLeftFolders = nullptr; });
    // Reads ahead with descriptors of its own, up to half the walk's cap.
    // Made before the frames, which hand their descriptors to it to close.
    std::unique_ptr<ListingPrefetcher> prefetcher;
    if (mListingThreads > 1 && !mNeverCrossMounts) {
        const ListingPrefetcher::Room inMemory{std::min(kMaxPrefetchFolders, cap / 2), kMaxPrefetchBytes};
        const ListingPrefetcher::Room onDisk{std::min(kOnDiskFactor * kMaxPrefetchFolders, cap / 2),
                                             kOnDiskFactor * kMaxPrefetchBytes};
        prefetcher = std::make_unique<ListingPrefetcher>(mListingThreads - 1,
                                                         std::max(mListingThreads, mMaxListingThreads) - 1, onDisk,
                                                         inMemory, mIgnoreHidden);
        prefetcher->setSkippedMounts(bounds.skippedMounts);
        prefetcher->setWalkCloser(&closeBatch);
    }
    const auto share = [&](UniqueFd fd) {
        return prefetcher ? prefetcher->share(std::move(fd)) : SharedFd(std::move(fd), &closeBatch);
    };
    // What was read ahead for the subfolders of frame from its next one on
    // goes: the walk will not come to them, or not through this frame.
    const auto leaveAhead = [&](Frame &frame) {
        if (!frame.ahead)
            return;
        prefetcher->drop(*frame.ahead, std::max(frame.nextSubfolder, frame.aheadFirst) - frame.aheadFirst);
        frame.ahead.reset();
    };

    const auto openSubfolder = [this](int dirFd, const char *name, int &error) {
        return mNeverCrossMounts ? Mounts::openSubfolderAt(dirFd, name, error)
                                 : posixfs::openDirectoryAt(dirFd, name, error);
    };

    QByteArray path = folder.nativePath(); // grows and shrinks with the walk
    std::deque<Frame> frames(1); // a deque: frames never move as the walk goes deeper
    std::size_t depth = 0; // frames[0..depth] are the folders being walked
    // Folder descriptors open, the start folder's included: it is held for
    // the whole walk, and every other folder is opened from an open folder
    // above it, by name, never following a link. Deeper folders close the
    // shallow ones past the cap and reopen them when they are needed again.
    std::size_t openFolders = 0;

    const auto folderAt = [&](std::size_t level) {
        return FolderItem::fromPath(path.left(static_cast<qsizetype>(frames[level].pathLength)));
    };

    // Closes one descriptor of frames[1..depth] other than frames[keep]:
    // first one of a folder with no subfolder left (needed only to reach
    // deeper ones), the shallowest such; else the shallowest. False when
    // none can go.
    const auto closeOne = [&](std::size_t keep) -> bool {
        std::size_t victim = 0;
        for (std::size_t k = 1; k <= depth && victim == 0; ++k) {
            if (k != keep && frames[k].fd && !frames[k].hasSubfoldersLeft())
                victim = k;
        }
        for (std::size_t k = 1; k <= depth && victim == 0; ++k) {
            if (k != keep && frames[k].fd)
                victim = k;
        }
        if (victim == 0)
            return false;
        Frame &frame = frames[victim];
        struct stat st;
        if (!frame.idKnown && ::fstat(frame.fd.get(), &st) == 0)
            frame.setId(st.st_dev, st.st_ino);
        // Subfolders queued to be read ahead share the descriptor.
        leaveAhead(frame);
        frame.fd.reset();
        (void)closeBatch.flush(); // the descriptor is needed back now
        --openFolders;
        return true;
    };

    // The identity of an open folder, asked of its descriptor, and whether
    // the inode numbers listings on its volume give are folders' own, so
    // that its subfolders' identities need no asking. Mount points are told
    // by the mount table, so where it cannot be read every folder is asked.
    const auto askVolume = [&](Frame &f) {
        struct stat st;
        if (::fstat(f.fd.get(), &st) != 0)
            return;
        f.setId(st.st_dev, st.st_ino);
        f.listingIds = (bounds.mountsKnown || mNeverCrossMounts) && Mounts::listsOwnInodes(f.fd.get());
    };

    // Room for one more descriptor under the cap, which counts those
    // waiting to be closed too.
    const auto makeRoom = [&](std::size_t keep) {
        while (openFolders + static_cast<std::size_t>(closeBatch.size()) >= cap
               && (closeBatch.flush() || closeOne(keep))) {
        }
    };

    // Runs attempt() (which opens a descriptor and returns 0 or errno) with
    // room under the cap; when the process runs out of descriptors anyway,
    // closes what the listing threads hold for closing, else one of the
    // walk's, lowers the cap and tries again.
    const auto withRoom = [&](std::size_t keep, const auto &attempt) {
        makeRoom(keep);
        for (;;) {
            if (!isOutOfDescriptors(attempt()))
                return;
            if (closeBatch.flush() || (prefetcher && prefetcher->closePending()))
                continue;
            if (!closeOne(keep))
                return;
            cap = std::max(kMinOpenFolders, openFolders + 1);
        }
    };
    // open() returns a descriptor or sets error.
    const auto openWithRoom = [&](std::size_t keep, int &error, const auto &open) -> UniqueFd {
        UniqueFd fd;
        withRoom(keep, [&] {
            fd = open(error);
            return fd ? 0 : error;
        });
        return fd;
    };

    // The listing pass over frames[depth]: classify every entry, collect the
    // invisible names and the subfolders to descend into. False on a stop.
    // queued: a listing thread could have listed this folder; the time the
    // walk takes to list it itself tells the threads when they would pay.
    posixfs::ListingEnds listingEnds; // set once the start folder is open
    const auto listFolder = [&](ListingPrefetcher::Listing *ahead, bool queued) -> bool {
        Frame &frame = frames[depth];
        int typeError = 0;
        int error = 0;
        if (ahead) {
            frame.listing.swap(ahead->listing);
            typeError = ahead->typeError;
        } else if (queued && !prefetcher->started()) {
            const auto start = std::chrono::steady_clock::now();
            error = posixfs::readDirectory(frame.fd.get(), frame.listing, &typeError, listingEnds);
            prefetcher->walkListed(static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                    .count()));
        } else {
            error = posixfs::readDirectory(frame.fd.get(), frame.listing, &typeError, listingEnds);
        }
        if (error != 0) {
            frame.listing.clear();
            frame.markContent();
            folderNotListed(folderAt(depth), error);
        } else if (typeError != 0) {
            // Some entry may be anything: it is content, and the folder was
            // not fully listed.
            frame.markContent();
            folderNotListed(folderAt(depth), typeError);
        }
        mFoldersSearched.fetch_add(1, std::memory_order_relaxed);
        Invisibility invisibility;
        if (ahead) {
            invisibility = std::move(ahead->invisibility);
            if (ahead->hiddenError != 0)
                folderNotListed(folderAt(depth), ahead->hiddenError);
        }
        for (std::size_t i = 0; i < frame.listing.size() && !ahead; ++i) {
            if (frame.listing.name(i) == Invisibility::kHiddenListName) {
                if (frame.listing.entry(i).type == DT_REG) {
                    int hiddenError = 0;
                    withRoom(depth, [&] {
                        invisibility = Invisibility::forListing(frame.fd.get(), frame.listing, &hiddenError);
                        return hiddenError;
                    });
                    // It hides nothing then, and the answer may be short.
                    if (hiddenError != 0)
                        folderNotListed(folderAt(depth), hiddenError);
                }
                break;
            }
        }
        // Subfolders of a folder the walk read itself are queued to be read
        // ahead before the walk judges the entries, so that the threads start
        // on them at once (in a huge folder, long before the walk is done).
        // The first is entered at once, by the walk, unless listings wait on
        // the disk.
        // A subfolder out of bounds counts as content, unopened.
        const auto roleAt = [&](std::size_t i) {
            const EmptinessRule::Role role = EmptinessRule::roleOf(frame.listing, i, invisibility, mIgnoreHidden);
            if (bounded && role == EmptinessRule::Role::Subfolder && bounds.excludes(path, frame.listing.name(i)))
                return EmptinessRule::Role::Content;
            return role;
        };
        const bool queueFirst = prefetcher && !ahead && frame.fd;
        if (queueFirst) {
            for (std::size_t i = 0; i < frame.listing.size(); ++i) {
                if (roleAt(i) == EmptinessRule::Role::Subfolder)
                    frame.subfolders.push_back(static_cast<std::uint32_t>(i));
            }
            // While listings wait on the disk the first goes too: a thread
            // reads it while the walk judges these entries, instead of the
            // walk waiting on the disk for it.
            const std::size_t first = prefetcher->diskSeen() ? 0 : 1;
            if (frame.subfolders.size() > first) {
                // This folder's place in the walk's order: the subfolder
                // each frame above it is in.
                ListingPrefetcher::Place place;
                for (std::size_t level = 0; level < std::min(depth, ListingPrefetcher::Place::kLevels); ++level)
                    place.descend(frames[level].nextSubfolder - 1);
                frame.aheadFirst = first;
                frame.ahead = prefetcher->queue(frame.fd, frame.listing, frame.subfolders.data() + first,
                                                frame.subfolders.size() - first, place,
                                                static_cast<std::uint32_t>(first));
            }
        }
        for (std::size_t i = 0; i < frame.listing.size(); ++i) {
            if (mStop)
                return false;
            switch (roleAt(i)) {
            case EmptinessRule::Role::Subfolder:
                if (!queueFirst)
                    frame.subfolders.push_back(static_cast<std::uint32_t>(i));
                break;
            case EmptinessRule::Role::Invisible:
                if (!frame.hasContent && mReportNames)
                    frame.invisibleFiles.push_back(static_cast<std::uint32_t>(i));
                break;
            case EmptinessRule::Role::Content:
                frame.markContent();
                break;
            }
            yieldPoint();
        }
        if (ahead && ahead->subfolders) {
            // Queued by the thread that read it, by the same rule.
            if (ahead->subfolders->size() == frame.subfolders.size())
                frame.ahead = std::move(ahead->subfolders);
            else
                prefetcher->drop(*ahead->subfolders, 0);
        }
        return true;
    };

    // Reopens frames[level] after its descriptor was closed under the cap:
    // downward from the nearest open folder above it, by name, never
    // following a link, each folder checked to be the one listed before.
    // When that fails, the folders from the first one that could not be
    // reopened down to frames[level] are content and are not looked into
    // further. False then.
    const auto reopen = [&](std::size_t level) -> bool {
        std::size_t base = level;
        while (!frames[base].fd)
            --base; // frames[0] is always open
        for (std::size_t k = base + 1; k <= level; ++k) {
            Frame &above = frames[k - 1];
            int error = 0;
            UniqueFd fd = openWithRoom(k - 1, error, [&](int &e) {
                return openSubfolder(above.fd.get(), above.currentSubfolderName(), e);
            });
            bool same = false;
            if (fd) {
                struct stat st;
                same = ::fstat(fd.get(), &st) == 0 && st.st_dev == frames[k].dev && st.st_ino == frames[k].ino;
            }
            if (!same) {
                // Not there, or another folder now stands in its place.
                if (!fd && !isQuietOpenFailure(error))
                    folderNotListed(folderAt(k), error);
                for (std::size_t m = k; m <= level; ++m)
                    frames[m].abandon();
                return false;
            }
            frames[k].fd = share(std::move(fd));
            ++openFolders;
        }
        return true;
    };

    {
        int error = 0;
        UniqueFd fd = startFd ? std::move(startFd)
                              : posixfs::openDirectory({path.constData(), static_cast<std::size_t>(path.size())}, error);
        if (!fd) {
            // A start folder that is gone, or that is no folder, holds
            // nothing to report; any other failure is a folder not listed.
            if (error != ENOENT && error != ENOTDIR)
                folderNotListed(folder, error);
            return !mStop;
        }
        ++openFolders;
        // A walk that stays on the start folder's volume (it never crosses
        // mounts, or every mount below the start is left unopened) reads
        // every folder there alike.
        if (mNeverCrossMounts || (bounds.mountsKnown && bounds.mountPoints.size() == bounds.skipped.size())) {
            listingEnds = Mounts::listingEnds(fd.get(), mTrustShortListings && mNeverCrossMounts);
            if (prefetcher)
                prefetcher->setListingEnds(listingEnds);
        }
        frames[0].reset(share(std::move(fd)), static_cast<std::size_t>(path.size()));
        if (mReportIds)
            askVolume(frames[0]);
        if (!listFolder(nullptr, false))
            return false;
    }

    // The descent pass, as a loop over an explicit stack of frames.
    for (;;) {
        Frame &frame = frames[depth];
        if (frame.hasSubfoldersLeft()) {
            if (mStop)
                return false;
            const std::size_t k = frame.nextSubfolder++;
            const std::uint32_t index = frame.subfolders[k];
            std::unique_ptr<ListingPrefetcher::Listing> ahead;
            const bool queued = frame.ahead && k >= frame.aheadFirst;
            if (queued)
                ahead = prefetcher->take(*frame.ahead, k - frame.aheadFirst);
            if (!frame.fd && !reopen(depth)) {
                if (ahead)
                    prefetcher->drop(std::move(ahead));
                yieldPoint();
                continue;
            }
            // A folder read ahead is judged as it was opened and listed:
            // that was its descent, as the walk's own open would have been.
            // One removed before its listing failed to list there (the
            // kernel lists nothing of a removed folder), and is opened here.
            int error = 0;
            SharedFd childFd;
            if (ahead) {
                makeRoom(depth);
                childFd = std::move(ahead->fd);
            } else {
                childFd = share(openWithRoom(depth, error, [&](int &e) {
                    return openSubfolder(frame.fd.get(), frame.listing.cName(index), e);
                }));
            }
            if (!childFd) {
                // Gone since the listing, or replaced by a file or a link:
                // either way it counts as content. Anything else is a folder
                // that could not be listed.
                frame.markContent();
                if (!isQuietOpenFailure(error))
                    folderNotListed(FolderItem::fromPath(childPath(path, frame.listing.name(index))), error);
                yieldPoint();
                continue;
            }
            const std::size_t parentLength = static_cast<std::size_t>(path.size());
            path = childPath(std::move(path), frame.listing.name(index));
            if (!mayEnter(frame.fd.get(), childFd.get(), frame.listing.name(index), path)) {
                path.truncate(static_cast<qsizetype>(parentLength));
                if (ahead)
                    prefetcher->drop(std::move(ahead));
                frame.markContent();
                yieldPoint();
                continue;
            }
            ++openFolders;
            ++depth;
            if (frames.size() <= depth)
                frames.emplace_back();
            Frame &child = frames[depth];
            child.reset(std::move(childFd), static_cast<std::size_t>(path.size()));
            if (mReportIds) {
                // A mount point starts a volume of its own; any other folder
                // is on its parent's, as its parent's listing named it.
                if (bounds.mountPoints.contains(path)) {
                    askVolume(child);
                } else if (const std::uint64_t listed = frame.listing.entry(index).ino;
                           frame.listingIds && listed != 0) {
                    child.setId(frame.dev, listed);
                    child.listingIds = true;
                }
            }
            if (!listFolder(ahead.get(), queued))
                return false;
            if (ahead)
                prefetcher->recycle(std::move(ahead));
            continue;
        }

        // Every entry and subfolder of this folder has been judged.
        leaveAhead(frame);
        const bool empty = !frame.hasContent;
        if (empty && mReportFolders) {
            FileId id;
            if (mReportIds) {
                struct stat st;
                if (!frame.idKnown && frame.fd && ::fstat(frame.fd.get(), &st) == 0)
                    frame.setId(st.st_dev, st.st_ino);
                id = FileId{frame.dev, frame.ino};
            }
            found(folderAt(depth), mReportNames ? frame.names() : QByteArrayList{}, id);
        }
        if (depth == 0) {
            isEmpty = empty;
            return !mStop;
        }
        if (frame.fd) {
            frame.fd.reset();
            --openFolders;
        }
        --depth;
        path.truncate(static_cast<qsizetype>(frames[depth].pathLength));
        if (mStop)
            return false;
        Frame &parent = frames[depth];
        if (empty) {
            if (!parent.hasContent && mReportNames)
                parent.emptySubfolders.push_back(parent.subfolders[parent.nextSubfolder - 1]);
        } else {
            parent.markContent();
        }
        yieldPoint();
    }
}

void EmptyFolderSearch::closeLeftFolders()
{
    if (mLeftFolders)
        (void)mLeftFolders->flush();
}

void EmptyFolderSearch::found(const FolderItem &folder, QByteArrayList names, FileId id)
{
    {
        std::lock_guard lock(mFoundItemsLock);
        mFoundItems.append(FoundItem{folder, std::move(names), id});
    }
    foundItemQueued();
}

void EmptyFolderSearch::folderNotListed(const FolderItem &folder, int error)
{
    std::lock_guard lock(mUnlistedLock);
    mUnlistedFolders.append(UnlistedFolder{folder, error});
}

QList<FoundItem> EmptyFolderSearch::takeFoundItems()
{
    QList<FoundItem> taken;
    std::lock_guard lock(mFoundItemsLock);
    taken.swap(mFoundItems);
    return taken;
}

QList<EmptyFolderSearch::UnlistedFolder> EmptyFolderSearch::takeUnlistedFolders()
{
    QList<UnlistedFolder> taken;
    std::lock_guard lock(mUnlistedLock);
    taken.swap(mUnlistedFolders);
    return taken;
}
