#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

namespace CoreFoundation {

// An immutable dictionary of objects; it holds a retain on every key and
// value, and finds keys by the system's equality.
class CFDictionary : public CFType, public CFPropertyList
{
public:
    CFDictionary(CFTypeRef ref, bool hasOwnership);
    // An immutable copy; nil (or an empty wrapper) leaves this one empty.
    explicit CFDictionary(const CFDictionary *dictionary);
    // keys[i] maps to values[i]. Lists of different lengths throw
    // OutOfBoundsException, a nil or empty wrapper NilObjectException; then
    // nothing is made. Two empty lists give an empty dictionary.
    CFDictionary(const CFTypeList &keys, const CFTypeList &values);

    // 0 when empty.
    [[nodiscard]] qint64 Count() const;
    // false when empty or for nil.
    [[nodiscard]] bool HasKey(const CFType *key) const;
    [[nodiscard]] bool HasValue(const CFType *value) const;
    // One wrapper per key, each of its own type's class, in the system's
    // order; an empty list when empty.
    [[nodiscard]] CFTypeList Keys() const;
    // The value for key in the class of its type; nil when the key is
    // absent, key is nil or the wrapper is empty.
    [[nodiscard]] std::shared_ptr<CFType> Value(const CFType *key) const;
    // Value, or defaultValue instead of nil.
    [[nodiscard]] std::shared_ptr<CFType> Lookup(const CFType *key, const std::shared_ptr<CFType> &defaultValue) const;

    // The address of the named callback table of the system (not cached).
    [[nodiscard]] static const void *DefaultCallbacks(const char *symbolName);

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    // A VariantDictionary of the keys' values to the values' values.
    [[nodiscard]] QVariant VariantValue() const override;

protected:
    CFDictionary() = default;
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
