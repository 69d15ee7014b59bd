#include "PosixFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace posixfs {

namespace {

// Pieces of a long path handed to openat at once; well below PATH_MAX.
constexpr std::size_t kPieceLength = 3072;

constexpr int kMaxLinkHops = 40; // as the kernel's own limit (ELOOP)

std::atomic<bool> gIgnoreEntryTypes{false};
std::atomic<std::size_t> gReadBytes{0};

struct LinuxDirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

int retryOpenAt(int dirFd, const char *name, int flags)
{
    int fd;
    do
        fd = ::openat(dirFd, name, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the folder that holds everything after the walk, for a path longer
// than PATH_MAX: the path is resolved piece by piece, each piece relative to
// the folder the previous one opened.
UniqueFd walkToDirectory(std::string_view path, int finalFlags, int &error)
{
    std::size_t pos = 0;
    UniqueFd current;
    if (!path.empty() && path.front() == '/') {
        current.reset(retryOpenAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY));
        while (pos < path.size() && path[pos] == '/')
            ++pos;
    } else {
        current.reset(retryOpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY));
    }
    if (!current) {
        error = errno;
        return {};
    }
    std::string piece;
    while (pos < path.size()) {
        std::size_t end = path.size();
        if (end - pos > kPieceLength) {
            end = path.rfind('/', pos + kPieceLength);
            if (end == std::string_view::npos || end <= pos) {
                error = ENAMETOOLONG;
                return {};
            }
        }
        piece.assign(path.substr(pos, end - pos));
        const bool last = end >= path.size();
        UniqueFd next(retryOpenAt(current.get(), piece.c_str(), last ? finalFlags : (O_PATH | O_DIRECTORY)));
        if (!next) {
            error = errno;
            return {};
        }
        current = std::move(next);
        pos = end;
        while (pos < path.size() && path[pos] == '/')
            ++pos;
    }
    if (finalFlags != (O_PATH | O_DIRECTORY) && pos == 0) {
        // The path named the starting folder itself ("/" or "."): reopen it
        // with the flags asked for.
        UniqueFd reopened(retryOpenAt(current.get(), ".", finalFlags));
        if (!reopened) {
            error = errno;
            return {};
        }
        return reopened;
    }
    error = 0;
    return current;
}

// Runs op(dirFd, name) on the last component of path, with dirFd the folder
// that holds it; paths of any length.
template<typename Op>
int atParent(std::string_view path, Op op)
{
    std::string_view folder, name;
    splitPath(path, folder, name);
    if (name.empty()) // "/" or ""
        return op(AT_FDCWD, path.empty() ? "." : "/");
    std::string nameZ(name);
    if (path.size() < PATH_MAX) {
        std::string pathZ(path);
        return op(AT_FDCWD, pathZ.c_str());
    }
    int error = 0;
    UniqueFd dir = walkToDirectory(folder, O_PATH | O_DIRECTORY, error);
    if (!dir)
        return error;
    return op(dir.get(), nameZ.c_str());
}

} // namespace

bool DirectoryListing::isDirectory(std::size_t i) const
{
    return mEntries[i].type == DT_DIR;
}

void DirectoryListing::append(std::string_view name, std::uint8_t type, std::uint64_t ino)
{
    mEntries.push_back({ino, static_cast<std::uint32_t>(mNames.size()), static_cast<std::uint16_t>(name.size()), type});
    mNames.append(name);
    mNames.push_back('\0');
}

static std::uint8_t typeFromMode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return DT_DIR;
    case S_IFREG: return DT_REG;
    case S_IFLNK: return DT_LNK;
    case S_IFIFO: return DT_FIFO;
    case S_IFSOCK: return DT_SOCK;
    case S_IFCHR: return DT_CHR;
    case S_IFBLK: return DT_BLK;
    default: return DT_UNKNOWN;
    }
}

void setIgnoreEntryTypesForTesting(bool ignore)
{
    gIgnoreEntryTypes = ignore;
}

void setReadBytesForTesting(std::size_t bytes)
{
    gReadBytes = bytes;
}

