/*
 * Builds immutable error objects from a domain, a code and optional user info, copying the domain
 * and the user info at creation so that later changes by the caller don't show. Readable text is
 * worked out on demand: a localized description in the user info comes first, then the system's
 * message for POSIX codes, then a generic sentence. The same text serves CFErrorCopyDescription
 * and the debug description.
 */
#include "StringObject.h"

#include <cstring>

using namespace cfstandin;

struct CFOpaqueError : Object
{
    // Takes over the references it is given without retaining them; the destructor releases them.
    CFOpaqueError(const RuntimeClass *cls, CFStringRef errorDomain, CFIndex errorCode, CFDictionaryRef info)
        : Object(cls, false), domain(errorDomain), code(errorCode), userInfo(info)
    {
    }
    ~CFOpaqueError()
    {
        CFRelease(domain);
        if (userInfo)
            CFRelease(userInfo);
    }
    CFOpaqueError(const CFOpaqueError &) = delete;
    CFOpaqueError &operator=(const CFOpaqueError &) = delete;

    CFStringRef domain;
    CFIndex code;
    CFDictionaryRef userInfo; // may be NULL
};

namespace {

// Static string objects, so their addresses can serve as the public constants below and as the
// lookup key in errorDescription.
CFOpaqueString gDomainPOSIX{QStringLiteral("NSPOSIXErrorDomain"), false, 0, true};
CFOpaqueString gDomainOSStatus{QStringLiteral("NSOSStatusErrorDomain"), false, 0, true};
CFOpaqueString gLocalizedDescriptionKey{QStringLiteral("NSLocalizedDescription"), false, 0, true};

bool equalErrors(const Object *a, const Object *b)
{
    const auto *x = static_cast<const CFOpaqueError *>(a);
    const auto *y = static_cast<const CFOpaqueError *>(b);
    if (x->code != y->code || !CFEqual(x->domain, y->domain))
        return false;
    // With user info missing on either side, the errors are equal only if both lack it; an empty
    // dictionary doesn't equal a missing one.
    if (!x->userInfo || !y->userInfo)
        return x->userInfo == y->userInfo;
    return CFEqual(x->userInfo, y->userInfo);
}

QString errorDescription(const CFOpaqueError *error)
{
    if (error->userInfo) {
        const void *text = CFDictionaryGetValue(error->userInfo, &gLocalizedDescriptionKey);
        // User info can hold objects of other types under this key, so the type is checked before
        // the cast; anything but a string falls through to the built-in texts.
        if (text && CFGetTypeID(text) == kStringTypeID)
            return stringText(static_cast<CFStringRef>(text));
    }
    const QString &domain = stringText(error->domain);
    // Compares the text, not the pointer, so a domain string made elsewhere with the same
    // characters also gets the system message.
    if (domain == gDomainPOSIX.text) {
        return QStringLiteral("The operation couldn't be completed. ") +
               QString::fromLocal8Bit(std::strerror(static_cast<int>(error->code)));
    }
    // Domain "X" with code 5 gives "(X error 5.)" after the first sentence.
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain).arg(error->code);
}

QString describeError(const Object *object)
{
    const auto *error = static_cast<const CFOpaqueError *>(object);
    return describeWithHeader(object, QStringLiteral("domain = %1, code = %2, description = \"%3\"")
                                          .arg(stringText(error->domain))
                                          .arg(error->code)
                                          .arg(errorDescription(error)));
}

} // namespace

namespace cfstandin {

extern const RuntimeClass kErrorClass;
// The hash is the code alone, which equal errors share. Errors with the same code in different
// domains collide and are told apart by equalErrors.
constinit const RuntimeClass kErrorClass{
    kErrorTypeID,
    "CFError",
    destroyObject<CFOpaqueError>,
    equalErrors,
    [](const Object *object) -> CFHashCode { return static_cast<const CFOpaqueError *>(object)->code; },
    describeError,
};

} // namespace cfstandin

extern "C" {

const CFStringRef kCFErrorDomainPOSIX = &gDomainPOSIX;
const CFStringRef kCFErrorDomainOSStatus = &gDomainOSStatus;
const CFStringRef kCFErrorLocalizedDescriptionKey = &gLocalizedDescriptionKey;

CFTypeID CFErrorGetTypeID(void)
{
    return kErrorTypeID;
}

CFErrorRef CFErrorCreate(CFAllocatorRef allocator, CFStringRef domain, CFIndex code, CFDictionaryRef userInfo)
{
    if (!checkAllocator(allocator, "CFErrorCreate") ||
        !checked<const CFOpaqueString>(domain, kStringTypeID, "CFErrorCreate"))
        return nullptr;
    CFDictionaryRef info = nullptr;
    if (userInfo) {
        // Copied before the domain, so returning on failure leaves nothing to release.
        info = CFDictionaryCreateCopy(nullptr, userInfo);
        if (!info)
            return nullptr;
    }
    return create<CFOpaqueError>(&kErrorClass, CFStringCreateCopy(nullptr, domain), code, info);
}

// The string still belongs to the error; a caller that needs it longer must retain it.
CFStringRef CFErrorGetDomain(CFErrorRef err)
{
    const auto *error = checked<const CFOpaqueError>(err, kErrorTypeID, "CFErrorGetDomain");
    return error ? error->domain : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef err)
{
    const auto *error = checked<const CFOpaqueError>(err, kErrorTypeID, "CFErrorGetCode");
    return error ? error->code : 0;
}

// The caller owns the result in both cases: a further reference to the stored dictionary, or a new
// empty one when the error has no user info. NULL is left for a rejected err.
CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err)
{
    const auto *error = checked<const CFOpaqueError>(err, kErrorTypeID, "CFErrorCopyUserInfo");
    if (!error)
        return nullptr;
    if (error->userInfo)
        return static_cast<CFDictionaryRef>(CFRetain(error->userInfo));
    return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

CFStringRef CFErrorCopyDescription(CFErrorRef err)
{
    const auto *error = checked<const CFOpaqueError>(err, kErrorTypeID, "CFErrorCopyDescription");
    return error ? createString(errorDescription(error)) : nullptr;
}

} // extern "C"
