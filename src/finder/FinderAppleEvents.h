#pragma once

#include "AppleEvent.h"
#include "FolderItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The application's channel to the file manager (the Finder, signature
// 'MACS'): the delete event that moves items to the Trash, the make-visible
// event that reveals them, the activate event, and the file manager's late
// answer to a delete. Main thread only.
namespace FinderAppleEvents {

// Whether the application was the active one when the last delete event was
// built; read when the answer comes in.
extern bool gAppWasFront;

// Sends the delete event ('core'/'delo') for the present items. Queued
// (async): returns at once, and the answer comes later as an incoming
// 'aevt'/'ansr' event. Otherwise waits for the answer up to 3 seconds and
// reads its error number and text into errNum and errMsg. True when the
// event went out and no error number came back. An empty list sends nothing
// and changes nothing.
[[nodiscard]] bool MoveToTrash(const QList<FolderItem> &items, bool async, std::int64_t &errNum, QString &errMsg);

// Sends an event whose direct object lists the items that exist now, and
// waits for the answer up to 1 second. True when it was sent.
[[nodiscard]] bool sendItemAE(const QString &eventClass, const QString &eventID, const QString &signature,
                              const QList<FolderItem> &items);

// Asks the file manager to come to the front ('misc'/'actv'); true when the
// event was sent.
bool BringFinderToFront();

// Brings this application to the front.
void BringSelfToFront();

// The stored type (four characters) and data size of a parameter of the
// event, or of its reply; "" and 0 when there is none.
void getSizeAndTypeOfParam(const AppleEvent &event, const QString &keyword, bool fromReply, std::int64_t &size,
                           QString &type);

// A parameter of the event's reply, converted to type, as bytes: at most as
// many as the parameter takes in its stored type. type becomes the type
// actually returned. None when the parameter is missing or cannot be
// converted.
[[nodiscard]] std::optional<QByteArray> getReplyRawData(const AppleEvent &event, const QString &keyword,
                                                        QString &type);

// The file manager's answer to a delete event has come in: the application
// comes back to the front if it was in front when it sent the request and
// is not now.
void ProcessReply(const AppleEvent &event);

// Shows the present items selected in the file viewer, through the
// workspace; when it cannot take them, through the make-visible event
// ('misc'/'mvis') for the items that exist. With activate, the file manager
// then comes to the front. An empty list does nothing.
void RevealItemsInFinder(const QList<FolderItem> &items, bool activate);

// Shows one item selected in the file viewer through the workspace, and
// with activate brings the file manager to the front. Nothing happens when
// the workspace cannot take it: there is no make-visible fall-back here.
void RevealItemInFinder(const FolderItem &item, bool activate);

} // namespace FinderAppleEvents
