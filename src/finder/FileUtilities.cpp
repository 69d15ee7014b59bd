/*
 * Gets an item's POSIX path by building its file URL and reading the path back; an absent item
 * gives empty text.
 */
#include "FileUtilities.h"

#include "CFURL.h"

QString FileUtilities::MacPOSIXPath(const FolderItem &item)
{
    const CoreFoundation::CFURL url(item);
    return url.Path(true);
}

QString FileUtilities::POSIXPath(const FolderItem &item)
{
    return MacPOSIXPath(item);
}
