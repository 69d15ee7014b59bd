/*
 * Provides the two Boolean objects and the runtime class that lets the generic object functions
 * work on them. Both live in static storage and are built at compile time, so references to them
 * are valid before any dynamic initialiser runs.
 */
#include "Runtime.h"

using namespace cfstandin;

// Only the two constants exist; equality is identity.
struct CFOpaqueBoolean : Object
{
    constexpr CFOpaqueBoolean(const RuntimeClass *cls, bool v) noexcept : Object(cls, true), value(v) {}
    bool value;
};

namespace cfstandin {

extern const RuntimeClass kBooleanClass;
constinit const RuntimeClass kBooleanClass{
    kBooleanTypeID,
    "CFBoolean",
    [](Object *) {},
    [](const Object *a, const Object *b) { return a == b; },
    [](const Object *object) -> CFHashCode { return static_cast<const CFOpaqueBoolean *>(object)->value ? 1 : 0; },
    [](const Object *object) {
        return describeWithHeader(object, static_cast<const CFOpaqueBoolean *>(object)->value
                                              ? QStringLiteral("value = true")
                                              : QStringLiteral("value = false"));
    },
};

} // namespace cfstandin

namespace {
constinit CFOpaqueBoolean gTrue{&kBooleanClass, true};
constinit CFOpaqueBoolean gFalse{&kBooleanClass, false};
} // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID(void)
{
    return kBooleanTypeID;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean)
{
    // A reference refused by the check comes back null and reads as false, so callers can't tell
    // it from kCFBooleanFalse.
    const auto *object = checked<const CFOpaqueBoolean>(boolean, kBooleanTypeID, "CFBooleanGetValue");
    return object && object->value;
}

} // extern "C"
