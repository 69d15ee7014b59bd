#pragma once

#include "FolderItem.h"

#include <QString>

// POSIX paths of file items, as the system log shows them.
namespace FileUtilities {

// The file-system path of the item's URL, resolved against its base, as
// text (the path's bytes decoded as UTF-8).
[[nodiscard]] QString MacPOSIXPath(const FolderItem &item);

// The item's POSIX path: MacPOSIXPath on this system.
[[nodiscard]] QString POSIXPath(const FolderItem &item);

} // namespace FileUtilities
