#include "EmptyFolderRemoval.h"

#include "ByteText.h"
#include "CloseBatch.h"
#include "EmptinessRule.h"
#include "EmptyFolderSearch.h"
#include "FolderItem.h"
#include "FreedesktopTrash.h"
#include "Mounts.h"
#include "PosixFs.h"
#include "ProtectedFolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace EmptyFolderRemoval {

namespace {

using FreedesktopTrash::TrashFolders;

// Each level below the folder holds one descriptor while it is emptied.
constexpr int kMaxDepth = 256;

std::function<void(Stage, const QByteArray &)> gHook;

void hook(Stage stage, const QByteArray &path)
{
    if (gHook)
        gHook(stage, path);
}

QString shown(const QByteArray &path)
{
    return ByteText::toDisplayText(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Action left(Outcome outcome, int error, const QString &why)
{
    return Action{outcome, error, why, {}, {}};
}

Action failed(int error, const QString &why)
{
    return left(Outcome::Failed, error, why);
}

Action notEmpty(const QString &why = QStringLiteral("it is no longer empty"))
{
    return left(Outcome::Kept, ENOTEMPTY, why);
}

Action changed()
{
    return failed(EBUSY, QStringLiteral("it changed while it was being cleaned up"));
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The open folder fd once more, with its own position for reading it (a
// dup would share the position, and a second listing would see nothing).
UniqueFd reopen(int fd)
{
    return UniqueFd(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The search itself, asked once more about one folder. A folder it cannot
// list counts as content; so do mount points and Trash folders, which a
// clean-up never takes along.
class RecheckSearch : public EmptyFolderSearch
{
public:
    RecheckSearch(const TrashFolders &trash, const ProtectedFolders *protection)
        : mTrash(trash), mProtection(protection)
    {
        // Only the answer counts: no reports, no names, no ids. The kernel
        // refuses to open any mount point on the way.
        mReportFolders = false;
        mReportNames = false;
        mReportIds = false;
        mNeverCrossMounts = true;
    }

    int unlistedError = 0;
    QByteArray unlistedPath;
    QByteArray mountPoint;
    QByteArray trashFolder;
    QByteArray protectedFolder;
    QString protectedReason;

protected:
    void folderNotListed(const FolderItem &folder, int error) override
    {
        if (error == EXDEV) {
            if (mountPoint.isEmpty())
                mountPoint = folder.nativePath();
            return;
        }
        if (unlistedError == 0) {
            unlistedError = error;
            unlistedPath = folder.nativePath();
        }
    }
    bool mayEnter(int parentFd, int folderFd, std::string_view name, const QByteArray &path) override
    {
        if (mTrash.isTrash(parentFd, name, folderFd)) {
            if (trashFolder.isEmpty())
                trashFolder = path;
            return false;
        }
        if (mProtection) {
            // Not a mount point (the walk opens none): the other reasons.
            if (const QString reason = mProtection->reasonFor(path, parentFd); !reason.isEmpty()) {
                if (protectedFolder.isEmpty()) {
                    protectedFolder = path;
                    protectedReason = reason;
                }
                return false;
            }
        }
        return true;
    }

private:
    const TrashFolders &mTrash;
    const ProtectedFolders *mProtection;
};

// How a judge reads each folder: Exact where its answer decides; Quick
// (trusting short reads, see EmptyFolderSearch::mTrustShortListings) before
// a move or a deletion, whose folder is judged again exactly afterwards:
// where it went, or as its deletion is planned.
enum class Reading { Exact, Quick };

// The batch of descriptors to close that the judges of a clean-up on
// several threads share (see actOnAll), on the threads acting for it.
thread_local CloseBatch *tCleanupCloses = nullptr;

// The rule applied to the open folder fd (at path): nullopt when it is
// empty, else why it may not go.
std::optional<Action> judge(int fd, const QByteArray &path, bool ignoreHidden, const TrashFolders &trash,
                            const ProtectedFolders &protection, Reading reading)
{
    RecheckSearch search(trash, &protection);
    search.mIgnoreHidden = ignoreHidden;
    search.mTrustShortListings = reading == Reading::Quick;
    search.mCloseBatch = tCleanupCloses;
    bool isEmpty = false;
    (void)search.traverse(FolderItem::fromPath(path), reopen(fd), isEmpty);
    // Nothing the judge opened stays open while the folder is acted on
    // (some network file systems refuse to move a folder in use).
    if (tCleanupCloses)
        (void)tCleanupCloses->flush();
    if (!search.mountPoint.isEmpty())
        return left(Outcome::Kept, EXDEV, QStringLiteral("it holds a mount point, %1").arg(shown(search.mountPoint)));
    if (!search.trashFolder.isEmpty())
        return notEmpty(QStringLiteral("it holds a Trash folder, %1").arg(shown(search.trashFolder)));
    if (!search.protectedFolder.isEmpty()) {
        return notEmpty(QStringLiteral("it holds a protected folder, %1 (%2)")
                            .arg(shown(search.protectedFolder), search.protectedReason));
    }
    if (search.unlistedError != 0) {
        return failed(search.unlistedError, QStringLiteral("%1 could not be read: %2")
                                                .arg(shown(search.unlistedPath), systemText(search.unlistedError)));
    }
    if (!isEmpty)
        return notEmpty();
    return std::nullopt;
}

// The folder of a target, reached and checked, with its parent held.
struct Reached
{
    QByteArray path; // as found, without a trailing separator
    UniqueFd parent;
    QByteArray name;
    UniqueFd folder;
    struct stat st{};
};

Action whyNotOpened(int error)
{
    if (error == ENOENT)
        return failed(ENOENT, QStringLiteral("it no longer exists"));
    if (error == ELOOP || error == ENOTDIR)
        return failed(ELOOP, QStringLiteral("a folder above it was replaced or is now a symbolic link"));
    return failed(error, systemText(error));
}

// Walks from "/" to the target, one name at a time, never through a link,
// and checks what it finds there.
Action protectedFolder(const QString &reason)
{
    Action action = left(Outcome::Kept, EPERM, QStringLiteral("protected: %1").arg(reason));
    action.protectedReason = reason;
    return action;
}

std::optional<Action> reach(const Target &target, const TrashFolders &trash, const ProtectedFolders &protection,
                            Reached &out)
{
    QByteArray path = target.path;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    QByteArray root = target.root.isEmpty() ? QByteArray("/") : target.root;
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    if (!path.startsWith('/') || path.contains('\0'))
        return failed(EINVAL, QStringLiteral("it has no valid path"));
    if (path == root)
        return protectedFolder(QStringLiteral("searched folder"));
    if (!path.startsWith(root == "/" ? root : root + '/'))
        return failed(EINVAL, QStringLiteral("it is not inside the searched folder"));
    out.path = path;

    const QByteArrayList names = path.mid(1).split('/');
    UniqueFd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at)
        return failed(errno, systemText(errno));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names[i];
        if (name.isEmpty() || name == "." || name == "..")
            return failed(EINVAL, QStringLiteral("it has no valid path"));
        const bool last = i == names.size() - 1;
        // Opened as a folder, never through a link, then asked what it is:
        // what is checked is what was opened. Only a name that cannot be
        // opened so is looked at without opening it, to tell why.
        int error = 0;
        UniqueFd next = posixfs::openDirectoryAt(at.get(), name.constData(), error);
        struct stat st;
        if (!next) {
            if (::fstatat(at.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return whyNotOpened(errno);
            if (S_ISLNK(st.st_mode))
                return last ? failed(ELOOP, QStringLiteral("it is now a symbolic link")) : whyNotOpened(ELOOP);
            if (!S_ISDIR(st.st_mode))
                return last ? failed(ENOTDIR, QStringLiteral("it is no longer a folder")) : whyNotOpened(ENOTDIR);
            return error == ENOENT ? whyNotOpened(ENOENT) : changed();
        }
        if (::fstat(next.get(), &st) != 0)
            return changed();
        if (last && target.id.isKnown() && FileId{st.st_dev, st.st_ino} != target.id)
            return failed(EBUSY, QStringLiteral("it was replaced by another folder since the search"));
        if (trash.isTrash(at.get(), {name.constData(), static_cast<std::size_t>(name.size())}, st))
            return failed(EPERM, QStringLiteral("it is in the Trash"));
        if (last) {
            if (const QString reason = protection.reasonFor(path, at.get(), next.get()); !reason.isEmpty())
                return protectedFolder(reason);
            out.parent = std::move(at);
            out.name = name;
            out.folder = std::move(next);
            out.st = st;
            return std::nullopt;
        }
        at = std::move(next);
    }
    return failed(EINVAL, QStringLiteral("it has no valid path"));
}

// Puts a folder that must not go back where it was, and says why it stayed.
Action putBack(const FreedesktopTrash::Bin &bin, const QByteArray &trashedName, const Reached &reached, Action why)
{
    const FreedesktopTrash::Status back =
        FreedesktopTrash::putBack(bin, trashedName, reached.parent.get(), reached.name.constData());
    if (!back.ok())
        return failed(why.error, why.why + QStringLiteral("; ") + back.why);
    why.why += QStringLiteral(", so it was put back");
    return why;
}

// Empties and removes a folder that was set aside, as planned beforehand:
// first every folder in it is judged, and checked to be one this process
// can empty, then the names judged are removed, bottom-up.
class Deletion
{
public:
    Deletion(bool ignoreHidden, const TrashFolders &trash, const ProtectedFolders &protection)
        : mIgnoreHidden(ignoreHidden), mTrash(trash), mProtection(protection)
    {
    }

    // Plans the removal of the open folder fd; shownPath names it for the
    // user. nullopt when all of it can go.
    std::optional<Action> plan(int fd, const struct stat &st, const QByteArray &shownPath)
    {
        mFolders.clear();
        mFolders.push_back(Planned{0, {}, st.st_dev, st.st_ino, {}, {}});
        const UniqueFd own = reopen(fd);
        if (!own)
            return failed(errno, systemText(errno));
        return planFolder(own.get(), 0, shownPath, 0);
    }

    // Carries out the plan: the folder is the entry name in parentFd;
    // currentPath is where it now is, shownPath where it was found.
    std::optional<Action> execute(int parentFd, const QByteArray &name, const QByteArray &currentPath,
                                  const QByteArray &shownPath)
    {
        return executeFolder(parentFd, name, 0, currentPath, shownPath);
    }

private:
    struct Planned
    {
        std::size_t parent;
        QByteArray name;
        dev_t dev;
        ino_t ino;
        std::vector<QByteArray> files;      // invisible non-folders, to unlink
        std::vector<std::size_t> subfolders; // planned folders
    };

    // Whether this process may remove the entry with the lstat entry from
    // the folder with the fstat folder: a sticky folder that is not ours
    // lets us remove only our own entries.
    [[nodiscard]] static bool mayRemoveFrom(const struct stat &folder, const struct stat &entry)
    {
        const uid_t me = ::geteuid();
        return !(folder.st_mode & S_ISVTX) || me == 0 || folder.st_uid == me || entry.st_uid == me;
    }

    std::optional<Action> planFolder(int fd, std::size_t index, const QByteArray &shownPath, int depth)
    {
        if (depth > kMaxDepth)
            return failed(ELOOP, QStringLiteral("it is nested too deeply to be deleted safely"));
        posixfs::DirectoryListing listing;
        if (const int error = posixfs::readDirectory(fd, listing); error != 0)
            return failed(error, QStringLiteral("%1 could not be read: %2").arg(shown(shownPath), systemText(error)));
        int hiddenError = 0;
        const Invisibility invisibility = EmptinessRule::invisibilityOf(fd, listing, &hiddenError);
        // Without its list of hidden names nothing here can be judged.
        if (hiddenError != 0)
            return failed(hiddenError, QStringLiteral("%1 could not be read: %2")
                                           .arg(shown(childPath(shownPath, ".hidden")), systemText(hiddenError)));
        struct stat self;
        if (::fstat(fd, &self) != 0)
            return failed(errno, systemText(errno));
        if (!listing.empty() && ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            const int error = errno;
            return failed(error, QStringLiteral("%1 cannot be emptied: %2").arg(shown(shownPath), systemText(error)));
        }
        for (std::size_t i = 0; i < listing.size(); ++i) {
            const QByteArray name(listing.cName(i));
            const QByteArray inner = childPath(shownPath, name);
            const EmptinessRule::Role role = EmptinessRule::roleOf(listing, i, invisibility, mIgnoreHidden);
            if (role == EmptinessRule::Role::Content)
                return notEmpty(QStringLiteral("it is no longer empty: it holds %1").arg(shown(inner)));
            struct stat st;
            if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return failed(errno, QStringLiteral("%1 could not be read: %2").arg(shown(inner), systemText(errno)));
            }
            if (!mayRemoveFrom(self, st)) {
                return failed(EPERM, QStringLiteral("%1 cannot be deleted: it belongs to another user")
                                         .arg(shown(inner)));
            }
            if (role == EmptinessRule::Role::Invisible) {
                if (S_ISDIR(st.st_mode))
                    return changed();
                std::vector<QByteArray> &files = mFolders[index].files;
                const auto isHiddenList = [](const QByteArray &file) {
                    return std::string_view(file.constData(), static_cast<std::size_t>(file.size()))
                        == Invisibility::kHiddenListName;
                };
                if (isHiddenList(name) || files.empty() || !isHiddenList(files.back()))
                    files.push_back(name);
                else
                    files.insert(files.end() - 1, name);
                continue;
            }
            if (!S_ISDIR(st.st_mode))
                return changed();
            int error = 0;
            const UniqueFd sub = Mounts::openSubfolderAt(fd, name.constData(), error);
            if (!sub && error == EXDEV)
                return left(Outcome::Kept, EXDEV, QStringLiteral("it holds a mount point, %1").arg(shown(inner)));
            struct stat opened;
            if (!sub || ::fstat(sub.get(), &opened) != 0 || !sameFile(opened, st))
                return changed();
            if (mTrash.isTrash(fd, {name.constData(), static_cast<std::size_t>(name.size())}, st))
                return notEmpty(QStringLiteral("it holds a Trash folder, %1").arg(shown(inner)));
            if (const QString reason = mProtection.reasonFor(inner, fd); !reason.isEmpty())
                return notEmpty(QStringLiteral("it holds a protected folder, %1 (%2)").arg(shown(inner), reason));
            const std::size_t subIndex = mFolders.size();
            mFolders.push_back(Planned{index, name, st.st_dev, st.st_ino, {}, {}});
            mFolders[index].subfolders.push_back(subIndex);
            if (std::optional<Action> problem = planFolder(sub.get(), subIndex, inner, depth + 1))
                return problem;
        }
        return std::nullopt;
    }

    std::optional<Action> executeFolder(int parentFd, const QByteArray &name, std::size_t index,
                                        const QByteArray &currentPath, const QByteArray &shownPath)
    {
        const Planned &planned = mFolders[index];
        hook(Stage::Opening, currentPath);
        int error = 0;
        // Never into a mount made since the plan.
        const UniqueFd fd = Mounts::openSubfolderAt(parentFd, name.constData(), error);
        struct stat st;
        if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_dev != planned.dev || st.st_ino != planned.ino)
            return changed();
        for (std::size_t sub : planned.subfolders) {
            const QByteArray &subName = mFolders[sub].name;
            if (std::optional<Action> problem = executeFolder(fd.get(), subName, sub, childPath(currentPath, subName),
                                                              childPath(shownPath, subName)))
                return problem;
        }
        // Names hidden by ".hidden" are judged once more, just before they
        // go: a name that has become visible is content. ".hidden" itself
        // goes last, so that no name loses its place in it while it stays.
        if (!planned.files.empty()) {
            const Invisibility now = Invisibility::forFolder(fd.get());
            for (const QByteArray &file : planned.files) {
                if (!now.isInvisible({file.constData(), static_cast<std::size_t>(file.size())}))
                    return notEmpty(QStringLiteral("it is no longer empty: it holds %1")
                                        .arg(shown(childPath(shownPath, file))));
            }
        }
        for (const QByteArray &file : planned.files) {
            if (::unlinkat(fd.get(), file.constData(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno == EISDIR)
                return changed(); // a folder now stands under that name
            return failed(errno, QStringLiteral("%1 could not be deleted: %2")
                                     .arg(shown(childPath(shownPath, file)), systemText(errno)));
        }
        hook(Stage::Removing, currentPath);
        // The name must still stand for the folder just emptied.
        struct stat now;
        if (::fstatat(parentFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != planned.dev
            || now.st_ino != planned.ino)
            return changed();
        if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0) {
            if (errno == ENOTEMPTY || errno == EEXIST)
                return notEmpty(QStringLiteral("it gained content while it was being deleted"));
            return failed(errno, QStringLiteral("%1 could not be deleted: %2").arg(shown(shownPath), systemText(errno)));
        }
        return std::nullopt;
    }

    bool mIgnoreHidden;
    const TrashFolders &mTrash;
    const ProtectedFolders &mProtection;
    std::vector<Planned> mFolders;
};

std::atomic<unsigned> gAsideCounter{0};

Result resultOf(const Action &action)
{
    return action.done() ? Result{} : Result{action.error != 0 ? action.error : EIO, action.why};
}

} // namespace

namespace {

QByteArrayList searchedOf(const Target &target)
{
    return target.root.isEmpty() ? QByteArrayList{} : QByteArrayList{target.root};
}

// A target reached and judged empty, with what it was checked against.
struct Checked
{
    explicit Checked(const ProtectedFolders &protectedFolders) : protection(protectedFolders) {}

    const TrashFolders trash;
    const ProtectedFolders &protection;
    Reached reached;
};

// The first two steps of every clean-up: reach the folder, judge it. The
// judge is quick: the folder is judged again exactly once it is out of
// reach (moved into the Trash, or set aside to be deleted).
std::optional<Action> reachAndJudge(const Target &target, Checked &checked)
{
    if (std::optional<Action> refused = reach(target, checked.trash, checked.protection, checked.reached))
        return refused;
    return judge(checked.reached.folder.get(), checked.reached.path, target.ignoreHidden, checked.trash,
                 checked.protection, Reading::Quick);
}

} // namespace

Action moveToTrash(const Target &target)
{
    return moveToTrash(target, ProtectedFolders(searchedOf(target)));
}

Action moveToTrash(const Target &target, const ProtectedFolders &protection, FreedesktopTrash::Bins *bins)
{
    Checked checked(protection);
    if (std::optional<Action> refused = reachAndJudge(target, checked))
        return *refused;
    const Reached &reached = checked.reached;
    FreedesktopTrash::Bins ownBins;
    std::shared_ptr<const FreedesktopTrash::Bin> found;
    FreedesktopTrash::Status status = (bins ? *bins : ownBins).binFor(reached.parent.get(), found);
    if (status.code == FreedesktopTrash::kNoTrashOnVolume)
        return left(Outcome::NoTrash, 0, status.why);
    if (!status.ok())
        return failed(EIO, status.why);

    const FreedesktopTrash::Bin &bin = *found;
    hook(Stage::Checked, reached.path);
    QByteArray trashedName;
    status = FreedesktopTrash::moveInto(bin, reached.parent.get(), reached.name.constData(), reached.path, trashedName);
    if (!status.ok())
        return failed(status.code == FreedesktopTrash::kNotFound ? ENOENT : EIO, status.why);
    const QByteArray trashedPath = bin.path + "/files/" + trashedName;

    // What arrived must be the folder judged, and still empty now that
    // nobody can reach it at its old place.
    int error = 0;
    const UniqueFd moved = posixfs::openDirectoryAt(bin.files.get(), trashedName.constData(), error);
    struct stat st;
    if (!moved || ::fstat(moved.get(), &st) != 0 || !sameFile(st, reached.st))
        return putBack(bin, trashedName, reached, failed(EBUSY, QStringLiteral("it was replaced just before it was moved")));
    hook(Stage::Moved, trashedPath);
    if (std::optional<Action> refused =
            judge(moved.get(), trashedPath, target.ignoreHidden, checked.trash, checked.protection, Reading::Exact))
        return putBack(bin, trashedName, reached, *refused);
    return Action{Outcome::Trashed, 0, {}, trashedPath, {}};
}

Action deleteForGood(const Target &target)
{
    return deleteForGood(target, ProtectedFolders(searchedOf(target)));
}

Action deleteForGood(const Target &target, const ProtectedFolders &protection)
{
    Checked checked(protection);
    if (std::optional<Action> refused = reachAndJudge(target, checked))
        return *refused;
    const Reached &reached = checked.reached;

    hook(Stage::Checked, reached.path);
    // Aside under a private name: nobody reaches it by its path any more,
    // and the rename proves that the folder itself can be removed here.
    QByteArray aside;
    for (int attempt = 0;; ++attempt) {
        aside = "." + reached.name.left(180) + ".brindlewick-deleting-" + QByteArray::number(::getpid()) + '-'
            + QByteArray::number(gAsideCounter.fetch_add(1));
        if (::renameat2(reached.parent.get(), reached.name.constData(), reached.parent.get(), aside.constData(),
                        RENAME_NOREPLACE) == 0)
            break;
        const int error = errno;
        if (error == EEXIST && attempt < 100)
            continue;
        if (error == ENOENT)
            return failed(ENOENT, QStringLiteral("it no longer exists"));
        if (error == EBUSY)
            return failed(EXDEV, QStringLiteral("it is a mount point"));
        return failed(error, QStringLiteral("it cannot be deleted: %1").arg(systemText(error)));
    }
    const QByteArray parentPath = reached.path.left(reached.path.lastIndexOf('/'));
    const QByteArray asidePath = (parentPath.isEmpty() ? QByteArray("/") : parentPath + '/') + aside;
    const auto restore = [&](Action why) {
        if (::renameat2(reached.parent.get(), aside.constData(), reached.parent.get(), reached.name.constData(),
                        RENAME_NOREPLACE) != 0) {
            why.why += QStringLiteral("; its place was taken meanwhile, so it stays as %1").arg(shown(asidePath));
            return why;
        }
        why.why += QStringLiteral(", so it was put back");
        return why;
    };

    struct stat st;
    if (::fstatat(reached.parent.get(), aside.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(st, reached.st))
        return restore(failed(EBUSY, QStringLiteral("it was replaced just before it was deleted")));
    hook(Stage::Moved, asidePath);
    Deletion deletion(target.ignoreHidden, checked.trash, checked.protection);
    if (std::optional<Action> refused = deletion.plan(reached.folder.get(), reached.st, reached.path))
        return restore(*refused);
    if (std::optional<Action> refused = deletion.execute(reached.parent.get(), aside, asidePath, reached.path))
        return restore(*refused);
    return Action{Outcome::Deleted, 0, {}, {}, {}};
}

std::size_t actOnAll(std::size_t count, unsigned threads, const std::function<Action(std::size_t)> &act,
                     const std::function<void(std::size_t, Action)> &done, const std::function<bool()> &stopped)
{
    threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
    if (threads == 1) {
        std::size_t handed = 0;
        for (; handed < count && !stopped(); ++handed)
            done(handed, act(handed));
        return handed;
    }

    // The workers' judges close their descriptors together: each one's
    // numbers interleave with the others', and only together do they make
    // runs of adjacent numbers.
    CloseBatch closes;

    // Workers take the folders in order; the calling thread hands the
    // results on in that order as they come in. A folder is taken only
    // while no stop was asked for, so the folders taken are the first ones.
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable ready;
    std::vector<std::optional<Action>> results(count);
    std::size_t running = threads; // workers still taking folders
    const auto work = [&] {
        tCleanupCloses = &closes;
        for (std::size_t i; !stopped() && (i = next.fetch_add(1)) < count;) {
            Action action = act(i);
            const std::lock_guard guard(lock);
            results[i] = std::move(action);
            ready.notify_all();
        }
        const std::lock_guard guard(lock);
        --running;
        ready.notify_all();
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);

    std::size_t handed = 0;
    std::unique_lock guard(lock);
    for (;;) {
        ready.wait(guard, [&] { return (handed < count && results[handed]) || running == 0; });
        if (handed >= count || !results[handed])
            break; // every worker has ended, and nothing more came in
        Action action = std::move(*results[handed]);
        guard.unlock();
        done(handed, std::move(action));
        guard.lock();
        ++handed;
    }
    guard.unlock();
    for (std::thread &worker : workers)
        worker.join();
    return handed;
}

Recheck recheckFolder(const QByteArray &path, bool ignoreHidden)
{
    const TrashFolders trash;
    const ProtectedFolders protection;
    RecheckSearch search(trash, &protection);
    search.mIgnoreHidden = ignoreHidden;
    Recheck result;
    (void)search.traverse(FolderItem::fromPath(path), result.isEmpty);
    result.unreadableError = search.unlistedError;
    result.unreadablePath = search.unlistedPath;
    if (!search.mountPoint.isEmpty() || !search.trashFolder.isEmpty() || !search.protectedFolder.isEmpty())
        result.isEmpty = false;
    return result;
}

void setHookForTesting(std::function<void(Stage, const QByteArray &)> fn)
{
    gHook = std::move(fn);
}

Result removeFolder(const QByteArray &path)
{
    return resultOf(deleteForGood(Target{path, {}, {}, false}));
}

Result removeItem(const QByteArray &path)
{
    std::string_view folder, name;
    posixfs::splitPath({path.constData(), static_cast<std::size_t>(path.size())}, folder, name);
    if (name.empty() || name == "." || name == ".." || !path.startsWith('/'))
        return Result{EINVAL, QStringLiteral("%1 is no item that can be deleted.").arg(shown(path))};
    int error = 0;
    const UniqueFd parent = posixfs::openDirectoryNoLinks(folder, error);
    if (!parent)
        return resultOf(whyNotOpened(error));
    const std::string last(name);
    struct stat st;
    if (::fstatat(parent.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return resultOf(whyNotOpened(errno));
    if (S_ISDIR(st.st_mode))
        return removeFolder(path);
    if (!Invisibility::forFolder(parent.get()).isInvisible(last))
        return Result{EPERM, QStringLiteral("it is visible: only invisible files are deleted for good")};
    if (::unlinkat(parent.get(), last.c_str(), 0) != 0) {
        if (errno == EISDIR)
            return resultOf(changed());
        return resultOf(whyNotOpened(errno));
    }
    return {};
}

} // namespace EmptyFolderRemoval
