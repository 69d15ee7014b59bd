#pragma once

#include "FolderItem.h"
#include "ObjcRuntime.h"

#include <QList>

namespace Cocoa {

// The shared workspace object: shows items selected in the file viewer.
class NSWorkspace
{
public:
    NSWorkspace() = delete;

    // The shared workspace, or nil when the class is not there.
    [[nodiscard]] static id sharedInstance();

    // Asks the workspace to open a file viewer with the present items
    // selected (absent entries are left out; items that no longer exist are
    // passed on as they are). true when the request was handed over; false
    // when there is no workspace, or it offers no file viewer.
    [[nodiscard]] static bool RevealInFinder(const QList<FolderItem> &items);
};

} // namespace Cocoa
