#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

// The user's Trash as the freedesktop Trash specification defines it: items
// on the volume of $XDG_DATA_HOME go to $XDG_DATA_HOME/Trash, items on other
// volumes to that volume's $topdir/.Trash/$uid (when .Trash is a sticky
// folder, not a link) or $topdir/.Trash-$uid. Every moved item gets its
// .trashinfo, made before the move and never over another one, so the
// desktop's Trash can put it back.
//
// Items are moved with renameat relative to a folder descriptor the caller
// holds, never by a path that could be raced; a move can be undone at once
// (putBack) by whoever judged what arrived in the Trash.
namespace FreedesktopTrash {

// Result codes, in the numbering the File Manager uses.
inline constexpr int kMoved = 0;
inline constexpr int kNoTrashOnVolume = -120; // the volume has no Trash
inline constexpr int kNotFound = -43;
inline constexpr int kPermissionDenied = -54;
inline constexpr int kDiskFull = -34;
inline constexpr int kWriteProtected = -44;
inline constexpr int kBusy = -47;
inline constexpr int kBadName = -37;
inline constexpr int kIoError = -36; // any other failure

// A code and the words for the user: a clause such as "its volume has no
// Trash" or "the Trash folder /x/.Trash-0 is a symbolic link"; empty when
// the item was moved.
struct Status
{
    int code = kMoved;
    QString why;

    [[nodiscard]] bool ok() const { return code == kMoved; }
};

// The code for an errno value.
[[nodiscard]] int codeForErrno(int error);

// One Trash folder, open, ready to take items.
struct Bin
{
    UniqueFd files;
    UniqueFd info;
    QByteArray path;   // the Trash folder, for messages
    QByteArray topdir; // the volume's top for a volume's own Trash; empty for the home Trash
};

// The Trash for items on the mount of the open folder onMount, made where
// it is missing. kNoTrashOnVolume only for a volume whose kind keeps no
// Trash (tmpfs, proc, ...); a Trash folder that cannot be made, is a link,
// is not the user's, or is on a full or read-only disk is a failure.
[[nodiscard]] Status binFor(int onMount, Bin &bin);

// The Trash of each volume one clean-up moves items to: found (and made)
// by binFor when the first item goes there, then kept for the others,
// since finding it takes about fifteen system calls. A Trash that could
// not be found is looked for again for the next item. Safe to use from
// several threads at once.
class Bins
{
public:
    [[nodiscard]] Status binFor(int onMount, std::shared_ptr<const Bin> &bin);

private:
    std::mutex mLock;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Bin>>> mByMount; // by mount id
};

// Moves the item name inside the open folder parentFd, whose absolute path
// is itemPath, into bin: its .trashinfo first (O_EXCL), then the item with
// renameat2 (RENAME_NOREPLACE), under a name free in both. trashedName is
// its name in the Trash's files folder.
[[nodiscard]] Status moveInto(const Bin &bin, int parentFd, const char *name, const QByteArray &itemPath,
                              QByteArray &trashedName);

// Undoes moveInto: the item goes back under name inside parentFd, never
// over anything that has taken that name, and its .trashinfo goes.
[[nodiscard]] Status putBack(const Bin &bin, const QByteArray &trashedName, int parentFd, const char *name);

// Moves the item at path, reached from "/" without following any link (a
// link as the last name is moved itself). For items the caller has judged
// already; see EmptyFolderRemoval for folders that must still be empty.
// trashedPath, when given, gets where the item now lies.
[[nodiscard]] Status moveToTrash(const QByteArray &path, QByteArray *trashedPath = nullptr);

// An item that a move put into a Trash: where it was and where it lies
// ("<Trash>/files/<name>"; its record is "<Trash>/info/<name>.trashinfo").
struct TrashedItem
{
    QByteArray originalPath;
    QByteArray trashedPath;
};

// Puts the item back where it was, if the Trash still holds it under the
// record its move made: the .trashinfo names originalPath and was written
// between notBefore and notAfter (to the second). The folder it goes back
// into is reached from "/" without following a link, and the item never
// goes over anything that has taken its place (kBusy, naming where it
// stays). Its .trashinfo goes with it.
[[nodiscard]] Status restore(const TrashedItem &item, const QDateTime &notBefore, const QDateTime &notAfter);

// The Trash folders of this system, as the walks meet them: the home Trash
// (by identity) and, at the top of any mount, ".Trash" and ".Trash-*".
// Nothing inside them is ever cleaned up.
class TrashFolders
{
public:
    TrashFolders();
    // Whether the folder name in the open folder parentFd, with the lstat
    // st, is a Trash folder.
    [[nodiscard]] bool isTrash(int parentFd, std::string_view name, const struct stat &st) const;
    // The same for the folder open as fd; its identity is asked only when
    // its name could be a Trash folder's, so that a walk pays nothing for
    // the other folders.
    [[nodiscard]] bool isTrash(int parentFd, std::string_view name, int fd) const;

private:
    bool mHaveHome = false;
    QByteArray mHomeName; // the home Trash folder's own name
    dev_t mHomeDev = 0;
    ino_t mHomeIno = 0;
};

// The home Trash folder's path: $XDG_DATA_HOME/Trash, or
// $HOME/.local/share/Trash.
[[nodiscard]] QByteArray homeTrashPath();

} // namespace FreedesktopTrash
