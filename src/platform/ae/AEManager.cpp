/*
 * Builds typed descriptors, lists, records and events in memory and delivers events between
 * receivers inside this process. AESend finds a receiver by the signature in the event's address
 * and queues a job for it; the receiver's own thread runs the handler. The answer then wakes the
 * waiting sender, is posted to the application's event loop, or is dropped, according to the send
 * mode. Descriptor copies share their data until one of them is changed. One registry lock guards
 * receivers, handlers and the return ID counter, and no handler is called while it is held.
 */
#include "AEManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

bool isContainer(DescType type)
{
    return type == typeAEList || type == typeAERecord || type == typeAppleEvent;
}

bool isRecordLike(DescType type)
{
    return type == typeAERecord || type == typeAppleEvent;
}

// The data of desc, made its own so that it can be changed without touching
// the copies that share it.
AEDescData &mutableData(AEDesc &desc)
{
    // Only a sole owner may be changed in place. A shared handle is swapped for a copy first, so a
    // reference taken earlier through dataOf goes on showing the old contents. An absent handle
    // gets fresh, empty data.
    if (!desc.dataHandle || desc.dataHandle.use_count() > 1) {
        auto copy = desc.dataHandle ? std::make_shared<AEDescData>(*desc.dataHandle) : std::make_shared<AEDescData>();
        desc.dataHandle = copy;
        return *copy;
    }
    return const_cast<AEDescData &>(*desc.dataHandle);
}

const AEDescData &dataOf(const AEDesc &desc)
{
    // Descriptors created with no bytes have no handle at all; the shared empty value lets readers
    // treat them like any other.
    static const AEDescData kEmpty;
    return desc.dataHandle ? *desc.dataHandle : kEmpty;
}

Size flatSize(const AEDesc &desc)
{
    const AEDescData &data = dataOf(desc);
    if (!isContainer(desc.descriptorType))
        return static_cast<Size>(data.bytes.size());
    // A count and a reserved word, then each item with its type and size
    // (and keyword, in records).
    Size size = 8;
    // Containers nest, so each item is measured by the same rules. A list of two typeSInt32 items
    // comes to 8 + 2 * (8 + 4) = 32 bytes, a record with one typeSInt16 field to 8 + 12 + 2 = 22.
    for (const AEDesc &item : data.items)
        size += 8 + flatSize(item);
    for (const auto &[keyword, item] : data.fields)
        size += 12 + flatSize(item);
    for (const auto &[keyword, item] : data.attributes)
        size += 12 + flatSize(item);
    return size;
}

template<typename Pairs>
const AEDesc *findKeyed(const Pairs &pairs, AEKeyword keyword)
{
    for (const auto &[key, desc] : pairs) {
        if (key == keyword)
            return &desc;
    }
    return nullptr;
}

template<typename Pairs>
void putKeyed(Pairs &pairs, AEKeyword keyword, const AEDesc &desc)
{
    // A keyword occurs at most once. Replacing keeps the pair's place, so the positions
    // AEGetNthDesc counts by do not shift; a new keyword goes to the end.
    for (auto &[key, existing] : pairs) {
        if (key == keyword) {
            existing = desc;
            return;
        }
    }
    pairs.emplace_back(keyword, desc);
}

bool isIntegerType(DescType type)
{
    return type == typeSInt16 || type == typeSInt32 || type == typeSInt64;
}

bool isTextType(DescType type)
{
    return type == typeChar || type == typeUTF8Text || type == typeUnicodeText;
}

