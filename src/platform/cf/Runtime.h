#pragma once

// Inside of the stand-in: the object header every object starts with, the
// per-type class records of the type registry, and helpers the types share.

#include "CFStandIn.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <utility>
#include <vector>

namespace cfstandin {

struct Object;

// What the registry knows about one type.
struct RuntimeClass
{
    CFTypeID typeID;
    const char *name;
    void (*destroy)(Object *object);
    // Called only with two objects of this type.
    bool (*equal)(const Object *a, const Object *b);
    CFHashCode (*hash)(const Object *object);
    QString (*describe)(const Object *object);
};

// Type IDs of the built-in types; 0 is no type.
enum : CFTypeID {
    kNullTypeID = 1,
    kBooleanTypeID,
    kNumberTypeID,
    kDateTypeID,
    kDataTypeID,
    kStringTypeID,
    kLocaleTypeID,
    kArrayTypeID,
    kDictionaryTypeID,
    kErrorTypeID,
    kURLTypeID,
    kBundleTypeID,
    kTypeIDCount
};

// The class record for a type ID; nullptr when no type has that ID.
[[nodiscard]] const RuntimeClass *classForTypeID(CFTypeID typeID);

struct Object
{
    // Constants of the library live in static storage and are never freed,
    // however often they are released.
    constexpr Object(const RuntimeClass *objectClass, bool isConstant) noexcept
        : cls(objectClass), retainCount(1), constant(isConstant)
    {
    }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    const RuntimeClass *cls;
    std::atomic<CFIndex> retainCount;
    bool constant;
};

void noteObjectCreated();

// A new run-time object with a retain count of 1, owned by the caller.
template <class T, class... Args>
[[nodiscard]] T *create(Args &&...args)
{
    T *object = new T(std::forward<Args>(args)...);
    noteObjectCreated();
    return object;
}

template <class T>
void destroyObject(Object *object)
{
    delete static_cast<T *>(object);
}

// Writes "function: problem" to standard error. Used for calls the library
// refuses instead of trapping.
void reportMisuse(const char *function, const char *problem);

// The object behind ref when it is of the given type; otherwise reports the
// misuse for function and returns nullptr.
[[nodiscard]] Object *checkedObject(CFTypeRef ref, CFTypeID typeID, const char *function);

template <class T>
[[nodiscard]] T *checked(CFTypeRef ref, CFTypeID typeID, const char *function)
{
    return static_cast<T *>(checkedObject(ref, typeID, function));
}

// "0x..." address text for descriptions.
[[nodiscard]] QString addressText(const void *address);
// "<CFType 0x...>" or "<CFType 0x...>{details}".
[[nodiscard]] QString describeWithHeader(const Object *object, const QString &details);

// Owned string object from QString, and the text of a string object.
[[nodiscard]] CFStringRef createString(const QString &text);
[[nodiscard]] const QString &stringText(CFStringRef string);
// The description of any value held in a collection: through the collection's
// copyDescription callback when it has one, else its address.
[[nodiscard]] QString describeValue(CFStringRef (*copyDescription)(const void *), const void *value);

// A file URL for an absolute path (bytes); NULL for an empty path.
[[nodiscard]] CFURLRef createFileURL(QByteArray path, bool isDirectory);
// The path of a file URL resolved against its base, as bytes; empty when it
// has none.
[[nodiscard]] QByteArray fileSystemPath(CFURLRef url);

// Marks an object as part of the library for the rest of the process: never
// freed, and no longer counted among the live objects.
void makePermanent(Object *object);

[[nodiscard]] CFHashCode hashBytes(const void *data, std::size_t size);

// Allocators other than the default one are not supported.
[[nodiscard]] bool checkAllocator(CFAllocatorRef allocator, const char *function);

// Whether an object of a kind with mutable variants is mutable, and its
// capacity (0: no limit).
struct Mutability
{
    bool isMutable = false;
    CFIndex capacity = 0;
};
[[nodiscard]] Mutability arrayMutability(const Object *object);
[[nodiscard]] Mutability dataMutability(const Object *object);
[[nodiscard]] Mutability dictionaryMutability(const Object *object);
[[nodiscard]] Mutability stringMutability(const Object *object);

// Guards a walk through nested collections (description, equality) against
// collections that hold themselves: entered() is true when the same object,
// or pair of objects, is already being walked on this thread.
class CycleGuard
{
public:
    explicit CycleGuard(const void *a, const void *b = nullptr);
    ~CycleGuard();
    CycleGuard(const CycleGuard &) = delete;
    CycleGuard &operator=(const CycleGuard &) = delete;
    [[nodiscard]] bool entered() const { return mEntered; }

private:
    const void *mA;
    const void *mB;
    bool mEntered;
};

// The same without a scope: beginWalk is false when the object (or pair) is
// already being walked on this thread; a true one is ended by endWalk.
[[nodiscard]] bool beginWalk(const void *a, const void *b);
void endWalk(const void *a, const void *b);

// A value held by a collection and the collection's callback that describes it.
struct HeldValue
{
    const void *value;
    CFStringRef (*copyDescription)(const void *value);
};

// What the description of an array or a dictionary is made of: the text up
// to the first entry, the values of the entries (key and value in turn for
// a dictionary), and the closing text.
struct CollectionOutline
{
    QString opening;
    std::vector<HeldValue> values;
    bool pairs = false;
    QString closing;
};
[[nodiscard]] CollectionOutline arrayOutline(const Object *array);
[[nodiscard]] CollectionOutline dictionaryOutline(const Object *dictionary);

// The description of an array or a dictionary, with the arrays and
// dictionaries nested in it (those described by CFCopyDescription) written
// in place: iterative, in time linear in the length of the text.
[[nodiscard]] QString describeCollection(const Object *collection);

} // namespace cfstandin
