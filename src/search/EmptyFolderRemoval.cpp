#include "EmptyFolderRemoval.h"

#include "ByteText.h"
#include "EmptinessRule.h"
#include "EmptyFolderSearch.h"
#include "FolderItem.h"
#include "PosixFs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace EmptyFolderRemoval {

namespace {

// Each level below the folder holds one descriptor while it is emptied.
constexpr int kMaxDepth = 256;

std::function<void(Stage, const QByteArray &)> gHook;

void hook(Stage stage, const QByteArray &path)
{
    if (gHook)
        gHook(stage, path);
}

QString quoted(const QByteArray &path)
{
    return QStringLiteral("\u201c%1\u201d").arg(ByteText::toDisplayText(path));
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Result failure(int error, const QString &message)
{
    return Result{error, message};
}

QByteArray childPath(const QByteArray &folder, const char *name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The search itself, asked once more about one folder; a folder it cannot
// list counts as content.
class RecheckSearch : public EmptyFolderSearch
{
public:
    int unlistedError = 0;
    QByteArray unlistedPath;

protected:
    void found(const FolderItem &, QByteArrayList) override {}
    void folderNotListed(const FolderItem &folder, int error) override
    {
        if (unlistedError == 0) {
            unlistedError = error;
            unlistedPath = folder.nativePath();
        }
    }
};

class Remover
{
public:
    Remover(dev_t device, QByteArray topPath) : mDevice(device), mTopPath(std::move(topPath)) {}

    [[nodiscard]] const Result &result() const { return mResult; }

    // Empties and removes the folder name inside parentFd, which was listed
    // (lstat) as listed.
    bool removeSubfolder(int parentFd, const char *name, const struct stat &listed, const QByteArray &path, int depth)
    {
        if (depth > kMaxDepth)
            return fail(ELOOP, QStringLiteral("%1 is nested too deeply to be deleted safely.").arg(quoted(mTopPath)));
        if (listed.st_dev != mDevice)
            return fail(EXDEV, QStringLiteral("%1 holds another volume: %2.").arg(quoted(mTopPath), quoted(path)));
        hook(Stage::Opening, path);
        UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            const int error = errno;
            if (error == ENOENT && depth > 0)
                return true; // gone meanwhile: nothing left to remove
            if (error == ENOTDIR || error == ELOOP)
                return changed(path);
            return fail(error, QStringLiteral("%1 could not be opened: %2").arg(quoted(path), systemText(error)));
        }
        struct stat opened;
        if (::fstat(fd.get(), &opened) != 0 || !sameFile(opened, listed))
            return changed(path);
        if (!emptyOut(fd.get(), path, depth))
            return false;
        hook(Stage::Removing, path);
        // The name must still stand for the folder just emptied.
        struct stat now;
        if (::fstatat(parentFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, listed))
            return changed(path);
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) {
            const int error = errno;
            if (error == ENOTEMPTY || error == EEXIST)
                return notEmpty(path);
            return fail(error, QStringLiteral("%1 could not be deleted: %2").arg(quoted(path), systemText(error)));
        }
        return true;
    }

private:
    // Removes everything in the open folder dirFd, which must hold nothing
    // but invisible entries and folders that are empty by the same rule.
    // Nothing in a folder is removed before all of its entries are judged.
    bool emptyOut(int dirFd, const QByteArray &path, int depth)
    {
        posixfs::DirectoryListing listing;
        if (const int error = posixfs::readDirectory(dirFd, listing); error != 0)
            return fail(error, QStringLiteral("%1 could not be read: %2").arg(quoted(path), systemText(error)));
        int hiddenError = 0;
        const Invisibility invisibility = EmptinessRule::invisibilityOf(dirFd, listing, &hiddenError);
        // Without its list of hidden names nothing here can be judged.
        if (hiddenError != 0)
            return fail(hiddenError, QStringLiteral("%1 could not be read: %2")
                                         .arg(quoted(childPath(path, ".hidden")), systemText(hiddenError)));
        std::vector<std::size_t> subfolders, invisibles;
        for (std::size_t i = 0; i < listing.size(); ++i) {
            switch (EmptinessRule::roleOf(listing, i, invisibility, false)) {
            case EmptinessRule::Role::Subfolder:
                subfolders.push_back(i);
                break;
            case EmptinessRule::Role::Invisible:
                invisibles.push_back(i);
                break;
            case EmptinessRule::Role::Content:
                return notEmpty(childPath(path, listing.cName(i)));
            }
        }
        for (std::size_t i : subfolders) {
            const char *name = listing.cName(i);
            struct stat listed;
            if (::fstatat(dirFd, name, &listed, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                const int error = errno;
                return fail(error, QStringLiteral("%1 could not be read: %2")
                                       .arg(quoted(childPath(path, name)), systemText(error)));
            }
            if (!S_ISDIR(listed.st_mode))
                return changed(childPath(path, name));
            if (!removeSubfolder(dirFd, name, listed, childPath(path, name), depth + 1))
                return false;
        }
        for (std::size_t i : invisibles) {
            const char *name = listing.cName(i);
            if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
                continue;
            const int error = errno;
            if (error == EISDIR)
                return changed(childPath(path, name)); // a folder now stands under that name
            return fail(error, QStringLiteral("%1 could not be deleted: %2")
                                   .arg(quoted(childPath(path, name)), systemText(error)));
        }
        return true;
    }

    bool notEmpty(const QByteArray &content)
    {
        if (content == mTopPath)
            return fail(ENOTEMPTY, QStringLiteral("%1 is no longer empty.").arg(quoted(mTopPath)));
        return fail(ENOTEMPTY, QStringLiteral("%1 is no longer empty: it holds %2.").arg(quoted(mTopPath), quoted(content)));
    }

    bool changed(const QByteArray &path)
    {
        return fail(EBUSY, QStringLiteral("%1 changed while it was being deleted.").arg(quoted(path)));
    }

    bool fail(int error, const QString &message)
    {
        mResult = failure(error, message);
        return false;
    }

    dev_t mDevice;
    QByteArray mTopPath;
    Result mResult;
};

struct Located
{
    UniqueFd parent;
    std::string name;
    struct stat st;
};

// Opens the folder at path one name at a time, from "/" or the current
// folder, never following a link: a link that has taken the place of a
// folder above the item must not lead the removal out of the tree.
UniqueFd openFolderByNames(std::string_view path, int &error)
{
    UniqueFd fd(::open(path.starts_with('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return {};
    }
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string name(path.substr(pos, end - pos));
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            error = EINVAL;
            return {};
        }
        UniqueFd next = posixfs::openDirectoryAt(fd.get(), name.c_str(), error);
        if (!next) {
            struct stat st;
            if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = ELOOP;
            return {};
        }
        fd = std::move(next);
    }
    return fd;
}

// Opens the folder that holds path and looks at path's last name in it
// without following a link, neither there nor on the way to it.
Result locate(const QByteArray &path, Located &out)
{
    std::string_view folder, name;
    posixfs::splitPath({path.constData(), static_cast<std::size_t>(path.size())}, folder, name);
    if (name.empty() || name == "." || name == "..")
        return failure(EINVAL, QStringLiteral("%1 is no item that can be deleted.").arg(quoted(path)));
    int error = 0;
    out.parent = openFolderByNames(folder.empty() ? std::string_view(".") : folder, error);
    if (!out.parent) {
        if (error == ENOENT || error == ENOTDIR)
            return failure(ENOENT, QStringLiteral("%1 no longer exists.").arg(quoted(path)));
        if (error == ELOOP)
            return failure(ELOOP, QStringLiteral("%1 could not be reached: a folder on its path is now a link.")
                                      .arg(quoted(path)));
        return failure(error, QStringLiteral("%1 could not be reached: %2").arg(quoted(path), systemText(error)));
    }
    out.name.assign(name);
    if (::fstatat(out.parent.get(), out.name.c_str(), &out.st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        if (error == ENOENT)
            return failure(ENOENT, QStringLiteral("%1 no longer exists.").arg(quoted(path)));
        return failure(error, QStringLiteral("%1 could not be reached: %2").arg(quoted(path), systemText(error)));
    }
    return {};
}

Result removeLocatedFolder(const QByteArray &path, const Located &located)
{
    if (S_ISLNK(located.st.st_mode))
        return failure(ELOOP, QStringLiteral("%1 is a link, not a folder.").arg(quoted(path)));
    if (!S_ISDIR(located.st.st_mode))
        return failure(ENOTDIR, QStringLiteral("%1 is no longer a folder.").arg(quoted(path)));
    struct stat parent;
    if (::fstat(located.parent.get(), &parent) != 0 || parent.st_dev != located.st.st_dev)
        return failure(EXDEV, QStringLiteral("%1 is a volume of its own, not a folder that can be deleted.").arg(quoted(path)));

    // Invisible folders are looked into too: what they hold goes with the folder.
    const Recheck recheck = recheckFolder(path, false);
    if (recheck.unreadableError != 0) {
        return failure(recheck.unreadableError, QStringLiteral("%1 could not be read: %2")
                                                    .arg(quoted(recheck.unreadablePath), systemText(recheck.unreadableError)));
    }
    if (!recheck.isEmpty)
        return failure(ENOTEMPTY, QStringLiteral("%1 is no longer empty.").arg(quoted(path)));

    Remover remover(located.st.st_dev, path);
    if (!remover.removeSubfolder(located.parent.get(), located.name.c_str(), located.st, path, 0))
        return remover.result();
    return {};
}

} // namespace

Recheck recheckFolder(const QByteArray &path, bool ignoreHidden)
{
    RecheckSearch search;
    search.mIgnoreHidden = ignoreHidden;
    Recheck result;
    (void)search.traverse(FolderItem::fromPath(path), result.isEmpty);
    result.unreadableError = search.unlistedError;
    result.unreadablePath = search.unlistedPath;
    return result;
}

void setHookForTesting(std::function<void(Stage, const QByteArray &)> fn)
{
    gHook = std::move(fn);
}

Result removeFolder(const QByteArray &path)
{
    Located located;
    if (Result r = locate(path, located); !r.removed())
        return r;
    return removeLocatedFolder(path, located);
}

Result removeItem(const QByteArray &path)
{
    Located located;
    if (Result r = locate(path, located); !r.removed())
        return r;
    if (S_ISDIR(located.st.st_mode))
        return removeLocatedFolder(path, located);
    if (!Invisibility::forFolder(located.parent.get()).isInvisible(located.name))
        return failure(EPERM, QStringLiteral("%1 is visible: only invisible files are deleted for good.").arg(quoted(path)));
    if (::unlinkat(located.parent.get(), located.name.c_str(), 0) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return failure(ENOENT, QStringLiteral("%1 no longer exists.").arg(quoted(path)));
        if (error == EISDIR)
            return failure(EBUSY, QStringLiteral("%1 changed while it was being deleted.").arg(quoted(path)));
        return failure(error, QStringLiteral("%1 could not be deleted: %2").arg(quoted(path), systemText(error)));
    }
    return {};
}

} // namespace EmptyFolderRemoval
