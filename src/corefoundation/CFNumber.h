#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

namespace CoreFoundation {

class CFNumber : public CFType, public CFPropertyList
{
public:
    CFNumber(CFTypeRef ref, bool hasOwnership);
    // From a double (stored as a 64-bit float), a float (32-bit float), an
    // int (signed 32-bit) or a qlonglong (signed 64-bit); any other kind
    // throws TypeMismatchException.
    explicit CFNumber(const QVariant &value);

    // The shared instances of the system's special numbers; nil when the
    // constant can't be found.
    [[nodiscard]] static std::shared_ptr<CFNumber> NaN();
    [[nodiscard]] static std::shared_ptr<CFNumber> NegativeInfinity();
    [[nodiscard]] static std::shared_ptr<CFNumber> PositiveInfinity();

    // The system's conversions; 0 when empty. IntegerValue is the signed
    // 32-bit conversion widened.
    [[nodiscard]] double DoubleValue() const;
    [[nodiscard]] qint64 Int64Value() const;
    [[nodiscard]] qint64 IntegerValue() const;
    [[nodiscard]] bool IsFloat() const;
    // The system's number type code (1...16); 0 when empty.
    [[nodiscard]] qint64 Type() const;
    // The number as double, int or qlonglong by its type code; nil when empty
    // or when reading it that way would lose information.
    [[nodiscard]] QVariant Value() const;

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    [[nodiscard]] QVariant VariantValue() const override { return Value(); }

protected:
    [[nodiscard]] quint32 ClassID() const override;

private:
    // A new wrapper (borrowed) of the number stored at the named system
    // constant; nil when it can't be found.
    [[nodiscard]] static std::shared_ptr<CFNumber> SpecialValue(const char *name);
    template <class T>
    [[nodiscard]] T read(CFNumberType type) const;
};

} // namespace CoreFoundation
