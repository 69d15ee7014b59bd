#include "AbsolutePath.h"

QString AbsolutePath(const FolderItem &item)
{
    // File items hold absolute paths with trailing separators removed.
    return item.displayPath();
}
