/*
 * Defines the single null object, which has static storage, equals only itself and has a destroy
 * function that does nothing.
 */
#include "Runtime.h"

using namespace cfstandin;

// The one null object.
struct CFOpaqueNull : Object
{
    constexpr explicit CFOpaqueNull(const RuntimeClass *cls) noexcept : Object(cls, true) {}
};

namespace cfstandin {

extern const RuntimeClass kNullClass;
constinit const RuntimeClass kNullClass{
    kNullTypeID,
    "CFNull",
    [](Object *) {},
    [](const Object *a, const Object *b) { return a == b; },
    [](const Object *) -> CFHashCode { return 0; },
    [](const Object *object) { return describeWithHeader(object, {}); },
};

} // namespace cfstandin

namespace {
// Constant-initialized, so it is ready before dynamic initializers in other files run.
constinit CFOpaqueNull gNull{&kNullClass};
} // namespace

extern "C" {

const CFNullRef kCFNull = &gNull;

CFTypeID CFNullGetTypeID(void)
{
    return kNullTypeID;
}

} // extern "C"