// A folder that fills the first read is a big one: its listing gets room for
// all of it at once, going by the folder's size (about 20 bytes an entry on
// ext4 and tmpfs), instead of growing by doubling, which copies the entries
// again each time and touches fresh memory twice over. Room that is never
// filled is never touched either.
static void reserveForFolder(int dirFd, DirectoryListing &out)
{
    constexpr std::size_t kBytesPerEntry = 20;
    constexpr std::size_t kMaxEntries = std::size_t{1} << 22;
    struct stat st;
    if (::fstat(dirFd, &st) != 0 || st.st_size <= 0)
        return;
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t entries = std::min(size / kBytesPerEntry, kMaxEntries);
    out.reserve(entries, entries * kBytesPerEntry / 2);
}

// The room one entry of a name of up to four bytes takes in a read: no read
// holds more entries than its size over this, nor more name bytes than its
// size. A listing gets that room at its first read, once, instead of
// growing by doubling from nothing in a folder it was never used for.
constexpr std::size_t kShortestEntry = 24;

int readDirectory(int dirFd, DirectoryListing &out, int *typeError, ListingEnds ends)
{
    out.clear();
    if (typeError)
        *typeError = 0;
    const bool ignoreTypes = gIgnoreEntryTypes.load(std::memory_order_relaxed);
    alignas(LinuxDirent64) char buffer[64 * 1024];
    const std::size_t testBytes = gReadBytes.load(std::memory_order_relaxed);
    const std::size_t readBytes = testBytes != 0 ? std::min(testBytes, sizeof buffer) : sizeof buffer;
    // Room left for at least one more entry of the longest name: a read
    // that left that much unused was short.
    constexpr std::size_t kShortBy = 512;
    for (bool ended = false; !ended;) {
        const long n = ::syscall(SYS_getdents64, dirFd, buffer, readBytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (out.empty() && static_cast<std::size_t>(n) > sizeof buffer / 2)
            reserveForFolder(dirFd, out);
        else if (out.empty() && static_cast<std::size_t>(n) > 2 * kShortestEntry) // more than "." and ".."
            out.reserve(static_cast<std::size_t>(n) / kShortestEntry, static_cast<std::size_t>(n));
        ended = ends.shortRead && static_cast<std::size_t>(n) + kShortBy <= sizeof buffer;
        for (long offset = 0; offset < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(buffer + offset);
            offset += d->d_reclen;
            if (offset == n && ends.endPosition != 0 && d->d_off == ends.endPosition)
                ended = true;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            std::uint8_t type = ignoreTypes ? std::uint8_t{DT_UNKNOWN} : d->d_type;
            std::uint64_t ino = d->d_ino;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = typeFromMode(st.st_mode);
                    ino = st.st_ino;
                } else if (errno == ENOENT) {
                    continue; // gone since the listing was taken
                } else if (typeError && *typeError == 0) {
                    *typeError = errno; // kept as DT_UNKNOWN: it may be anything
                }
            }
            out.append(name, type, ino);
        }
    }
    return 0;
}

UniqueFd openDirectoryAt(int dirFd, const char *name, int &error)
{
    UniqueFd fd(retryOpenAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    error = fd ? 0 : errno;
    return fd;
}

UniqueFd openDirectory(std::string_view path, int &error)
{
    if (path.size() < PATH_MAX) {
        std::string pathZ(path.empty() ? std::string_view(".") : path);
        UniqueFd fd(retryOpenAt(AT_FDCWD, pathZ.c_str(), O_RDONLY | O_DIRECTORY));
        error = fd ? 0 : errno;
        return fd;
    }
    return walkToDirectory(path, O_RDONLY | O_DIRECTORY, error);
}

UniqueFd openDirectoryNoLinks(std::string_view path, int &error)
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
        UniqueFd next = openDirectoryAt(fd.get(), name.c_str(), error);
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

int lstatPath(std::string_view path, struct stat &st)
{
    return atParent(path, [&st](int dir, const char *name) {
        return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    });
}

int statPath(std::string_view path, struct stat &st)
{
    return atParent(path, [&st](int dir, const char *name) { return ::fstatat(dir, name, &st, 0) == 0 ? 0 : errno; });
}

int readLink(std::string_view path, std::string &target)
{
    return atParent(path, [&target](int dir, const char *name) {
        std::string buffer(256, '\0');
        for (;;) {
            const ssize_t n = ::readlinkat(dir, name, buffer.data(), buffer.size());
            if (n < 0)
                return errno;
            if (static_cast<std::size_t>(n) < buffer.size()) {
                buffer.resize(static_cast<std::size_t>(n));
                target = std::move(buffer);
                return 0;
            }
            buffer.resize(buffer.size() * 2);
        }
    });
}

int resolveLinks(std::string_view path, std::string &resolved)
{
    constexpr int kMaxLinkHops = 40; // as the kernel's own limit
    std::string current(path);
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        while (current.size() > 1 && current.back() == '/')
            current.pop_back();
        struct stat st;
        if (const int err = lstatPath(current, st); err != 0)
            return err;
        if (!S_ISLNK(st.st_mode)) {
            resolved = std::move(current);
            return 0;
        }
        std::string target;
        if (const int err = readLink(current, target); err != 0)
            return err;
        if (target.empty())
            return ENOENT;
        if (target.front() != '/') {
            const std::size_t slash = current.rfind('/');
            std::string folder = slash == 0 || slash == std::string::npos ? std::string("/") : current.substr(0, slash);
            if (folder.back() != '/')
                folder += '/';
            target = folder + target;
        }
        current = std::move(target);
    }
    return ELOOP;
}

