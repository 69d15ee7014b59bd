#pragma once

#include "FoundItem.h"
#include "UniqueFd.h"

#include <QList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

class CloseBatch;

// Finds the folders of a tree that are empty: a folder is empty when it holds
// no visible non-folder entry and every folder in it is empty by the same
// rule. Invisible files, links and special files never make a folder
// non-empty; a folder that cannot be listed always does.
//
// The search touches no window. The main window derives from it and runs
// traverse on its search thread; the command-line tool runs it directly.
// Subclasses hook in through found, foundItemQueued, folderNotListed and
// yieldPoint.
class EmptyFolderSearch
{
public:
    struct UnlistedFolder
    {
        FolderItem folder;
        int error; // errno
    };

    EmptyFolderSearch() = default;
    virtual ~EmptyFolderSearch() = default;
    EmptyFolderSearch(const EmptyFolderSearch &) = delete;
    EmptyFolderSearch &operator=(const EmptyFolderSearch &) = delete;

    // Walks the tree below folder and reports every empty folder through
    // found, deepest first: a folder after everything below it, subfolders in
    // listing order. Returns false when a stop was requested and the walk was
    // abandoned, else true; isEmpty is written only on a completed walk of
    // folder (callers set it to false first). A missing folder reports
    // nothing. Works relative to folder descriptors, so neither the depth of
    // the tree nor the length of its paths is limited; the start folder is
    // held open for the whole walk, and nothing outside it is entered even
    // when folders of the tree are moved or replaced by links meanwhile.
    bool traverse(const FolderItem &folder, bool &isEmpty);
    // The same for a folder already open as folderFd (its path is
    // folder's): nothing on the way to it is looked up again.
    bool traverse(const FolderItem &folder, UniqueFd folderFd, bool &isEmpty);

    // Every record found has queued so far, in order; leaves the queue empty.
    [[nodiscard]] QList<FoundItem> takeFoundItems();
    // The folders that could not be listed so far, in the order met; leaves
    // the list empty.
    [[nodiscard]] QList<UnlistedFolder> takeUnlistedFolders();

    // The most folder descriptors a walk keeps open: a quarter of the
    // process's RLIMIT_NOFILE, from kMinOpenFolders to kMaxOpenFolders,
    // leaving most of it to the rest of the process.
    [[nodiscard]] static std::size_t descriptorCap();
    static constexpr std::size_t kMinOpenFolders = 4;
    static constexpr std::size_t kMaxOpenFolders = 4096;
    // The type of the kernel's own file system ("proc", "sysfs", ...) that
    // the folder at path lies on, or empty: such a folder is never searched.
    [[nodiscard]] static QByteArray kernelFileSystemOf(const QByteArray &path);

    // Raises the process's soft RLIMIT_NOFILE, where the hard one allows, so
    // that descriptorCap reaches kMaxOpenFolders: a walk that keeps every
    // folder of its path open never has to reopen one. Programs call it once
    // at start.
    static void raiseDescriptorLimit();

    // Folders listed by traverse since this object was made.
    [[nodiscard]] std::uint64_t foldersSearched() const { return mFoldersSearched.load(std::memory_order_relaxed); }

    // A stop of the current walk was requested; read at every entry and
    // before every subfolder.
    std::atomic<bool> mStop{false};
    // Invisible folders are not looked into and count as content.
    bool mIgnoreHidden = false;
    // Folders on another file system than the start folder's are not looked
    // into and count as content. (Those of the kernel's own file systems,
    // proc, sysfs and the like, never are.)
    bool mOneFileSystem = false;
    // Folders that match one of these globs are not looked into, not
    // reported, and count as content: a pattern without "/" is matched
    // against a folder's name, one with "/" against its path (absolute, or
    // from the start folder).
    QByteArrayList mExcludePatterns;
    // Each empty folder is reported to found; without, found is never
    // called (for callers that only ask whether the start folder is empty).
    bool mReportFolders = true;
    // Each report names what the folder holds; without, found gets an empty
    // list (for callers that show only the folders).
    bool mReportNames = true;
    // Each report carries the folder's device and inode, asked of the
    // kernel once the folder is judged; without, found gets an unknown id
    // (for callers that only ask whether a folder is empty).
    bool mReportIds = true;
    // The walk never opens a folder past a mount point (bind mounts
    // included): such a subfolder counts as content, and folderNotListed
    // gets it with EXDEV. The walk then lists every folder itself, and does
    // not read the mount table (which otherwise tells it the kernel's file
    // systems, and with mOneFileSystem other volumes, to leave unopened).
    bool mNeverCrossMounts = false;
    // With mNeverCrossMounts, on a volume that fills every folder read
    // (Mounts::listingEnds): a read that comes back well short ends the
    // folder's listing, one system call less per folder where the volume
    // does not tell a folder's end by itself. The kernel does not promise
    // it, so only for a walk whose answer is checked again exactly before
    // anything depends on it.
    bool mTrustShortListings = false;
    // Threads the walk runs on, its own included: the others open and list
    // folders ahead of it. 1 walks on the calling thread alone (for slow
    // network file systems, and to compare). The reports, their order, the
    // stops and the yield points are the same either way.
    unsigned mListingThreads = 1;
    // With mListingThreads above 1: the most threads, the walk's own
    // included, while listings wait on the disk (a cold cache, a slow
    // disk); the walk keeps that many listings in flight then. 0 or less
    // than mListingThreads: mListingThreads always.
    unsigned mMaxListingThreads = 0;
    // Where the descriptors of folders the walk leaves wait to be closed: a
    // batch shared with walks on other threads (whose numbers interleave
    // with this walk's), which the caller flushes; null: one of the walk's
    // own, flushed as the walk returns.
    CloseBatch *mCloseBatch = nullptr;

protected:
    // Reports one empty folder. By default it appends a FoundItem to
    // mFoundItems under the queue's lock and then calls foundItemQueued.
    virtual void found(const FolderItem &folder, QByteArrayList names, FileId id);
    // Called on the searching thread after found has queued a record.
    virtual void foundItemQueued() {}
    // A folder that could not be listed, or not fully: its listing failed,
    // the type of some entry could not be read (that entry counts as
    // content), or its ".hidden" file could not be read (it hides nothing).
    // By default it is kept for takeUnlistedFolders.
    virtual void folderNotListed(const FolderItem &folder, int error);
    // Called after every entry of a listing and after every subfolder.
    virtual void yieldPoint() {}
    // Closes now the descriptors of folders the walk has left, which wait
    // to be closed in a batch: for a yieldPoint about to hold the walk, so
    // that a walk on hold keeps open only the folders it is in. On the
    // walk's thread.
    void closeLeftFolders();
    // Whether the walk looks into the folder name, just opened as folderFd
    // inside the open folder parentFd (path is its full path). A folder not
    // looked into counts as content. The start folder is not asked.
    virtual bool mayEnter(int parentFd, int folderFd, std::string_view name, const QByteArray &path)
    {
        (void)parentFd, (void)folderFd, (void)name, (void)path;
        return true;
    }

    std::mutex mFoundItemsLock;
    QList<FoundItem> mFoundItems;

private:
    struct Frame;
    struct Bounds;

    std::mutex mUnlistedLock;
    QList<UnlistedFolder> mUnlistedFolders;
    std::atomic<std::uint64_t> mFoldersSearched{0};
    CloseBatch *mLeftFolders = nullptr; // while traverse runs
};
