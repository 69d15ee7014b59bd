/*
 * Converts between Qt variants and Core Foundation numbers. The variant's exact type chooses the
 * stored number type, and on the way back the number's type code chooses the variant type. The
 * plain getters accept an approximate result, whereas Value gives an empty variant if the number
 * doesn't fit the type it picked. The special numbers are shared wrappers around system constants.
 */
#include "CFNumber.h"

#include "FrameworkErrors.h"
#include "CFBundle.h"
#include "Carbon.h"

namespace CoreFoundation {

CFNumber::CFNumber(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFNumber::CFNumber(const QVariant &value)
{
    CFNumberRef number = nullptr;
    // The stored type decides, not whether the value could be converted, so a bool, an unsigned
    // int or a numeric string throws. Each local has the width its type code names, because
    // CFNumberCreate reads that many bytes from the address.
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double v = value.toDouble();
        number = CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
        break;
    }
    case QMetaType::Float: {
        const float v = value.toFloat();
        number = CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
        break;
    }
    case QMetaType::Int: {
        const qint32 v = value.toInt();
        number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        break;
    }
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
        break;
    }
    default:
        throw TypeMismatchException();
    }
    AdoptNoVerify(number, true);
}

quint32 CFNumber::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFNumberGetTypeID());
    return typeID;
}

std::shared_ptr<CFNumber> CFNumber::SpecialValue(const char *name)
{
    const void *symbol = Carbon::Bundle()->DataPointerNotRetained(QLatin1String(name));
    if (!symbol)
        return nullptr;
    // The symbol is the address of a variable that holds the number, hence the dereference. The
    // constant belongs to the system, so the wrapper borrows it.
    return std::make_shared<CFNumber>(*static_cast<const CFNumberRef *>(symbol), false);
}

std::shared_ptr<CFNumber> CFNumber::NaN()
{
    // The result of the first lookup is kept for later calls, including a null one. The two
    // infinities work the same way.
    static const std::shared_ptr<CFNumber> instance = SpecialValue("kCFNumberNaN");
    return instance;
}

std::shared_ptr<CFNumber> CFNumber::NegativeInfinity()
{
    static const std::shared_ptr<CFNumber> instance = SpecialValue("kCFNumberNegativeInfinity");
    return instance;
}

std::shared_ptr<CFNumber> CFNumber::PositiveInfinity()
{
    static const std::shared_ptr<CFNumber> instance = SpecialValue("kCFNumberPositiveInfinity");
    return instance;
}

template <class T>
T CFNumber::read(CFNumberType type) const
{
    // T must be as wide as the type code says, since CFNumberGetValue writes that many bytes. The
    // zero start is the answer for an empty wrapper. The success flag is dropped on purpose: a
    // lossy conversion still stores an approximation, so 2.5 read as a 64-bit integer gives 2.
    T value{};
    if (mRef)
        (void)CFNumberGetValue(static_cast<CFNumberRef>(mRef), type, &value);
    return value;
}

double CFNumber::DoubleValue() const
{
    return read<double>(kCFNumberFloat64Type);
}

qint64 CFNumber::Int64Value() const
{
    return read<qint64>(kCFNumberSInt64Type);
}

qint64 CFNumber::IntegerValue() const
{
    // The 32-bit result is widened with its sign, so -1 stays -1.
    return read<qint32>(kCFNumberSInt32Type);
}

bool CFNumber::IsFloat() const
{
    return mRef && CFNumberIsFloatType(static_cast<CFNumberRef>(mRef));
}

qint64 CFNumber::Type() const
{
    return mRef ? CFNumberGetType(static_cast<CFNumberRef>(mRef)) : 0;
}

QVariant CFNumber::Value() const
{
    if (!mRef)
        return {};
    const auto number = static_cast<CFNumberRef>(mRef);
    // In each branch a false result from CFNumberGetValue means the conversion was lossy or out of
    // range, and an empty variant is returned in place of the approximation.
    switch (CFNumberGetType(number)) {
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: {
        float value = 0;
        if (!CFNumberGetValue(number, kCFNumberFloat32Type, &value))
            return {};
        // Widening makes the variant a double, so a number made from a float doesn't come back as
        // a float: 0.1f returns as about 0.100000001.
        return double{value};
    }
    case kCFNumberSInt8Type:
    case kCFNumberSInt16Type:
    case kCFNumberSInt32Type:
    case kCFNumberCharType:
    case kCFNumberShortType:
    case kCFNumberIntType:
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType: {
        // This group is read as 32 bits whatever width the code implies. A number of 5000000000
        // under one of these codes gives an empty variant, but under the 64-bit codes below it
        // comes back whole.
        qint32 value = 0;
        if (!CFNumberGetValue(number, kCFNumberSInt32Type, &value))
            return {};
        return value;
    }
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType: {
        qint64 value = 0;
        if (!CFNumberGetValue(number, kCFNumberSInt64Type, &value))
            return {};
        return QVariant::fromValue(value);
    }
    default: { // 64-bit floats and any other code
        double value = 0;
        if (!CFNumberGetValue(number, kCFNumberFloat64Type, &value))
            return {};
        return value;
    }
    }
}

} // namespace CoreFoundation
