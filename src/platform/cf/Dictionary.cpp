/*
 * Stores key and value pointers in a multimap indexed by key hash, leaving hashing, equality and
 * ownership to callbacks supplied by the creator. The C functions validate first (object type,
 * mutability, NULL entries, capacity) and then call find, set, erase or clear, which make no such
 * checks themselves. A stored entry holds what the retain callbacks returned, or the plain pointer
 * without them, and the release callbacks give it back when it leaves the table. The runtime
 * reaches destruction, equality, hashing and description through the class record.
 */
#include "Runtime.h"

#include <unordered_map>
#include <vector>

using namespace cfstandin;

namespace cfstandin {
// Declared extern because a const at namespace scope would otherwise have internal linkage, and
// early so that copyOf can name it before its definition.
extern const RuntimeClass kDictionaryClass;
}

struct CFOpaqueDictionary : Object
{
    // Different keys may share a hash, hence the multimap. That no two entries hold equal keys is
    // ensured by set, not by the container.
    struct Entry
    {
        const void *key;
        const void *value;
    };
    using Table = std::unordered_multimap<CFHashCode, Entry>;

    // Copies the callback structs, so the caller's need not outlive the call. A NULL struct
    // becomes one with null callbacks: pointers are then hashed and compared by address and are
    // neither retained nor released.
    CFOpaqueDictionary(const RuntimeClass *cls, const CFDictionaryKeyCallBacks *keyCb,
                       const CFDictionaryValueCallBacks *valueCb, bool isMutable, CFIndex maxCount)
        : Object(cls, false), keyCallbacks(keyCb ? *keyCb : CFDictionaryKeyCallBacks{}),
          valueCallbacks(valueCb ? *valueCb : CFDictionaryValueCallBacks{}), mutableDictionary(isMutable),
          capacity(maxCount)
    {
    }
    ~CFOpaqueDictionary() { clear(); }
    // A memberwise copy would hold the same references without retaining them, and both
    // destructors would release them.
    CFOpaqueDictionary(const CFOpaqueDictionary &) = delete;
    CFOpaqueDictionary &operator=(const CFOpaqueDictionary &) = delete;

    [[nodiscard]] CFHashCode hashKey(const void *key) const
    {
        return keyCallbacks.hash ? keyCallbacks.hash(key) : reinterpret_cast<CFHashCode>(key);
    }
    [[nodiscard]] bool equalKeys(const void *a, const void *b) const
    {
        return a == b || (keyCallbacks.equal && keyCallbacks.equal(a, b));
    }
    // The callback sees non-null values only; NULL equals just NULL, through the pointer
    // comparison.
    [[nodiscard]] bool equalValues(const void *a, const void *b) const
    {
        return a == b || (valueCallbacks.equal && a && b && valueCallbacks.equal(a, b));
    }

    // The hash narrows the search to a range and equalKeys decides within it. A key whose hash
    // changes while it is stored is searched for under the new hash and missed.
    [[nodiscard]] Table::iterator find(const void *key)
    {
        auto [first, last] = entries.equal_range(hashKey(key));
        for (auto it = first; it != last; ++it) {
            if (equalKeys(it->second.key, key))
                return it;
        }
        return entries.end();
    }
    [[nodiscard]] const Entry *lookup(const void *key) const
    {
        // The cast merely lets const callers share find, which modifies nothing. The returned
        // pointer survives a rehash but not the erasure of its entry.
        auto it = const_cast<CFOpaqueDictionary *>(this)->find(key);
        return it == entries.end() ? nullptr : &it->second;
    }

