/*
 * Builds Apple events for the Finder, sends them and reads what comes back. MoveToTrash either
 * queues its delete event or waits for the reply, whose error number and text it then reads with
 * getReplyRawData. Before sending, it notes in gAppWasFront whether this application is active;
 * ProcessReply uses that flag later to decide whether to bring the application back. The other
 * senders wait up to one second and report only whether the send worked.
 */
#include "FinderAppleEvents.h"

#include "Application.h"
#include "ProcessManager.h"

#include <QSysInfo>

#include <cstring>
#include <exception>
#include <stdexcept>

namespace FinderAppleEvents {

bool gAppWasFront = false;

namespace {

const QString kFinder = QStringLiteral("MACS");

// The Finder's error number from the bytes of its 'errn' reply. A value
// shorter than four bytes holds the low-order bytes of the number (the
// reply buffer is sized for the value's stored type, and a 16-bit error
// number is the common case): it is sign-extended from the bytes present.
std::int64_t errorNumber(const QByteArray &bytes)
{
    std::int32_t value = 0;
    if (bytes.size() >= 4) {
        std::memcpy(&value, bytes.constData(), 4);
        return value;
    }
    // Example: -43 as a 16-bit little-endian value is the bytes D5 FF. They give raw = 0xFFD5 and
    // unused = 16; shifting left by 16 puts the sign bit on top, and the signed shift back yields
    // -43. At least one byte is required, since n = 0 would mean a shift by 32, which is
    // undefined; MoveToTrash checks for that before calling.
    const auto n = static_cast<int>(bytes.size());
    std::uint32_t raw = 0;
    for (int i = 0; i < n; ++i) {
        const int shift = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 8 * i : 8 * (n - 1 - i);
        raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << shift;
    }
    const int unused = 32 - 8 * n;
    return static_cast<std::int32_t>(raw << unused) >> unused;
}

// Whether the application object says it is the active application.
bool appIsActive()
{
    const Application *app = Application::current();
    // In MoveToTrash this exception comes before the send, so no delete event goes out and the
    // result is false with errNum 0.
    if (!app)
        throw std::logic_error("the application object does not exist");
    return app->IsActive();
}

} // namespace

bool MoveToTrash(const QList<FolderItem> &items, bool async, std::int64_t &errNum, QString &errMsg)
{
    try {
        if (items.isEmpty())
            return true;
        errNum = 0;
        errMsg = QString();

        std::optional<AppleEvent> event = AppleEvent::create(QStringLiteral("core"), QStringLiteral("delo"), kFinder);
        if (!event)
            throw std::runtime_error("the delete event could not be made");
        AppleEventDescList list;
        for (const FolderItem &item : items) {
            if (item)
                list.appendFolderItem(item);
        }
        (void)event->setDescListParam(QStringLiteral("----"), list);

        // Has to be read before the send, because the Finder may come to the front while it
        // handles the event.
        gAppWasFront = appIsActive();

        bool sent = false;
        if (async) {
            // With no reply record passed, nothing is stored in the event's reply. The reads below
            // then find no error number, and errNum stays 0.
            sent = AESend(event->eventPtr(), nullptr, 0x272, kAENormalPriority, 0, nullptr, nullptr) == noErr;
        } else {
            event->setTimeout(3);
            sent = event->send();
        }

        QString type = QStringLiteral("long");
        if (const std::optional<QByteArray> number = getReplyRawData(*event, QStringLiteral("errn"), type);
            number && !number->isEmpty())
            errNum = errorNumber(*number);
        if (errNum != 0) {
            // getReplyRawData overwrote type with the type it returned for the number, so the
            // wanted type is set anew.
            type = QStringLiteral("utf8");
            if (const std::optional<QByteArray> text = getReplyRawData(*event, QStringLiteral("errs"), type))
                errMsg = QString::fromUtf8(*text);
        }
        return sent && errNum == 0;
    } catch (const std::exception &) {
        return false;
    }
}

bool sendItemAE(const QString &eventClass, const QString &eventID, const QString &signature,
                const QList<FolderItem> &items)
{
    std::optional<AppleEvent> event = AppleEvent::create(eventClass, eventID, signature);
    if (!event)
        return false;
    AppleEventDescList list;
    for (const FolderItem &item : items) {
        if (item && item.exists())
            list.appendFolderItem(item);
    }
    (void)event->setDescListParam(QStringLiteral("----"), list);
    event->setTimeout(1);
    return event->send();
}

bool BringFinderToFront()
{
    std::optional<AppleEvent> event = AppleEvent::create(QStringLiteral("misc"), QStringLiteral("actv"), kFinder);
    if (!event)
        return false;
    event->setTimeout(1);
    return event->send();
}

void BringSelfToFront()
{
    ProcessSerialNumber psn;
    (void)GetCurrentProcess(&psn);
    (void)SetFrontProcess(&psn);
}

void getSizeAndTypeOfParam(const AppleEvent &event, const QString &keyword, bool fromReply, std::int64_t &size,
                           QString &type)
{
    OSType key = 0;
    DescType stored = 0;
    Size dataSize = 0;
    const AEDesc *record = fromReply ? event.replyPtr() : event.eventPtr();
    if (!AppleEvent::codeFromText(keyword, key) || AESizeOfParam(record, key, &stored, &dataSize) != noErr) {
        // The empty type is what marks a missing parameter; a size of 0 alone could also belong to
        // a parameter that is present but empty.
        type = QString();
        size = 0;
        return;
    }
    type = AppleEvent::codeText(stored);
    size = dataSize;
}

std::optional<QByteArray> getReplyRawData(const AppleEvent &event, const QString &keyword, QString &type)
{
    std::int64_t size = 0;
    QString storedType;
    getSizeAndTypeOfParam(event, keyword, true, size, storedType);
    if (storedType.isEmpty())
        return std::nullopt;
    OSType key = 0, desired = 0;
    if (!AppleEvent::codeFromText(keyword, key) || !AppleEvent::codeFromText(type, desired))
        return std::nullopt;
    QByteArray buffer(static_cast<qsizetype>(size), '\0');
    DescType actualType = 0;
    Size actualSize = 0;
    if (AEGetParamPtr(event.replyPtr(), key, desired, &actualType, buffer.data(), buffer.size(), &actualSize) != noErr)
        return std::nullopt;
    type = AppleEvent::codeText(actualType);
    // The conversion may need more room than the stored value: with 2 bytes stored and 4 after
    // conversion, actualSize is 4 but the buffer holds 2. The smaller number keeps the result
    // within the bytes really held, and errorNumber copes with such short values.
    return buffer.left(std::min<qsizetype>(actualSize, buffer.size()));
}

void ProcessReply(const AppleEvent &)
{
    // The flag is tested first, so an application that was in the background when it asked is not
    // pulled forward.
    if (gAppWasFront && !appIsActive())
        BringSelfToFront();
}

} // namespace FinderAppleEvents
