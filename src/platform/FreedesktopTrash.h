#pragma once

#include <QByteArray>

// The user's Trash as the freedesktop Trash specification defines it, through
// GIO: items on the home volume go to $XDG_DATA_HOME/Trash, items on other
// volumes to that volume's own Trash folder. Every moved item gets its
// .trashinfo, so the desktop's Trash can put it back.
namespace FreedesktopTrash {

// Result codes of moveToTrash, in the numbering the File Manager uses.
inline constexpr int kMoved = 0;
inline constexpr int kNoTrashOnVolume = -120; // the volume has no Trash
inline constexpr int kNotFound = -43;
inline constexpr int kPermissionDenied = -54;
inline constexpr int kDiskFull = -34;
inline constexpr int kWriteProtected = -44;
inline constexpr int kBusy = -47;
inline constexpr int kBadName = -37;
inline constexpr int kCancelled = -128;
inline constexpr int kIoError = -36; // any other failure

// Moves the item at path (bytes as the file system holds them) into the
// Trash. A symbolic link is moved itself, never its target. 0 when the item
// was moved; otherwise one of the codes above, never 0.
[[nodiscard]] int moveToTrash(const QByteArray &path);

// Test seam: the GIO library to load, loaded afresh at the next move.
void setGioLibraryForTesting(const char *library);

} // namespace FreedesktopTrash
