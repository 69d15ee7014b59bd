/*
 * Answers questions about mounts from two sources: text tables read line by line through
 * posixfs::readLines, and the kernel's word on a descriptor that is already open. The table
 * readers keep no cache, so each call parses its table anew and sees mounts made since the last
 * one. The descriptor questions build on each other: openSubfolderAt lets openat2 refuse a
 * crossing and falls back to isMountPoint, which rests on factsOf and then on device numbers. The
 * state shared between threads is the two table paths, under one lock, and an atomic flag that
 * remembers that openat2 cannot be used.
 */
#include "Mounts.h"

#include "PosixFs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Mounts {

namespace {

// Guards the two paths below. It is held just long enough to copy or set a path, not while a table
// is read.
std::mutex gSeamLock;
QByteArray gMountInfo;
QByteArray gFstab;
// Set once openat2 turned out to be missing (or filtered out).
std::atomic<bool> gWithoutOpenat2{false};

QByteArray mountInfoPath()
{
    const std::lock_guard lock(gSeamLock);
    return gMountInfo.isEmpty() ? QByteArray("/proc/self/mountinfo") : gMountInfo;
}

// mountinfo writes space, tab, newline and backslash as \ooo.
QByteArray unescape(std::string_view field)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(field.size()));
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte (\377 is 255). A backslash
        // without three such digits behind it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            // For example \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Splits a mountinfo line into its fields at spaces.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    // The bound includes line.size(), so a trailing space yields a last empty field and an empty
    // line yields one empty field. The views point into line and must not outlive it.
    while (at <= line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The mount of one mountinfo line:
// id parent major:minor root mountpoint options [optional...] - fstype source super
std::optional<Mount> parseLine(std::string_view line)
{
    const std::vector<std::string_view> f = fields(line);
    if (f.size() < 7)
        return std::nullopt;
    // Zero or more optional fields stand before the "-", so the type's place varies. In "36 35
    // 98:0 / /mnt rw - ext4 ..." the dash is field 6 and the type field 7; with "shared:1" after
    // "rw" they are 7 and 8.
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-")
        ++dash;
    // Without a dash, or with nothing after it, f[dash + 1] below would be out of range.
    if (dash + 1 >= f.size())
        return std::nullopt;
    Mount mount;
    // strtoull and sscanf need a terminated string, which a view into the line is not, hence the
    // copies.
    mount.id = std::strtoull(std::string(f[0]).c_str(), nullptr, 10);
    unsigned major = 0, minor = 0;
    if (std::sscanf(std::string(f[2]).c_str(), "%u:%u", &major, &minor) == 2)
        mount.device = makedev(major, minor);
    mount.mountPoint = unescape(f[4]);
    mount.fsType = unescape(f[dash + 1]);
    return mount;
}

// The kind of file system the open file fd lies on (statfs's f_type), or 0.
unsigned long fileSystemKind(int fd)
{
    struct statfs fs;
    // 0 matches none of the magic numbers compared below, so a failed fstatfs is treated like an
    // unknown file system.
    return ::fstatfs(fd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0;
}

} // namespace

QList<Mount> all()
{
    QList<Mount> mounts;
    // The result of the read is dropped: a failure midway leaves the mounts parsed so far, and a
    // line over 64 KiB is skipped.
    const QByteArray path = mountInfoPath();
    (void)posixfs::readLines({path.constData(), static_cast<std::size_t>(path.size())}, 64 * 1024,
                             [&](std::string_view line) {
                                 if (std::optional<Mount> mount = parseLine(line))
                                     mounts.append(*mount);
                             });
    return mounts;
}

std::optional<Mount> byId(std::uint64_t id)
{
    for (const Mount &mount : all()) {
        if (mount.id == id)
            return mount;
    }
    return std::nullopt;
}

QByteArrayList fstabMountPoints()
{
    QByteArray path;
    {
        const std::lock_guard lock(gSeamLock);
        path = gFstab.isEmpty() ? QByteArray("/etc/fstab") : gFstab;
    }
    QByteArrayList points;
    (void)posixfs::readLines({path.constData(), static_cast<std::size_t>(path.size())}, 64 * 1024,
                             [&](std::string_view line) {
                                 // fstab separates fields by tabs or runs of spaces; simplified()
                                 // makes each run one space, so that split(' ') gives no empty
                                 // fields.
                                 const QByteArray text = QByteArray(line.data(), static_cast<qsizetype>(line.size())).simplified();
                                 if (text.isEmpty() || text.startsWith('#'))
                                     return;
                                 const QByteArrayList f = text.split(' ');
                                 if (f.size() < 2 || !f[1].startsWith('/'))
                                     return; // swap, "none"
                                 // Unescaped only after the split, since a \040 decoded earlier
                                 // would cut the mount point in two.
                                 QByteArray point = unescape({f[1].constData(), static_cast<std::size_t>(f[1].size())});
                                 // "/home/" becomes "/home", while the size check keeps the root
                                 // as "/".
                                 while (point.size() > 1 && point.endsWith('/'))
                                     point.chop(1);
                                 points.append(point);
                             });
    return points;
}

Facts factsOf(int fd)
{
    struct statx stx{};
    // The empty name with AT_EMPTY_PATH asks about fd itself. A kernel that does not fill in the
    // mount id leaves the default Facts, with id 0.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0 || !(stx.stx_mask & STATX_MNT_ID))
        return {};
    Facts facts;
    // The attributes mask says whether the kernel reports this attribute at all; without it, a
    // clear bit would wrongly read as "not a mount point". The mount id is still kept for
    // isMountPoint to compare.
    facts.known = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    facts.mountId = stx.stx_mnt_id;
    facts.isMountRoot = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return facts;
}

bool isMountPoint(int parentFd, int childFd)
{
    // The kernel's word is final: a folder reached by name from its parent
    // is either the top of the mount on it or on its parent's mount.
    const Facts child = factsOf(childFd);
    if (child.known)
        return child.isMountRoot;
    struct stat a, b;
    // A failed fstat counts as a mount point, so that a folder nothing is known about is not
    // entered.
    if (::fstat(parentFd, &a) != 0 || ::fstat(childFd, &b) != 0 || a.st_dev != b.st_dev)
        return true;
    const Facts parent = factsOf(parentFd);
    // Catches a bind mount of the same volume, where the devices are equal but the mount ids
    // differ. An id of 0 means unknown and proves nothing.
    return parent.mountId != 0 && child.mountId != 0 && parent.mountId != child.mountId;
}

UniqueFd openSubfolderAt(int dirFd, const char *name, int &error)
{
    if (!gWithoutOpenat2.load(std::memory_order_relaxed)) {
        // Zeroed because openat2 rejects a mode other than 0 when no file is being created.
        struct open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_NO_XDEV;
        long fd;
        do
            fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            error = 0;
            return UniqueFd(static_cast<int>(fd));
        }
        // ENOSYS on old kernels; EPERM where a sandbox filters the call out.
        if (errno != ENOSYS && errno != EPERM) {
            // Final answers, among them EXDEV for a mount point; the fallback must not retry them.
            error = errno;
            return {};
        }
        // Later calls skip the attempt. Relaxed order is enough, as the flag guards no other data
        // and a thread that misses it just tries once more.
        gWithoutOpenat2.store(true, std::memory_order_relaxed);
    }
    UniqueFd fd = posixfs::openDirectoryAt(dirFd, name, error);
    if (fd && isMountPoint(dirFd, fd.get())) {
        error = EXDEV;
        return {};
    }
    return fd;
}

