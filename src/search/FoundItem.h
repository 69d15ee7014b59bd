#pragma once

#include "FolderItem.h"

#include <QByteArrayList>

// One folder found empty: the folder, and the names it holds: its invisible
// non-folder entries, then its empty subfolders, each in listing order.
// Names are the raw bytes of the file names.
struct FoundItem
{
    FolderItem folder;
    QByteArrayList names;
};
