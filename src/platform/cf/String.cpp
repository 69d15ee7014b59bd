/*
 * Implements string and locale objects behind the C functions, keeping text in a QString and
 * taking or giving bytes as UTF-8. A call first checks the objects, allocator and encoding it is
 * handed, reporting misuse under its own name, and then works on the QString. New strings come
 * from create, and changes to a mutable one go through mutableString, which refuses immutable
 * objects. The two class tables supply the destroy, equality, hash and description functions for
 * each kind of object. Lengths and positions are counted in UTF-16 units, not in characters or
 * bytes.
 */
#include "StringObject.h"

#include <QLocale>
#include <QStringDecoder>

using namespace cfstandin;

// Takes over the caller's reference to name without retaining it and gives it up in the
// destructor. Copying is deleted because two copies would release the same identifier twice.
struct CFOpaqueLocale : Object
{
    CFOpaqueLocale(const RuntimeClass *cls, CFStringRef name) : Object(cls, false), identifier(name) {}
    ~CFOpaqueLocale() { CFRelease(identifier); }
    CFOpaqueLocale(const CFOpaqueLocale &) = delete;
    CFOpaqueLocale &operator=(const CFOpaqueLocale &) = delete;

    CFStringRef identifier;
};

namespace {

// Strict UTF-8: a malformed sequence makes the whole text unusable. A leading
// byte-order mark is kept as a character, so that bytes round-trip.
bool decodeUtf8(const char *bytes, qsizetype size, QString &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs when its result is assigned to text, so hasError() means something only
    // after this line. Being stateless, the decoder counts a sequence cut off at the end as an
    // error instead of waiting for more bytes. After a failure text may hold replacement
    // characters, so callers must drop it.
    text = decoder(QByteArrayView(bytes, size));
    return !decoder.hasError();
}

bool checkEncoding(CFStringEncoding encoding, const char *function)
{
    if (encoding != kCFStringEncodingUTF8) {
        reportMisuse(function, "only UTF-8 is supported");
        return false;
    }
    return true;
}

// Gives the object only if it is a string that may be changed; on nullptr the callers stop and
// leave everything as it was.
CFOpaqueString *mutableString(CFMutableStringRef string, const char *function)
{
    auto *object = checked<CFOpaqueString>(string, kStringTypeID, function);
    if (object && !object->mutableString) {
        reportMisuse(function, "immutable string");
        return nullptr;
    }
    return object;
}

// Appends all of the text or none of it. With a capacity of 10 and 8 units held, 2 more fit, but 3
// would make 11 and are refused. A capacity of 0 skips the test.
void appendText(CFOpaqueString *object, const QString &text, const char *function)
{
    if (object->capacity > 0 && object->text.size() + text.size() > object->capacity) {
        reportMisuse(function, "the string would exceed its maximum length");
        return;
    }
    object->text += text;
}

} // namespace

namespace cfstandin {

// The cast is unchecked: object must already be known to be a string.
Mutability stringMutability(const Object *object)
{
    const auto *string = static_cast<const CFOpaqueString *>(object);
    return {string->mutableString, string->capacity};
}

// A const object at namespace scope is local to its file unless first declared extern, hence this
// line. The constinit below makes sure the table is filled before any dynamic initialisation runs.
extern const RuntimeClass kStringClass;
constinit const RuntimeClass kStringClass{
    kStringTypeID,
    "CFString",
    destroyObject<CFOpaqueString>,
    [](const Object *a, const Object *b) {
        // Only the text counts, so a mutable and an immutable string with the same text are equal.
        // The hash below uses the same text, as equal objects must have equal hashes; it changes
        // when a mutable string does.
        return static_cast<const CFOpaqueString *>(a)->text == static_cast<const CFOpaqueString *>(b)->text;
    },
    [](const Object *object) -> CFHashCode { return qHash(static_cast<const CFOpaqueString *>(object)->text); },
    [](const Object *object) { return static_cast<const CFOpaqueString *>(object)->text; },
};

extern const RuntimeClass kLocaleClass;
constinit const RuntimeClass kLocaleClass{
    kLocaleTypeID,
    "CFLocale",
    destroyObject<CFOpaqueLocale>,
    [](const Object *a, const Object *b) {
        // Equality and hash both go through the identifier, so they have to be changed together.
        return CFEqual(static_cast<const CFOpaqueLocale *>(a)->identifier,
                       static_cast<const CFOpaqueLocale *>(b)->identifier) != 0;
    },
    [](const Object *object) { return CFHash(static_cast<const CFOpaqueLocale *>(object)->identifier); },
    [](const Object *object) {
        return describeWithHeader(object, QStringLiteral("identifier = ") +
                                              stringText(static_cast<const CFOpaqueLocale *>(object)->identifier));
    },
};

CFStringRef createString(const QString &text)
{
    return create<CFOpaqueString>(text, false, 0);
}

// Neither the type nor NULL is checked here. The reference points into the object: it is valid
// only while the string lives, and it shows later changes to a mutable one.
const QString &stringText(CFStringRef string)
{
    return string->text;
}

} // namespace cfstandin

