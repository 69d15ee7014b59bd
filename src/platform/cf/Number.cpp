/*
 * Wraps C numeric values in immutable objects and converts them back to a requested type,
 * reporting whether the conversion was exact. The type code selects a storage kind from kTypes,
 * which decides how many bytes are read or written; inside, the value is a 64-bit integer or a
 * double. Equality and hashing work on the numeric value and ignore the type code, so an integer 3
 * and a double 3.0 are equal and hash alike.
 */
#include "Runtime.h"

#include <QHashFunctions>

#include <cmath>
#include <cstring>
#include <limits>

using namespace cfstandin;

// A number keeps the type code it was made with and its value, either as a
// 64-bit integer or as a double (a 32-bit float is kept at its own precision).
struct CFOpaqueNumber : Object
{
    // constexpr so that the NaN and infinity objects below can be constant-initialized.
    constexpr CFOpaqueNumber(const RuntimeClass *cls, CFNumberType t, double value, bool isConstant) noexcept
        : Object(cls, isConstant), type(t), isFloat(true), real(value)
    {
    }
    CFOpaqueNumber(const RuntimeClass *cls, CFNumberType t, qint64 value) noexcept
        : Object(cls, false), type(t), isFloat(false), integer(value)
    {
    }

    // Used as an index into kTypes without a further check, so it must be a valid code;
    // CFNumberCreate ensures that.
    CFNumberType type;
    // Tells which of the next two fields holds the value; the other stays 0.
    bool isFloat;
    qint64 integer = 0;
    double real = 0;
};

