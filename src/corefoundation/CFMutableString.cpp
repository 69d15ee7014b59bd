#include "CFMutableString.h"

namespace CoreFoundation {

namespace {

// Runs change with the current locale, released afterwards.
template <class Change>
void withCurrentLocale(Change change)
{
    if (CFLocaleRef locale = CFLocaleCopyCurrent()) {
        change(locale);
        CFRelease(locale);
    }
}

} // namespace

CFMutableString::CFMutableString(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFMutableString::CFMutableString(qint64 capacity)
{
    AdoptNoVerify(CFStringCreateMutable(nullptr, capacity), true);
}

CFMutableString::CFMutableString(const QString &text) : CFMutableString(qint64{0})
{
    Append(text);
}

void CFMutableString::Append(const QString &text)
{
    if (!mRef)
        return;
    const CFString appended(text);
    if (appended.Reference())
        CFStringAppend(static_cast<CFMutableStringRef>(const_cast<void *>(mRef)),
                       static_cast<CFStringRef>(appended.Reference()));
}

void CFMutableString::ToLowercase()
{
    if (!mRef)
        return;
    withCurrentLocale([this](CFLocaleRef locale) {
        CFStringLowercase(static_cast<CFMutableStringRef>(const_cast<void *>(mRef)), locale);
    });
}

void CFMutableString::ToUppercase()
{
    if (!mRef)
        return;
    withCurrentLocale([this](CFLocaleRef locale) {
        CFStringUppercase(static_cast<CFMutableStringRef>(const_cast<void *>(mRef)), locale);
    });
}

} // namespace CoreFoundation
