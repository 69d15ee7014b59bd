#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace posixfs {
class DirectoryListing;
}

// Which entries of a folder the user does not see: a name that begins with
// "."; the folder-icon file "Icon\r"; and any name listed in the folder's
// ".hidden" file (one exact name per line, the convention of Linux file
// managers).
class Invisibility
{
public:
    static constexpr std::string_view kHiddenListName = ".hidden";

    Invisibility() = default;

    // Reads the whole ".hidden" file of the open folder dirFd. A missing one,
    // or one that is no regular file (a link, a folder), hides nothing. One
    // that cannot be read hides nothing either, and *error (when given) says
    // why; else it is set to 0.
    static Invisibility forFolder(int dirFd, int *error = nullptr);
    // Same, keeping only the lines that name an entry of listing (the
    // listing of dirFd), so that memory follows the listing, not the file.
    static Invisibility forListing(int dirFd, const posixfs::DirectoryListing &listing, int *error = nullptr);
    // Same for a folder given by path.
    static Invisibility forFolderPath(std::string_view folderPath);
    // From the contents of a ".hidden" file.
    static Invisibility fromHiddenList(std::string_view contents);

    [[nodiscard]] static bool isInvisibleName(std::string_view name)
    {
        return (!name.empty() && name.front() == '.') || name == "Icon\r";
    }

    [[nodiscard]] bool isInvisible(std::string_view name) const
    {
        return isInvisibleName(name) || (!mListed.empty() && mListed.count(std::string(name)) > 0);
    }

private:
    std::unordered_set<std::string> mListed;
};