CFOpaqueString::CFOpaqueString(QString value, bool isMutable, CFIndex maxLength, bool isConstant)
    : Object(&kStringClass, isConstant), text(std::move(value)), mutableString(isMutable), capacity(maxLength)
{
}

extern "C" {

CFTypeID CFStringGetTypeID(void)
{
    return kStringTypeID;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding)
{
    if (!cStr) {
        reportMisuse("CFStringCreateWithCString", "NULL C string");
        return nullptr;
    }
    // The allocator and encoding are checked in the called function, so misuse of those is
    // reported under that name.
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8 *>(cStr), qstrlen(cStr), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean /*isExternalRepresentation*/)
{
    if (!checkAllocator(alloc, "CFStringCreateWithBytes") || !checkEncoding(encoding, "CFStringCreateWithBytes"))
        return nullptr;
    // NULL bytes with a length of 0 are accepted and give an empty string.
    if (numBytes < 0 || (numBytes > 0 && !bytes)) {
        reportMisuse("CFStringCreateWithBytes", numBytes < 0 ? "negative length" : "NULL bytes");
        return nullptr;
    }
    QString text;
    if (!decodeUtf8(reinterpret_cast<const char *>(bytes), numBytes, text))
        return nullptr; // not UTF-8: no string, as the system does
    return createString(text);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString)
{
    const auto *object = checked<const CFOpaqueString>(theString, kStringTypeID, "CFStringCreateCopy");
    if (!object || !checkAllocator(alloc, "CFStringCreateCopy"))
        return nullptr;
    // Makes a new immutable object, so later changes to a mutable source don't show in the copy.
    // QString shares its data until one side is modified, which keeps this cheap.
    return createString(object->text);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength)
{
    if (!checkAllocator(alloc, "CFStringCreateMutable"))
        return nullptr;
    if (maxLength < 0) {
        reportMisuse("CFStringCreateMutable", "negative maximum length");
        return nullptr;
    }
    return create<CFOpaqueString>(QString(), true, maxLength);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString)
{
    const auto *object = checked<const CFOpaqueString>(theString, kStringTypeID, "CFStringCreateMutableCopy");
    if (!object || !checkAllocator(alloc, "CFStringCreateMutableCopy"))
        return nullptr;
    // For a text of 5 units a maximum of 3 is refused, 5 is accepted but leaves no room to append,
    // and 0 means no limit.
    if (maxLength < 0 || (maxLength > 0 && maxLength < object->text.size())) {
        reportMisuse("CFStringCreateMutableCopy", "maximum length below the string's length");
        return nullptr;
    }
    return create<CFOpaqueString>(object->text, true, maxLength);
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    const auto *object = checked<const CFOpaqueString>(theString, kStringTypeID, "CFStringGetLength");
    return object ? object->text.size() : 0;
}

// An upper bound without room for a terminator. A surrogate pair gives 2 * 3 = 6, though it takes
// 4 bytes.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (!checkEncoding(encoding, "CFStringGetMaximumSizeForEncoding"))
        return 0;
    return length * 3; // a UTF-16 unit never needs more than three UTF-8 bytes
}

Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    const auto *object = checked<const CFOpaqueString>(theString, kStringTypeID, "CFStringGetCString");
    if (!object || !checkEncoding(encoding, "CFStringGetCString"))
        return false;
    if (!buffer) {
        reportMisuse("CFStringGetCString", "NULL buffer");
        return false;
    }
    const QByteArray utf8 = object->text.toUtf8();
    // Equality fails too, because the terminator needs a byte: 5 bytes of text need a buffer of 6.
    // On failure the buffer is left untouched.
    if (utf8.size() >= bufferSize)
        return false;
    // QByteArray keeps a '\0' after its data, so the extra byte copied is the terminator.
    std::copy_n(utf8.constData(), utf8.size() + 1, buffer);
    return true;
}

