#pragma once

#include "MacTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The Apple Event Manager, in process: typed descriptors, lists and records
// of them, Apple events with parameters by keyword, and their delivery to
// receivers registered by application signature.
//
// A receiver is another "application" living in this process: each runs its
// handler on a thread of its own, one event after the other. What happens to
// the answer depends on the send mode: kAENoReply drops it; kAEWaitReply
// blocks the sender until the answer is in its reply record or the time-out
// has passed; kAEQueueReply returns at once, and the answer arrives later
// through the application's event loop as an incoming event of class 'aevt',
// ID 'ansr', handed to the handler installed with AEInstallEventHandler.

using DescType = OSType;
using AEKeyword = OSType;
using AEEventClass = OSType;
using AEEventID = OSType;
using AESendMode = std::int32_t;
using AESendPriority = std::int16_t;
using AEReturnID = std::int16_t;
using AETransactionID = std::int32_t;
using Size = long;

// Descriptor types.
constexpr DescType typeNull = FourCharCode("null");
constexpr DescType typeWildCard = FourCharCode("****");
constexpr DescType typeAEList = FourCharCode("list");
constexpr DescType typeAERecord = FourCharCode("reco");
constexpr DescType typeAppleEvent = FourCharCode("aevt");
constexpr DescType typeBoolean = FourCharCode("bool");
constexpr DescType typeSInt16 = FourCharCode("shor");
constexpr DescType typeSInt32 = FourCharCode("long");
constexpr DescType typeSInt64 = FourCharCode("comp");
constexpr DescType typeType = FourCharCode("type");
constexpr DescType typeChar = FourCharCode("TEXT"); // ISO Latin-1 here
constexpr DescType typeUTF8Text = FourCharCode("utf8");
constexpr DescType typeUnicodeText = FourCharCode("utxt"); // UTF-16, native byte order
constexpr DescType typeFileURL = FourCharCode("furl");
constexpr DescType typeApplSignature = FourCharCode("sign");

// Keywords and the answer event.
constexpr AEKeyword keyDirectObject = FourCharCode("----");
constexpr AEKeyword keyErrorNumber = FourCharCode("errn");
constexpr AEKeyword keyErrorString = FourCharCode("errs");
constexpr AEEventClass kCoreEventClass = FourCharCode("aevt");
constexpr AEEventID kAEAnswer = FourCharCode("ansr");

// Attributes of an event.
constexpr AEKeyword keyEventClassAttr = FourCharCode("evcl");
constexpr AEKeyword keyEventIDAttr = FourCharCode("evid");
constexpr AEKeyword keyAddressAttr = FourCharCode("addr");
constexpr AEKeyword keyReturnIDAttr = FourCharCode("rtid");
constexpr AEKeyword keyTimeoutAttr = FourCharCode("timo");
constexpr AEKeyword keyInteractLevelAttr = FourCharCode("inte");

// Send modes: one reply mode, an interaction level, and flags.
constexpr AESendMode kAENoReply = 0x00000001;
constexpr AESendMode kAEQueueReply = 0x00000002;
constexpr AESendMode kAEWaitReply = 0x00000003;
constexpr AESendMode kAEReplyModeMask = 0x00000003;
constexpr AESendMode kAENeverInteract = 0x00000010;
constexpr AESendMode kAECanInteract = 0x00000020;
constexpr AESendMode kAEAlwaysInteract = 0x00000030;
constexpr AESendMode kAEInteractMask = 0x00000030;
constexpr AESendMode kAECanSwitchLayer = 0x00000040;
constexpr AESendMode kAEDontReconnect = 0x00000080;
constexpr AESendMode kAEWantReceipt = 0x00000200;
constexpr AESendMode kAEDontRecord = 0x00001000;
constexpr AESendMode kAEDontExecute = 0x00002000;
constexpr AESendMode kAEKnownSendModes = kAEReplyModeMask | kAEInteractMask | kAECanSwitchLayer | kAEDontReconnect
    | kAEWantReceipt | kAEDontRecord | kAEDontExecute;

constexpr AESendPriority kAENormalPriority = 0;
constexpr AESendPriority kAEHighPriority = 1;

// Time-outs are in ticks, sixty to the second.
constexpr long kAEDefaultTimeout = -1; // one minute here
constexpr long kNoTimeOut = -2;
constexpr long kAETicksPerSecond = 60;

constexpr AEReturnID kAutoGenerateReturnID = -1;
constexpr AETransactionID kAnyTransactionID = 0;

// Result codes.
constexpr OSErr errAECoercionFail = -1700;
constexpr OSErr errAEDescNotFound = -1701;
constexpr OSErr errAEWrongDataType = -1703;
constexpr OSErr errAENotAEDesc = -1704;
constexpr OSErr errAEBadListItem = -1705;
constexpr OSErr errAENotAppleEvent = -1707;
constexpr OSErr errAEEventNotHandled = -1708;
constexpr OSErr errAEUnknownSendMode = -1710;
constexpr OSErr errAETimeout = -1712;
constexpr OSErr errAEUnknownAddressType = -1716;
constexpr OSErr errAEIllegalIndex = -1719;
constexpr OSErr connectionInvalid = -609;

struct AEDescData;

