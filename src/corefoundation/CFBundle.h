#pragma once

#include "CFType.h"

namespace CoreFoundation {

class CFArray;
class CFDictionary;
class CFURL;

// A bundle: a folder with an information dictionary and, usually, a shared
// library of code whose functions and data are found by name.
class CFBundle : public CFType
{
public:
    CFBundle(CFTypeRef ref, bool hasOwnership);
    // The application's main bundle; empty when the application has none.
    CFBundle();

    // The shared main-bundle wrapper, made on first use.
    [[nodiscard]] static std::shared_ptr<CFBundle> Application();
    // The loaded bundle with that identifier; an empty wrapper (not nil)
    // when no bundle has it.
    [[nodiscard]] static std::shared_ptr<CFBundle> NewCFBundleFromID(const QString &identifier);
    // nil for nil; an empty wrapper when the URL is no bundle.
    [[nodiscard]] static std::shared_ptr<CFBundle> NewCFBundleFromURL(const CFURL *url);
    // The bundles in that folder; nil for nil or a folder that can't be listed.
    [[nodiscard]] static std::shared_ptr<CFArray> NewCFBundlesFromFolder(const CFURL *url);
    // nil for nil; else a CFURL adopting ref (checked).
    [[nodiscard]] static std::shared_ptr<CFURL> MakeCFURL(CFURLRef ref, bool hasOwnership);

    // nil when empty, when the bundle has none, or when its file is missing
    // (or leads out of the bundle).
    [[nodiscard]] std::shared_ptr<CFURL> ExecutableFile() const;
    // nil when empty or when the bundle has none.
    [[nodiscard]] std::shared_ptr<CFURL> FrameworksDirectory() const;
    [[nodiscard]] std::shared_ptr<CFURL> ResourcesDirectory() const;
    [[nodiscard]] std::shared_ptr<CFURL> SupportFilesDirectory() const;
    [[nodiscard]] std::shared_ptr<CFURL> URL() const;

    // Empty when empty or without identifier.
    [[nodiscard]] QString Identifier() const;
    // nil when empty.
    [[nodiscard]] std::shared_ptr<CFDictionary> InfoDictionary() const;
    // The value in the class of its type; nil when empty or absent.
    [[nodiscard]] std::shared_ptr<CFType> InfoDictionaryValue(const QString &key) const;

    // Addresses in the bundle's code (loading it first when needed); nil
    // when empty or when the code doesn't export the name.
    [[nodiscard]] void *FunctionPointerForName(const QString &name) const;
    // The address of a data symbol; the caller reads what is stored there.
    [[nodiscard]] void *DataPointerNotRetained(const QString &name) const;
    // The string object stored at a data symbol, retained for the caller;
    // nil when the symbol is absent or holds no string.
    [[nodiscard]] CFStringRef StringPointerRetained(const QString &name) const;

    // Loads the bundle's code; false when empty or when it can't be loaded
    // (the reason is dropped).
    bool Load();

    // Never returns: throws RuntimeException without message.
    [[noreturn]] std::shared_ptr<CFURL> Resource(const QString &name, const QString &type,
                                                 const QString &subfolder) const;

protected:
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
