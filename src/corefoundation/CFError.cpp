/*
 * Reads the code, domain and description of a wrapped Core Foundation error, giving 0 or an empty
 * string when mRef is null. Both texts pass through a temporary CFString that owns its reference.
 */
#include "CFError.h"

#include "CFString.h"
#include "CFStringRetain.h"

namespace CoreFoundation {

CFError::CFError(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

quint32 CFError::ClassID() const
{
    return static_cast<quint32>(CFErrorGetTypeID());
}

qint64 CFError::Code() const
{
    return mRef ? CFErrorGetCode(static_cast<CFErrorRef>(const_cast<void *>(mRef))) : 0;
}

QString CFError::Domain() const
{
    if (!mRef)
        return {};
    // CFErrorGetDomain returns a borrowed string, so it is retained first to balance the release
    // by the owning temporary.
    return CFString(CFStringRetain(CFErrorGetDomain(static_cast<CFErrorRef>(const_cast<void *>(mRef)))), true)
        .StringValue();
}

QString CFError::Description() const
{
    if (!mRef)
        return {};
    // A Copy function already hands over a reference, so no extra retain is needed here.
    return CFString(CFErrorCopyDescription(static_cast<CFErrorRef>(const_cast<void *>(mRef))), true).StringValue();
}

} // namespace CoreFoundation
