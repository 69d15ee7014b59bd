/*
 * Moves items into the Trash that belongs to their mount, and puts them back. An item travels by a
 * single rename, so binFor first picks the home Trash or one at the top of the item's volume.
 * moveInto then claims a free name by creating the .trashinfo record and renames the item into
 * files/. restore goes the other way: it checks that the record still describes the same move,
 * then lets putBack rename the item and drop the record. Bins keeps opened Trash folders by mount
 * id for use by several threads, and TrashFolders recognises Trash folders met elsewhere.
 */
#include "FreedesktopTrash.h"

#include "Mounts.h"
#include "PosixFs.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace FreedesktopTrash {

namespace {

// Bounds the search for a free name in moveInto, which ends with an error instead of running on.
constexpr int kMaxCandidates = 10000;
constexpr std::size_t kNameMax = 255;
const QByteArray kInfoSuffix = ".trashinfo";

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

Status failure(int error, const QString &why)
{
    return Status{codeForErrno(error), why};
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    // The test for a final slash keeps children of "/" from starting with "//".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Opens the folder name inside at, making it (mode 0700) when it is missing.
// It must be a real folder, not a link; on a shared volume (mustOwn) also
// the user's own.
UniqueFd openOrMake(int at, const QByteArray &name, const QByteArray &path, Status &status, bool mustOwn)
{
    // The first pass opens the folder or makes it, and the second opens what was made. A new
    // folder thus goes through the same link and owner checks as an old one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) {
            struct stat st;
            if (::fstat(fd.get(), &st) != 0) {
                status = failure(errno, QStringLiteral("the Trash folder %1 could not be read: %2")
                                            .arg(shown(path), systemText(errno)));
                return {};
            }
            // The owner is read from the open descriptor, so the check applies to the very folder
            // that will be used, even if the name is changed meanwhile.
            if (mustOwn && st.st_uid != ::geteuid()) {
                status = Status{kPermissionDenied,
                                QStringLiteral("the Trash folder %1 belongs to another user").arg(shown(path))};
                return {};
            }
            return fd;
        }
        // Saved at once, because the fstatat below may overwrite errno, and the later branches
        // depend on why the open failed.
        const int error = errno;
        struct stat st;
        // This look at the name only serves to give a clearer message: a link or a plain file is
        // named as such instead of through a general system error.
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                status = Status{kIoError,
                                QStringLiteral("the Trash folder %1 is a symbolic link, which is unsafe").arg(shown(path))};
                return {};
            }
            if (!S_ISDIR(st.st_mode)) {
                status = Status{kIoError, QStringLiteral("the Trash folder %1 is not a folder").arg(shown(path))};
                return {};
            }
        }
        if (error != ENOENT) {
            status = failure(error, QStringLiteral("the Trash folder %1 could not be opened: %2")
                                        .arg(shown(path), systemText(error)));
            return {};
        }
        // EEXIST counts as success: another process made the folder first, and the next pass opens
        // and checks it.
        if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST) {
            const int made = errno;
            status = failure(made, QStringLiteral("the Trash folder %1 could not be made: %2")
                                       .arg(shown(path), systemText(made)));
            return {};
        }
    }
    status = Status{kIoError, QStringLiteral("the Trash folder %1 keeps changing").arg(shown(path))};
    return {};
}

// Opens files/ and info/ of the Trash folder open as trashFd.
Status openBin(UniqueFd trashFd, const QByteArray &trashPath, Bin &bin, bool mustOwn)
{
    // trashFd is closed on return, while files and info keep their own descriptors. bin.path is
    // set only once both are open, so a failed call can leave bin partly filled and it must not be
    // used.
    Status status;
    bin.files = openOrMake(trashFd.get(), "files", trashPath + "/files", status, mustOwn);
    if (!bin.files)
        return status;
    bin.info = openOrMake(trashFd.get(), "info", trashPath + "/info", status, mustOwn);
    if (!bin.info)
        return status;
    bin.path = trashPath;
    return {};
}