// Takes the value only when the byte count matches the type exactly, and leaves value alone
// otherwise. The bytes are in the machine's own order, and memcpy spares them any alignment
// requirement. A boolean of any nonzero byte reads as 1.
bool readInteger(DescType type, const std::string &bytes, std::int64_t &value)
{
    switch (type) {
    case typeBoolean:
        if (bytes.size() != 1)
            return false;
        value = bytes[0] != 0 ? 1 : 0;
        return true;
    case typeSInt16: {
        std::int16_t v;
        if (bytes.size() != sizeof v)
            return false;
        std::memcpy(&v, bytes.data(), sizeof v);
        value = v;
        return true;
    }
    case typeSInt32: {
        std::int32_t v;
        if (bytes.size() != sizeof v)
            return false;
        std::memcpy(&v, bytes.data(), sizeof v);
        value = v;
        return true;
    }
    case typeSInt64: {
        std::int64_t v;
        if (bytes.size() != sizeof v)
            return false;
        std::memcpy(&v, bytes.data(), sizeof v);
        value = v;
        return true;
    }
    default:
        return false;
    }
}

template<typename T>
bool writeInteger(std::int64_t value, std::string &out)
{
    // The range is checked before narrowing, so a value is never cut down silently: 40000 does not
    // fit std::int16_t, whose maximum is 32767, and out stays as it was.
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return false;
    const T v = static_cast<T>(value);
    out.assign(reinterpret_cast<const char *>(&v), sizeof v);
    return true;
}

// Brings the text types to QString as the common form between them: typeChar is read as Latin-1,
// typeUnicodeText as UTF-16 in the machine's byte order. An odd byte count cannot be whole UTF-16
// units and is refused.
bool readText(DescType type, const std::string &bytes, QString &text)
{
    switch (type) {
    case typeChar:
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return true;
    case typeUTF8Text:
        text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return true;
    case typeUnicodeText:
        if (bytes.size() % 2 != 0)
            return false;
        text = QString(reinterpret_cast<const QChar *>(bytes.data()), static_cast<qsizetype>(bytes.size() / 2));
        return true;
    default:
        return false;
    }
}

// The bytes of a scalar descriptor converted to another type.
OSErr coerceBytes(DescType from, const std::string &in, DescType to, std::string &out)
{
    // The same type or the wildcard copies the bytes unchecked, which is also how types with no
    // conversion here, such as typeType, are read.
    if (to == from || to == typeWildCard) {
        out = in;
        return noErr;
    }
    // Integers convert through 64 bits, so widening always works and narrowing works when the
    // value fits. A boolean can be a source but not a target: true becomes 1 as typeSInt32, while
    // typeSInt32 to typeBoolean fails below.
    if ((isIntegerType(from) || from == typeBoolean) && isIntegerType(to)) {
        std::int64_t value = 0;
        if (!readInteger(from, in, value))
            return errAECoercionFail;
        const bool fits = to == typeSInt16 ? writeInteger<std::int16_t>(value, out)
            : to == typeSInt32             ? writeInteger<std::int32_t>(value, out)
                                           : writeInteger<std::int64_t>(value, out);
        return fits ? noErr : errAECoercionFail;
    }
    // Text goes to UTF-8 or UTF-16 only; typeChar is no target, since Latin-1 cannot hold every
    // character.
    if (isTextType(from) && (to == typeUTF8Text || to == typeUnicodeText)) {
        QString text;
        if (!readText(from, in, text))
            return errAECoercionFail;
        if (to == typeUTF8Text) {
            const QByteArray utf8 = text.toUtf8();
            out.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        } else {
            out.assign(reinterpret_cast<const char *>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
        }
        return noErr;
    }
    return errAECoercionFail;
}

// Converts first and writes to the caller's variables only once that has worked, so a failure
// leaves them untouched. Containers have no flat bytes to give and are refused.
OSErr copyOut(const AEDesc &desc, DescType desiredType, DescType *actualType, void *dataPtr, Size maximumSize,
              Size *actualSize)
{
    if (isContainer(desc.descriptorType))
        return errAEWrongDataType;
    std::string bytes;
    if (const OSErr err = coerceBytes(desc.descriptorType, dataOf(desc).bytes, desiredType, bytes); err != noErr)
        return err;
    if (actualType)
        *actualType = desiredType == typeWildCard ? desc.descriptorType : desiredType;
    // The full converted size, even when the buffer is smaller: ten bytes read into a buffer of
    // four copy four, report 10 and return noErr. Callers detect a cut by comparing the two, or
    // pass a null dataPtr to ask for the size first.
    if (actualSize)
        *actualSize = static_cast<Size>(bytes.size());
    if (dataPtr && maximumSize > 0)
        std::memcpy(dataPtr, bytes.data(), std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(maximumSize)));
    return noErr;
}