namespace {

enum class Storage { Int8, Int16, Int32, Int64, Float32, Float64 };

struct TypeInfo
{
    Storage storage;
    const char *name;
};

// Indexed by type code; the platform's char, short, int, long, long long,
// float, double, CFIndex, NSInteger and CGFloat have these sizes on Linux.
const TypeInfo kTypes[kCFNumberMaxType + 1] = {
    {Storage::Int64, ""},
    {Storage::Int8, "kCFNumberSInt8Type"},
    {Storage::Int16, "kCFNumberSInt16Type"},
    {Storage::Int32, "kCFNumberSInt32Type"},
    {Storage::Int64, "kCFNumberSInt64Type"},
    {Storage::Float32, "kCFNumberFloat32Type"},
    {Storage::Float64, "kCFNumberFloat64Type"},
    {Storage::Int8, "kCFNumberCharType"},
    {Storage::Int16, "kCFNumberShortType"},
    {Storage::Int32, "kCFNumberIntType"},
    {Storage::Int64, "kCFNumberLongType"},
    {Storage::Int64, "kCFNumberLongLongType"},
    {Storage::Float32, "kCFNumberFloatType"},
    {Storage::Float64, "kCFNumberDoubleType"},
    {Storage::Int64, "kCFNumberCFIndexType"},
    {Storage::Int64, "kCFNumberNSIntegerType"},
    {Storage::Float64, "kCFNumberCGFloatType"},
};

// Must pass before a caller's code indexes kTypes. Code 0 is refused although the table has a row
// for it, which merely keeps the indexes aligned.
bool validType(CFNumberType type)
{
    return type >= 1 && type <= kCFNumberMaxType;
}

CFIndex storageSize(Storage storage)
{
    switch (storage) {
    case Storage::Int8:
        return 1;
    case Storage::Int16:
        return 2;
    case Storage::Int32:
    case Storage::Float32:
        return 4;
    case Storage::Int64:
    case Storage::Float64:
        return 8;
    }
    return 8;
}

template <class T>
T readValue(const void *from)
{
    T value;
    // memcpy instead of a cast and dereference, because the caller's pointer need not be aligned
    // for T.
    std::memcpy(&value, from, sizeof value);
    return value;
}

// Whether a double is exactly the integer (no rounding either way).
bool equalsInteger(double real, qint64 integer)
{
    // The range test comes first because converting an out-of-range double is undefined; 2^63
    // itself is excluded, being one above the largest qint64. Converting the integer to double
    // instead would round: 9007199254740993 would wrongly match 9007199254740992.0. The trunc test
    // rejects 3.5 against 3.
    return real >= -0x1p63 && real < 0x1p63 && static_cast<qint64>(real) == integer &&
           std::trunc(real) == real;
}

// Writes a value even when it returns false, so callers get the nearest available result along
// with the warning. Integers that don't fit wrap, while doubles are truncated and clamped.
template <class T>
bool storeInteger(const CFOpaqueNumber *number, void *out)
{
    T value;
    bool exact;
    if (!number->isFloat) {
        value = static_cast<T>(number->integer);
        // Converting back reveals lost bits: 300 stored as qint8 becomes 44, which differs from
        // 300.
        exact = static_cast<qint64>(value) == number->integer;
    } else if (std::isnan(number->real)) {
        value = 0;
        exact = false;
    } else {
        const double whole = std::trunc(number->real);
        // Both bounds are powers of two and therefore exact doubles.
        const double low = static_cast<double>(std::numeric_limits<T>::min());
        // One past the largest T, used as an exclusive bound because the largest qint64 has no
        // exact double. For qint8 it is 128.0: 127.9 truncates to 127 and is stored as inexact,
        // while 128.0 is clamped to 127.
        const double aboveHigh = -low;
        if (whole < low) {
            value = std::numeric_limits<T>::min();
            exact = false;
        } else if (whole >= aboveHigh) {
            value = std::numeric_limits<T>::max();
            exact = false;
        } else {
            value = static_cast<T>(whole);
            exact = whole == number->real;
        }
    }
    std::memcpy(out, &value, sizeof value);
    return exact;
}

template <class F>
bool storeFloat(const CFOpaqueNumber *number, void *out)
{
    F value;
    bool exact;
    if (!number->isFloat) {
        value = static_cast<F>(number->integer);
        // Detects rounding by comparing against the original integer: 16777217 becomes 16777216 as
        // a float, so the result is false.
        exact = equalsInteger(static_cast<double>(value), number->integer);
    } else {
        value = static_cast<F>(number->real);
        // NaN needs its own test, as it compares unequal even to itself; storing it counts as
        // exact.
        exact = std::isnan(number->real) || static_cast<double>(value) == number->real;
    }
    std::memcpy(out, &value, sizeof value);
    return exact;
}

bool equalNumbers(const Object *a, const Object *b)
{
    const auto *x = static_cast<const CFOpaqueNumber *>(a);
    const auto *y = static_cast<const CFOpaqueNumber *>(b);
    if (!x->isFloat && !y->isFloat)
        return x->integer == y->integer;
    if (x->isFloat && y->isFloat) {
        // NaN equals NaN so that a number always equals itself.
        return (std::isnan(x->real) && std::isnan(y->real)) || x->real == y->real;
    }
    // A mixed pair goes through equalsInteger, so large integers aren't rounded before the
    // comparison.
    return x->isFloat ? equalsInteger(x->real, y->integer) : equalsInteger(y->real, x->integer);
}

// Numbers that compare equal hash equal: a whole float hashes like the integer.
CFHashCode hashNumber(const Object *object)
{
    const auto *number = static_cast<const CFOpaqueNumber *>(object);
    if (!number->isFloat)
        return qHash(number->integer);
    const double value = number->real;
    // NaNs can differ in their bits yet equalNumbers treats them as equal, so they share one hash.
    if (std::isnan(value))
        return 0x7ff8;
    // The range test keeps the cast defined. 3.0 hashes like the integer 3, and -0.0 like 0.
    if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63)
        return qHash(static_cast<qint64>(value));
    // Left for fractions, infinities and whole values beyond 64 bits. Both zeros were handled
    // above, so equal doubles here have equal bits.
    return hashBytes(&value, sizeof value);
}

QString describeNumber(const Object *object)
{
    const auto *number = static_cast<const CFOpaqueNumber *>(object);
    // 17 significant digits identify a double uniquely, at the price of showing 0.1 as
    // 0.10000000000000001.
    const QString value = number->isFloat ? QString::number(number->real, 'g', 17) : QString::number(number->integer);
    return describeWithHeader(object, QStringLiteral("value = %1, type = %2")
                                          .arg(value, QLatin1String(kTypes[number->type].name)));
}

} // namespace

namespace cfstandin {

extern const RuntimeClass kNumberClass;
constinit const RuntimeClass kNumberClass{
    kNumberTypeID, "CFNumber", destroyObject<CFOpaqueNumber>, equalNumbers, hashNumber, describeNumber,
};

} // namespace cfstandin