// The folder at path, made with its parents (0700) where missing; links on
// the way are followed: the user chose where their data lives.
UniqueFd openOrMakePath(const QByteArray &path, Status &status)
{
    const std::string_view view(path.constData(), static_cast<std::size_t>(path.size()));
    int error = 0;
    UniqueFd fd = posixfs::openDirectory(view, error);
    // Missing parents are made from the top down by recursion. If /home/u/.local is missing, a
    // call for /home/u/.local/share first calls itself for .local, which opens /home/u and makes
    // .local there; then share is made inside it.
    if (!fd && error == ENOENT) {
        const qsizetype slash = path.lastIndexOf('/');
        // A slash at position 0 means the parent is "/", and no folder is made there; the ENOENT
        // is reported instead.
        if (slash > 0) {
            // On failure the inner call has already set status, naming the folder that could not
            // be made, so it is passed on unchanged.
            const UniqueFd parent = openOrMakePath(path.left(slash), status);
            if (!parent)
                return {};
            if (::mkdirat(parent.get(), path.mid(slash + 1).constData(), 0700) != 0 && errno != EEXIST)
                error = errno;
            else
                fd = posixfs::openDirectory(view, error);
        }
    }
    if (!fd) {
        status = failure(error, QStringLiteral("the Trash folder %1 could not be made: %2")
                                    .arg(shown(path), systemText(error)));
    }
    return fd;
}

// The mount of the nearest existing folder on path: where a Trash folder
// made there would be.
Mounts::Facts mountOfNearest(QByteArray path, struct stat &st)
{
    // Each failed open drops the last part of the path: with no Trash and no share folder,
    // /home/u/.local/share/Trash ends at /home/u/.local. st is filled from the same descriptor, so
    // the caller can compare devices when mount ids are unknown.
    for (;;) {
        int error = 0;
        const UniqueFd fd = posixfs::openDirectory({path.constData(), static_cast<std::size_t>(path.size())}, error);
        if (fd) {
            (void)::fstat(fd.get(), &st);
            return Mounts::factsOf(fd.get());
        }
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0)
            return {};
        path = slash == 0 ? QByteArray("/") : path.left(slash);
    }
}

Status homeBin(Bin &bin)
{
    const QByteArray trash = homeTrashPath();
    const qsizetype slash = trash.lastIndexOf('/');
    Status status;
    UniqueFd dataHome = openOrMakePath(trash.left(slash), status);
    if (!dataHome)
        return status;
    // The folders above may be links, but Trash itself may not. Ownership is not demanded here,
    // unlike on a volume.
    UniqueFd trashFd = openOrMake(dataHome.get(), "Trash", trash, status, false);
    if (!trashFd)
        return status;
    // An empty topdir marks the home Trash, for which moveInto records the full path.
    bin.topdir.clear();
    return openBin(std::move(trashFd), trash, bin, false);
}

