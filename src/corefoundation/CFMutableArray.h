#pragma once

#include "CFArray.h"

namespace CoreFoundation {

class CFMutableArray : public CFArray
{
public:
    CFMutableArray(CFTypeRef ref, bool hasOwnership);
    // A new empty array of at most capacity elements (0: no limit).
    explicit CFMutableArray(qint64 capacity);

    // Each does nothing for an empty wrapper; a nil or empty element throws
    // NilObjectException. The array retains what it is given.
    void Append(const CFType *value);
    void AppendPtr(CFTypeRef value);
    // Replaces the element at index; an index outside 0...Count-1 throws
    // OutOfBoundsException.
    void Value(qint64 index, const CFType *value);
    using CFArray::Value;

private:
    [[nodiscard]] CFMutableArrayRef array() const;
};

} // namespace CoreFoundation