// ---- receivers -------------------------------------------------------

constexpr AEKeyword keySendModeAttr = FourCharCode("smod");

// Where a waiting sender and the receiver's thread meet. Both hold it by shared_ptr, so an answer
// that comes after the sender has timed out still has somewhere to go.
struct Waiter
{
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    AEDesc reply;
};

struct Job
{
    AEDesc event;
    AESendMode mode = kAENoReply;
    // Set only for kAEWaitReply; finish relies on it being there in that mode.
    std::shared_ptr<Waiter> waiter;
};

void postToApplication(const AEDesc &event);

// Starts the answer to event, with the return ID copied over so that the sender can tell which of
// its events is answered. The handler adds its results to this same descriptor.
AEDesc makeAnswer(const AEDesc &event)
{
    AEDesc answer;
    answer.descriptorType = typeAppleEvent;
    AEDescData &data = mutableData(answer);
    const auto putCode = [&](AEKeyword key, OSType code) {
        AEDesc d;
        AECreateDesc(typeType, &code, sizeof code, &d);
        putKeyed(data.attributes, key, d);
    };
    putCode(keyEventClassAttr, kCoreEventClass);
    putCode(keyEventIDAttr, kAEAnswer);
    if (const AEDesc *returnID = findKeyed(dataOf(event).attributes, keyReturnIDAttr))
        putKeyed(data.attributes, keyReturnIDAttr, *returnID);
    return answer;
}

void answerWithError(AEDesc &reply, OSErr err)
{
    // There is nothing to fill in when no reply was asked for, since the reply is then an empty
    // descriptor rather than an event.
    if (reply.descriptorType != typeAppleEvent || err == noErr)
        return;
    // An error number the handler has put in the reply itself takes precedence over the one it
    // returned.
    if (findKeyed(dataOf(reply).fields, keyErrorNumber))
        return;
    const std::int32_t number = err;
    AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &number, sizeof number);
}

// Ends a job in the way its sender asked for. Each job taken from a queue must come through here
// once, or a sender waiting without a timeout would never wake.
void finish(Job &job, AEDesc reply)
{
    switch (job.mode & kAEReplyModeMask) {
    case kAEWaitReply: {
        std::lock_guard guard(job.waiter->lock);
        job.waiter->reply = std::move(reply);
        job.waiter->done = true;
        job.waiter->answered.notify_all();
        break;
    }
    case kAEQueueReply:
        postToApplication(reply);
        break;
    default:
        break;
    }
}

// One handler with a thread and a queue of its own. Events are handled one at a time in the order
// they were posted, so a slow handler holds up later events for the same signature but not those
// for other receivers.
class Receiver
{
public:
    explicit Receiver(AEEventHandler handler) : mHandler(std::move(handler)), mThread([this] { run(); }) {}

    ~Receiver()
    {
        {
            // Set under the lock, so that the worker cannot find the flag unset and then go to
            // sleep after the notification has passed.
            std::lock_guard guard(mLock);
            mStopping = true;
        }
        mWork.notify_all();
        if (mThread.get_id() == std::this_thread::get_id())
            mThread.detach();
        else
            mThread.join();
        // Jobs that were never started are answered too. A sender waiting on one gets noErr from
        // AESend and finds connectionInvalid under keyErrorNumber in its reply.
        for (Job &job : mJobs) {
            AEDesc reply = (job.mode & kAEReplyModeMask) == kAENoReply ? AEDesc{} : makeAnswer(job.event);
            answerWithError(reply, connectionInvalid);
            finish(job, std::move(reply));
        }
    }

    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;

