/*
 * Keeps byte strings as reference-counted objects over a QByteArray, one class serving both the
 * fixed and the changeable kind. Creation calls check their arguments and then build the object;
 * reading calls resolve the handle with checked and read the bytes. Editing calls first pass
 * through mutableData, which turns away immutable objects, and the append, replace and delete
 * calls then share replaceBytes. Arguments are tested before the bytes are touched, so a refused
 * edit leaves the object as it was.
 */
#include "Runtime.h"

#include <QByteArray>

using namespace cfstandin;

struct CFOpaqueData : Object
{
    CFOpaqueData(const RuntimeClass *cls, QByteArray data, bool isMutable, CFIndex maxLength)
        : Object(cls, false), bytes(std::move(data)), mutableData(isMutable), capacity(maxLength)
    {
    }
    // QByteArray shares its buffer between copies until one of them is written to, so copying an
    // object costs no byte copy up front.
    QByteArray bytes;
    bool mutableData;
    CFIndex capacity; // 0: no limit
};

namespace {

// Compares contents only: a mutable and an immutable object with the same bytes are equal,
// whatever their capacities.
bool equalData(const Object *a, const Object *b)
{
    return static_cast<const CFOpaqueData *>(a)->bytes == static_cast<const CFOpaqueData *>(b)->bytes;
}

// Uses the same bytes as equalData and nothing else, so equal objects get equal hashes. Editing a
// mutable object changes its hash, so it must not be edited while a hashed collection uses it as a
// key.
CFHashCode hashData(const Object *object)
{
    const QByteArray &bytes = static_cast<const CFOpaqueData *>(object)->bytes;
    return hashBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString describeData(const Object *object)
{
    const QByteArray &bytes = static_cast<const CFOpaqueData *>(object)->bytes;
    // Limits the hex dump to 64 bytes (128 digits); the printed length is still the full one. For
    // 100 bytes the text reads "length = 100" with 128 digits and "...".
    constexpr qsizetype shown = 64;
    QString hex = QString::fromLatin1(bytes.left(shown).toHex());
    if (bytes.size() > shown)
        hex += QStringLiteral("...");
    return describeWithHeader(object, QStringLiteral("length = %1, bytes = 0x%2").arg(bytes.size()).arg(hex));
}

bool validRange(const QByteArray &bytes, CFRange range)
{
    // The length is compared with what remains after location instead of adding the two, because
    // that sum could overflow CFIndex. With 10 bytes, location 4 allows lengths 0 to 6, and
    // location 10 allows only 0.
    return range.location >= 0 && range.length >= 0 && range.location <= bytes.size() &&
           range.length <= bytes.size() - range.location;
}

// The mutable data object behind theData, or nullptr after reporting why the
// call can't change it.
CFOpaqueData *mutableData(CFMutableDataRef theData, const char *function)
{
    auto *object = checked<CFOpaqueData>(theData, kDataTypeID, function);
    if (object && !object->mutableData) {
        reportMisuse(function, "immutable data");
        return nullptr;
    }
    return object;
}

// Takes the length after the edit, not the number of bytes added. With capacity 8 and 6 bytes
// held, replacing 2 bytes by 4 gives 8 and fits; replacing them by 5 gives 9 and is refused.
bool fitsCapacity(const CFOpaqueData *object, qsizetype newLength, const char *function)
{
    if (object->capacity > 0 && newLength > object->capacity) {
        reportMisuse(function, "the data would exceed its capacity");
        return false;
    }
    return true;
}

void replaceBytes(CFOpaqueData *object, CFRange range, const UInt8 *newBytes, CFIndex newLength,
                  const char *function)
{
    if (!validRange(object->bytes, range)) {
        reportMisuse(function, "range outside the data");
        return;
    }
    // NULL is accepted when newLength is 0, which is how a pure deletion arrives here.
    if (newLength < 0 || (newLength > 0 && !newBytes)) {
        reportMisuse(function, newLength < 0 ? "negative length" : "NULL bytes");
        return;
    }
    // The range must be validated first: it guarantees that range.length is no larger than the
    // current size.
    if (!fitsCapacity(object, object->bytes.size() - range.length + newLength, function))
        return;
    object->bytes.replace(range.location, range.length, reinterpret_cast<const char *>(newBytes), newLength);
}

} // namespace

namespace cfstandin {

// The cast is unchecked, so the caller must already know that the object is of the data type.
Mutability dataMutability(const Object *object)
{
    const auto *data = static_cast<const CFOpaqueData *>(object);
    return {data->mutableData, data->capacity};
}

// A const at namespace scope has internal linkage by default; this declaration makes the
// definition below visible to other source files. constinit has it set up at compile time, so
// static initialisers elsewhere can already create data objects.
extern const RuntimeClass kDataClass;
constinit const RuntimeClass kDataClass{
    kDataTypeID, "CFData", destroyObject<CFOpaqueData>, equalData, hashData, describeData,
};

} // namespace cfstandin

extern "C" {

CFTypeID CFDataGetTypeID(void)
{
    return kDataTypeID;
}

CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8 *bytes, CFIndex length)
{
    if (!checkAllocator(allocator, "CFDataCreate"))
        return nullptr;
    // A negative length must be stopped here, since QByteArray would take it as a request to
    // measure the bytes up to a NUL.
    if (length < 0 || (length > 0 && !bytes)) {
        reportMisuse("CFDataCreate", length < 0 ? "negative length" : "NULL bytes");
        return nullptr;
    }
    return create<CFOpaqueData>(&kDataClass, QByteArray(reinterpret_cast<const char *>(bytes), length), false, 0);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef theData)
{
    const auto *object = checked<const CFOpaqueData>(theData, kDataTypeID, "CFDataCreateCopy");
    if (!object || !checkAllocator(allocator, "CFDataCreateCopy"))
        return nullptr;
    return create<CFOpaqueData>(&kDataClass, object->bytes, false, 0);
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity)
{
    if (!checkAllocator(allocator, "CFDataCreateMutable"))
        return nullptr;
    if (capacity < 0) {
        reportMisuse("CFDataCreateMutable", "negative capacity");
        return nullptr;
    }
    return create<CFOpaqueData>(&kDataClass, QByteArray(), true, capacity);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFDataRef theData)
{
    const auto *object = checked<const CFOpaqueData>(theData, kDataTypeID, "CFDataCreateMutableCopy");
    if (!object || !checkAllocator(allocator, "CFDataCreateMutableCopy"))
        return nullptr;
    // Capacity 0 passes for any source. For a source of 10 bytes, 10 or more is accepted and 1 to
    // 9 is refused, so a new object never starts above its limit.
    if (capacity < 0 || (capacity > 0 && capacity < object->bytes.size())) {
        reportMisuse("CFDataCreateMutableCopy", "capacity below the data's length");
        return nullptr;
    }
    return create<CFOpaqueData>(&kDataClass, object->bytes, true, capacity);
}

CFIndex CFDataGetLength(CFDataRef theData)
{
    const auto *object = checked<const CFOpaqueData>(theData, kDataTypeID, "CFDataGetLength");
    return object ? object->bytes.size() : 0;
}

const UInt8 *CFDataGetBytePtr(CFDataRef theData)
{
    const auto *object = checked<const CFOpaqueData>(theData, kDataTypeID, "CFDataGetBytePtr");
    return object ? reinterpret_cast<const UInt8 *>(object->bytes.constData()) : nullptr;
}

UInt8 *CFDataGetMutableBytePtr(CFMutableDataRef theData)
{
    CFOpaqueData *object = mutableData(theData, "CFDataGetMutableBytePtr");
    // The non-const data() first detaches the buffer from any copies sharing it, so writes through
    // the pointer don't reach them. The pointer holds only until the next copy or change of the
    // object.
    return object ? reinterpret_cast<UInt8 *>(object->bytes.data()) : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8 *buffer)
{
    const auto *object = checked<const CFOpaqueData>(theData, kDataTypeID, "CFDataGetBytes");
    if (!object)
        return;
    if (!validRange(object->bytes, range) || (range.length > 0 && !buffer)) {
        reportMisuse("CFDataGetBytes", buffer ? "range outside the data" : "NULL buffer");
        return;
    }
    std::copy_n(object->bytes.constData() + range.location, range.length, reinterpret_cast<char *>(buffer));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length)
{
    CFOpaqueData *object = mutableData(theData, "CFDataSetLength");
    if (!object)
        return;
    if (length < 0) {
        reportMisuse("CFDataSetLength", "negative length");
        return;
    }
    if (!fitsCapacity(object, length, "CFDataSetLength"))
        return;
    // The old length has to be read before resize, which leaves added bytes uninitialised. Growing
    // from 3 to 5 zeroes bytes 3 and 4; shrinking just drops the tail.
    const qsizetype old = object->bytes.size();
    object->bytes.resize(length);
    if (length > old)
        std::fill(object->bytes.begin() + old, object->bytes.end(), '\0');
}

// An append is a replacement of the empty range at the end, which validRange accepts because
// location may equal the size.
void CFDataAppendBytes(CFMutableDataRef theData, const UInt8 *bytes, CFIndex length)
{
    CFOpaqueData *object = mutableData(theData, "CFDataAppendBytes");
    if (object)
        replaceBytes(object, CFRangeMake(object->bytes.size(), 0), bytes, length, "CFDataAppendBytes");
}

void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8 *newBytes, CFIndex newLength)
{
    CFOpaqueData *object = mutableData(theData, "CFDataReplaceBytes");
    if (object)
        replaceBytes(object, range, newBytes, newLength, "CFDataReplaceBytes");
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range)
{
    CFOpaqueData *object = mutableData(theData, "CFDataDeleteBytes");
    if (object)
        replaceBytes(object, range, nullptr, 0, "CFDataDeleteBytes");
}

} // extern "C"