// A typed descriptor. Copies share their data until one of them is changed
// through the calls below; a descriptor may be handed to another thread.
struct AEDesc
{
    DescType descriptorType = typeNull;
    std::shared_ptr<const AEDescData> dataHandle;
};
using AEDescList = AEDesc;
using AERecord = AEDesc;
using AEAddressDesc = AEDesc;

// What a descriptor holds: bytes for a scalar, items for a list, keyed
// descriptors for a record; an Apple event also has attributes.
struct AEDescData
{
    std::string bytes;
    std::vector<AEDesc> items;
    std::vector<std::pair<AEKeyword, AEDesc>> fields;
    std::vector<std::pair<AEKeyword, AEDesc>> attributes;
};

// Four-character codes as text and back; a code needs exactly four bytes.
[[nodiscard]] std::string AEFourCharText(OSType code);
[[nodiscard]] bool AEFourCharFromText(std::string_view text, OSType &code);

// Descriptors.
OSErr AECreateDesc(DescType typeCode, const void *dataPtr, Size dataSize, AEDesc *result);
OSErr AEDisposeDesc(AEDesc *desc);
OSErr AEDuplicateDesc(const AEDesc *desc, AEDesc *result);
// The size of the descriptor's data; lists, records and events are counted
// as they would be written out flat.
[[nodiscard]] Size AEGetDescDataSize(const AEDesc *desc);
OSErr AEGetDescData(const AEDesc *desc, void *dataPtr, Size maximumSize);
OSErr AECoerceDesc(const AEDesc *desc, DescType toType, AEDesc *result);

// Lists and records. Index 0 appends; items are counted from 1.
OSErr AECreateList(const void *factoringPtr, Size factoredSize, bool isRecord, AEDescList *result);
OSErr AECountItems(const AEDescList *list, long *count);
OSErr AEPutDesc(AEDescList *list, long index, const AEDesc *desc);
OSErr AEPutPtr(AEDescList *list, long index, DescType typeCode, const void *dataPtr, Size dataSize);
OSErr AEGetNthDesc(const AEDescList *list, long index, DescType desiredType, AEKeyword *keyword, AEDesc *result);

// Parameters of events and fields of records.
OSErr AEPutParamDesc(AEDesc *eventOrRecord, AEKeyword keyword, const AEDesc *desc);
OSErr AEPutParamPtr(AEDesc *eventOrRecord, AEKeyword keyword, DescType typeCode, const void *dataPtr, Size dataSize);
OSErr AEGetParamDesc(const AEDesc *eventOrRecord, AEKeyword keyword, DescType desiredType, AEDesc *result);
// The stored type and data size of a parameter.
OSErr AESizeOfParam(const AEDesc *eventOrRecord, AEKeyword keyword, DescType *typeCode, Size *dataSize);
// Copies the parameter, coerced to desiredType, into dataPtr: at most
// maximumSize bytes; actualSize gets the size of the whole coerced data.
// Coercions: any type to itself or to typeWildCard; between the integer
// types 'shor', 'long', 'comp' (and 'bool' to them) when the value fits;
// from the text types 'TEXT', 'utxt', 'utf8' to 'utf8' or 'utxt'.
OSErr AEGetParamPtr(const AEDesc *eventOrRecord, AEKeyword keyword, DescType desiredType, DescType *actualType,
                    void *dataPtr, Size maximumSize, Size *actualSize);

// Apple events.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc *target, AEReturnID returnID,
                         AETransactionID transactionID, AEDesc *result);
OSErr AEPutAttributePtr(AEDesc *event, AEKeyword keyword, DescType typeCode, const void *dataPtr, Size dataSize);
OSErr AEGetAttributePtr(const AEDesc *event, AEKeyword keyword, DescType desiredType, DescType *actualType,
                        void *dataPtr, Size maximumSize, Size *actualSize);

using AEIdleUPP = bool (*)(void *event, long *sleepTime, void **mouseRegion);
using AEFilterUPP = bool (*)(void *event, long returnID, long transactionID, const AEAddressDesc *sender);

// Sends the event to the receiver its address names (typeApplSignature).
// With kAEWaitReply, reply receives the answer (an 'aevt'/'ansr' event);
// with the other modes reply may be null and stays as it is. Gives
// procNotFound when no receiver has the signature, errAETimeout when a
// waited-for answer did not come in time, and the answer's 'errn' is for
// the caller to read.
OSErr AESend(const AEDesc *event, AEDesc *reply, AESendMode sendMode, AESendPriority priority, long timeOutInTicks,
             AEIdleUPP idleProc, AEFilterUPP filterProc);

// A handler gets the event and the answer to fill in (null-typed when no
// answer is wanted). A nonzero result is put into the answer as 'errn'
// unless the handler put one there itself.
using AEEventHandler = std::function<OSErr(const AEDesc &event, AEDesc &reply)>;

// Another application in this process, reached by its signature. Its handler
// runs on a thread of the receiver's own. Registering a signature again
// replaces the receiver; unregistering waits for the event being handled,
// and events still waiting are answered with connectionInvalid. A handler
// must not unregister its own receiver.
OSErr AERegisterReceiver(OSType signature, AEEventHandler handler);
OSErr AEUnregisterReceiver(OSType signature);

// The handlers of this application's incoming events (typeWildCard matches
// any class or ID), called on the main thread from its event loop.
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler);
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID);