    // Sets the value of key; keeps the existing key object when there is one.
    void set(const void *key, const void *value)
    {
        auto it = find(key);
        // Retained before the old value is released: when both are the same object, releasing
        // first could drop its last reference and leave a dangling pointer in the table.
        const void *newValue = valueCallbacks.retain ? valueCallbacks.retain(nullptr, value) : value;
        if (it != entries.end()) {
            const void *old = it->second.value;
            it->second.value = newValue;
            // The entry already holds the new value, so code run by the release callback doesn't
            // find the old one in the table.
            releaseValue(old);
            return;
        }
        const void *newKey = keyCallbacks.retain ? keyCallbacks.retain(nullptr, key) : key;
        // Hashes the stored key, not the argument: a retain callback may return another pointer,
        // and without a hash callback the address is the hash.
        entries.emplace(hashKey(newKey), Entry{newKey, newValue});
    }
    void erase(Table::iterator it)
    {
        // Copied out because erasing destroys the node. Releasing afterwards means that callbacks
        // see a table without the entry.
        const Entry entry = it->second;
        entries.erase(it);
        releaseEntry(entry);
    }
    void clear()
    {
        // The entries move to a local table before any release, so a callback that reaches this
        // dictionary finds it empty and can't invalidate the loop's iterators.
        Table old;
        old.swap(entries);
        for (const auto &item : old)
            releaseEntry(item.second);
    }
    void releaseValue(const void *value) const
    {
        if (valueCallbacks.release)
            valueCallbacks.release(nullptr, value);
    }
    void releaseEntry(const Entry &entry) const
    {
        if (keyCallbacks.release)
            keyCallbacks.release(nullptr, entry.key);
        releaseValue(entry.value);
    }
    [[nodiscard]] CFIndex count() const { return static_cast<CFIndex>(entries.size()); }

    Table entries;
    CFDictionaryKeyCallBacks keyCallbacks;
    CFDictionaryValueCallBacks valueCallbacks;
    bool mutableDictionary;
    CFIndex capacity; // 0: no limit
};

namespace {

// Keys are unique within each dictionary, so equal counts plus a match in b for each entry of a
// suffice. Keys are matched with b's callbacks, values with a's.
bool equalDictionaries(const Object *a, const Object *b)
{
    const auto *x = static_cast<const CFOpaqueDictionary *>(a);
    const auto *y = static_cast<const CFOpaqueDictionary *>(b);
    if (x->count() != y->count())
        return false;
    // Met again inside itself: the outer comparison decides.
    const CycleGuard guard(a, b);
    if (guard.entered())
        return true;
    for (const auto &item : x->entries) {
        const CFOpaqueDictionary::Entry *other = y->lookup(item.second.key);
        if (!other || !x->equalValues(item.second.value, other->value))
            return false;
    }
    return true;
}

// The count is a coarse but valid hash: equal dictionaries have equal counts, while unequal ones
// of the same size merely collide. It changes when entries are added or removed.
CFHashCode hashDictionary(const Object *object)
{
    return static_cast<const CFOpaqueDictionary *>(object)->entries.size();
}

// Null stands for both a rejected object and an immutable dictionary, so the modifying functions
// need a single test.
CFOpaqueDictionary *mutableDictionary(CFMutableDictionaryRef theDict, const char *function)
{
    auto *object = checked<CFOpaqueDictionary>(theDict, kDictionaryTypeID, function);
    if (object && !object->mutableDictionary) {
        reportMisuse(function, "immutable dictionary");
        return nullptr;
    }
    return object;
}

// Dictionaries that retain their keys or values can't hold NULL ones.
bool acceptsEntry(const CFOpaqueDictionary *dictionary, const void *key, const void *value, const char *function)
{
    if ((!key && dictionary->keyCallbacks.retain) || (!value && dictionary->valueCallbacks.retain)) {
        reportMisuse(function, "NULL key or value in a dictionary of objects");
        return false;
    }
    return true;
}

// A full dictionary still accepts a key it holds, since replacing a value doesn't make it grow.
// With capacity 2 and 2 entries, setting a present key passes and a third key is reported.
bool hasRoom(const CFOpaqueDictionary *dictionary, const void *key, const char *function)
{
    if (dictionary->capacity > 0 && dictionary->count() >= dictionary->capacity && !dictionary->lookup(key)) {
        reportMisuse(function, "the dictionary is at its capacity");
        return false;
    }
    return true;
}

// Inserts through set, so the copy takes its own references using the source's callbacks. The copy
// is shallow: objects inside it are not duplicated unless a retain callback does so.
CFOpaqueDictionary *copyOf(const CFOpaqueDictionary *source, bool isMutable, CFIndex capacity)
{
    auto *copy = create<CFOpaqueDictionary>(&kDictionaryClass, &source->keyCallbacks, &source->valueCallbacks,
                                            isMutable, capacity);
    for (const auto &item : source->entries)
        copy->set(item.second.key, item.second.value);
    return copy;
}

} // namespace

