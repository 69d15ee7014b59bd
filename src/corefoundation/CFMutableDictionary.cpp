/*
 * Adds, replaces and removes entries of a Core Foundation dictionary in place, while reading is
 * inherited from CFDictionary through the shared mRef. A wrapper copied from nothing has no
 * dictionary behind it, so its edits do nothing; the default constructor makes a real, empty one.
 */
#include "CFMutableDictionary.h"

#include "FrameworkErrors.h"

namespace CoreFoundation {

CFMutableDictionary::CFMutableDictionary(CFTypeRef ref, bool hasOwnership)
{
    AdoptMutableChecked(ref, hasOwnership);
}

CFMutableDictionary::CFMutableDictionary()
{
    // As in CFDictionary, the callbacks give retained entries and lookup by equality, so two
    // distinct but equal strings name the same entry.
    static const auto *keyCallbacks =
        static_cast<const CFDictionaryKeyCallBacks *>(DefaultCallbacks("kCFTypeDictionaryKeyCallBacks"));
    static const auto *valueCallbacks =
        static_cast<const CFDictionaryValueCallBacks *>(DefaultCallbacks("kCFTypeDictionaryValueCallBacks"));
    AdoptNoVerify(CFDictionaryCreateMutable(nullptr, 0, keyCallbacks, valueCallbacks), true);
}

CFMutableDictionary::CFMutableDictionary(const CFDictionary *dictionary)
{
    if (dictionary && dictionary->Reference())
        AdoptNoVerify(
            CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(dictionary->Reference())), true);
}

CFMutableDictionaryRef CFMutableDictionary::dictionary() const
{
    return static_cast<CFMutableDictionaryRef>(const_cast<void *>(mRef));
}

void CFMutableDictionary::Value(const CFType *key, const CFType *value)
{
    if (!mRef || !key || !value || !key->Reference() || !value->Reference())
        return;
    // Only the identity of the references matters here; an equal but separate dictionary may be
    // stored.
    if (key->Reference() == mRef || value->Reference() == mRef)
        throw InvalidArgumentException(QStringLiteral("A dictionary can't hold itself."));
    // Replacing the value of an existing key doesn't change the count, so capacity matters only
    // for a new one. With 3 entries, a new key checks for 4, and a known key skips the check.
    if (!HasKey(key))
        CheckCapacity(Count() + 1);
    CFDictionarySetValue(dictionary(), key->Reference(), value->Reference());
}

void CFMutableDictionary::Remove(const CFType *key)
{
    if (!mRef || !key || !key->Reference())
        return;
    // Removing a key that isn't present is harmless: Core Foundation then leaves the dictionary
    // unchanged.
    CFDictionaryRemoveValue(dictionary(), key->Reference());
}

void CFMutableDictionary::Clear()
{
    if (mRef)
        CFDictionaryRemoveAllValues(dictionary());
}

} // namespace CoreFoundation
