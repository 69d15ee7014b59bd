/*
 * Builds and changes a Core Foundation string in place, starting from an empty one with or without
 * a length limit. Appended text is first turned into a temporary CFString, and case changes borrow
 * the current locale for one call.
 */
#include "CFMutableString.h"

#include "FrameworkErrors.h"

namespace CoreFoundation {

namespace {

// Runs change with the current locale, released afterwards.
template <class Change>
void withCurrentLocale(Change change)
{
    // A Copy function returns an owned locale, so it is released here after use. The callback must
    // not keep the pointer beyond its call without a retain.
    if (CFLocaleRef locale = CFLocaleCopyCurrent()) {
        change(locale);
        CFRelease(locale);
    }
}

} // namespace

CFMutableString::CFMutableString(CFTypeRef ref, bool hasOwnership)
{
    AdoptMutableChecked(ref, hasOwnership);
}

CFMutableString::CFMutableString(qint64 capacity)
{
    if (capacity < 0)
        throw OutOfBoundsException();
    AdoptNoVerify(CFStringCreateMutable(nullptr, capacity), true);
}

// The delegated constructor must run first, since Append does nothing without a string. Capacity 0
// lets the text have any length.
CFMutableString::CFMutableString(const QString &text) : CFMutableString(qint64{0})
{
    Append(text);
}

void CFMutableString::Append(const QString &text)
{
    if (!mRef)
        return;
    const CFString appended(text);
    // Both lengths count UTF-16 units, not bytes: adding "é" to "ab" gives 2 + 1 = 3, though "é"
    // takes two bytes in UTF-8.
    CheckCapacity(CFStringGetLength(static_cast<CFStringRef>(mRef)) + text.size());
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