// Returns the number of UTF-16 units converted and puts the number of bytes in usedBufLen. A NULL
// buffer only measures, ignoring maxBufLen. No terminator is written.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 /*lossByte*/,
                         Boolean /*isExternalRepresentation*/, UInt8 *buffer, CFIndex maxBufLen, CFIndex *usedBufLen)
{
    const auto *object = checked<const CFOpaqueString>(theString, kStringTypeID, "CFStringGetBytes");
    // Cleared before the checks, so that an early return also leaves a defined count.
    if (usedBufLen)
        *usedBufLen = 0;
    if (!object || !checkEncoding(encoding, "CFStringGetBytes"))
        return 0;
    const QString &text = object->text;
    // Subtracting avoids the overflow that location + length could cause; location is tested
    // first, so the difference is not negative. An empty range at the very end is valid.
    if (range.location < 0 || range.length < 0 || range.location > text.size() ||
        range.length > text.size() - range.location) {
        reportMisuse("CFStringGetBytes", "range outside the string");
        return 0;
    }
    CFIndex used = 0;
    CFIndex i = range.location;
    const CFIndex end = range.location + range.length;
    while (i < end) {
        // One character: a surrogate pair stays together.
        const CFIndex units = (text.at(i).isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray bytes = QStringView(text).mid(i, units).toUtf8();
        if (buffer) {
            // Stops before a character that doesn't fit whole. For "a", "é" and an emoji (1, 2 and
            // 4 bytes) with room for 5, the emoji would need 3 + 4 = 7, so the call returns 2
            // units and 3 bytes. The caller can go on from location + 2.
            if (used + bytes.size() > maxBufLen)
                break;
            std::copy_n(bytes.constData(), bytes.size(), buffer + used);
        }
        used += bytes.size();
        i += units;
    }
    if (usedBufLen)
        *usedBufLen = used;
    return i - range.location;
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString)
{
    CFOpaqueString *object = mutableString(theString, "CFStringAppend");
    const auto *appended = checked<const CFOpaqueString>(appendedString, kStringTypeID, "CFStringAppend");
    if (object && appended)
        appendText(object, appended->text, "CFStringAppend");
}

void CFStringAppendCString(CFMutableStringRef theString, const char *cStr, CFStringEncoding encoding)
{
    CFOpaqueString *object = mutableString(theString, "CFStringAppendCString");
    if (!object || !checkEncoding(encoding, "CFStringAppendCString"))
        return;
    QString text;
    // The NULL test has to come first, as qstrlen and the decoder read through the pointer. Unlike
    // creation, which just returns NULL, malformed text is reported here.
    if (!cStr || !decodeUtf8(cStr, qstrlen(cStr), text)) {
        reportMisuse("CFStringAppendCString", cStr ? "text is not UTF-8" : "NULL C string");
        return;
    }
    appendText(object, text, "CFStringAppendCString");
}

void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef locale)
{
    CFOpaqueString *object = mutableString(theString, "CFStringLowercase");
    if (!object)
        return;
    // Without a locale, QString's own locale-independent mapping is used. With one, QLocale may
    // apply the rules of its language, such as the Turkish dotless i. A locale that fails its
    // check leaves the text unchanged.
    if (!locale) {
        object->text = object->text.toLower();
        return;
    }
    if (const auto *l = checked<const CFOpaqueLocale>(locale, kLocaleTypeID, "CFStringLowercase"))
        object->text = QLocale(stringText(l->identifier)).toLower(object->text);
}

void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef locale)
{
    CFOpaqueString *object = mutableString(theString, "CFStringUppercase");
    if (!object)
        return;
    if (!locale) {
        object->text = object->text.toUpper();
        return;
    }
    // The identifier is turned into a QLocale on each call; nothing is cached in the locale
    // object.
    if (const auto *l = checked<const CFOpaqueLocale>(locale, kLocaleTypeID, "CFStringUppercase"))
        object->text = QLocale(stringText(l->identifier)).toUpper(object->text);
}

CFTypeID CFLocaleGetTypeID(void)
{
    return kLocaleTypeID;
}

CFLocaleRef CFLocaleCopyCurrent(void)
{
    // Reads the system's locale, not a default set with QLocale::setDefault, and makes a new
    // object per call. The new string's only reference passes to the locale, so it is not released
    // here.
    return create<CFOpaqueLocale>(&kLocaleClass, createString(QLocale::system().name()));
}

CFStringRef CFLocaleGetIdentifier(CFLocaleRef locale)
{
    const auto *object = checked<const CFOpaqueLocale>(locale, kLocaleTypeID, "CFLocaleGetIdentifier");
    // Returned without a retain: the string belongs to the locale, and the caller must not release
    // it or use it after the locale is gone unless it retains it.
    return object ? object->identifier : nullptr;
}

} // extern "C"
