#include "Invisibility.h"

#include "PosixFs.h"

#include <limits.h>

#include <cerrno>

namespace {

// No name on disk is longer, so a longer line hides nothing.
constexpr std::size_t kMaxNameLength = NAME_MAX;

// A ".hidden" that is gone or is no list file hides nothing and is no fault;
// any other failure to read it is.
int readFailure(int error)
{
    return error == ENOENT || error == ELOOP || error == EINVAL ? 0 : error;
}

} // namespace

Invisibility Invisibility::fromHiddenList(std::string_view contents)
{
    Invisibility result;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string_view::npos)
            end = contents.size();
        if (end > start)
            result.mListed.emplace(contents.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

Invisibility Invisibility::forFolder(int dirFd, int *error)
{
    Invisibility result;
    const int failure = readFailure(posixfs::readLinesAt(dirFd, kHiddenListName.data(), kMaxNameLength,
                                                         [&](std::string_view line) {
                                                             if (!line.empty())
                                                                 result.mListed.emplace(line);
                                                         }));
    if (error)
        *error = failure;
    if (failure != 0)
        return {};
    return result;
}

Invisibility Invisibility::forListing(int dirFd, const posixfs::DirectoryListing &listing, int *error)
{
    // Only entries that are not invisible by name can be hidden by the list.
    std::unordered_set<std::string_view> candidates;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (!isInvisibleName(listing.name(i)))
            candidates.insert(listing.name(i));
    }
    Invisibility result;
    int failure = 0;
    // With nothing it could hide, the list need not be read at all.
    if (!candidates.empty()) {
        failure = readFailure(posixfs::readLinesAt(dirFd, kHiddenListName.data(), kMaxNameLength,
                                                   [&](std::string_view line) {
                                                       if (candidates.count(line) > 0)
                                                           result.mListed.emplace(line);
                                                   }));
    }
    if (error)
        *error = failure;
    if (failure != 0)
        return {};
    return result;
}

Invisibility Invisibility::forFolderPath(std::string_view folderPath)
{
    std::string path(folderPath);
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(kHiddenListName);
    Invisibility result;
    if (readFailure(posixfs::readLines(path, kMaxNameLength, [&](std::string_view line) {
            if (!line.empty())
                result.mListed.emplace(line);
        })) != 0)
        return {};
    return result;
}
