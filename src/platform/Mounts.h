#pragma once

#include "PosixFs.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <sys/types.h>

#include <cstdint>
#include <optional>

// The mounts the process sees (/proc/self/mountinfo) and what the kernel
// says of the mount an open file lies on (statx).
namespace Mounts {

struct Mount
{
    std::uint64_t id = 0;
    QByteArray mountPoint; // as the process sees it, unescaped bytes
    QByteArray fsType;
    dev_t device = 0;      // of the mounted file system
};

// The mount with this id, or none (also when the table cannot be read).
[[nodiscard]] std::optional<Mount> byId(std::uint64_t id);
// Every mount, in the table's order; empty when it cannot be read.
[[nodiscard]] QList<Mount> all();
// The mount points that /etc/fstab names (swap and "none" left out).
[[nodiscard]] QByteArrayList fstabMountPoints();

// What statx tells of the open file fd: its mount and whether it is the
// top of that mount (a mount point, bind mounts of the same volume
// included). known is false on kernels that cannot tell.
struct Facts
{
    bool known = false;
    std::uint64_t mountId = 0;
    bool isMountRoot = false;
};
[[nodiscard]] Facts factsOf(int fd);

// Whether the folder open as child, inside the open folder parent, is a
// mount point: the top of a mount, on another mount, or on another device.
[[nodiscard]] bool isMountPoint(int parentFd, int childFd);

// Opens the folder `name` inside dirFd as posixfs::openDirectoryAt does, but
// never past a mount point: a folder that is the top of a mount (bind
// mounts included) is not opened, and error is EXDEV. The kernel refuses the
// crossing in the open itself (openat2 with RESOLVE_NO_XDEV); a kernel
// without openat2 has the folder opened, asked with isMountPoint, and
// closed again.
[[nodiscard]] UniqueFd openSubfolderAt(int dirFd, const char *name, int &error);

// Whether a folder listing on the file system of the open file fd gives
// each subfolder's own inode number (what stat would say of it, on the
// same device), as ext2/3/4, XFS and tmpfs do. Mount points, bind mounts
// included, are the exception on any file system. False where that is not
// known (btrfs subvolumes, overlay and network file systems, ...).
[[nodiscard]] bool listsOwnInodes(int fd);

// How listings of folders on the file system of the open file fd may tell
// their end without the read that returns nothing (one fstatfs):
// - ext2/3/4 give the last entry of a folder read to its end the position
//   INT64_MAX, which their entries' hash positions never take;
// - with shortReads, on ext2/3/4, XFS, btrfs and tmpfs, which fill every
//   folder read while entries are left, a read well short of the buffer.
//   The kernel does not promise it (network and user-space file systems
//   may read short), so nowhere else.
// Nothing elsewhere.
[[nodiscard]] posixfs::ListingEnds listingEnds(int fd, bool shortReads);

// File systems on which the desktop keeps no Trash: the kernel's own (proc,
// sysfs, cgroup, ...), memory-backed ones (tmpfs), container layers and the
// automounter. Items there can only be deleted.
[[nodiscard]] bool hasNoTrash(const QByteArray &fsType);

// File systems of the kernel that hold no files of anyone's: proc, sysfs,
// cgroup, debugfs, the automounter and the like. Searches never look into
// them.
[[nodiscard]] bool isPseudoFileSystem(const QByteArray &fsType);

// Test seams: the mount table to read instead of /proc/self/mountinfo, and
// the fstab instead of /etc/fstab (empty: the real ones).
void setMountInfoForTesting(const QByteArray &path);
void setFstabForTesting(const QByteArray &path);
// Test seam: openSubfolderAt behaves as on a kernel without openat2.
void setWithoutOpenat2ForTesting(bool without);

} // namespace Mounts
