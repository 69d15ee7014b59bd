/*
 * Implements CFArray as a runtime object around a vector of untyped pointers, with the callbacks
 * given at creation deciding how values are retained, released, compared and described. The C
 * functions check their arguments first; a failed check ends the call with null, zero, false or no
 * change. Appending and inserting share insertValue, while replacing and removing edit the vector
 * themselves and release the old value last. The runtime reaches destruction, equality and hashing
 * through the class record kArrayClass, which creation attaches to new arrays.
 */
#include "Runtime.h"

#include <vector>

using namespace cfstandin;

// Holds one retain, made through its own callbacks, for every pointer in values. Code that changes
// the vector must keep that balance, because the destructor releases whatever is left in it.
struct CFOpaqueArray : Object
{
    // A null cb gives empty callbacks: values are then stored as bare pointers, never retained or
    // released, and compared by address.
    CFOpaqueArray(const RuntimeClass *cls, const CFArrayCallBacks *cb, bool isMutable, CFIndex maxCount)
        : Object(cls, false), callbacks(cb ? *cb : CFArrayCallBacks{}), mutableArray(isMutable), capacity(maxCount)
    {
    }
    ~CFOpaqueArray()
    {
        for (const void *value : values)
            releaseValue(value);
    }
    // A member-wise copy would release the same values a second time without having retained them.
    CFOpaqueArray(const CFOpaqueArray &) = delete;
    CFOpaqueArray &operator=(const CFOpaqueArray &) = delete;

    // Store the result, not the argument: a retain callback may return a different pointer.
    [[nodiscard]] const void *retainValue(const void *value) const
    {
        return callbacks.retain ? callbacks.retain(nullptr, value) : value;
    }
    void releaseValue(const void *value) const
    {
        if (callbacks.release)
            callbacks.release(nullptr, value);
    }
    [[nodiscard]] bool equalValues(const void *a, const void *b) const
    {
        return callbacks.equal ? callbacks.equal(a, b) != 0 : a == b;
    }
    [[nodiscard]] CFIndex count() const { return static_cast<CFIndex>(values.size()); }

    std::vector<const void *> values;
    // Held by value, so the caller's struct need not outlive the array.
    CFArrayCallBacks callbacks;
    bool mutableArray;
    CFIndex capacity; // 0: no limit
};

namespace {

// Compares counts first, then values pairwise in order with the callbacks of the first array,
// stopping at the first difference.
bool equalArrays(const Object *a, const Object *b)
{
    const auto *x = static_cast<const CFOpaqueArray *>(a);
    const auto *y = static_cast<const CFOpaqueArray *>(b);
    if (x->values.size() != y->values.size())
        return false;
    // Met again inside itself: the outer comparison decides.
    const CycleGuard guard(a, b);
    // True here is provisional: it only lets the nested comparison pass, and a difference
    // elsewhere still makes the outer one false.
    if (guard.entered())
        return true;
    for (std::size_t i = 0; i < x->values.size(); ++i) {
        if (!x->equalValues(x->values[i], y->values[i]))
            return false;
    }
    return true;
}

// Hashes the count alone. Equal arrays have equal counts, so they hash alike, and an array that
// contains itself causes no recursion. Arrays of the same length collide, and a mutable array's
// hash changes as it grows or shrinks.
CFHashCode hashArray(const Object *object)
{
    return static_cast<const CFOpaqueArray *>(object)->values.size();
}

// Gives null for a wrong object or an immutable array, so callers only need to test the result
// before writing.
CFOpaqueArray *mutableArray(CFMutableArrayRef array, const char *function)
{
    auto *object = checked<CFOpaqueArray>(array, kArrayTypeID, function);
    if (object && !object->mutableArray) {
        reportMisuse(function, "immutable array");
        return nullptr;
    }
    return object;
}

// Arrays that retain their values can't hold NULL.
bool acceptsValue(const CFOpaqueArray *array, const void *value, const char *function)
{
    if (!value && array->callbacks.retain) {
        reportMisuse(function, "NULL value in an array of objects");
        return false;
    }
    return true;
}

// Subtracts rather than adding location and length, which could overflow. With 5 values, location
// 3 and length 3 fails because 3 exceeds 5 - 3 = 2; location 5 with length 0 is a valid empty
// range.
bool validRange(const CFOpaqueArray *array, CFRange range)
{
    return range.location >= 0 && range.length >= 0 && range.location <= array->count() &&
           range.length <= array->count() - range.location;
}

// The end is exclusive: callers pass the count to reach an existing value, or the count plus one
// to allow a position just past the last.
bool validIndex(CFIndex idx, CFIndex end, const char *function)
{
    if (idx < 0 || idx >= end) {
        reportMisuse(function, "index outside the array");
        return false;
    }
    return true;
}

// Asks for room for one more value: with capacity 3, a third value is accepted and a fourth
// refused.
bool hasRoom(const CFOpaqueArray *array, const char *function)
{
    if (array->capacity > 0 && array->count() >= array->capacity) {
        reportMisuse(function, "the array is at its capacity");
        return false;
    }
    return true;
}

// All checks come before the retain, so a refused value is never left with an extra reference.
void insertValue(CFMutableArrayRef theArray, CFIndex idx, const void *value, const char *function)
{
    CFOpaqueArray *array = mutableArray(theArray, function);
    if (!array || !validIndex(idx, array->count() + 1, function) || !acceptsValue(array, value, function) ||
        !hasRoom(array, function))
        return;
    array->values.insert(array->values.begin() + idx, array->retainValue(value));
}

} // namespace

