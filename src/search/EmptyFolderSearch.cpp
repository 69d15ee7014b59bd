#include "EmptyFolderSearch.h"

#include "EmptinessRule.h"
#include "Invisibility.h"
#include "PosixFs.h"

#include <cerrno>
#include <vector>

namespace {

// Folder descriptors kept open along the path being walked. Deeper trees
// close the shallow ones and reopen them, by name, when they are needed again.
constexpr std::size_t kMaxOpenFolders = 128;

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

} // namespace

// One folder of the path being walked: what a recursive traverse call would
// keep on its stack. Frames are reused level by level, so their buffers keep
// their capacity from one folder to the next.
struct EmptyFolderSearch::Frame
{
    UniqueFd fd;
    posixfs::DirectoryListing listing;
    std::vector<std::uint32_t> invisibleFiles;  // listing indices, names list part one
    std::vector<std::uint32_t> subfolders;      // listing indices, to descend into
    std::vector<std::uint32_t> emptySubfolders; // listing indices, names list part two
    std::size_t nextSubfolder = 0;
    std::size_t pathLength = 0; // length of this folder's path in the walk's path
    bool hasContent = false;

    void reset(UniqueFd folderFd, std::size_t length)
    {
        fd = std::move(folderFd);
        listing.clear();
        invisibleFiles.clear();
        subfolders.clear();
        emptySubfolders.clear();
        nextSubfolder = 0;
        pathLength = length;
        hasContent = false;
    }

    void markContent()
    {
        // A folder with content is never reported, so its names are moot.
        hasContent = true;
        invisibleFiles.clear();
        emptySubfolders.clear();
    }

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

bool EmptyFolderSearch::traverse(const FolderItem &folder, bool &isEmpty)
{
    if (!folder)
        return !mStop;

    QByteArray path = folder.nativePath(); // grows and shrinks with the walk
    std::vector<Frame> frames(1);
    std::size_t depth = 0; // frames[0..depth] are the folders being walked
    std::size_t openFolders = 0;

    const auto folderAt = [&](std::size_t level) {
        return FolderItem::fromPath(path.left(static_cast<qsizetype>(frames[level].pathLength)));
    };

    // The listing pass over frames[depth]: classify every entry, collect the
    // invisible names and the subfolders to descend into. False on a stop.
    const auto listFolder = [&]() -> bool {
        Frame &frame = frames[depth];
        const int error = posixfs::readDirectory(frame.fd.get(), frame.listing);
        if (error != 0) {
            frame.listing.clear();
            frame.markContent();
            folderNotListed(folderAt(depth), error);
        }
        mFoldersSearched.fetch_add(1, std::memory_order_relaxed);
        const Invisibility invisibility = EmptinessRule::invisibilityOf(frame.fd.get(), frame.listing);
        for (std::size_t i = 0; i < frame.listing.size(); ++i) {
            if (mStop)
                return false;
            switch (EmptinessRule::roleOf(frame.listing, i, invisibility, mIgnoreHidden)) {
            case EmptinessRule::Role::Subfolder:
                frame.subfolders.push_back(static_cast<std::uint32_t>(i));
                break;
            case EmptinessRule::Role::Invisible:
                if (!frame.hasContent)
                    frame.invisibleFiles.push_back(static_cast<std::uint32_t>(i));
                break;
            case EmptinessRule::Role::Content:
                frame.markContent();
                break;
            }
            yieldPoint();
        }
        if (frame.subfolders.empty() && frame.fd) {
            frame.fd.reset();
            --openFolders;
        }
        return true;
    };

    // Reopens frames[level] after its descriptor was closed to save
    // descriptors: by name from the nearest open folder above it, never
    // following a link, or from the start folder's path.
    const auto reopen = [&](std::size_t level) -> int {
        std::size_t base = level;
        while (base > 0 && !frames[base].fd)
            --base;
        int error = 0;
        if (!frames[base].fd) {
            frames[0].fd = posixfs::openDirectory({path.constData(), frames[0].pathLength}, error);
            if (!frames[0].fd)
                return error;
            ++openFolders;
        }
        for (std::size_t k = base + 1; k <= level; ++k) {
            frames[k].fd = posixfs::openDirectoryAt(frames[k - 1].fd.get(), frames[k - 1].currentSubfolderName(), error);
            if (!frames[k].fd)
                return error;
            ++openFolders;
        }
        return 0;
    };

    {
        int error = 0;
        UniqueFd fd = posixfs::openDirectory({path.constData(), static_cast<std::size_t>(path.size())}, error);
        if (!fd) {
            // A start folder that is gone, or that is no folder, holds
            // nothing to report; any other failure is a folder not listed.
            if (error != ENOENT && error != ENOTDIR)
                folderNotListed(folder, error);
            return !mStop;
        }
        ++openFolders;
        frames[0].reset(std::move(fd), static_cast<std::size_t>(path.size()));
        if (!listFolder())
            return false;
    }

    // The descent pass, as a loop over an explicit stack of frames.
    for (;;) {
        Frame &frame = frames[depth];
        if (frame.nextSubfolder < frame.subfolders.size()) {
            if (mStop)
                return false;
            const std::uint32_t index = frame.subfolders[frame.nextSubfolder++];
            int error = 0;
            if (!frame.fd)
                error = reopen(depth);
            UniqueFd childFd;
            if (error == 0)
                childFd = posixfs::openDirectoryAt(frame.fd.get(), frame.listing.cName(index), error);
            if (frame.nextSubfolder == frame.subfolders.size() && frame.fd) {
                frame.fd.reset(); // this folder's last subfolder: its descriptor is done
                --openFolders;
            }
            if (!childFd) {
                // Gone since the listing, or replaced by a file or a link:
                // either way it counts as content. Anything else is a folder
                // that could not be listed.
                frame.markContent();
                if (error != ENOENT && error != ENOTDIR && error != ELOOP) {
                    folderNotListed(FolderItem::fromPath(childPath(path, frame.listing.name(index))), error);
                }
                yieldPoint();
                continue;
            }
            path = childPath(std::move(path), frame.listing.name(index));
            ++openFolders;
            if (openFolders > kMaxOpenFolders) {
                for (std::size_t k = 1; k <= depth && openFolders > kMaxOpenFolders; ++k) {
                    if (frames[k].fd) {
                        frames[k].fd.reset();
                        --openFolders;
                    }
                }
            }
            ++depth;
            if (frames.size() <= depth)
                frames.emplace_back();
            frames[depth].reset(std::move(childFd), static_cast<std::size_t>(path.size()));
            if (!listFolder())
                return false;
            continue;
        }

        // Every entry and subfolder of this folder has been judged.
        const bool empty = !frame.hasContent;
        if (empty)
            found(folderAt(depth), frame.names());
        if (frame.fd) {
            frame.fd.reset();
            --openFolders;
        }
        if (depth == 0) {
            isEmpty = empty;
            return !mStop;
        }
        --depth;
        path.truncate(static_cast<qsizetype>(frames[depth].pathLength));
        if (mStop)
            return false;
        Frame &parent = frames[depth];
        if (empty) {
            if (!parent.hasContent)
                parent.emptySubfolders.push_back(parent.subfolders[parent.nextSubfolder - 1]);
        } else {
            parent.markContent();
        }
        yieldPoint();
    }
}

void EmptyFolderSearch::found(const FolderItem &folder, QByteArrayList names)
{
    {
        std::lock_guard lock(mFoundItemsLock);
        mFoundItems.append(FoundItem{folder, std::move(names)});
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
