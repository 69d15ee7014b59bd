#include "PosixFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace posixfs {

namespace {

// Pieces of a long path handed to openat at once; well below PATH_MAX.
constexpr std::size_t kPieceLength = 3072;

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

void DirectoryListing::append(std::string_view name, std::uint8_t type)
{
    mEntries.push_back({static_cast<std::uint32_t>(mNames.size()), static_cast<std::uint16_t>(name.size()), type});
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

int readDirectory(int dirFd, DirectoryListing &out)
{
    out.clear();
    alignas(LinuxDirent64) char buffer[64 * 1024];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        for (long offset = 0; offset < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(buffer + offset);
            offset += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            std::uint8_t type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // gone since the listing was taken
                type = typeFromMode(st.st_mode);
            }
            out.append(name, type);
        }
    }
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

int readSmallFileAt(int dirFd, const char *name, std::string &out, std::size_t maxBytes)
{
    out.clear();
    UniqueFd fd(retryOpenAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    char buffer[8192];
    while (out.size() < maxBytes) {
        const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, maxBytes - out.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return 0;
}

int readSmallFile(std::string_view path, std::string &out, std::size_t maxBytes)
{
    return atParent(path, [&](int dir, const char *name) { return readSmallFileAt(dir, name, out, maxBytes); });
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

} // namespace posixfs
