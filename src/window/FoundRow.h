#pragma once

#include "FolderItem.h"
#include "FoundItem.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

// What the results list keeps of a found folder: the record of its row (see
// ListBoxModel), packed bytes rather than objects, as a list may hold a
// million of them. The folder's path, the folder the search looked at (its
// device and inode, when known) and the names it holds:
//
//   1 byte      1 when the device and inode follow, else 0
//   16 bytes    device, inode (only when known)
//   varint      the path's length, then the path
//   per name    varint: the name's length, then the name
//
// Lengths are stored, not ended by a byte, so that any bytes are kept as
// they are.
class FoundRow
{
public:
    // Packs into out (replacing what it held, keeping its room).
    static void pack(QByteArray &out, const FolderItem &folder, const QByteArrayList &names, FileId id);

    // Reads a record; one that is empty or not a found folder's is null.
    explicit FoundRow(QByteArrayView record);

    [[nodiscard]] bool isNull() const { return mNull; }
    [[nodiscard]] QByteArrayView path() const { return mPath; }
    [[nodiscard]] FolderItem folder() const;
    [[nodiscard]] FileId id() const { return mId; }
    [[nodiscard]] qsizetype nameCount() const;
    [[nodiscard]] bool hasNames() const { return !mNames.isEmpty(); }
    [[nodiscard]] QByteArrayList names() const;

private:
    // Calls visit(name) for each name, in order.
    template <typename Visit>
    void forEachName(Visit visit) const;

    bool mNull = true;
    FileId mId;
    QByteArrayView mPath;
    QByteArrayView mNames; // what follows the path
};