// $topdir/.Trash/$uid, when .Trash is a sticky folder and no link; else
// $topdir/.Trash-$uid.
Status volumeBin(int topFd, const QByteArray &topdir, Bin &bin)
{
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::geteuid()));
    // For the root volume the prefix is empty, so the paths below read "/.Trash-1000" and not
    // "//.Trash-1000".
    const QByteArray top = topdir == "/" ? QByteArray() : topdir;
    bin.topdir = topdir;
    struct stat shared;
    // The sticky bit matters in a folder shared by all users: it keeps them from renaming or
    // deleting each other's entries.
    if (::fstatat(topFd, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        UniqueFd sharedFd(::openat(topFd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFd) {
            // This status is dropped on purpose: if the user's folder inside .Trash cannot be
            // used, .Trash-$uid is tried next. Once that folder is open, though, a failure with
            // its files or info is final.
            Status status;
            UniqueFd own = openOrMake(sharedFd.get(), uid, top + "/.Trash/" + uid, status, true);
            if (own)
                return openBin(std::move(own), top + "/.Trash/" + uid, bin, true);
        }
    }
    Status status;
    UniqueFd own = openOrMake(topFd, ".Trash-" + uid, top + "/.Trash-" + uid, status, true);
    if (!own)
        return status;
    return openBin(std::move(own), top + "/.Trash-" + uid, bin, true);
}

// Escaping makes "docs/a b.txt" into Path=docs/a%20b.txt and also covers line breaks, so a file
// name cannot add lines to the record. The date is local time in whole seconds, which restore
// allows for.
QByteArray infoText(const QByteArray &recorded)
{
    return "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

// The name the n-th try gives an item called name in the Trash: name,
// name.2, name.3, ...; short enough that its .trashinfo name fits.
QByteArray candidate(const QByteArray &name, int n)
{
    const QByteArray suffix = n == 1 ? QByteArray() : '.' + QByteArray::number(n);
    // Lengths are in bytes. For n = 2 the room is 255 - 10 - 2 = 243, so a name of 250 bytes is
    // cut to 243, and with ".2" and ".trashinfo" it is exactly 255 long.
    const qsizetype room = static_cast<qsizetype>(kNameMax) - kInfoSuffix.size() - suffix.size();
    return name.left(room) + suffix;
}

bool writeAllTo(int fd, const QByteArray &bytes)
{
    // write may take only part of the bytes, so it goes on from done. An interrupted call is
    // repeated, and a write of nothing counts as failure, which keeps the loop from spinning.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int codeForErrno(int error)
{
    // Errors not listed become kIoError, among them ENOTDIR, ELOOP and EXDEV. Callers for which
    // one of these means something more exact test for it before coming here.
    switch (error) {
    case 0: return kMoved;
    case ENOENT: return kNotFound;
    case EACCES:
    case EPERM: return kPermissionDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EROFS: return kWriteProtected;
    case EBUSY: return kBusy;
    case ENAMETOOLONG: return kBadName;
    default: return kIoError;
    }
}

QByteArray homeTrashPath()
{
    QByteArray data = qgetenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one. With HOME=/home/u the result is then
    // /home/u/.local/share/Trash.
    if (!data.startsWith('/')) {
        data = qgetenv("HOME");
        if (data.isEmpty())
            data = "/";
        data = childPath(data, ".local/share");
    }
    while (data.size() > 1 && data.endsWith('/'))
        data.chop(1);
    return childPath(data, "Trash");
}

// onMount can be any descriptor on the item's mount; moveToTrash passes the parent folder. Folders
// of the chosen Trash are made where missing, so a call can change the disk.
Status binFor(int onMount, Bin &bin)
{
    struct stat itemSt;
    if (::fstat(onMount, &itemSt) != 0)
        return failure(errno, systemText(errno));
    const Mounts::Facts item = Mounts::factsOf(onMount);

    // Zeroed because mountOfNearest may find no folder and leave it untouched, and the device is
    // still compared below.
    struct stat homeSt{};
    const Mounts::Facts home = mountOfNearest(homeTrashPath(), homeSt);
    // Mount ids are preferred because a rename fails between two mounts even when they show the
    // same file system, as bind mounts do. Devices cannot tell those apart and serve only when an
    // id is unknown.
    const bool sameMount = item.mountId != 0 && home.mountId != 0 ? item.mountId == home.mountId
                                                                    : itemSt.st_dev == homeSt.st_dev;
    if (sameMount)
        return homeBin(bin);

    const std::optional<Mounts::Mount> mount = item.mountId != 0 ? Mounts::byId(item.mountId) : std::nullopt;
    if (!mount)
        return Status{kIoError, QStringLiteral("its volume could not be found among the mounts")};
    if (Mounts::hasNoTrash(mount->fsType))
        return Status{kNoTrashOnVolume, QStringLiteral("its volume has no Trash")};
    int error = 0;
    const QByteArray &topdir = mount->mountPoint;
    UniqueFd topFd = posixfs::openDirectory({topdir.constData(), static_cast<std::size_t>(topdir.size())}, error);
    // Another mount may lie over this mount point, in which case the path leads to a different
    // volume. Comparing ids ensures that the Trash is made on the item's own one.
    if (!topFd || Mounts::factsOf(topFd.get()).mountId != item.mountId) {
        return Status{kIoError, QStringLiteral("the top of its volume, %1, could not be reached").arg(shown(topdir))};
    }
    return volumeBin(topFd.get(), topdir, bin);
}

// Gives the Trash for the item's mount, searching only when that mount is not known yet. The
// shared pointer keeps the folder descriptors open for as long as a caller uses them.
Status Bins::binFor(int onMount, std::shared_ptr<const Bin> &bin)
{
    // Without the kernel's mount id, the volume cannot be told again
    // cheaply: the Trash is found for this item alone.
    const std::uint64_t mount = Mounts::factsOf(onMount).mountId;
    if (mount != 0) {
        const std::lock_guard lock(mLock);
        for (const auto &[id, known] : mByMount) {
            if (id == mount) {
                bin = known;
                return {};
            }
        }
    }
    // The search runs without the lock, since it reads the disk and may make folders, and other
    // threads should not wait for that. A failure is not kept, so the next item tries again.
    auto found = std::make_shared<Bin>();
    Status status = FreedesktopTrash::binFor(onMount, *found);
    if (!status.ok())
        return status;
    // This copy has to come before found is moved into the list below.
    bin = found;
    if (mount != 0) {
        // Two threads may have found it at once: both bins are good, the
        // first one kept serves the items to come.
        const std::lock_guard lock(mLock);
        mByMount.emplace_back(mount, std::move(found));
    }
    return status;
}

// The record is written before the item moves, so an item that arrives in files/ has its origin on
// disk. The item is reached through parentFd and name; itemPath serves only for the text of the
// record.
Status moveInto(const Bin &bin, int parentFd, const char *name, const QByteArray &itemPath, QByteArray &trashedName)
{
    // A volume's Trash records the path from the volume's top.
    QByteArray recorded = itemPath;
    // With topdir /media/usb, /media/usb/docs/a.txt is recorded as docs/a.txt. The added slash
    // keeps /media/usb2/a.txt from matching. A path outside topdir is recorded in full.
    if (!bin.topdir.isEmpty() && bin.topdir != "/" && itemPath.startsWith(bin.topdir + '/'))
        recorded = itemPath.mid(bin.topdir.size() + 1);
    else if (bin.topdir == "/" && itemPath.startsWith('/'))
        recorded = itemPath.mid(1);
    const QByteArray info = infoText(recorded);
    const QByteArray base(name);

    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QByteArray trashName = candidate(base, n);
        const QByteArray infoName = trashName + kInfoSuffix;
        // O_EXCL makes creating the record the claim on the name: of two processes trying the same
        // one, only one succeeds and the other goes on to the next candidate.
        UniqueFd infoFd(::openat(bin.info.get(), infoName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd) {
            if (errno == EEXIST)
                continue;
            const int error = errno;
            return failure(error, QStringLiteral("its record in the Trash could not be made: %1").arg(systemText(error)));
        }
        if (!writeAllTo(infoFd.get(), info)) {
            const int error = errno != 0 ? errno : EIO;
            (void)::unlinkat(bin.info.get(), infoName.constData(), 0);
            return failure(error, QStringLiteral("its record in the Trash could not be written: %1").arg(systemText(error)));
        }
        infoFd.reset();
        // RENAME_NOREPLACE makes the rename fail when files/ already holds that name; a plain
        // rename could overwrite the item there.
        if (::renameat2(parentFd, name, bin.files.get(), trashName.constData(), RENAME_NOREPLACE) == 0) {
            trashedName = trashName;
            return {};
        }
        // errno is kept before the clean-up can change it. The record is removed on each failure,
        // so none stays behind for an item that never arrived.
        const int error = errno;
        (void)::unlinkat(bin.info.get(), infoName.constData(), 0);
        if (error == EEXIST || error == ENOTEMPTY)
            continue; // a leftover without its record has that name
        if (error == ENOENT)
            return Status{kNotFound, QStringLiteral("it no longer exists")};
        if (error == EBUSY)
            return Status{kBusy, QStringLiteral("it is a mount point")};
        if (error == EXDEV)
            return Status{kIoError, QStringLiteral("the Trash %1 is on another mount").arg(shown(bin.path))};
        return failure(error, QStringLiteral("it could not be moved to the Trash: %1").arg(systemText(error)));
    }
    return Status{kIoError, QStringLiteral("the Trash holds too many items of that name")};
}

// The item is moved first and its record removed afterwards, so a failed rename leaves both in the
// Trash. If only removing the record fails, the item is back and the call still succeeds.
Status putBack(const Bin &bin, const QByteArray &trashedName, int parentFd, const char *name)
{
    if (::renameat2(bin.files.get(), trashedName.constData(), parentFd, name, RENAME_NOREPLACE) != 0) {
        const int error = errno;
        // Whatever now stands at the old place is left alone, and the message says where in the
        // Trash the item can be found.
        if (error == EEXIST || error == ENOTEMPTY) {
            return Status{kBusy, QStringLiteral("its place was taken meanwhile, so it stays in the Trash as %1")
                                     .arg(shown(childPath(bin.path + "/files", trashedName)))};
        }
        return failure(error, QStringLiteral("it could not be put back from the Trash (%1): %2")
                                  .arg(shown(childPath(bin.path + "/files", trashedName)), systemText(error)));
    }
    (void)::unlinkat(bin.info.get(), (trashedName + kInfoSuffix).constData(), 0);
    return {};
}

Status moveToTrash(const QByteArray &path, QByteArray *trashedPath)
{
    // A NUL byte would cut the path short in the system calls, which could then act on a different
    // item.
    if (path.isEmpty() || path.contains('\0') || !path.startsWith('/'))
        return Status{kBadName, QStringLiteral("it has no valid path")};
    std::string_view folder, name;
    posixfs::splitPath({path.constData(), static_cast<std::size_t>(path.size())}, folder, name);
    if (name.empty() || name == "." || name == "..")
        return Status{kBadName, QStringLiteral("it has no valid path")};
    int error = 0;
    const UniqueFd parent = posixfs::openDirectoryNoLinks(folder, error);
    if (!parent) {
        if (error == ENOENT || error == ENOTDIR)
            return Status{kNotFound, QStringLiteral("it no longer exists")};
        if (error == ELOOP)
            return Status{kIoError, QStringLiteral("a folder above it is now a symbolic link")};
        return failure(error, systemText(error));
    }
    // A string_view need not end in a NUL, which the system calls require, hence the copy.
    const std::string last(name);
    struct stat st;
    // Checked before binFor, so that a missing item does not cause Trash folders to be made. A
    // link is looked at itself, not its target, and so a dangling link can be trashed too.
    if (::fstatat(parent.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Status{kNotFound, QStringLiteral("it no longer exists")}
                               : failure(errno, systemText(errno));
    Bin bin;
    if (Status status = binFor(parent.get(), bin); !status.ok())
        return status;
    QByteArray trashed;
    Status status = moveInto(bin, parent.get(), last.c_str(), path, trashed);
    // trashedPath may be null and is written only on success.
    if (status.ok() && trashedPath)
        *trashedPath = childPath(bin.path + "/files", trashed);
    return status;
}

namespace {

// The Path and DeletionDate of a .trashinfo; empty when it has none.
struct InfoRecord
{
    QByteArray path;
    QDateTime deleted;
};

// Returns no value and sets error when the file cannot be opened or read. A file that lacks either
// line still gives a record, with that field left empty or invalid, and restore turns it down.
std::optional<InfoRecord> readInfo(int infoFd, const QByteArray &infoName, int &error)
{
    UniqueFd fd(::openat(infoFd, infoName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return std::nullopt;
    }
    // A record is a few lines; anything longer is not one of ours.
    constexpr qsizetype kMaxInfo = 64 * 1024;
    QByteArray text;
    char buffer[4096];
    // Memory stays bounded: the last pass starts with at most 65536 bytes and adds up to 4096, so
    // no more than 69632 are held. Bytes beyond that are not read.
    while (text.size() <= kMaxInfo) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    InfoRecord record;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("Path="))
            record.path = QByteArray::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("DeletionDate="))
            record.deleted = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
    }
    error = 0;
    return record;
}

} // namespace

// Puts an item back only if the Trash still holds what the move left there. notBefore and notAfter
// enclose the time of that move. The checks change nothing on disk; the rename in putBack is the
// first step that does.
Status restore(const TrashedItem &item, const QDateTime &notBefore, const QDateTime &notAfter)
{
    const QByteArray &original = item.originalPath;
    if (!original.startsWith('/') || original.contains('\0') || item.trashedPath.contains('\0'))
        return Status{kBadName, QStringLiteral("it has no valid path")};
    std::string_view filesFolder, trashedName, trashFolder, filesName;
    // Two splits take /home/u/.local/share/Trash/files/a.txt apart into the name a.txt, the folder
    // name files, and the Trash folder above it. A path whose second last part is not files is
    // refused.
    posixfs::splitPath({item.trashedPath.constData(), static_cast<std::size_t>(item.trashedPath.size())}, filesFolder,
                       trashedName);
    posixfs::splitPath(filesFolder, trashFolder, filesName);
    if (filesName != "files" || trashedName.empty() || trashedName == "." || trashedName == "..")
        return Status{kBadName, QStringLiteral("it has no valid place in the Trash")};
    const QByteArray name(trashedName.data(), static_cast<qsizetype>(trashedName.size()));

    // The Trash folder is found as the move found it; inside it nothing is
    // followed.
    Bin bin;
    bin.path = QByteArray(trashFolder.data(), static_cast<qsizetype>(trashFolder.size()));
    int error = 0;
    const UniqueFd trash = posixfs::openDirectory(trashFolder, error);
    // Each open is tried only if the one before it worked, so error still belongs to the first
    // failure when it is reported below.
    if (trash) {
        bin.files = posixfs::openDirectoryAt(trash.get(), "files", error);
        if (bin.files)
            bin.info = posixfs::openDirectoryAt(trash.get(), "info", error);
    }
    if (!bin.files || !bin.info)
        return failure(error, QStringLiteral("the Trash folder %1 could not be opened: %2").arg(shown(bin.path), systemText(error)));

    struct stat st;
    if (::fstatat(bin.files.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Status{kNotFound, QStringLiteral("it is no longer in the Trash")};
        return failure(errno, systemText(errno));
    }
    // The record must be the one the move wrote: the same place, at the time
    // of that move. Anything else was put there by someone else since.
    const std::optional<InfoRecord> record = readInfo(bin.info.get(), name + kInfoSuffix, error);
    if (!record) {
        if (error == ENOENT)
            return Status{kNotFound, QStringLiteral("its record in the Trash is gone")};
        return failure(error, QStringLiteral("its record in the Trash could not be read: %1").arg(systemText(error)));
    }
    // A volume's record holds a relative path, so it is compared with the end of the original:
    // docs/a.txt fits /media/usb/docs/a.txt. The slash in front keeps it from fitting
    // /media/usb/mydocs/a.txt.
    const bool samePlace = record->path.startsWith('/') ? record->path == original
                                                        : !record->path.isEmpty() && original.endsWith('/' + record->path);
    // The record has whole seconds only: a move at 10:00:05.7 is recorded as 10:00:05, which is
    // before a notBefore of 10:00:05.6. The extra second on each side absorbs this. A missing or
    // unreadable date fails the test.
    const bool sameTime = record->deleted.isValid() && record->deleted >= notBefore.addSecs(-1)
        && record->deleted <= notAfter.addSecs(1);
    if (!samePlace || !sameTime)
        return Status{kIoError, QStringLiteral("the Trash holds another item under its name now")};

    std::string_view folder, last;
    posixfs::splitPath({original.constData(), static_cast<std::size_t>(original.size())}, folder, last);
    if (last.empty() || last == "." || last == "..")
        return Status{kBadName, QStringLiteral("it has no valid path")};
    // The folder has to exist already; it is not made again if it was deleted since the move.
    const UniqueFd parent = posixfs::openDirectoryNoLinks(folder, error);
    if (!parent) {
        if (error == ENOENT || error == ENOTDIR)
            return Status{kNotFound, QStringLiteral("the folder it was in no longer exists")};
        if (error == ELOOP)
            return Status{kIoError, QStringLiteral("a folder above its place is now a symbolic link")};
        return failure(error, systemText(error));
    }
    return putBack(bin, name, parent.get(), std::string(last).c_str());
}

// The home Trash is looked up once, and its device and inode are kept, so that later checks
// compare identities and not paths.
TrashFolders::TrashFolders()
{
    struct stat st;
    const QByteArray home = homeTrashPath();
    if (posixfs::statPath({home.constData(), static_cast<std::size_t>(home.size())}, st) == 0) {
        mHaveHome = true;
        mHomeName = home.mid(home.lastIndexOf('/') + 1);
        mHomeDev = st.st_dev;
        mHomeIno = st.st_ino;
    }
}

bool TrashFolders::isTrash(int parentFd, std::string_view name, int fd) const
{
    // The name is tested first because it costs nothing, and fstat is then needed only for folders
    // with a likely name. The other overload suits callers that already have the stat data.
    const bool homeName = mHaveHome && name == std::string_view(mHomeName.constData(), std::size_t(mHomeName.size()));
    if (!homeName && name != ".Trash" && !name.starts_with(".Trash-"))
        return false;
    struct stat st;
    return ::fstat(fd, &st) == 0 && isTrash(parentFd, name, st);
}

bool TrashFolders::isTrash(int parentFd, std::string_view name, const struct stat &st) const
{
    // Device and inode identify the home Trash even when it is reached by another path, for
    // instance through a bind mount.
    if (mHaveHome && st.st_dev == mHomeDev && st.st_ino == mHomeIno)
        return true;
    if (name != ".Trash" && !name.starts_with(".Trash-"))
        return false;
    // The volume names count only at the top of a mount: .Trash-1000 directly in /media/usb is a
    // Trash, while one in /media/usb/docs is an ordinary folder.
    const Mounts::Facts parent = Mounts::factsOf(parentFd);
    if (parent.known)
        return parent.isMountRoot;
    // Without the kernel's word: the top of a volume is on another device
    // than its "..", or is its own "..".
    struct stat here, up;
    return ::fstat(parentFd, &here) == 0 && ::fstatat(parentFd, "..", &up, 0) == 0
        && (here.st_dev != up.st_dev || here.st_ino == up.st_ino);
}

} // namespace FreedesktopTrash
