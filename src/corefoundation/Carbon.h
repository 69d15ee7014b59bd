#pragma once

#include <QString>

#include <memory>

namespace CoreFoundation {

class CFBundle;

// Identifiers of the system bundles whose data symbols the wrappers read.
inline const QString kCoreFoundationBundleID = QStringLiteral("com.apple.CoreFoundation");
inline const QString kCarbonBundleID = QStringLiteral("com.apple.Carbon");

} // namespace CoreFoundation

namespace Carbon {

// The system bundle "com.apple.Carbon"; a new wrapper on every call.
[[nodiscard]] std::shared_ptr<CoreFoundation::CFBundle> Bundle();

// The named function of "Carbon.framework", found at run time; throws
// FunctionNotFoundException naming the function and the framework when it
// isn't there.
[[nodiscard]] void *RequireFunction(const char *name);
// The same, nil when it isn't there: a run-time availability test.
[[nodiscard]] void *FindFunction(const char *name);

} // namespace Carbon
