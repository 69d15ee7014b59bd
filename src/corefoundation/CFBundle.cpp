/*
 * Wraps a bundle and finds its folders, dictionary values, functions and data by name; other
 * wrappers read system constants through it. Ownership follows the system's naming rule: what a
 * Copy or Create call returns is adopted as owned, what a Get call returns is only borrowed. The
 * Carbon helpers at the end use the same lookup on the Carbon bundle, FindFunction giving nil for
 * a missing function and RequireFunction throwing.
 */
#include "CFBundle.h"

#include "CFArray.h"
#include "CFDictionary.h"
#include "CFError.h"
#include "CFString.h"
#include "CFStringRetain.h"
#include "CFURL.h"
#include "Carbon.h"
#include "FrameworkErrors.h"

namespace CoreFoundation {

namespace {

CFBundleRef bundleRef(CFTypeRef ref)
{
    // CFTypeRef points to const and CFBundleRef does not, so const has to go before the cast.
    return static_cast<CFBundleRef>(const_cast<void *>(ref));
}

CFURLRef urlRef(const CFURL *url)
{
    return url ? static_cast<CFURLRef>(url->Reference()) : nullptr;
}

} // namespace

CFBundle::CFBundle(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFBundle::CFBundle()
{
    AdoptChecked(CFBundleGetMainBundle(), false);
}

quint32 CFBundle::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFBundleGetTypeID());
    return typeID;
}

std::shared_ptr<CFBundle> CFBundle::Application()
{
    // Without arguments this runs the default constructor, which takes the main bundle, so the
    // result is not simply an empty wrapper.
    static const std::shared_ptr<CFBundle> application = std::make_shared<CFBundle>();
    return application;
}

std::shared_ptr<CFBundle> CFBundle::NewCFBundleFromID(const QString &identifier)
{
    const CFString string(identifier);
    const CFBundleRef bundle =
        string.IsNULL() ? nullptr : CFBundleGetBundleWithIdentifier(static_cast<CFStringRef>(string.Reference()));
    // Made even when no bundle was found, so callers can chain a lookup without a nil check: on an
    // empty wrapper the lookups give nil.
    return std::make_shared<CFBundle>(bundle, false);
}

std::shared_ptr<CFBundle> CFBundle::NewCFBundleFromURL(const CFURL *url)
{
    if (!url)
        return nullptr;
    const CFURLRef ref = urlRef(url);
    // A URL wrapper that holds no reference gives an empty bundle wrapper, unlike a nil url, which
    // gives nil.
    return std::make_shared<CFBundle>(ref ? CFBundleCreate(nullptr, ref) : nullptr, true);
}

std::shared_ptr<CFArray> CFBundle::NewCFBundlesFromFolder(const CFURL *url)
{
    if (!url || !urlRef(url))
        return nullptr;
    const CFArrayRef bundles = CFBundleCreateBundlesFromDirectory(nullptr, urlRef(url), nullptr);
    return bundles ? std::make_shared<CFArray>(bundles, true) : nullptr;
}

std::shared_ptr<CFURL> CFBundle::MakeCFURL(CFURLRef ref, bool hasOwnership)
{
    return ref ? std::make_shared<CFURL>(ref, hasOwnership) : nullptr;
}

std::shared_ptr<CFURL> CFBundle::ExecutableFile() const
{
    return mRef ? MakeCFURL(CFBundleCopyExecutableURL(bundleRef(mRef)), true) : nullptr;
}

std::shared_ptr<CFURL> CFBundle::FrameworksDirectory() const
{
    return mRef ? MakeCFURL(CFBundleCopyPrivateFrameworksURL(bundleRef(mRef)), true) : nullptr;
}

std::shared_ptr<CFURL> CFBundle::ResourcesDirectory() const
{
    return mRef ? MakeCFURL(CFBundleCopyResourcesDirectoryURL(bundleRef(mRef)), true) : nullptr;
}

std::shared_ptr<CFURL> CFBundle::SupportFilesDirectory() const
{
    return mRef ? MakeCFURL(CFBundleCopySupportFilesDirectoryURL(bundleRef(mRef)), true) : nullptr;
}

std::shared_ptr<CFURL> CFBundle::URL() const
{
    return mRef ? MakeCFURL(CFBundleCopyBundleURL(bundleRef(mRef)), true) : nullptr;
}