    void post(Job job)
    {
        {
            std::lock_guard guard(mLock);
            mJobs.push_back(std::move(job));
        }
        mWork.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock guard(mLock);
                mWork.wait(guard, [this] { return mStopping || !mJobs.empty(); });
                // Stopping comes before any work still queued; the destructor answers what is
                // left.
                if (mStopping)
                    return;
                job = std::move(mJobs.front());
                mJobs.pop_front();
            }
            // The lock is free from here on, so senders can go on posting while the handler runs.
            AEDesc reply = (job.mode & kAEReplyModeMask) == kAENoReply ? AEDesc{} : makeAnswer(job.event);
            OSErr err = noErr;
            try {
                err = mHandler(job.event, reply);
            } catch (...) {
                // An exception that left the thread's function would end the whole process, so it
                // becomes an error in the reply instead.
                err = errAEEventNotHandled;
            }
            answerWithError(reply, err);
            finish(job, std::move(reply));
        }
    }

    AEEventHandler mHandler;
    std::mutex mLock;
    std::condition_variable mWork;
    std::deque<Job> mJobs;
    bool mStopping = false;
    std::thread mThread; // last: starts once the rest is ready
};

// Who receives what. Never destroyed: applications remove their handlers
// from destructors that may run during the process's exit.
struct Registry
{
    std::mutex lock;
    // By application signature; these handlers run on their receivers' threads.
    std::map<OSType, std::shared_ptr<Receiver>> receivers;
    // By event class and ID, either of which may be typeWildCard; these handlers run on the
    // application object's thread.
    std::map<std::pair<AEEventClass, AEEventID>, AEEventHandler> handlers;
    AEReturnID lastReturnID = 0;
};

Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}

// Runs the installed handler that fits the event best. It gets an empty reply and its result is
// ignored, as nobody waits for either. An event without a readable class or ID is dropped.
void dispatchIncoming(const AEDesc &event)
{
    OSType eventClass = 0, eventID = 0;
    if (AEGetAttributePtr(&event, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass, nullptr) != noErr
        || AEGetAttributePtr(&event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr) != noErr)
        return;
    AEEventHandler handler;
    {
        std::lock_guard guard(registry().lock);
        // From the most exact key to the least: a handler for this class with any ID is preferred
        // to one for this ID in any class, and the one for everything comes last. Only the first
        // match runs.
        for (const auto &key : {std::pair{eventClass, eventID}, std::pair{eventClass, typeWildCard},
                                std::pair{typeWildCard, eventID}, std::pair{typeWildCard, typeWildCard}}) {
            const auto it = registry().handlers.find(key);
            if (it != registry().handlers.end()) {
                // Copied so that it can be called without the lock, which leaves the handler free
                // to install or remove handlers, itself included.
                handler = it->second;
                break;
            }
        }
    }
    if (!handler)
        return;
    AEDesc noReply;
    (void)handler(event, noReply);
}

void postToApplication(const AEDesc &event)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Always queued, even when called from the application's own thread, so the handler runs from
    // the event loop and never inside the caller. The lambda keeps its own copy of the event.
    // Without an application object the event is dropped.
    QMetaObject::invokeMethod(app, [event] { dispatchIncoming(event); }, Qt::QueuedConnection);
}

// The default timeout comes to 60 seconds, 60000 ms; other negative values become no wait at all.
// Multiplying before dividing keeps fractions of a second. kNoTimeOut must be dealt with by the
// caller.
std::chrono::milliseconds ticksToDuration(long ticks)
{
    if (ticks == kAEDefaultTimeout)
        ticks = 60 * kAETicksPerSecond;
    return std::chrono::milliseconds(std::max(0L, ticks) * 1000 / kAETicksPerSecond);
}

} // namespace

