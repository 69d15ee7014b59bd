/*
 * Wraps a Core Foundation dictionary for lookups and for conversion to Qt values. Constructors
 * place a dictionary in the inherited mRef, which stays null when there is nothing to wrap, and
 * the readers test for that before they call the system. Keys, values and lookups come out as new
 * wrappers made by NewObject from borrowed references. VariantValue calls itself through nested
 * containers, so it keeps a cycle guard for the length of each conversion.
 */
#include "CFDictionary.h"

#include "CFArray.h"
#include "FrameworkErrors.h"
#include "CycleGuard.h"
#include "CFBundle.h"
#include "Carbon.h"
#include "VariantDictionary.h"

#include <vector>

namespace CoreFoundation {

CFDictionary::CFDictionary(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFDictionary::CFDictionary(const CFDictionary *dictionary)
{
    if (dictionary && dictionary->Reference())
        AdoptNoVerify(CFDictionaryCreateCopy(nullptr, static_cast<CFDictionaryRef>(dictionary->Reference())), true);
}

CFDictionary::CFDictionary(const CFTypeList &keys, const CFTypeList &values)
{
    // These tables make the dictionary retain its keys and values and compare them by CFEqual and
    // CFHash instead of by address. The static pointers are looked up on the first call and reused
    // later.
    static const auto *keyCallbacks =
        static_cast<const CFDictionaryKeyCallBacks *>(DefaultCallbacks("kCFTypeDictionaryKeyCallBacks"));
    static const auto *valueCallbacks =
        static_cast<const CFDictionaryValueCallBacks *>(DefaultCallbacks("kCFTypeDictionaryValueCallBacks"));
    if (keys.size() != values.size())
        throw OutOfBoundsException();
    // The two vectors hold plain pointers that the wrappers in the lists keep alive. Both are
    // built before CFDictionaryCreate, so an exception from either leaves no dictionary to
    // release. The new dictionary takes its own retains.
    const std::vector<CFTypeRef> keyRefs = CFArray::GetValuesAsCArray(keys);
    const std::vector<CFTypeRef> valueRefs = CFArray::GetValuesAsCArray(values);
    AdoptNoVerify(CFDictionaryCreate(nullptr, const_cast<const void **>(keyRefs.data()),
                                     const_cast<const void **>(valueRefs.data()),
                                     static_cast<CFIndex>(keyRefs.size()), keyCallbacks, valueCallbacks),
                  true);
}

quint32 CFDictionary::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFDictionaryGetTypeID());
    return typeID;
}

const void *CFDictionary::DefaultCallbacks(const char *symbolName)
{
    return Carbon::Bundle()->DataPointerNotRetained(QLatin1String(symbolName));
}

qint64 CFDictionary::Count() const
{
    return mRef ? CFDictionaryGetCount(static_cast<CFDictionaryRef>(mRef)) : 0;
}

bool CFDictionary::HasKey(const CFType *key) const
{
    // Core Foundation doesn't accept a null dictionary or a null object key here, so those cases
    // are answered before the call.
    if (!mRef || !key || !key->Reference())
        return false;
    return CFDictionaryContainsKey(static_cast<CFDictionaryRef>(mRef), key->Reference());
}

bool CFDictionary::HasValue(const CFType *value) const
{
    if (!mRef || !value || !value->Reference())
        return false;
    return CFDictionaryContainsValue(static_cast<CFDictionaryRef>(mRef), value->Reference());
}

CFTypeList CFDictionary::Keys() const
{
    CFTypeList wrappers;
    const qint64 count = Count();
    if (count <= 0)
        return wrappers;
    std::vector<const void *> keys(static_cast<std::size_t>(count));
    // Passing nullptr for the values asks for the keys alone. The buffer must have room for
    // exactly Count() pointers, because the call takes no size. The keys are borrowed from the
    // dictionary, hence the false passed to NewObject.
    CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(mRef), keys.data(), nullptr);
    wrappers.reserve(count);
    for (const void *key : keys)
        wrappers.append(NewObject(key, false, 0));
    return wrappers;
}

std::shared_ptr<CFType> CFDictionary::Value(const CFType *key) const
{
    if (!mRef || !key || !key->Reference())
        return nullptr;
    // GetValueIfPresent reports presence separately from the value. The value it gives follows the
    // Get rule, so the wrapper is told that it doesn't own the reference.
    const void *value = nullptr;
    if (!CFDictionaryGetValueIfPresent(static_cast<CFDictionaryRef>(mRef), key->Reference(), &value))
        return nullptr;
    return NewObject(value, false, 0);
}

std::shared_ptr<CFType> CFDictionary::Lookup(const CFType *key, const std::shared_ptr<CFType> &defaultValue) const
{
    std::shared_ptr<CFType> value = Value(key);
    return value ? value : defaultValue;
}

QVariant CFDictionary::VariantValue() const
{
    // A dictionary met again inside itself has no value of its own to give.
    const CycleGuard guard(mRef);
    // The guard has to stay in scope until the loop below is done, since the nested VariantValue
    // calls are what can come back here. If dictionary D holds an array that holds D, the inner
    // visit to D returns an invalid QVariant and the outer one finishes.
    if (guard.entered())
        return {};
    VariantDictionary result;
    const qint64 count = Count();
    if (count <= 0)
        return QVariant::fromValue(result);
    // Keys and values are read together: a key that changed after it went in
    // (or the dictionary itself as a key) may no longer be found by lookup.
    std::vector<const void *> keys(static_cast<std::size_t>(count));
    // Both buffers have the same length, and the system fills them in parallel, so keys[i] belongs
    // to values[i].
    std::vector<const void *> values(static_cast<std::size_t>(count));
    CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(mRef), keys.data(), values.data());
    for (std::size_t i = 0; i < keys.size(); ++i)
        result.setValue(NewObject(keys[i], false, 0)->VariantValue(), NewObject(values[i], false, 0)->VariantValue());
    return QVariant::fromValue(result);
}

} // namespace CoreFoundation