QString CFBundle::Identifier() const
{
    if (!mRef)
        return {};
    // The Get call only lends the identifier. The retain added here is the one the temporary
    // CFString owns and gives back.
    const CFStringRef identifier = CFStringRetain(CFBundleGetIdentifier(bundleRef(mRef)));
    return identifier ? CFString(identifier, true).StringValue() : QString();
}

std::shared_ptr<CFDictionary> CFBundle::InfoDictionary() const
{
    if (!mRef)
        return nullptr;
    return std::make_shared<CFDictionary>(CFBundleGetInfoDictionary(bundleRef(mRef)), false);
}

std::shared_ptr<CFType> CFBundle::InfoDictionaryValue(const QString &key) const
{
    if (!mRef)
        return nullptr;
    const CFString string(key);
    const CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundleRef(mRef), static_cast<CFStringRef>(string.Reference()));
    // The value belongs to the dictionary; false makes the wrapper take its own retain, so it can
    // outlive the bundle.
    return value ? NewObject(value, false, 0) : nullptr;
}

void *CFBundle::FunctionPointerForName(const QString &name) const
{
    if (!mRef)
        return nullptr;
    const CFString string(name);
    return CFBundleGetFunctionPointerForName(bundleRef(mRef), static_cast<CFStringRef>(string.Reference()));
}

void *CFBundle::DataPointerNotRetained(const QString &name) const
{
    if (!mRef)
        return nullptr;
    const CFString string(name);
    // The result is the address of the symbol. For a constant that is an object, that is a pointer
    // to the reference, and the caller must read once more, as StringPointerRetained does.
    return CFBundleGetDataPointerForName(bundleRef(mRef), static_cast<CFStringRef>(string.Reference()));
}

CFStringRef CFBundle::StringPointerRetained(const QString &name) const
{
    const void *symbol = DataPointerNotRetained(name);
    if (!symbol)
        return nullptr;
    // A symbol that holds anything but a string (another kind of object,
    // NULL) gives nil rather than an object posing as a string.
    const CFStringRef value = *static_cast<const CFStringRef *>(symbol);
    // The test for NULL comes first because CFGetTypeID needs an object. The retain lets the
    // caller own the string.
    return value && CFGetTypeID(value) == CFStringGetTypeID() ? CFStringRetain(value) : nullptr;
}

bool CFBundle::Load()
{
    if (!mRef)
        return false;
    using LoadAndReturnError = Boolean (*)(CFBundleRef, CFErrorRef *);
    // Looked up by name at run time; where it is not exported, the plain load call below does the
    // work.
    if (const auto loadWithError =
            reinterpret_cast<LoadAndReturnError>(Carbon::FindFunction("CFBundleLoadExecutableAndReturnError"))) {
        // A failed load may hand over an error that the caller must release. The wrapper below
        // adopts it and releases it when the block ends.
        CFErrorRef error = nullptr;
        const bool loaded = loadWithError(bundleRef(mRef), &error);
        // The reason is not passed on: the result alone tells the caller.
        const CFError dropped(error, true);
        return loaded;
    }
    return CFBundleLoadExecutable(bundleRef(mRef));
}

std::shared_ptr<CFURL> CFBundle::Resource(const QString &, const QString &, const QString &) const
{
    throw RuntimeException();
}

} // namespace CoreFoundation

namespace Carbon {

std::shared_ptr<CoreFoundation::CFBundle> Bundle()
{
    return CoreFoundation::CFBundle::NewCFBundleFromID(CoreFoundation::kCarbonBundleID);
}

void *FindFunction(const char *name)
{
    // Bundle gives an empty wrapper, not nil, when Carbon is not found, so this call is valid and
    // gives nil.
    return Bundle()->FunctionPointerForName(QLatin1String(name));
}

void *RequireFunction(const char *name)
{
    void *function = FindFunction(name);
    // For functions a caller can't do without; one with a fallback, such as Load, uses
    // FindFunction and tests the result.
    if (!function) {
        throw FunctionNotFoundException(
            QStringLiteral("Function %1 not found in Carbon.framework").arg(QLatin1String(name)));
    }
    return function;
}

} // namespace Carbon
