/*
 * Decides whether an item on disk is of a given kind, by being a folder or by its name's ending.
 */
#include "FileType.h"

bool FileType::matches(const FolderItem &item) const
{
    if (!item || !item.exists())
        return false;
    if (name == QLatin1String(kSpecialFolder)) {
        if (item.isDirectory())
            return true;
        if (!item.isAlias())
            return false;
        const FolderItem target = item.resolved();
        return target && target.isDirectory();
    }
    if (item.isDirectory())
        return false;
    const QString fileName = item.displayName();
    for (const QString &ext : extensions) {
        // The dot is added here, so the extension "txt" matches "Notes.TXT" but not "mytxt".
        if (fileName.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