int readLinesAt(int dirFd, const char *name, std::size_t maxLineLength,
                const std::function<void(std::string_view)> &line)
{
    UniqueFd fd(retryOpenAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // A line cut by the end of a buffer is carried over to the next read; a
    // line that grows past maxLineLength is dropped up to its end.
    std::string carried;
    bool overlong = false;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        for (;;) {
            const std::size_t newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (!overlong && carried.size() + piece.size() > maxLineLength) {
                overlong = true;
                carried.clear();
            }
            if (newline == std::string_view::npos) {
                if (!overlong)
                    carried.append(piece);
                break;
            }
            if (!overlong) {
                if (carried.empty()) {
                    line(piece);
                } else {
                    carried.append(piece);
                    line(carried);
                    carried.clear();
                }
            }
            overlong = false;
            chunk.remove_prefix(newline + 1);
        }
    }
    if (!overlong && !carried.empty())
        line(carried);
    return 0;
}

int readLines(std::string_view path, std::size_t maxLineLength, const std::function<void(std::string_view)> &line)
{
    return atParent(path, [&](int dir, const char *name) { return readLinesAt(dir, name, maxLineLength, line); });
}

namespace {

// The name under which folder `child` (dev, ino) appears in the open folder
// parentFd. The listing's inode numbers find it quickly; a mount point shows
// the inode below it there, so failing that every folder entry is asked.
int nameInParent(int parentFd, const struct stat &child, std::string &name)
{
    UniqueFd listFd(retryOpenAt(parentFd, ".", O_RDONLY | O_DIRECTORY));
    if (!listFd)
        return errno;
    DirectoryListing listing;
    if (const int error = readDirectory(listFd.get(), listing); error != 0)
        return error;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < listing.size(); ++i) {
            if (!listing.isDirectory(i))
                continue;
            struct stat st;
            if (::fstatat(parentFd, listing.cName(i), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (pass == 0 && st.st_ino != child.st_ino)
                continue;
            if (st.st_dev == child.st_dev && st.st_ino == child.st_ino) {
                name.assign(listing.name(i));
                return 0;
            }
        }
    }
    return ENOENT;
}

// The current folder's path found by climbing "..", for paths too long for
// getcwd.
int climbToRoot(std::string &out)
{
    struct stat root;
    if (::stat("/", &root) != 0)
        return errno;
    UniqueFd current(retryOpenAt(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY));
    if (!current)
        return errno;
    std::vector<std::string> names;
    for (;;) {
        struct stat st;
        if (::fstat(current.get(), &st) != 0)
            return errno;
        if (st.st_dev == root.st_dev && st.st_ino == root.st_ino)
            break;
        UniqueFd parent(retryOpenAt(current.get(), "..", O_RDONLY | O_DIRECTORY));
        if (!parent)
            return errno;
        struct stat parentSt;
        if (::fstat(parent.get(), &parentSt) != 0)
            return errno;
        if (parentSt.st_dev == st.st_dev && parentSt.st_ino == st.st_ino)
            return ENOENT; // a root that is not "/": outside the process's root
        std::string name;
        if (const int error = nameInParent(parent.get(), st, name); error != 0)
            return error;
        names.push_back(std::move(name));
        current = std::move(parent);
    }
    out.clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        out += '/';
        out += *it;
    }
    if (out.empty())
        out = "/";
    return 0;
}

} // namespace

