#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

#include <QStringList>

#include <vector>

namespace CoreFoundation {

// An immutable array of objects; the array holds a retain on each element.
class CFArray : public CFType, public CFPropertyList
{
public:
    CFArray(CFTypeRef ref, bool hasOwnership);
    // The wrappers' objects in order; an empty list gives an empty array.
    // A nil or empty wrapper throws NilObjectException and makes nothing.
    explicit CFArray(const CFTypeList &values);
    // Each text becomes a string.
    explicit CFArray(const QStringList &values);

    // An immutable copy; a new empty wrapper when this one is empty.
    [[nodiscard]] std::shared_ptr<CFArray> Clone() const;
    // 0 when empty.
    [[nodiscard]] qint64 Count() const;
    // The element, borrowed from the array; nil when the wrapper is empty.
    // An index outside 0...Count-1 throws OutOfBoundsException.
    [[nodiscard]] CFTypeRef Value(qint64 index) const;
    // Each element's value converted to text.
    [[nodiscard]] QStringList StringValues() const;

    // The system's callbacks for arrays of objects, read once.
    [[nodiscard]] static const CFArrayCallBacks *DefaultCallbacks();
    // The wrappers' references in order, as the system's array calls take
    // them; throws NilObjectException for a nil or empty wrapper.
    [[nodiscard]] static std::vector<CFTypeRef> GetValuesAsCArray(const CFTypeList &values);

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    // A QVariantList of the elements' values.
    [[nodiscard]] QVariant VariantValue() const override;

protected:
    CFArray() = default;
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