std::string AEFourCharText(OSType code)
{
    // The highest byte comes first, whatever the machine's byte order: 0x736D6F64 gives "smod".
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    return text;
}

bool AEFourCharFromText(std::string_view text, OSType &code)
{
    if (text.size() != 4)
        return false;
    code = 0;
    // Without the cast, a char above 0x7f could be negative and its sign bits would overwrite the
    // characters already shifted in.
    for (char c : text)
        code = (code << 8) | static_cast<unsigned char>(c);
    return true;
}

OSErr AECreateDesc(DescType typeCode, const void *dataPtr, Size dataSize, AEDesc *result)
{
    if (!result || dataSize < 0 || (dataSize > 0 && !dataPtr))
        return paramErr;
    // Containers hold descriptors rather than bytes, so they come from AECreateList or
    // AECreateAppleEvent instead.
    if (isContainer(typeCode))
        return errAEWrongDataType;
    // Built aside and moved over at the end, so an error leaves result as it was.
    AEDesc desc;
    desc.descriptorType = typeCode;
    if (dataSize > 0)
        mutableData(desc).bytes.assign(static_cast<const char *>(dataPtr), static_cast<std::size_t>(dataSize));
    *result = std::move(desc);
    return noErr;
}

OSErr AEDisposeDesc(AEDesc *desc)
{
    // Gives up this descriptor's share of the data; duplicates keep theirs.
    if (desc)
        *desc = AEDesc{};
    return noErr;
}

// Cheap for any size, as the data is shared until mutableData separates the two at the first
// change.
OSErr AEDuplicateDesc(const AEDesc *desc, AEDesc *result)
{
    if (!desc || !result)
        return paramErr;
    *result = *desc;
    return noErr;
}

Size AEGetDescDataSize(const AEDesc *desc)
{
    // For a container this is the computed flattened size, though AEGetDescData gives out bytes
    // for scalars only.
    return desc ? flatSize(*desc) : 0;
}

OSErr AEGetDescData(const AEDesc *desc, void *dataPtr, Size maximumSize)
{
    if (!desc)
        return paramErr;
    return copyOut(*desc, typeWildCard, nullptr, dataPtr, maximumSize, nullptr);
}

OSErr AECoerceDesc(const AEDesc *desc, DescType toType, AEDesc *result)
{
    if (!desc || !result)
        return paramErr;
    // An unchanged type just shares the data, and is the only way a container gets through: even
    // an event asked for as typeAERecord fails below.
    if (toType == desc->descriptorType || toType == typeWildCard) {
        *result = *desc;
        return noErr;
    }
    if (isContainer(desc->descriptorType) || isContainer(toType))
        return errAECoercionFail;
    std::string bytes;
    if (const OSErr err = coerceBytes(desc->descriptorType, dataOf(*desc).bytes, toType, bytes); err != noErr)
        return err;
    return AECreateDesc(toType, bytes.data(), static_cast<Size>(bytes.size()), result);
}

OSErr AECreateList(const void *, Size, bool isRecord, AEDescList *result)
{
    if (!result)
        return paramErr;
    AEDesc list;
    list.descriptorType = isRecord ? typeAERecord : typeAEList;
    mutableData(list);
    *result = std::move(list);
    return noErr;
}

// An event counts its parameters only; its attributes are not included.
OSErr AECountItems(const AEDescList *list, long *count)
{
    if (!list || !count)
        return paramErr;
    if (list->descriptorType == typeAEList)
        *count = static_cast<long>(dataOf(*list).items.size());
    else if (isRecordLike(list->descriptorType))
        *count = static_cast<long>(dataOf(*list).fields.size());
    else
        return errAEWrongDataType;
    return noErr;
}

