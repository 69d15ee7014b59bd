#pragma once

#include <QByteArray>

// Reading a freedesktop Trash folder (Trash/files and Trash/info) by bytes.
namespace TrashFolder {

// The original path an item's .trashinfo records, decoded to bytes and made
// absolute against the volume's top for a volume's own Trash; empty when
// the file is missing or malformed.
[[nodiscard]] QByteArray recordedPath(const QByteArray &infoFile, const QByteArray &volumeTop = {});

// The place in trash (a Trash folder) of the item that was at originalPath;
// empty when no entry records that path.
[[nodiscard]] QByteArray find(const QByteArray &trash, const QByteArray &originalPath,
                              const QByteArray &volumeTop = {});

// Whether something (even a dangling link) is at path.
[[nodiscard]] bool onDisk(const QByteArray &path);

} // namespace TrashFolder
