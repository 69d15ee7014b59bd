#pragma once

#include <QString>

namespace CoreFoundation {

// Identifiers of the system bundles whose data symbols the wrappers read.
inline const QString kCoreFoundationBundleID = QStringLiteral("com.apple.CoreFoundation");
inline const QString kCarbonBundleID = QStringLiteral("com.apple.Carbon");

namespace SystemSymbols {

// The address of the named data symbol of the system bundle with that
// identifier, not retained: the caller reads what is stored there. nullptr
// for an unknown bundle or a name it doesn't export.
//
// Both system bundles are, on this platform, the shared library that holds
// the Core Foundation stand-in; the symbol is looked up in it with dlsym.
[[nodiscard]] void *DataPointerNotRetained(const QString &bundleIdentifier, const char *name);

// The address of the named function of a system framework ("Carbon.framework"),
// found at run time; throws FunctionNotFoundException naming both when the
// framework doesn't have it.
[[nodiscard]] void *RequireFunction(const QString &framework, const char *name);

} // namespace SystemSymbols

} // namespace CoreFoundation
