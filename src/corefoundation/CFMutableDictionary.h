#pragma once

#include "CFDictionary.h"

namespace CoreFoundation {

class CFMutableDictionary : public CFDictionary
{
public:
    CFMutableDictionary(CFTypeRef ref, bool hasOwnership);
    // A new empty dictionary of objects.
    CFMutableDictionary();
    // A mutable copy; nil (or an empty wrapper) leaves this one empty.
    explicit CFMutableDictionary(const CFDictionary *dictionary);

    // Sets the entry; the dictionary retains key and value. Nothing when
    // the wrapper is empty or key or value is nil.
    void Value(const CFType *key, const CFType *value);
    using CFDictionary::Value;
    // Nothing when the wrapper is empty or key is nil.
    void Remove(const CFType *key);
    void Clear();

private:
    [[nodiscard]] CFMutableDictionaryRef dictionary() const;
};

} // namespace CoreFoundation
