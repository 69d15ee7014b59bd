/*
 * Wraps the system's true and false constants, found by symbol name in the Carbon bundle. Get
 * looks the constant up on each call, while GetTrue and GetFalse keep their first result.
 */
#include "CFBoolean.h"

#include "CFBundle.h"
#include "Carbon.h"

namespace CoreFoundation {

CFBoolean::CFBoolean(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

quint32 CFBoolean::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFBooleanGetTypeID());
    return typeID;
}

std::shared_ptr<CFBoolean> CFBoolean::Get(bool value)
{
    const void *symbol =
        Carbon::Bundle()->DataPointerNotRetained(value ? QStringLiteral("kCFBooleanTrue") : QStringLiteral("kCFBooleanFalse"));
    if (!symbol)
        return std::shared_ptr<CFBoolean>(new CFBoolean());
    // The symbol is a variable holding the constant, so its content is read; the constant is
    // borrowed, hence false.
    return std::make_shared<CFBoolean>(*static_cast<const CFBooleanRef *>(symbol), false);
}

std::shared_ptr<CFBoolean> CFBoolean::GetTrue()
{
    // An empty result is kept too, and then reads as false.
    static const std::shared_ptr<CFBoolean> instance = Get(true);
    return instance;
}

std::shared_ptr<CFBoolean> CFBoolean::GetFalse()
{
    static const std::shared_ptr<CFBoolean> instance = Get(false);
    return instance;
}

CFBoolean::operator bool() const
{
    return mRef && CFBooleanGetValue(static_cast<CFBooleanRef>(mRef));
}

QVariant CFBoolean::VariantValue() const
{
    return static_cast<bool>(*this);
}

} // namespace CoreFoundation