OSErr AEPutDesc(AEDescList *list, long index, const AEDesc *desc)
{
    if (!list || !desc)
        return paramErr;
    if (list->descriptorType != typeAEList)
        return errAEWrongDataType;
    auto &items = mutableData(*list).items;
    const long count = static_cast<long>(items.size());
    // Indexes start at 1. With three items, 0 and 4 append, 2 replaces items[1], and 5 is an
    // error, so a list never has gaps.
    if (index < 0 || index > count + 1)
        return errAEIllegalIndex;
    if (index == 0 || index == count + 1)
        items.push_back(*desc);
    else
        items[static_cast<std::size_t>(index - 1)] = *desc;
    return noErr;
}

OSErr AEPutPtr(AEDescList *list, long index, DescType typeCode, const void *dataPtr, Size dataSize)
{
    AEDesc desc;
    if (const OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &desc); err != noErr)
        return err;
    return AEPutDesc(list, index, &desc);
}

OSErr AEGetNthDesc(const AEDescList *list, long index, DescType desiredType, AEKeyword *keyword, AEDesc *result)
{
    if (!list || !result)
        return paramErr;
    const AEDescData &data = dataOf(*list);
    const AEDesc *item = nullptr;
    // What a list reports as keyword, its items having none.
    AEKeyword key = typeWildCard;
    if (list->descriptorType == typeAEList) {
        if (index < 1 || index > static_cast<long>(data.items.size()))
            return errAEIllegalIndex;
        item = &data.items[static_cast<std::size_t>(index - 1)];
    } else if (isRecordLike(list->descriptorType)) {
        if (index < 1 || index > static_cast<long>(data.fields.size()))
            return errAEIllegalIndex;
        key = data.fields[static_cast<std::size_t>(index - 1)].first;
        item = &data.fields[static_cast<std::size_t>(index - 1)].second;
    } else {
        return errAEWrongDataType;
    }
    if (keyword)
        *keyword = key;
    return AECoerceDesc(item, desiredType, result);
}

// Parameters are kept apart from attributes, so the same keyword can stand in both without one
// replacing the other.
OSErr AEPutParamDesc(AEDesc *eventOrRecord, AEKeyword keyword, const AEDesc *desc)
{
    if (!eventOrRecord || !desc)
        return paramErr;
    if (!isRecordLike(eventOrRecord->descriptorType))
        return errAEWrongDataType;
    putKeyed(mutableData(*eventOrRecord).fields, keyword, *desc);
    return noErr;
}

OSErr AEPutParamPtr(AEDesc *eventOrRecord, AEKeyword keyword, DescType typeCode, const void *dataPtr, Size dataSize)
{
    AEDesc desc;
    if (const OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &desc); err != noErr)
        return err;
    return AEPutParamDesc(eventOrRecord, keyword, &desc);
}

// Can return a list or record held as a parameter, which AEGetParamPtr refuses.
OSErr AEGetParamDesc(const AEDesc *eventOrRecord, AEKeyword keyword, DescType desiredType, AEDesc *result)
{
    if (!eventOrRecord || !result)
        return paramErr;
    if (!isRecordLike(eventOrRecord->descriptorType))
        return errAEWrongDataType;
    const AEDesc *param = findKeyed(dataOf(*eventOrRecord).fields, keyword);
    if (!param)
        return errAEDescNotFound;
    return AECoerceDesc(param, desiredType, result);
}

// Gives the size in the type the parameter is stored as. Conversion can change it: "é" takes one
// byte as typeChar but two as typeUTF8Text, so a buffer for another type needs the size
// AEGetParamPtr reports.
OSErr AESizeOfParam(const AEDesc *eventOrRecord, AEKeyword keyword, DescType *typeCode, Size *dataSize)
{
    if (!eventOrRecord)
        return paramErr;
    if (!isRecordLike(eventOrRecord->descriptorType))
        return errAEWrongDataType;
    const AEDesc *param = findKeyed(dataOf(*eventOrRecord).fields, keyword);
    if (!param)
        return errAEDescNotFound;
    if (typeCode)
        *typeCode = param->descriptorType;
    if (dataSize)
        *dataSize = flatSize(*param);
    return noErr;
}

