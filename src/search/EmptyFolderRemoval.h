#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Deletes folders for good, for volumes that have no Trash: only a folder
// that is empty by the search's own rule at the moment it goes. It is
// checked again by the search itself, then emptied bottom-up relative to
// held folder descriptors: invisible entries are unlinked (a symbolic link
// is an entry like a file and is never followed), subfolders are opened
// without following links, must be what was listed (device and inode) and
// on the same file system, and are removed with rmdir, whose "not empty" has
// the last word. Visible content anywhere below, also inside invisible
// folders, keeps the folder where it is.
namespace EmptyFolderRemoval {

struct Result
{
    // 0 when the item is gone, else an errno value: ENOTEMPTY when content
    // stands in the way, ENOENT when the item was not there, EXDEV when
    // another file system is mounted below it, ENOTDIR or ELOOP when it is no
    // folder (or a link), EBUSY when it changed while being removed.
    int error = 0;
    // Why it was not removed, for the user; empty when it was.
    QString message;

    [[nodiscard]] bool removed() const { return error == 0; }
};

// Removes the folder at path, with everything invisible in it, if it is
// still empty. The folder itself must not be a link or a mount point.
[[nodiscard]] Result removeFolder(const QByteArray &path);

// The search asked once more about the folder at path, at this moment:
// whether it is still empty, and the first folder below it that could not
// be read (unreadableError 0 when none), which counts as content.
struct Recheck
{
    bool isEmpty = false;
    int unreadableError = 0;
    QByteArray unreadablePath;
};
[[nodiscard]] Recheck recheckFolder(const QByteArray &path, bool ignoreHidden);

// Removes one item the results list can show: a folder as removeFolder
// does; anything else (a file, a link itself, a special file) only when it
// is invisible in its folder.
[[nodiscard]] Result removeItem(const QByteArray &path);

// The moments of a removal at which the file system may change under it:
// just before a folder is opened to be emptied (after it was listed), and
// just before the emptied folder itself is removed. Tests change the tree
// there; the hook gets the folder's path. Empty: nothing.
enum class Stage { Opening, Removing };
void setHookForTesting(std::function<void(Stage, const QByteArray &)> hook);

} // namespace EmptyFolderRemoval
