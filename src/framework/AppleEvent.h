#pragma once

#include "AEManager.h"
#include "FolderItem.h"

#include <QList>
#include <QString>

#include <optional>

// A list descriptor of file references, as Apple-event parameters carry
// them: each item is a file URL ('furl').
class AppleEventDescList
{
public:
    AppleEventDescList();
    explicit AppleEventDescList(AEDesc list) : mList(std::move(list)) {}

    void appendFolderItem(const FolderItem &item);
    [[nodiscard]] int count() const;
    // The n-th item (1-based) as a file item; no item when it is no file
    // reference.
    [[nodiscard]] FolderItem folderItem(int n) const;
    [[nodiscard]] QList<FolderItem> folderItems() const;

    [[nodiscard]] const AEDesc &desc() const { return mList; }

private:
    AEDesc mList;
};

// An Apple event: the event record and the reply record that belongs to it.
// Made for sending (class, ID and the target application's signature, each
// four characters) or from an event that came in.
class AppleEvent
{
public:
    // No event when a code is not four characters or the event cannot be
    // made.
    [[nodiscard]] static std::optional<AppleEvent> create(const QString &eventClass, const QString &eventID,
                                                          const QString &targetSignature);
    // An event as it came in; its reply record is empty.
    [[nodiscard]] static AppleEvent fromDesc(const AEDesc &event);

    [[nodiscard]] QString eventClass() const;
    [[nodiscard]] QString eventID() const;

    // The parameter keyword (four characters) set to a list of file
    // references; false when the keyword is no four-character code.
    bool setDescListParam(const QString &keyword, const AppleEventDescList &list);
    // The list parameter; an empty list when it is missing or no list.
    [[nodiscard]] AppleEventDescList descListParam(const QString &keyword) const;

    // The time a synchronous send waits for the reply, in seconds.
    [[nodiscard]] int timeout() const { return mTimeout; }
    void setTimeout(int seconds) { mTimeout = seconds; }

    // Sends the event and waits for the reply, at most timeout seconds. True
    // when it was sent and answered; the answer's own error number is in
    // the reply record for the caller to read.
    [[nodiscard]] bool send();
    // The result code of the last send.
    [[nodiscard]] OSErr lastSendError() const { return mLastSendError; }

    // The records themselves, for the Apple Event Manager's calls.
    [[nodiscard]] AEDesc *eventPtr() { return &mEvent; }
    [[nodiscard]] const AEDesc *eventPtr() const { return &mEvent; }
    [[nodiscard]] AEDesc *replyPtr() { return &mReply; }
    [[nodiscard]] const AEDesc *replyPtr() const { return &mReply; }

    // Four-character codes as text and back.
    [[nodiscard]] static QString codeText(OSType code);
    [[nodiscard]] static bool codeFromText(const QString &text, OSType &code);

private:
    AppleEvent() = default;

    AEDesc mEvent;
    AEDesc mReply;
    int mTimeout = 60;
    OSErr mLastSendError = noErr;
};
