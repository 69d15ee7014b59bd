#pragma once

#include "FoundItem.h"
#include "ProtectedFolders.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

// Cleaning up a found folder: moving it to the Trash, or deleting it for
// good on a volume without one. The window and the command both act through
// here, so a folder goes only under these rules:
//
// - It is reached from the folder that was searched, one name at a time,
//   never through a symbolic link, and must be the folder the search found
//   (device and inode), not in a Trash, and not protected (ProtectedFolders:
//   mount points, lost+found, the home and user folders, the searched
//   folders).
// - It is judged empty by the search's own rule just before it is moved,
//   then taken out of reach in one step (renameat relative to its parent's
//   descriptor: into the Trash, or to a private name beside it before a
//   deletion), and judged again where it now is. A folder that is no longer
//   empty there is put back where it was. A mount point anywhere inside
//   counts as content, and so do a Trash folder and a protected folder.
//   The judge before the move reads quickly (a short read of a folder is
//   taken as its end, where the file system makes that so); the judge
//   once it is out of reach, which decides, reads every folder to its end.
// - A deletion first plans every unlink (judging the whole folder, and
//   checking that each folder in it can be emptied), so that a folder that
//   cannot be deleted whole is not deleted in part; it works relative to
//   held descriptors and never follows a link, so paths of any length work.
namespace FreedesktopTrash {
class Bins;
}

namespace EmptyFolderRemoval {

struct Result
{
    // 0 when the item is gone, else an errno value: ENOTEMPTY when content
    // stands in the way, ENOENT when the item was not there, EXDEV when
    // a mount point is in the way, ENOTDIR or ELOOP when it is no folder (or
    // a link), EBUSY when it changed while being removed.
    int error = 0;
    // Why it was not removed, for the user; empty when it was.
    QString message;

    [[nodiscard]] bool removed() const { return error == 0; }
};

// A found folder to clean up.
struct Target
{
    QByteArray path; // absolute
    QByteArray root; // the searched folder it lies in (canonical); empty: "/"
    FileId id;       // the folder the search found; unknown: not compared
    bool ignoreHidden = false; // the rule of that search
};

enum class Outcome {
    Trashed, // moved to the Trash
    Deleted, // deleted for good
    NoTrash, // left: its volume has no Trash (nothing was touched)
    Kept,    // left: it is no longer empty
    Failed,  // could not be moved or deleted, or was not the folder found
};

struct Action
{
    Outcome outcome = Outcome::Failed;
    // 0 when it went, else an errno value as in Result.
    int error = 0;
    // Why it was left, for the user: a clause such as "it is no longer
    // empty"; empty when it went.
    QString why;
    // Where a folder moved to the Trash now is.
    QByteArray trashedPath;
    // Why a protected folder stays ("mount point", "user folder", ...; see
    // ProtectedFolders); empty for any other folder.
    QString protectedReason;

    [[nodiscard]] bool done() const { return outcome == Outcome::Trashed || outcome == Outcome::Deleted; }
};

// Moves the folder to the Trash, if it is still the empty folder found.
// NoTrash when its volume has none: then nothing was touched.
[[nodiscard]] Action moveToTrash(const Target &target);

// Deletes the folder for good, with everything invisible in it, if it is
// still the empty folder found.
[[nodiscard]] Action deleteForGood(const Target &target);

// The same with the protected folders read once for a whole clean-up (the
// searched folders among them), rather than for each folder: a mount point
// below is still told by the kernel at the moment of acting. With bins,
// each volume's Trash is found once for the whole clean-up too.
[[nodiscard]] Action moveToTrash(const Target &target, const ProtectedFolders &protection,
                                 FreedesktopTrash::Bins *bins = nullptr);
[[nodiscard]] Action deleteForGood(const Target &target, const ProtectedFolders &protection);

// Acts on count folders, act(i) for folder i, on up to `threads` threads,
// and hands each Action to done(i, action) on the calling thread, in the
// folders' order. The folders must not lie inside one another (top-most
// ones): then acting on them side by side is acting on them one by one.
// No folder starts once stopped() is true; those under way are finished
// and handed on. stopped() is asked on the threads that act, so it must be
// safe to call from any thread. Returns how many were handed on: always the
// first ones.
std::size_t actOnAll(std::size_t count, unsigned threads, const std::function<Action(std::size_t)> &act,
                     const std::function<void(std::size_t, Action)> &done, const std::function<bool()> &stopped);

// Removes the folder at path for good as deleteForGood does, reached from
// "/" with no link on the way.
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

// The moments at which the file system may change under a clean-up. Tests
// change the tree there; the hook gets the folder's path at that moment.
enum class Stage {
    Checked,  // judged empty, about to be moved (its path as found)
    Moved,    // moved (into the Trash, or aside to be deleted), about to be judged again there
    Opening,  // a folder below is about to be opened to be emptied
    Removing, // an emptied folder is about to be removed
};
void setHookForTesting(std::function<void(Stage, const QByteArray &)> hook);

} // namespace EmptyFolderRemoval