OSErr AEGetParamPtr(const AEDesc *eventOrRecord, AEKeyword keyword, DescType desiredType, DescType *actualType,
                    void *dataPtr, Size maximumSize, Size *actualSize)
{
    if (!eventOrRecord || maximumSize < 0)
        return paramErr;
    if (!isRecordLike(eventOrRecord->descriptorType))
        return errAEWrongDataType;
    const AEDesc *param = findKeyed(dataOf(*eventOrRecord).fields, keyword);
    if (!param)
        return errAEDescNotFound;
    return copyOut(*param, desiredType, actualType, dataPtr, maximumSize, actualSize);
}

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc *target, AEReturnID returnID,
                         AETransactionID transactionID, AEDesc *result)
{
    if (!result || !target)
        return paramErr;
    // A target is a four-byte application signature, the only kind of address AESend can look up.
    if (target->descriptorType != typeApplSignature)
        return errAEUnknownAddressType;
    if (dataOf(*target).bytes.size() != sizeof(OSType))
        return paramErr;
    if (returnID == kAutoGenerateReturnID) {
        std::lock_guard guard(registry().lock);
        AEReturnID &last = registry().lastReturnID;
        // Counts from 1 and goes back to 1 after the highest value, so 0 is never generated. The
        // lock keeps two threads from drawing the same number.
        last = last == std::numeric_limits<AEReturnID>::max() ? AEReturnID(1) : AEReturnID(last + 1);
        returnID = last;
    }
    AEDesc event;
    event.descriptorType = typeAppleEvent;
    mutableData(event);
    AEPutAttributePtr(&event, keyEventClassAttr, typeType, &eventClass, sizeof eventClass);
    AEPutAttributePtr(&event, keyEventIDAttr, typeType, &eventID, sizeof eventID);
    putKeyed(mutableData(event).attributes, keyAddressAttr, *target);
    AEPutAttributePtr(&event, keyReturnIDAttr, typeSInt16, &returnID, sizeof returnID);
    (void)transactionID;
    *result = std::move(event);
    return noErr;
}

OSErr AEPutAttributePtr(AEDesc *event, AEKeyword keyword, DescType typeCode, const void *dataPtr, Size dataSize)
{
    if (!event)
        return paramErr;
    // Plain records take parameters but have no attributes.
    if (event->descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    AEDesc desc;
    if (const OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &desc); err != noErr)
        return err;
    putKeyed(mutableData(*event).attributes, keyword, desc);
    return noErr;
}

