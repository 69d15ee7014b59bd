/*
 * Wraps Apple Event Manager descriptors in Qt types, for both the sending and the receiving side.
 * A sender makes an event with create, fills a list with file URLs, attaches it with
 * setDescListParam and calls send, which keeps the reply in the event. A receiver wraps the
 * incoming descriptor with fromDesc and goes the other way, through descListParam and folderItems.
 * Failures show as false, an empty value or no value, not as exceptions.
 */
#include "AppleEvent.h"

AppleEventDescList::AppleEventDescList()
{
    (void)AECreateList(nullptr, 0, false, &mList);
}

void AppleEventDescList::appendFolderItem(const FolderItem &item)
{
    // Items travel as UTF-8 URL text, which folderItem turns back into an item. Index 0 adds at
    // the end of the list, so input order is kept.
    const QByteArray url = item.urlString().toUtf8();
    (void)AEPutPtr(&mList, 0, typeFileURL, url.constData(), url.size());
}

int AppleEventDescList::count() const
{
    long n = 0;
    if (AECountItems(&mList, &n) != noErr)
        return 0;
    return static_cast<int>(n);
}

FolderItem AppleEventDescList::folderItem(int n) const
{
    AEDesc item;
    // Descriptor lists count from 1, so n runs from 1 to count().
    if (AEGetNthDesc(&mList, n, typeFileURL, nullptr, &item) != noErr)
        return {};
    QByteArray url(static_cast<qsizetype>(AEGetDescDataSize(&item)), '\0');
    if (AEGetDescData(&item, url.data(), url.size()) != noErr)
        return {};
    return FolderItem::fromUrl(QString::fromUtf8(url));
}

QList<FolderItem> AppleEventDescList::folderItems() const
{
    QList<FolderItem> items;
    const int n = count();
    // An entry that cannot be read stays in the result as an absent item, so the receiver can
    // report it instead of losing it unnoticed.
    for (int i = 1; i <= n; ++i)
        items.append(folderItem(i));
    return items;
}

QString AppleEvent::codeText(OSType code)
{
    return QString::fromLatin1(AEFourCharText(code));
}

bool AppleEvent::codeFromText(const QString &text, OSType &code)
{
    if (text.size() != 4)
        return false;
    for (QChar c : text) {
        // Refused here because toLatin1 would replace such a character and so produce a different
        // code without any error.
        if (c.unicode() > 0xff)
            return false;
    }
    const QByteArray latin1 = text.toLatin1();
    return AEFourCharFromText({latin1.constData(), static_cast<std::size_t>(latin1.size())}, code);
}

std::optional<AppleEvent> AppleEvent::create(const QString &eventClass, const QString &eventID,
                                             const QString &targetSignature)
{
    OSType classCode = 0, idCode = 0, signature = 0;
    if (!codeFromText(eventClass, classCode) || !codeFromText(eventID, idCode)
        || !codeFromText(targetSignature, signature))
        return std::nullopt;
    AEAddressDesc target;
    if (AECreateDesc(typeApplSignature, &signature, sizeof signature, &target) != noErr)
        return std::nullopt;
    AppleEvent event;
    if (AECreateAppleEvent(classCode, idCode, &target, kAutoGenerateReturnID, kAnyTransactionID, &event.mEvent)
        != noErr)
        return std::nullopt;
    return event;
}

AppleEvent AppleEvent::fromDesc(const AEDesc &event)
{
    AppleEvent result;
    result.mEvent = event;
    return result;
}

QString AppleEvent::eventClass() const
{
    OSType code = 0;
    if (AEGetAttributePtr(&mEvent, keyEventClassAttr, typeType, nullptr, &code, sizeof code, nullptr) != noErr)
        return {};
    return codeText(code);
}

QString AppleEvent::eventID() const
{
    OSType code = 0;
    if (AEGetAttributePtr(&mEvent, keyEventIDAttr, typeType, nullptr, &code, sizeof code, nullptr) != noErr)
        return {};
    return codeText(code);
}

bool AppleEvent::setDescListParam(const QString &keyword, const AppleEventDescList &list)
{
    OSType key = 0;
    if (!codeFromText(keyword, key))
        return false;
    return AEPutParamDesc(&mEvent, key, &list.desc()) == noErr;
}

AppleEventDescList AppleEvent::descListParam(const QString &keyword) const
{
    OSType key = 0;
    AEDesc list;
    // On failure the caller gets an empty list, so folderItems then yields no items.
    if (!codeFromText(keyword, key) || AEGetParamDesc(&mEvent, key, typeAEList, &list) != noErr)
        return {};
    return AppleEventDescList(list);
}

bool AppleEvent::send()
{
    // Clears the reply of an earlier send, so that a failed one cannot leave old error values to
    // be read.
    mReply = AEDesc{};
    // The time-out is held in seconds and a negative one means no limit; 3 becomes 3 *
    // kAETicksPerSecond.
    const long ticks = mTimeout < 0 ? kNoTimeOut : static_cast<long>(mTimeout) * kAETicksPerSecond;
    mLastSendError = AESend(&mEvent, &mReply, kAEWaitReply | kAECanInteract, kAENormalPriority, ticks, nullptr, nullptr);
    // Tells only how the send went. An error number that the receiver put into the reply has to be
    // read separately, as FinderAppleEvents::MoveToTrash does.
    return mLastSendError == noErr;
}
