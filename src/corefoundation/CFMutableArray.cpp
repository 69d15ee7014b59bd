/*
 * Appends to and replaces elements of a Core Foundation array in place, through the mRef shared
 * with CFArray. Each edit first checks the wrapper, the index where there is one, and the element,
 * so a refused edit leaves the array as it was.
 */
#include "CFMutableArray.h"

#include "FrameworkErrors.h"

namespace CoreFoundation {

CFMutableArray::CFMutableArray(CFTypeRef ref, bool hasOwnership)
{
    AdoptMutableChecked(ref, hasOwnership);
}

CFMutableArray::CFMutableArray(qint64 capacity)
{
    if (capacity < 0)
        throw OutOfBoundsException();
    AdoptNoVerify(CFArrayCreateMutable(nullptr, capacity, DefaultCallbacks()), true);
}

CFMutableArrayRef CFMutableArray::array() const
{
    return static_cast<CFMutableArrayRef>(const_cast<void *>(mRef));
}

void CFMutableArray::Append(const CFType *value)
{
    // A null wrapper and one without a reference both become a null pointer here, which AppendPtr
    // then rejects.
    AppendPtr(value ? value->Reference() : nullptr);
}

void CFMutableArray::AppendPtr(CFTypeRef value)
{
    if (!mRef)
        return;
    if (!value)
        throw NilObjectException();
    // This compares identity, so a different array with equal contents is accepted.
    if (value == mRef)
        throw InvalidArgumentException(QStringLiteral("An array can't hold itself."));
    CheckCapacity(Count() + 1);
    CFArrayAppendValue(array(), value);
}

void CFMutableArray::Value(qint64 index, const CFType *value)
{
    if (!mRef)
        return;
    // Index Count() is refused too, although CFArraySetValueAtIndex would treat it as an append:
    // with 3 elements, 0 to 2 are valid.
    if (index < 0 || index >= Count())
        throw OutOfBoundsException();
    if (!value || !value->Reference())
        throw NilObjectException();
    if (value->Reference() == mRef)
        throw InvalidArgumentException(QStringLiteral("An array can't hold itself."));
    CFArraySetValueAtIndex(array(), index, value->Reference());
}

} // namespace CoreFoundation
