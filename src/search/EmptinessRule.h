#pragma once

#include "Invisibility.h"
#include "PosixFs.h"

#include <cstddef>

#include <dirent.h>

// How a folder's entries count for the emptiness rule: a folder is empty
// when it holds nothing but invisible non-folder entries and folders that
// are empty by the same rule. The search and the removal of empty folders
// judge entries here, so both apply the same rule.
namespace EmptinessRule {

enum class Role {
    Subfolder, // a folder to look into: it is content unless it is empty
    Invisible, // an invisible file, link or special file: never content
    Content,   // anything visible that is not a folder, or a folder not looked into
};

// The role of entry i of a listing of a folder. With ignoreHidden,
// invisible folders are not looked into and count as content. A symbolic
// link is judged as itself, never as the folder it may lead to.
[[nodiscard]] inline Role roleOf(const posixfs::DirectoryListing &listing, std::size_t i,
                                 const Invisibility &invisibility, bool ignoreHidden)
{
    if (listing.isUnknown(i))
        return Role::Content; // its type could not be read: it may be anything
    const bool invisible = invisibility.isInvisible(listing.name(i));
    if (listing.isDirectory(i))
        return ignoreHidden && invisible ? Role::Content : Role::Subfolder;
    return invisible ? Role::Invisible : Role::Content;
}

// What is invisible in the open folder dirFd, given its listing: its
// ".hidden" file is read only when the listing holds one as a regular file.
// *error is set when that file exists but could not be read; it then hides
// nothing.
[[nodiscard]] inline Invisibility invisibilityOf(int dirFd, const posixfs::DirectoryListing &listing,
                                                 int *error = nullptr)
{
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (listing.name(i) == Invisibility::kHiddenListName) {
            if (listing.entry(i).type == DT_REG)
                return Invisibility::forListing(dirFd, listing, error);
            break;
        }
    }
    return {};
}

} // namespace EmptinessRule
