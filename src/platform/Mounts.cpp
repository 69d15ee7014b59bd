#include "Mounts.h"

#include "PosixFs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Mounts {

namespace {

std::mutex gSeamLock;
QByteArray gMountInfo;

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
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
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
    while (at <= line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

} // namespace

std::optional<Mount> byId(std::uint64_t id)
{
    std::optional<Mount> found;
    const QByteArray path = mountInfoPath();
    (void)posixfs::readLines({path.constData(), static_cast<std::size_t>(path.size())}, 64 * 1024,
                             [&](std::string_view line) {
                                 if (found)
                                     return;
                                 // id parent major:minor root mountpoint options [optional...] - fstype source super
                                 const std::vector<std::string_view> f = fields(line);
                                 if (f.size() < 7 || std::to_string(id) != f[0])
                                     return;
                                 std::size_t dash = 6;
                                 while (dash < f.size() && f[dash] != "-")
                                     ++dash;
                                 if (dash + 1 >= f.size())
                                     return;
                                 found = Mount{id, unescape(f[4]), unescape(f[dash + 1])};
                             });
    return found;
}

Facts factsOf(int fd)
{
    struct statx stx{};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0 || !(stx.stx_mask & STATX_MNT_ID))
        return {};
    Facts facts;
    facts.known = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    facts.mountId = stx.stx_mnt_id;
    facts.isMountRoot = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return facts;
}

bool isMountPoint(int parentFd, int childFd)
{
    const Facts child = factsOf(childFd);
    if (child.known && child.isMountRoot)
        return true;
    struct stat a, b;
    if (::fstat(parentFd, &a) != 0 || ::fstat(childFd, &b) != 0 || a.st_dev != b.st_dev)
        return true;
    const Facts parent = factsOf(parentFd);
    return parent.mountId != 0 && child.mountId != 0 && parent.mountId != child.mountId;
}

bool hasNoTrash(const QByteArray &fsType)
{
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

void setMountInfoForTesting(const QByteArray &path)
{
    const std::lock_guard lock(gSeamLock);
    gMountInfo = path;
}

} // namespace Mounts