namespace cfstandin {

CollectionOutline dictionaryOutline(const Object *object)
{
    const auto *dictionary = static_cast<const CFOpaqueDictionary *>(object);
    CollectionOutline outline;
    outline.opening =
        describeWithHeader(object, QStringLiteral("type = %1, count = %2, entries =>\n")
                                       .arg(dictionary->mutableDictionary ? QStringLiteral("mutable")
                                                                          : QStringLiteral("immutable"))
                                       .arg(dictionary->count()));
    outline.opening.chop(1); // the closing brace comes after the entries
    outline.pairs = true;
    // Keys and values alternate in one flat list, each with the description callback of its kind:
    // 3 entries give 6 elements.
    outline.values.reserve(2 * dictionary->entries.size());
    for (const auto &item : dictionary->entries) {
        outline.values.push_back({item.second.key, dictionary->keyCallbacks.copyDescription});
        outline.values.push_back({item.second.value, dictionary->valueCallbacks.copyDescription});
    }
    outline.closing = QStringLiteral("}");
    return outline;
}

Mutability dictionaryMutability(const Object *object)
{
    const auto *dictionary = static_cast<const CFOpaqueDictionary *>(object);
    return {dictionary->mutableDictionary, dictionary->capacity};
}

constinit const RuntimeClass kDictionaryClass{
    kDictionaryTypeID, "CFDictionary", destroyObject<CFOpaqueDictionary>, equalDictionaries, hashDictionary,
    describeCollection,
};

} // namespace cfstandin

extern "C" {

// Captureless lambdas convert to the C callback types and drop the allocator argument, which
// CFRetain and CFRelease don't take. Because retain is set, dictionaries using these callbacks
// refuse NULL keys.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0,
    [](CFAllocatorRef, const void *value) { return CFRetain(value); },
    [](CFAllocatorRef, const void *value) { CFRelease(value); },
    CFCopyDescription,
    CFEqual,
    CFHash,
};

const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0,
    [](CFAllocatorRef, const void *value) { return CFRetain(value); },
    [](CFAllocatorRef, const void *value) { CFRelease(value); },
    CFCopyDescription,
    CFEqual,
};

CFTypeID CFDictionaryGetTypeID(void)
{
    return kDictionaryTypeID;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks)
{
    if (!checkAllocator(allocator, "CFDictionaryCreate"))
        return nullptr;
    if (numValues < 0 || (numValues > 0 && (!keys || !values))) {
        reportMisuse("CFDictionaryCreate", numValues < 0 ? "negative count" : "NULL keys or values");
        return nullptr;
    }
    auto *dictionary = create<CFOpaqueDictionary>(&kDictionaryClass, keyCallBacks, valueCallBacks, false, 0);
    // All pairs are checked before the first is stored, so a refusal releases a dictionary that is
    // still empty and has retained none of the caller's objects.
    for (CFIndex i = 0; i < numValues; ++i) {
        if (!acceptsEntry(dictionary, keys[i], values[i], "CFDictionaryCreate")) {
            CFRelease(dictionary);
            return nullptr;
        }
    }
    // With duplicate keys the first key object stays and the last value wins: keys {a, a} with
    // values {1, 2} give one entry, a with 2.
    for (CFIndex i = 0; i < numValues; ++i)
        dictionary->set(keys[i], values[i]);
    return dictionary;
}