namespace cfstandin {

CollectionOutline arrayOutline(const Object *object)
{
    const auto *array = static_cast<const CFOpaqueArray *>(object);
    CollectionOutline outline;
    outline.opening = describeWithHeader(object, QStringLiteral("type = %1, count = %2, values = (\n")
                                                     .arg(array->mutableArray ? QStringLiteral("mutable")
                                                                              : QStringLiteral("immutable"))
                                                     .arg(array->values.size()));
    // The brace returns in the closing text, so the values land inside the braces.
    outline.opening.chop(1); // the closing brace comes after the values
    outline.values.reserve(array->values.size());
    for (const void *value : array->values)
        outline.values.push_back({value, array->callbacks.copyDescription});
    outline.closing = QStringLiteral(")}");
    return outline;
}

Mutability arrayMutability(const Object *object)
{
    const auto *array = static_cast<const CFOpaqueArray *>(object);
    return {array->mutableArray, array->capacity};
}

// A const object at namespace scope has internal linkage by default; this declaration makes the
// definition below visible to other source files.
extern const RuntimeClass kArrayClass;
// constinit guarantees initialization at compile time, so arrays can be created even while other
// static objects are being constructed.
constinit const RuntimeClass kArrayClass{
    kArrayTypeID, "CFArray", destroyObject<CFOpaqueArray>, equalArrays, hashArray, describeCollection,
};

} // namespace cfstandin

extern "C" {

// With these callbacks the array owns its values through CFRetain and CFRelease. Having a retain
// callback also makes the array refuse NULL.
const CFArrayCallBacks kCFTypeArrayCallBacks = {
    0,
    [](CFAllocatorRef, const void *value) { return CFRetain(value); },
    [](CFAllocatorRef, const void *value) { CFRelease(value); },
    CFCopyDescription,
    CFEqual,
};

CFTypeID CFArrayGetTypeID(void)
{
    return kArrayTypeID;
}

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void **values, CFIndex numValues,
                         const CFArrayCallBacks *callBacks)
{
    if (!checkAllocator(allocator, "CFArrayCreate"))
        return nullptr;
    if (numValues < 0 || (numValues > 0 && !values)) {
        reportMisuse("CFArrayCreate", numValues < 0 ? "negative count" : "NULL values");
        return nullptr;
    }
    auto *array = create<CFOpaqueArray>(&kArrayClass, callBacks, false, 0);
    // Checks every value before retaining the first. On refusal the array is still empty, so
    // releasing it touches none of the caller's values.
    for (CFIndex i = 0; i < numValues; ++i) {
        if (!acceptsValue(array, values[i], "CFArrayCreate")) {
            CFRelease(array);
            return nullptr;
        }
    }
    array->values.reserve(numValues);
    for (CFIndex i = 0; i < numValues; ++i)
        array->values.push_back(array->retainValue(values[i]));
    return array;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray)
{
    const auto *source = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayCreateCopy");
    if (!source || !checkAllocator(allocator, "CFArrayCreateCopy"))
        return nullptr;
    // The cast only fits the parameter type; CFArrayCreate just reads the pointers. An empty
    // source may pass a null pointer, which is accepted with a count of 0.
    return CFArrayCreate(allocator, const_cast<const void **>(source->values.data()), source->count(),
                         &source->callbacks);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity, const CFArrayCallBacks *callBacks)
{
    if (!checkAllocator(allocator, "CFArrayCreateMutable"))
        return nullptr;
    if (capacity < 0) {
        reportMisuse("CFArrayCreateMutable", "negative capacity");
        return nullptr;
    }
    return create<CFOpaqueArray>(&kArrayClass, callBacks, true, capacity);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFArrayRef theArray)
{
    const auto *source = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayCreateMutableCopy");
    if (!source || !checkAllocator(allocator, "CFArrayCreateMutableCopy"))
        return nullptr;
    // Zero means no limit. For a source of 3 values, capacity 2 is refused, while 3 gives a copy
    // that is already full.
    if (capacity < 0 || (capacity > 0 && capacity < source->count())) {
        reportMisuse("CFArrayCreateMutableCopy", "capacity below the array's count");
        return nullptr;
    }
    auto *array = create<CFOpaqueArray>(&kArrayClass, &source->callbacks, true, capacity);
    array->values.reserve(source->values.size());
    // No NULL check is needed: the values already passed it under the same callbacks.
    for (const void *value : source->values)
        array->values.push_back(array->retainValue(value));
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef theArray)
{
    const auto *array = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayGetCount");
    return array ? array->count() : 0;
}