OSErr AEGetAttributePtr(const AEDesc *event, AEKeyword keyword, DescType desiredType, DescType *actualType,
                        void *dataPtr, Size maximumSize, Size *actualSize)
{
    if (!event || maximumSize < 0)
        return paramErr;
    if (event->descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    const AEDesc *attribute = findKeyed(dataOf(*event).attributes, keyword);
    if (!attribute)
        return errAEDescNotFound;
    return copyOut(*attribute, desiredType, actualType, dataPtr, maximumSize, actualSize);
}

// Queues the event and, for kAEWaitReply, blocks until it is answered or the time is up. noErr
// says that the event was accepted or answered, not that the handler succeeded: its error stands
// in the reply under keyErrorNumber.
OSErr AESend(const AEDesc *event, AEDesc *reply, AESendMode sendMode, AESendPriority, long timeOutInTicks, AEIdleUPP,
             AEFilterUPP)
{
    if (!event)
        return paramErr;
    if (event->descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    const AESendMode replyMode = sendMode & kAEReplyModeMask;
    // A reply mode must be chosen, and an unknown flag is refused rather than ignored.
    if (replyMode == 0 || (sendMode & ~kAEKnownSendModes) != 0)
        return errAEUnknownSendMode;
    if (replyMode == kAEWaitReply && !reply)
        return paramErr;

    const AEDesc *address = findKeyed(dataOf(*event).attributes, keyAddressAttr);
    if (!address || address->descriptorType != typeApplSignature)
        return errAEUnknownAddressType;
    OSType signature = 0;
    std::memcpy(&signature, dataOf(*address).bytes.data(), sizeof signature);

    // Holding a share keeps the receiver alive while the job is posted, even if another thread
    // unregisters it meanwhile.
    std::shared_ptr<Receiver> receiver;
    {
        std::lock_guard guard(registry().lock);
        const auto it = registry().receivers.find(signature);
        if (it != registry().receivers.end())
            receiver = it->second;
    }
    if (!receiver)
        return procNotFound;

    Job job;
    job.event = *event;
    job.mode = sendMode;
    // The job's event shares its data with the caller's until this first change separates them, so
    // the caller's event never shows the send mode or timeout.
    AEPutAttributePtr(&job.event, keySendModeAttr, typeSInt32, &sendMode, sizeof sendMode);
    const std::int32_t timeout = static_cast<std::int32_t>(timeOutInTicks);
    AEPutAttributePtr(&job.event, keyTimeoutAttr, typeSInt32, &timeout, sizeof timeout);
    std::shared_ptr<Waiter> waiter;
    if (replyMode == kAEWaitReply) {
        waiter = std::make_shared<Waiter>();
        job.waiter = waiter;
    }
    receiver->post(std::move(job));
    // Let go before waiting. A share held through the wait would keep an unregistered receiver
    // from being destroyed, and it is the destructor that answers the jobs left in the queue; with
    // kNoTimeOut this sender could then wait forever.
    receiver.reset();

    if (!waiter)
        return noErr;
    std::unique_lock guard(waiter->lock);
    // Checked before sleeping as well as after each wakeup, so an answer that arrives before the
    // wait begins is not missed.
    const auto done = [&] { return waiter->done; };
    if (timeOutInTicks == kNoTimeOut)
        waiter->answered.wait(guard, done);
    else if (!waiter->answered.wait_for(guard, ticksToDuration(timeOutInTicks), done))
        return errAETimeout;
    *reply = waiter->reply;
    return noErr;
}

OSErr AERegisterReceiver(OSType signature, AEEventHandler handler)
{
    if (!handler)
        return paramErr;
    auto receiver = std::make_shared<Receiver>(std::move(handler));
    // Destroying a receiver can mean waiting for its running handler, which may itself need the
    // registry lock to send or create events. Doing that with the lock held would deadlock.
    std::shared_ptr<Receiver> replaced;
    {
        std::lock_guard guard(registry().lock);
        std::shared_ptr<Receiver> &slot = registry().receivers[signature];
        replaced = std::move(slot);
        slot = std::move(receiver);
    }
    return noErr; // replaced goes here, outside the lock
}

OSErr AEUnregisterReceiver(OSType signature)
{
    std::shared_ptr<Receiver> receiver;
    {
        std::lock_guard guard(registry().lock);
        const auto it = registry().receivers.find(signature);
        if (it == registry().receivers.end())
            return procNotFound;
        // Taken out of the map so that new sends fail at once with procNotFound, while the
        // receiver itself is let go after the lock. If a sender still holds a share, the last of
        // the two to let go destroys it.
        receiver = std::move(it->second);
        registry().receivers.erase(it);
    }
    return noErr;
}

OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler)
{
    if (!handler)
        return paramErr;
    std::lock_guard guard(registry().lock);
    // Replaces any handler with the same key. A call already under way keeps the copy it took.
    registry().handlers[{eventClass, eventID}] = std::move(handler);
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID)
{
    std::lock_guard guard(registry().lock);
    // Matches the key exactly as it was installed: typeWildCard removes only the entry installed
    // with it, not everything it would match.
    return registry().handlers.erase({eventClass, eventID}) > 0 ? noErr : errAEEventNotHandled;
}
