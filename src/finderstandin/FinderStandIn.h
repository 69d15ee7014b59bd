#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

// The file manager as the application's Apple events address it: the
// receiver with the signature 'MACS'. It lives in this process and handles
// each event on a thread of its own, so the window never waits for it
// longer than a send's time-out.
//
//  'core'/'delo'  moves each item to the freedesktop Trash; an item whose
//                 volume has no Trash is deleted for good, but only while it
//                 is still empty by the search's rule (EmptyFolderRemoval).
//  'misc'/'mvis'  shows the items that exist in the desktop's file manager:
//                 org.freedesktop.FileManager1.ShowItems when one answers on
//                 the session bus, else their folders through the desktop's
//                 default handler.
//  'misc'/'actv'  succeeds; the desktop decides which window is in front.
//
// Every event is answered with 'errn' (0, or an error number) and, on an
// error, 'errs' with what went wrong for each item that failed.
class FinderStandIn
{
public:
    // Registers as 'MACS'; the destructor takes the registration back.
    FinderStandIn();
    ~FinderStandIn();
    FinderStandIn(const FinderStandIn &) = delete;
    FinderStandIn &operator=(const FinderStandIn &) = delete;

    // How a folder is opened when no file manager takes ShowItems; runs on
    // the main thread. By default the desktop's handler for the folder's
    // URL. Tests see the requests here instead. Empty: the default.
    static void setFolderOpenerForTesting(std::function<void(const QUrl &)> opener);
};