// The result is immutable and has no capacity limit, whatever the source had. Later changes to a
// mutable source don't reach it.
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict)
{
    const auto *source = checked<const CFOpaqueDictionary>(theDict, kDictionaryTypeID, "CFDictionaryCreateCopy");
    if (!source || !checkAllocator(allocator, "CFDictionaryCreateCopy"))
        return nullptr;
    return copyOf(source, false, 0);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks)
{
    if (!checkAllocator(allocator, "CFDictionaryCreateMutable"))
        return nullptr;
    if (capacity < 0) {
        reportMisuse("CFDictionaryCreateMutable", "negative capacity");
        return nullptr;
    }
    return create<CFOpaqueDictionary>(&kDictionaryClass, keyCallBacks, valueCallBacks, true, capacity);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                     CFDictionaryRef theDict)
{
    const auto *source =
        checked<const CFOpaqueDictionary>(theDict, kDictionaryTypeID, "CFDictionaryCreateMutableCopy");
    if (!source || !checkAllocator(allocator, "CFDictionaryCreateMutableCopy"))
        return nullptr;
    // 0 means no limit and suits any source; another capacity must hold the entries already there.
    // For 3 entries, 0 and 3 pass and 2 is refused.
    if (capacity < 0 || (capacity > 0 && capacity < source->count())) {
        reportMisuse("CFDictionaryCreateMutableCopy", "capacity below the dictionary's count");
        return nullptr;
    }
    return copyOf(source, true, capacity);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict)
{
    const auto *dictionary = checked<const CFOpaqueDictionary>(theDict, kDictionaryTypeID, "CFDictionaryGetCount");
    return dictionary ? dictionary->count() : 0;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key)
{
    return CFDictionaryGetValueIfPresent(theDict, key, nullptr);
}

// Walks the entries one by one, since the table is indexed by key alone.
Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void *value)
{
    const auto *dictionary =
        checked<const CFOpaqueDictionary>(theDict, kDictionaryTypeID, "CFDictionaryContainsValue");
    if (!dictionary)
        return false;
    for (const auto &item : dictionary->entries) {
        if (dictionary->equalValues(item.second.value, value))
            return true;
    }
    return false;
}

// NULL means a missing key or a stored NULL, which is possible without a value retain callback;
// CFDictionaryGetValueIfPresent tells them apart. The value is not retained for the caller.
const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key)
{
    const void *value = nullptr;
    return CFDictionaryGetValueIfPresent(theDict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value)
{
    const auto *dictionary = checked<const CFOpaqueDictionary>(theDict, kDictionaryTypeID, "CFDictionaryGetValue");
    // A dictionary that retains its keys can't contain NULL, so the answer is known without
    // handing NULL to the hash callback.
    if (!dictionary || (!key && dictionary->keyCallbacks.retain))
        return false;
    const CFOpaqueDictionary::Entry *entry = dictionary->lookup(key);
    // When the key is missing, *value keeps what the caller put there.
    if (entry && value)
        *value = entry->value;
    return entry != nullptr;
}

// Each non-NULL array needs room for CFDictionaryGetCount elements. Index i refers to the same
// entry in both; the order is that of the hash table, and nothing is retained for the caller.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values)
{
    const auto *dictionary =
        checked<const CFOpaqueDictionary>(theDict, kDictionaryTypeID, "CFDictionaryGetKeysAndValues");
    if (!dictionary)
        return;
    std::size_t i = 0;
    for (const auto &item : dictionary->entries) {
        if (keys)
            keys[i] = item.second.key;
        if (values)
            values[i] = item.second.value;
        ++i;
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value)
{
    CFOpaqueDictionary *dictionary = mutableDictionary(theDict, "CFDictionarySetValue");
    if (!dictionary || !acceptsEntry(dictionary, key, value, "CFDictionarySetValue") ||
        !hasRoom(dictionary, key, "CFDictionarySetValue"))
        return;
    dictionary->set(key, value);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value)
{
    CFOpaqueDictionary *dictionary = mutableDictionary(theDict, "CFDictionaryAddValue");
    // A present key silently keeps its value, unlike in CFDictionarySetValue. acceptsEntry comes
    // before lookup so that a NULL key is reported before the hash callback could receive it.
    if (!dictionary || !acceptsEntry(dictionary, key, value, "CFDictionaryAddValue") || dictionary->lookup(key) ||
        !hasRoom(dictionary, key, "CFDictionaryAddValue"))
        return;
    dictionary->set(key, value);
}

// Removing a missing key, or NULL where keys are retained, has no effect and reports no misuse.
void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key)
{
    CFOpaqueDictionary *dictionary = mutableDictionary(theDict, "CFDictionaryRemoveValue");
    if (!dictionary || (!key && dictionary->keyCallbacks.retain))
        return;
    auto it = dictionary->find(key);
    if (it != dictionary->entries.end())
        dictionary->erase(it);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict)
{
    CFOpaqueDictionary *dictionary = mutableDictionary(theDict, "CFDictionaryRemoveAllValues");
    if (dictionary)
        dictionary->clear();
}

} // extern "C"