int currentFolderPath(std::string &out)
{
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size())) {
        buffer.resize(std::strlen(buffer.data()));
        if (buffer.empty() || buffer.front() != '/')
            return ENOENT; // "(unreachable)/...": outside the process's root
        out = std::move(buffer);
        return 0;
    }
    if (errno != ERANGE && errno != ENAMETOOLONG)
        return errno;
    return climbToRoot(out);
}

int absolutePath(std::string_view path, std::string &out)
{
    if (!path.empty() && path.front() == '/') {
        out.assign(path);
        return 0;
    }
    std::string cwd;
    if (const int error = currentFolderPath(cwd); error != 0)
        return error;
    if (cwd.back() != '/')
        cwd += '/';
    cwd.append(path);
    out = std::move(cwd);
    return 0;
}

int canonicalPath(std::string_view path, std::string &out, struct stat *finalStat)
{
    if (path.empty())
        return ENOENT;
    // result holds the folder reached so far without its trailing "/" (the
    // root is ""); dirFd is that folder, opened without following links.
    std::string result;
    UniqueFd dirFd;
    if (path.front() == '/') {
        dirFd.reset(retryOpenAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY));
    } else {
        if (const int error = currentFolderPath(result); error != 0)
            return error;
        if (result == "/")
            result.clear();
        dirFd.reset(retryOpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY));
    }
    if (!dirFd)
        return errno;
    struct stat st;
    if (::fstat(dirFd.get(), &st) != 0)
        return errno;

    std::string rest(path);
    std::size_t pos = 0;
    int hops = 0;
    std::string name;
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == '/')
            ++pos;
        if (pos >= rest.size())
            break;
        std::size_t end = rest.find('/', pos);
        if (end == std::string::npos)
            end = rest.size();
        name.assign(rest, pos, end - pos);
        pos = end;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
        if (name == ".")
            continue;
        if (name == "..") {
            if (!result.empty()) {
                result.resize(result.rfind('/'));
                UniqueFd parent(retryOpenAt(dirFd.get(), "..", O_PATH | O_DIRECTORY));
                if (!parent)
                    return errno;
                dirFd = std::move(parent);
                if (::fstat(dirFd.get(), &st) != 0)
                    return errno;
            }
            continue;
        }
        if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (S_ISLNK(st.st_mode)) {
            if (++hops > kMaxLinkHops)
                return ELOOP;
            std::string target(256, '\0');
            for (;;) {
                const ssize_t n = ::readlinkat(dirFd.get(), name.c_str(), target.data(), target.size());
                if (n < 0)
                    return errno;
                if (static_cast<std::size_t>(n) < target.size()) {
                    target.resize(static_cast<std::size_t>(n));
                    break;
                }
                target.resize(target.size() * 2);
            }
            if (target.empty())
                return ENOENT;
            target += '/';
            target.append(rest, pos);
            rest = std::move(target);
            pos = 0;
            if (rest.front() == '/') {
                result.clear();
                dirFd.reset(retryOpenAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY));
                if (!dirFd)
                    return errno;
            }
            if (::fstat(dirFd.get(), &st) != 0)
                return errno;
            continue;
        }
        result += '/';
        result += name;
        if (S_ISDIR(st.st_mode)) {
            UniqueFd next(retryOpenAt(dirFd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
            if (!next)
                return errno;
            dirFd = std::move(next);
            // The folder opened may have been swapped since the lstat.
            if (::fstat(dirFd.get(), &st) != 0)
                return errno;
        }
    }
    if (result.empty())
        result = "/";
    if (finalStat)
        *finalStat = st;
    out = std::move(result);
    return 0;
}

void splitPath(std::string_view path, std::string_view &folder, std::string_view &name)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        folder = {};
        name = path;
    } else if (path == "/") {
        folder = {};
        name = {};
    } else {
        name = path.substr(slash + 1);
        folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    }
}

void raiseOpenFileLimit(rlim_t wanted)
{
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace posixfs