bool listsOwnInodes(int fd)
{
    switch (fileSystemKind(fd)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

posixfs::ListingEnds listingEnds(int fd, bool shortReads)
{
    const unsigned long kind = fileSystemKind(fd);
    posixfs::ListingEnds ends;
    // ext2/3/4 (one magic for all three) end a folder read to its end on
    // their end-of-folder position; a hash position never takes it (ext4
    // moves a name's hash off that value), and ext2 positions are byte
    // offsets within the folder.
    if (kind == EXT4_SUPER_MAGIC)
        ends.endPosition = std::numeric_limits<std::int64_t>::max();
    // These fill every folder read while entries are left.
    switch (kind) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        // readDirectory then ends after a read that leaves at least 512 bytes of its 64 KiB buffer
        // unused, that is, one of at most 65024 bytes.
        ends.shortRead = shortReads;
        break;
    default:
        break;
    }
    return ends;
}

bool hasNoTrash(const QByteArray &fsType)
{
    // The size must equal the number of names: a larger one would add empty entries, which match
    // an empty fsType.
    static constexpr std::array<std::string_view, 34> kTypes{
        "autofs",     "binfmt_misc", "bpf",       "cgroup",   "cgroup2",   "configfs", "debugfs",
        "devpts",     "devtmpfs",    "efivarfs",  "fusectl",  "hugetlbfs", "mqueue",   "nfsd",
        "nsfs",       "overlay",     "proc",      "pstore",   "ramfs",     "rootfs",   "rpc_pipefs",
        "securityfs", "selinuxfs",   "sysfs",     "tmpfs",    "tracefs",   "usbfs",    "devfs",
        "fdescfs",    "kernfs",      "ptyfs",     "procfs",   "linprocfs", "linsysfs"};
    const std::string_view type(fsType.constData(), static_cast<std::size_t>(fsType.size()));
    for (std::string_view t : kTypes) {
        if (t == type)
            return true;
    }
    return false;
}

bool isPseudoFileSystem(const QByteArray &fsType)
{
    // Each of these is in hasNoTrash's list too. tmpfs, ramfs, overlay and rootfs are only there,
    // since they can hold users' files that a search should find.
    static constexpr std::array<std::string_view, 17> kTypes{
        "proc",   "sysfs",  "devtmpfs", "devpts", "cgroup",    "cgroup2",     "debugfs", "tracefs", "securityfs",
        "pstore", "bpf",    "configfs", "fusectl", "mqueue",   "hugetlbfs",   "binfmt_misc", "autofs"};
    const std::string_view type(fsType.constData(), static_cast<std::size_t>(fsType.size()));
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

void setMountInfoForTesting(const QByteArray &path)
{
    const std::lock_guard lock(gSeamLock);
    gMountInfo = path;
}

void setFstabForTesting(const QByteArray &path)
{
    const std::lock_guard lock(gSeamLock);
    gFstab = path;
}

void setWithoutOpenat2ForTesting(bool without)
{
    // Passing false also clears what an earlier failed call recorded, so the next openSubfolderAt
    // tries openat2 again.
    gWithoutOpenat2 = without;
}

} // namespace Mounts
