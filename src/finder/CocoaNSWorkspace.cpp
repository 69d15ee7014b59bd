/*
 * Asks the shared workspace object, reached through the Objective-C runtime, to show file items.
 * Class and selector are looked up by name, so a system without them gives nil or false instead of
 * a link error.
 */
#include "CocoaNSWorkspace.h"

#include "CFMutableArray.h"
#include "CFURL.h"

id Cocoa::NSWorkspace::sharedInstance()
{
    const Class workspace = NSClassFromString("NSWorkspace");
    if (!workspace)
        return nil;
    return objc_msgSend<id>(workspace, sel_registerName("sharedWorkspace"));
}

bool Cocoa::NSWorkspace::RevealInFinder(const QList<FolderItem> &items)
{
    const id workspace = sharedInstance();
    if (!workspace)
        return false;
    if (!objc_msgSend<bool>(workspace, sel_registerName("respondsToSelector:"),
                            NSSelectorFromString("activateFileViewerSelectingURLs:")))
        return false;
    CoreFoundation::CFMutableArray urls(0);
    for (const FolderItem &item : items) {
        // An absent item would give an empty URL wrapper, with no object to put into the array.
        if (!item)
            continue;
        const CoreFoundation::CFURL url(item);
        urls.Append(&url);
    }
    // CFArray and CFURL are toll-free bridged, so the array can stand in for an NSArray of NSURL.
    // If all items were absent, an empty array is still sent and the result is true.
    objc_msgSend<void>(workspace, sel_registerName("activateFileViewerSelectingURLs:"), urls.Reference());
    return true;
}
