#pragma once

#include "FileManager.h"
#include "FolderItem.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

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

// Moving items to the Trash: first each item directly, then whatever that
// refused in one delete request to the Finder.

// The items the direct move did not move, in input order, each with its
// error code (never 0).
using FailureList = QList<std::pair<qint64, FolderItem>>;

// Moves items (absent entries are skipped) to the Trash. failed and done
// start false. done: nothing is left to report (every item moved directly,
// or the Finder request for the rest went out). failed: errMsg says why
// ("Volume has no Trash folder", or the Finder's error text); errMsg is
// written only then. With separateNoTrash, items that still exist on a
// volume without a Trash (-120) are appended to noTrashItems instead of
// going to the Finder. Neither flag set: the request could not be sent, and
// the Finder was brought to the front.
void MoveItemsToTrashViaFinder(const QList<FolderItem> &items, bool separateNoTrash, bool &failed, bool &done,
                               QString &errMsg, QList<FolderItem> &noTrashItems);

// The second stage of MoveItemsToTrashViaFinder: sorts out the failures of
// the direct move and hands the rest to the Finder (flags and lists as there).
void HandOverToFinder(const FailureList &failures, bool separateNoTrash, bool &failed, bool &done, QString &errMsg,
                      QList<FolderItem> &noTrashItems);

// Moves each present item directly; returns the failures.
[[nodiscard]] FailureList MoveToTrash(const QList<FolderItem> &items);

// Moves one item directly. 0 when it was moved or no longer exists; -120
// when its volume has no Trash; 1 for a run-time failure; otherwise the
// File Manager's code, also written to the system log.
[[nodiscard]] qint64 FSMoveToTrash(const FolderItem &item);

// A File Manager reference to the item, made through its URL; none when the
// item cannot be referenced (it does not exist, say).
[[nodiscard]] std::optional<FSRef> MacFSRef(const FolderItem &item);

} // namespace Files
