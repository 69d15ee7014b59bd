/*
 * Finds data and functions by name at run time in the shared library that is already loaded. Both
 * lookups use one cached library handle and first check that the bundle or framework name is a
 * known one. They differ in how they report a miss: nullptr for data, an exception for functions.
 */
#include "SystemSymbols.h"

#include "CFStandIn.h"
#include "FrameworkErrors.h"

#include <dlfcn.h>

namespace CoreFoundation::SystemSymbols {

namespace {

// The already loaded stand-in library, found through one of its functions;
// kept loaded for the life of the process.
void *standInLibrary()
{
    // Set up once, on first use; a failure is kept too, so later lookups don't try again.
    static void *const handle = []() -> void * {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&CFRetain), &info) == 0 || !info.dli_fname)
            return nullptr;
        // RTLD_NOLOAD returns a handle only for a library that is already in the process, so no
        // second copy with its own state can appear.
        return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }();
    return handle;
}

} // namespace

void *DataPointerNotRetained(const QString &bundleIdentifier, const char *name)
{
    if (bundleIdentifier != kCoreFoundationBundleID && bundleIdentifier != kCarbonBundleID)
        return nullptr;
    void *library = standInLibrary();
    // The test matters: with glibc a null handle means RTLD_DEFAULT, and dlsym would search the
    // whole process.
    return library ? dlsym(library, name) : nullptr;
}

void *RequireFunction(const QString &framework, const char *name)
{
    void *library = standInLibrary();
    void *function = nullptr;
    if (library && (framework == QLatin1String("Carbon.framework") || framework == QLatin1String("CoreFoundation.framework")))
        function = dlsym(library, name);
    // An unknown framework, a missing library and a missing symbol all end here.
    if (!function)
        throw FunctionNotFoundException(QStringLiteral("Function %1 not found in %2").arg(QLatin1String(name), framework));
    return function;
}

} // namespace CoreFoundation::SystemSymbols
