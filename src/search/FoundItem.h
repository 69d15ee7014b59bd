#pragma once

#include "FolderItem.h"

#include <QByteArrayList>
#include <QMetaType>

#include <cstdint>

// Which file an item is on disk: its device and inode. Zero for both when
// not known.
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    [[nodiscard]] bool isKnown() const { return device != 0 || inode != 0; }
    friend bool operator==(const FileId &, const FileId &) = default;
};

// One folder found empty: the folder, and the names it holds: its invisible
// non-folder entries, then its empty subfolders, each in listing order.
// Names are the raw bytes of the file names. id is the folder the search
// looked at, so that whoever acts on it later can tell whether it is still
// that folder.
Q_DECLARE_METATYPE(FileId)

struct FoundItem
{
    FolderItem folder;
    QByteArrayList names;
    FileId id;
};
