#pragma once

#include "UniqueFd.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// File-system primitives on raw byte paths. Paths may be longer than
// PATH_MAX: such paths are walked in pieces relative to directory
// descriptors. Functions that can fail return 0 or an errno value.
namespace posixfs {

// One folder's entries as the disk hands them out, "." and ".." left out.
// Names live in one buffer, each followed by a NUL, so that a listing of
// 200,000 entries costs two allocations rather than 200,000.
class DirectoryListing
{
public:
    struct Entry
    {
        std::uint64_t ino; // the inode number the listing gives
        std::uint32_t nameOffset;
        std::uint16_t nameLength;
        std::uint8_t type; // DT_DIR, DT_REG, DT_LNK, ...; DT_UNKNOWN when it could not be read
    };

    [[nodiscard]] std::size_t size() const { return mEntries.size(); }
    [[nodiscard]] bool empty() const { return mEntries.empty(); }
    [[nodiscard]] const Entry &entry(std::size_t i) const { return mEntries[i]; }
    [[nodiscard]] std::string_view name(std::size_t i) const
    {
        const Entry &e = mEntries[i];
        return {mNames.data() + e.nameOffset, e.nameLength};
    }
    [[nodiscard]] const char *cName(std::size_t i) const { return mNames.data() + mEntries[i].nameOffset; }
    // Memory the listing holds.
    [[nodiscard]] std::size_t bytes() const { return mEntries.capacity() * sizeof(Entry) + mNames.capacity(); }
    [[nodiscard]] bool isDirectory(std::size_t i) const;
    // The file system gave no type for the entry and none could be read:
    // it may be anything, a folder included.
    [[nodiscard]] bool isUnknown(std::size_t i) const { return mEntries[i].type == DT_UNKNOWN; }

    void clear()
    {
        mEntries.clear();
        mNames.clear();
    }
    void append(std::string_view name, std::uint8_t type, std::uint64_t ino = 0);
    void reserve(std::size_t entries, std::size_t nameBytes)
    {
        mEntries.reserve(entries);
        mNames.reserve(nameBytes);
    }
    void swap(DirectoryListing &other) noexcept
    {
        mEntries.swap(other.mEntries);
        mNames.swap(other.mNames);
    }

private:
    std::vector<Entry> mEntries;
    std::string mNames;
};

// Reads every entry of the open folder fd in one pass of getdents64. The type
// of each entry comes from d_type; lstat (fstatat without following links) is
// asked only when the file system leaves it unknown. An entry gone before
// that lstat is left out; one whose lstat fails otherwise stays in the
// listing as DT_UNKNOWN, and the first such error goes to *typeError (0 when
// every type is known). Returns 0 or errno of the listing itself.
//
// A read that returns nothing is a folder's end on every file system;
// `ends` names what else may tell it, one system call less per folder.
struct ListingEnds
{
    // The position a file system gives the last entry of a read that came
    // to the folder's end, when it is one no entry can have
    // (Mounts::listingEnds; 0: none). Its meaning is the file system's own:
    // reading on from there returns nothing. A read cut short, by a full
    // buffer or by a signal, ends on the next entry's position instead.
    std::int64_t endPosition = 0;
    // A read that comes back well short of the buffer. File systems that
    // fill every read while entries are left (Mounts::listingEnds) make
    // that the end, but the kernel does not promise it (a signal cuts a read
    // short too); only for a listing whose answer is checked again exactly
    // before anything depends on it.
    bool shortRead = false;
};
[[nodiscard]] int readDirectory(int dirFd, DirectoryListing &out, int *typeError = nullptr, ListingEnds ends = {});

// Test seam: readDirectory ignores d_type, as on file systems that store no
// entry types, so every type is read with lstat.
void setIgnoreEntryTypesForTesting(bool ignore);
// Test seam: readDirectory asks each read for at most this many bytes (0:
// its whole buffer), so that a folder of a few entries takes several reads,
// each of them short.
void setReadBytesForTesting(std::size_t bytes);

// Opens the folder `name` inside dirFd, never following a symbolic link.
[[nodiscard]] UniqueFd openDirectoryAt(int dirFd, const char *name, int &error);

// Opens the folder at an absolute or relative path of any length. Links in
// the path are followed as path resolution does, the last one included.
[[nodiscard]] UniqueFd openDirectory(std::string_view path, int &error);

// Opens the folder at path one name at a time, from "/" (or the current
// folder for a relative path), never following a link: ELOOP when a name on
// the way is a symbolic link, EINVAL for a "..".
[[nodiscard]] UniqueFd openDirectoryNoLinks(std::string_view path, int &error);

// lstat on a path of any length. Returns 0 or errno.
[[nodiscard]] int lstatPath(std::string_view path, struct stat &st);

// stat (following links) on a path of any length. Returns 0 or errno.
[[nodiscard]] int statPath(std::string_view path, struct stat &st);

// The target of the symbolic link at path. Returns 0 or errno.
[[nodiscard]] int readLink(std::string_view path, std::string &target);

// The item a symbolic link at the absolute path leads to, through every
// link in a row (a relative target counts from the link's folder); path
// itself when it is not a link. Trailing separators are dropped. Returns 0,
// ELOOP after 40 links, or the errno of the first missing step (ENOENT for
// a link that leads nowhere).
[[nodiscard]] int resolveLinks(std::string_view path, std::string &resolved);

// Reads the regular file `name` inside dirFd line by line (lines end at
// "\n"; a last line without one counts too), without following a link and
// without blocking on special files. Streams the file, so its size does not
// matter; lines longer than maxLineLength are skipped whole. Returns 0 or
// errno: ELOOP for a link, EINVAL for anything but a regular file.
[[nodiscard]] int readLinesAt(int dirFd, const char *name, std::size_t maxLineLength,
                              const std::function<void(std::string_view)> &line);

// Same for a path of any length.
[[nodiscard]] int readLines(std::string_view path, std::size_t maxLineLength,
                            const std::function<void(std::string_view)> &line);

// The path of the current folder, of any length, with no link in it. ENOENT
// when the current folder has been removed or lies outside the root.
[[nodiscard]] int currentFolderPath(std::string &out);

// path made absolute against the real current folder; "." and ".." are kept.
[[nodiscard]] int absolutePath(std::string_view path, std::string &out);

// The canonical form of path: absolute, every link resolved, no ".", "..",
// repeated or trailing "/". Relative paths start at the current folder.
// Resolved component by component, so paths of any length work. The last
// component need not be a folder; *st (when given) is its lstat. Returns 0
// or errno (ENOENT, ENOTDIR, ELOOP, EACCES, ...).
[[nodiscard]] int canonicalPath(std::string_view path, std::string &out, struct stat *st = nullptr);

// Raises the soft limit of open files towards the hard one, to at most
// `wanted`, so that a deep walk can keep its folders open rather than
// reopening them. The process polls its descriptors and never uses
// select(), so numbers past 1024 are harmless.
void raiseOpenFileLimit(rlim_t wanted);

// Splits a path into its folder part and last name ("/a/b" -> "/a", "b";
// "b" -> "", "b"; "/b" -> "/", "b"). Trailing separators are ignored.
void splitPath(std::string_view path, std::string_view &folder, std::string_view &name);

} // namespace posixfs
