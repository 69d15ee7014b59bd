/*
 * Represents the system's null object. Reference ignores the adopted mRef and returns one shared
 * pointer, which is looked up on first use and then kept, even if the lookup gave null.
 */
#include "CFNull.h"

#include "CFBundle.h"
#include "Carbon.h"

namespace CoreFoundation {

CFNull::CFNull(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

quint32 CFNull::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFNullGetTypeID());
    return typeID;
}

CFTypeRef CFNull::Reference() const
{
    return CFNullRef();
}

CFTypeRef CFNull::CFNullRef()
{
    static const CFTypeRef ref = NewCFNullRef();
    return ref;
}

CFTypeRef CFNull::NewCFNullRef()
{
    const void *symbol = Carbon::Bundle()->DataPointerNotRetained(QStringLiteral("kCFNull"));
    // The symbol is the address of the kCFNull variable, so one dereference is needed to get the
    // object itself.
    return symbol ? *static_cast<const CFTypeRef *>(symbol) : nullptr;
}

} // namespace CoreFoundation
