// FinderAppleEvents: showing items selected in the file viewer.

#include "FinderAppleEvents.h"

#include "CocoaNSWorkspace.h"

void FinderAppleEvents::RevealItemsInFinder(const QList<FolderItem> &items, bool activate)
{
    if (items.isEmpty())
        return;
    bool revealed = Cocoa::NSWorkspace::RevealInFinder(items);
    if (!revealed)
        revealed = sendItemAE(QStringLiteral("misc"), QStringLiteral("mvis"), QStringLiteral("MACS"), items);
    if (revealed && activate)
        (void)BringFinderToFront();
}

void FinderAppleEvents::RevealItemInFinder(const FolderItem &item, bool activate)
{
    if (!item)
        return;
    // No Finder event here: a single item is shown by the workspace or not
    // at all.
    if (Cocoa::NSWorkspace::RevealInFinder({item}) && activate)
        (void)BringFinderToFront();
}