// The value is returned without a retain, so a caller that keeps it past its removal must retain
// it. Null can also be a stored value if the array has no retain callback.
const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx)
{
    const auto *array = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayGetValueAtIndex");
    if (!array || !validIndex(idx, array->count(), "CFArrayGetValueAtIndex"))
        return nullptr;
    return array->values[idx];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void **values)
{
    const auto *array = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayGetValues");
    if (!array)
        return;
    if (!validRange(array, range) || (range.length > 0 && !values)) {
        reportMisuse("CFArrayGetValues", values ? "range outside the array" : "NULL buffer");
        return;
    }
    // Copies pointers only; the caller gets no references of its own.
    std::copy_n(array->values.begin() + range.location, range.length, values);
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void *value)
{
    const auto *array = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayContainsValue");
    if (!array)
        return false;
    if (!validRange(array, range)) {
        reportMisuse("CFArrayContainsValue", "range outside the array");
        return false;
    }
    for (CFIndex i = range.location; i < range.location + range.length; ++i) {
        const void *element = array->values[i];
        // Identity is tried first, so NULL can be found in an array that allows it, yet is never
        // passed to the equal callback.
        if (element == value || (element && value && array->equalValues(element, value)))
            return true;
    }
    return false;
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value)
{
    // Checked here only to read the count; insertValue then tests mutability and capacity.
    const auto *array = checked<const CFOpaqueArray>(theArray, kArrayTypeID, "CFArrayAppendValue");
    if (array)
        insertValue(theArray, array->count(), value, "CFArrayAppendValue");
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value)
{
    insertValue(theArray, idx, value, "CFArrayInsertValueAtIndex");
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value)
{
    CFOpaqueArray *array = mutableArray(theArray, "CFArraySetValueAtIndex");
    if (!array)
        return;
    // An index one past the end appends.
    if (idx == array->count()) {
        // Going through insertValue applies the capacity limit, which replacing a value does not
        // need since the count stays the same.
        insertValue(theArray, idx, value, "CFArraySetValueAtIndex");
        return;
    }
    if (!validIndex(idx, array->count(), "CFArraySetValueAtIndex") ||
        !acceptsValue(array, value, "CFArraySetValueAtIndex"))
        return;
    const void *old = array->values[idx];
    // Retains the new value before releasing the old one. If both are the same object and the
    // array holds its last reference, the opposite order would destroy it first.
    array->values[idx] = array->retainValue(value);
    array->releaseValue(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx)
{
    CFOpaqueArray *array = mutableArray(theArray, "CFArrayRemoveValueAtIndex");
    if (!array || !validIndex(idx, array->count(), "CFArrayRemoveValueAtIndex"))
        return;
    const void *old = array->values[idx];
    // Erases before releasing, because the release may run code that looks at this array; it then
    // no longer finds the dead pointer.
    array->values.erase(array->values.begin() + idx);
    array->releaseValue(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray)
{
    CFOpaqueArray *array = mutableArray(theArray, "CFArrayRemoveAllValues");
    if (!array)
        return;
    std::vector<const void *> old;
    // Empties the array before the first release, so code run by a release callback sees no values
    // already given up.
    old.swap(array->values);
    for (const void *value : old)
        array->releaseValue(value);
}

} // extern "C"
