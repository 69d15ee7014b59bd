#pragma once

#include "UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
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
        std::uint32_t nameOffset;
        std::uint16_t nameLength;
        std::uint8_t type; // DT_DIR, DT_REG, DT_LNK, ... never DT_UNKNOWN after reading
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
    [[nodiscard]] bool isDirectory(std::size_t i) const;

    void clear()
    {
        mEntries.clear();
        mNames.clear();
    }
    void append(std::string_view name, std::uint8_t type);

private:
    std::vector<Entry> mEntries;
    std::string mNames;
};

// Reads every entry of the open folder fd in one pass of getdents64. The type
// of each entry comes from d_type; lstat (fstatat without following links) is
// asked only when the file system leaves it unknown. Returns 0 or errno.
[[nodiscard]] int readDirectory(int dirFd, DirectoryListing &out);

// Opens the folder `name` inside dirFd, never following a symbolic link.
[[nodiscard]] UniqueFd openDirectoryAt(int dirFd, const char *name, int &error);

// Opens the folder at an absolute or relative path of any length. Links in
// the path are followed as path resolution does, the last one included.
[[nodiscard]] UniqueFd openDirectory(std::string_view path, int &error);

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

// Reads a small regular file inside dirFd without following a link and
// without blocking on special files; at most maxBytes are read.
[[nodiscard]] int readSmallFileAt(int dirFd, const char *name, std::string &out, std::size_t maxBytes);

// Same for a path of any length.
[[nodiscard]] int readSmallFile(std::string_view path, std::string &out, std::size_t maxBytes);

// Splits a path into its folder part and last name ("/a/b" -> "/a", "b";
// "b" -> "", "b"; "/b" -> "/", "b"). Trailing separators are ignored.
void splitPath(std::string_view path, std::string_view &folder, std::string_view &name);

} // namespace posixfs