namespace {
// Shared constants with static storage, marked constant in contrast to the objects made by
// CFNumberCreate.
constinit CFOpaqueNumber gNaN{&kNumberClass, kCFNumberFloat64Type, std::numeric_limits<double>::quiet_NaN(), true};
constinit CFOpaqueNumber gNegativeInfinity{&kNumberClass, kCFNumberFloat64Type,
                                           -std::numeric_limits<double>::infinity(), true};
constinit CFOpaqueNumber gPositiveInfinity{&kNumberClass, kCFNumberFloat64Type,
                                           std::numeric_limits<double>::infinity(), true};
} // namespace

extern "C" {

const CFNumberRef kCFNumberNaN = &gNaN;
const CFNumberRef kCFNumberNegativeInfinity = &gNegativeInfinity;
const CFNumberRef kCFNumberPositiveInfinity = &gPositiveInfinity;

CFTypeID CFNumberGetTypeID(void)
{
    return kNumberTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void *valuePtr)
{
    if (!checkAllocator(allocator, "CFNumberCreate"))
        return nullptr;
    if (!validType(theType) || !valuePtr) {
        reportMisuse("CFNumberCreate", !valuePtr ? "NULL value pointer" : "unknown number type");
        return nullptr;
    }
    // valuePtr must point to as many bytes as the storage kind has. Smaller integers are widened
    // with their sign, so an 8-bit -1 is kept as a 64-bit -1.
    switch (kTypes[theType].storage) {
    case Storage::Int8:
        return create<CFOpaqueNumber>(&kNumberClass, theType, qint64{readValue<qint8>(valuePtr)});
    case Storage::Int16:
        return create<CFOpaqueNumber>(&kNumberClass, theType, qint64{readValue<qint16>(valuePtr)});
    case Storage::Int32:
        return create<CFOpaqueNumber>(&kNumberClass, theType, qint64{readValue<qint32>(valuePtr)});
    case Storage::Int64:
        return create<CFOpaqueNumber>(&kNumberClass, theType, readValue<qint64>(valuePtr));
    case Storage::Float32:
        return create<CFOpaqueNumber>(&kNumberClass, theType, double{readValue<float>(valuePtr)}, false);
    case Storage::Float64:
        return create<CFOpaqueNumber>(&kNumberClass, theType, readValue<double>(valuePtr), false);
    }
    return nullptr;
}

// Returns the code given at creation, not a fixed-width equivalent: a number made as
// kCFNumberIntType doesn't turn into kCFNumberSInt32Type.
CFNumberType CFNumberGetType(CFNumberRef number)
{
    const auto *object = checked<const CFOpaqueNumber>(number, kNumberTypeID, "CFNumberGetType");
    return object ? object->type : 0;
}

// The size follows from the type code, not from the wider field that holds the value: a 16-bit
// number gives 2.
CFIndex CFNumberGetByteSize(CFNumberRef number)
{
    const auto *object = checked<const CFOpaqueNumber>(number, kNumberTypeID, "CFNumberGetByteSize");
    return object ? storageSize(kTypes[object->type].storage) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
    const auto *object = checked<const CFOpaqueNumber>(number, kNumberTypeID, "CFNumberIsFloatType");
    return object && object->isFloat;
}

// False has two meanings: bad arguments, with nothing written, or a lossy conversion, with the
// approximate value written to valuePtr.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void *valuePtr)
{
    const auto *object = checked<const CFOpaqueNumber>(number, kNumberTypeID, "CFNumberGetValue");
    if (!object)
        return false;
    if (!validType(theType) || !valuePtr) {
        reportMisuse("CFNumberGetValue", !valuePtr ? "NULL value pointer" : "unknown number type");
        return false;
    }
    switch (kTypes[theType].storage) {
    case Storage::Int8:
        return storeInteger<qint8>(object, valuePtr);
    case Storage::Int16:
        return storeInteger<qint16>(object, valuePtr);
    case Storage::Int32:
        return storeInteger<qint32>(object, valuePtr);
    case Storage::Int64:
        return storeInteger<qint64>(object, valuePtr);
    case Storage::Float32:
        return storeFloat<float>(object, valuePtr);
    case Storage::Float64:
        return storeFloat<double>(object, valuePtr);
    }
    return false;
}

} // extern "C"
