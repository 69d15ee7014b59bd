#pragma once

#include "CFString.h"

namespace CoreFoundation {

class CFMutableString : public CFString
{
public:
    CFMutableString(CFTypeRef ref, bool hasOwnership);
    // An empty string of at most capacity UTF-16 units (0: no limit).
    explicit CFMutableString(qint64 capacity);
    explicit CFMutableString(const QString &text);

    // Nothing for an empty wrapper.
    void Append(const QString &text);
    // Case mapping by the rules of the system locale; nothing when there is
    // no locale or the wrapper is empty.
    void ToLowercase();
    void ToUppercase();
};

} // namespace CoreFoundation
