#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

// Which entries of a folder the user does not see: a name that begins with
// "."; the folder-icon file "Icon\r"; and any name listed in the folder's
// ".hidden" file (one exact name per line, the convention of Linux file
// managers).
class Invisibility
{
public:
    static constexpr std::string_view kHiddenListName = ".hidden";
    // Larger ".hidden" files are read only this far.
    static constexpr std::size_t kHiddenListMaxBytes = 1 << 20;

    Invisibility() = default;

    // Reads the ".hidden" file of the open folder dirFd; a missing or
    // unreadable one hides nothing.
    static Invisibility forFolder(int dirFd);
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
