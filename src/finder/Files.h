#pragma once

#include "FolderItem.h"

// Services about file items for the search and the results list.
namespace Files {

// The item an alias (symbolic link) points to, by its canonical path (see
// Canonical). The item itself when it is not an alias or has no parent; no
// item when the alias cannot be resolved.
// useNSURL false looks the name up in the parent folder with alias
// resolution; true resolves through NSURL (and gives the item itself when it
// cannot be made into an NSURL).
[[nodiscard]] FolderItem FollowAlias(const FolderItem &item, bool useNSURL);

// The item by its canonical path: absolute, links resolved, no "." or ".."
// and no repeated "/", so that one folder always has one text. The item as
// it is when its path cannot be resolved (it is gone, or not reachable).
[[nodiscard]] FolderItem Canonical(const FolderItem &item);

// Whether the item lies inside a Trash folder: below a path component
// ".Trash" or ".Trashes" (case matters), below the user's freedesktop Trash
// ($XDG_DATA_HOME/Trash/files) or below a volume's ".Trash-UID/files". The
// Trash folder itself is not inside.
[[nodiscard]] bool IsInsideTrash(const FolderItem &item);

// The same test on a path, with the user's data folder given.
[[nodiscard]] bool IsInsideTrashPath(const QByteArray &path, const QByteArray &dataHome);

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share.
[[nodiscard]] QByteArray dataHome();

} // namespace Files
