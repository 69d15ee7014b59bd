/*
 * Runs the life cycle and the type-independent operations of reference-counted objects. A
 * reference points at an object header, whose class record supplies the functions for destroying,
 * comparing, hashing and describing, so the public calls check for NULL and then dispatch through
 * it. Dropping the last retain either starts a destruction loop or queues the object for the one
 * already running on the thread. Descriptions of nested collections are built with an explicit
 * stack, and a per-thread set of walks in progress stops cycles. The live-object count is shared
 * by all threads; the queue and the walk set belong to one thread each.
 */
#include "Runtime.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace cfstandin {

// A const at namespace scope has internal linkage by default; extern lets these names refer to
// records defined in other source files.
extern const RuntimeClass kNullClass;
extern const RuntimeClass kBooleanClass;
extern const RuntimeClass kNumberClass;
extern const RuntimeClass kDateClass;
extern const RuntimeClass kDataClass;
extern const RuntimeClass kStringClass;
extern const RuntimeClass kLocaleClass;
extern const RuntimeClass kArrayClass;
extern const RuntimeClass kDictionaryClass;
extern const RuntimeClass kErrorClass;
extern const RuntimeClass kURLClass;
extern const RuntimeClass kBundleClass;

namespace {

// Indexed by type ID.
const RuntimeClass *const kRegistry[kTypeIDCount] = {
    nullptr,      &kNullClass,   &kBooleanClass, &kNumberClass,     &kDateClass, &kDataClass,
    &kStringClass, &kLocaleClass, &kArrayClass,   &kDictionaryClass, &kErrorClass, &kURLClass, &kBundleClass,
};

// Goes up in noteObjectCreated and down at the last release or in makePermanent, so constants
// don't count. Relaxed order is enough because no other data is published through it.
std::atomic<CFIndex> gLiveObjects{0};

struct PairHash
{
    // The order of the pair matters: (a, b) and (b, a) are separate entries, as the set compares
    // pairs member by member.
    std::size_t operator()(const std::pair<const void *, const void *> &pair) const noexcept
    {
        return qHashMulti(0, pair.first, pair.second);
    }
};

// The objects (or pairs) whose walk is under way on this thread; a set, so
// that a deep walk checks each step in constant time.
thread_local std::unordered_set<std::pair<const void *, const void *>, PairHash> tWalking;

// Objects whose last retain went while another object was being destroyed
// on this thread: the outermost CFRelease destroys them one after the
// other, so that freeing a long chain or a deep nesting never recurses.
thread_local bool tDestroying = false;
// Set once the list itself is gone (objects released by static destructors
// after the thread's own): from then on objects are destroyed at once.
thread_local bool tDoomedGone = false;
struct DoomedList
{
    DoomedList() = default;
    DoomedList(const DoomedList &) = delete;
    DoomedList &operator=(const DoomedList &) = delete;
    // The flag is a separate plain bool because it has to be readable after this destructor has
    // run, when the vector no longer is.
    ~DoomedList() { tDoomedGone = true; }
    std::vector<Object *> objects;
};
thread_local DoomedList tDoomed;

void destroyNow(Object *object)
{
    object->cls->destroy(object);
}

// Example: A holds B and B holds C, each with one retain. Destroying A releases B, which is
// queued; the loop pops B, whose destruction queues C, and then pops C. One destructor runs at a
// time, however long the chain.
void destroyDoomed(Object *first)
{
    // tDestroying stays false on this path, so objects released by the destructor come back here
    // and are destroyed recursively.
    if (tDoomedGone) {
        destroyNow(first);
        return;
    }
    std::vector<Object *> &doomed = tDoomed.objects;
    // Must be set before the first destruction, since CFRelease calls made inside it read the flag
    // to decide between queueing and destroying.
    tDestroying = true;
    destroyNow(first);
    while (!doomed.empty()) {
        // Taken off the list before it is destroyed, because its destructor may append to the same
        // vector.
        Object *next = doomed.back();
        doomed.pop_back();
        destroyNow(next);
    }
    tDestroying = false;
    // A wide collection can leave a large buffer behind.
    if (doomed.capacity() > 4096)
        std::vector<Object *>().swap(doomed);
}

// Works only for references that hold the address of the Object header itself, as the cast from
// void adjusts nothing.
Object *objectOf(CFTypeRef ref)
{
    return const_cast<Object *>(static_cast<const Object *>(ref));
}

} // namespace

// ID 0 also gives nullptr, through the empty first slot of the table.
const RuntimeClass *classForTypeID(CFTypeID typeID)
{
    return typeID < kTypeIDCount ? kRegistry[typeID] : nullptr;
}

void noteObjectCreated()
{
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

void reportMisuse(const char *function, const char *problem)
{
    std::fprintf(stderr, "%s: %s; the call is ignored\n", function, problem);
}

// The type is read from the header, so ref must be NULL or point to a live object; a dangling
// pointer is not detected. No retain is added.
Object *checkedObject(CFTypeRef ref, CFTypeID typeID, const char *function)
{
    if (!ref) {
        reportMisuse(function, "NULL object");
        return nullptr;
    }
    Object *object = objectOf(ref);
    if (object->cls->typeID != typeID) {
        reportMisuse(function, "object of the wrong type");
        return nullptr;
    }
    return object;
}

QString addressText(const void *address)
{
    return QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(address), 16);
}

QString describeWithHeader(const Object *object, const QString &details)
{
    QString text = QStringLiteral("<%1 %2>").arg(QLatin1String(object->cls->name), addressText(object));
    if (!details.isEmpty())
        text += QLatin1Char('{') + details + QLatin1Char('}');
    return text;
}

QString describeValue(CFStringRef (*copyDescription)(const void *), const void *value)
{
    if (copyDescription && value) {
        if (CFStringRef description = copyDescription(value)) {
            // The text is copied out before the release, since stringText returns a reference into
            // the string object.
            QString text = stringText(description);
            CFRelease(description);
            return text;
        }
    }
    return QStringLiteral("<%1>").arg(addressText(value));
}

CFHashCode hashBytes(const void *data, std::size_t size)
{
    return qHashBits(data, size, 0);
}

// emplace inserts nothing when the pair is already there, so a false result leaves the entry of
// the outer walk in place and must not be matched by endWalk.
bool beginWalk(const void *a, const void *b)
{
    return tWalking.emplace(a, b).second;
}

void endWalk(const void *a, const void *b)
{
    tWalking.erase(std::make_pair(a, b));
}

CycleGuard::CycleGuard(const void *a, const void *b) : mA(a), mB(b), mEntered(!beginWalk(a, b)) {}

CycleGuard::~CycleGuard()
{
    // A guard that found the walk already under way must not erase the entry, which belongs to the
    // outer guard.
    if (!mEntered)
        endWalk(mA, mB);
}

// Example: for an array of "a" and an inner array, slot 0 writes its index, the description of "a"
// and a newline. Slot 1 writes its index and opens a frame for the inner array; the loop then
// works on that frame until it closes, and only then writes the newline of slot 1.
QString describeCollection(const Object *root)
{
    // Nested arrays and dictionaries are described in place, on a stack of
    // their own, instead of through their callbacks: the text is written
    // once, whatever the depth.
    struct Frame
    {
        const Object *object;
        CollectionOutline outline;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    QString out;
    // False for an object already being described (a cycle): its short form
    // is written instead.
    const auto open = [&frames, &out](const Object *object) {
        if (!beginWalk(object, nullptr)) {
            out += describeWithHeader(object, QStringLiteral("..."));
            return false;
        }
        // The push may move all frames, so a Frame reference taken earlier is not to be used after
        // a successful open.
        frames.push_back({object, object->cls->typeID == kArrayTypeID ? arrayOutline(object) : dictionaryOutline(object)});
        out += frames.back().outline.opening;
        return true;
    };
    // Array entries read "\t<index> : <value>\n", dictionary entries
    // "\t<key> : <value>\n".
    const auto before = [&out](const Frame &frame, std::size_t slot) {
        if (!frame.outline.pairs)
            out += QLatin1Char('\t') + QString::number(slot) + QLatin1String(" : ");
        else if (slot % 2 == 0)
            out += QLatin1Char('\t');
    };
    const auto after = [&out](const Frame &frame, std::size_t slot) {
        // In a dictionary even slots are keys, followed by the separator, and odd slots are
        // values, which end the line.
        out += frame.outline.pairs && slot % 2 == 0 ? QLatin1String(" : ") : QLatin1String("\n");
    };
    open(root);
    while (!frames.empty()) {
        Frame &frame = frames.back();
        if (frame.next == frame.outline.values.size()) {
            out += frame.outline.closing;
            endWalk(frame.object, nullptr);
            frames.pop_back();
            if (!frames.empty())
                after(frames.back(), frames.back().next - 1);
            // The parent advanced its slot before opening this collection, so next - 1 is the
            // entry that has just been completed.
            continue;
        }
        const std::size_t slot = frame.next++;
        before(frame, slot);
        const HeldValue held = frame.outline.values[slot];
        // A collection held with another callback, or none, is not expanded here: its text is
        // whatever describeValue gives for that callback.
        if (held.value && held.copyDescription == &CFCopyDescription) {
            const Object *object = static_cast<const Object *>(held.value);
            const CFTypeID type = object->cls->typeID;
            if (type == kArrayTypeID || type == kDictionaryTypeID) {
                if (open(object))
                    continue; // its text follows; the rest of the entry once it closes
                after(frames.back(), slot);
                continue;
            }
        }
        out += describeValue(held.copyDescription, held.value);
        after(frame, slot);
    }
    return out;
}

// A second call changes nothing, so the count drops once per object. The flag is not atomic: set
// it before other threads can release the object.
void makePermanent(Object *object)
{
    if (!object->constant) {
        object->constant = true;
        gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool checkAllocator(CFAllocatorRef allocator, const char *function)
{
    if (allocator != nullptr) {
        reportMisuse(function, "only the default allocator is supported");
        return false;
    }
    return true;
}

} // namespace cfstandin

using namespace cfstandin;

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef cf)
{
    if (!cf) {
        reportMisuse("CFRetain", "NULL object");
        return nullptr;
    }
    // Relaxed is enough: the caller already holds a reference, so the object can't be freed
    // meanwhile.
    objectOf(cf)->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    if (!cf) {
        reportMisuse("CFRelease", "NULL object");
        return;
    }
    Object *object = objectOf(cf);
    // acq_rel: every earlier use of the object on other threads happens
    // before the thread that drops the last retain frees it.
    if (object->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && !object->constant) {
        // Counted as gone here, even if its destruction is still queued.
        gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
        if (tDestroying)
            tDoomed.objects.push_back(object); // released by a destructor: destroyed after it, see destroyDoomed
        else
            destroyDoomed(object);
    }
}

// A snapshot that other threads may change at once. For constants it follows retains and releases
// but doesn't decide their lifetime.
CFIndex CFGetRetainCount(CFTypeRef cf)
{
    if (!cf) {
        reportMisuse("CFGetRetainCount", "NULL object");
        return 0;
    }
    return objectOf(cf)->retainCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf)
{
    if (!cf) {
        reportMisuse("CFGetTypeID", "NULL object");
        return 0;
    }
    return objectOf(cf)->cls->typeID;
}

// The caller owns the returned string; an unknown ID gives NULL without a misuse report.
CFStringRef CFCopyTypeIDDescription(CFTypeID typeID)
{
    const RuntimeClass *cls = classForTypeID(typeID);
    return cls ? createString(QLatin1String(cls->name)) : nullptr;
}

CFStringRef CFCopyDescription(CFTypeRef cf)
{
    if (!cf) {
        reportMisuse("CFCopyDescription", "NULL object");
        return nullptr;
    }
    const Object *object = objectOf(cf);
    return createString(object->cls->describe(object));
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    if (!cf1 || !cf2) {
        reportMisuse("CFEqual", "NULL object");
        return false;
    }
    // Identity is settled before the class is asked, so an object equals itself even if its
    // contents, such as a NaN, would not.
    if (cf1 == cf2)
        return true;
    const Object *a = objectOf(cf1);
    const Object *b = objectOf(cf2);
    // Comparing the class records first keeps the rule that equal only gets two objects of its own
    // type.
    return a->cls == b->cls && a->cls->equal(a, b);
}

CFHashCode CFHash(CFTypeRef cf)
{
    if (!cf) {
        reportMisuse("CFHash", "NULL object");
        return 0;
    }
    const Object *object = objectOf(cf);
    return object->cls->hash(object);
}

// Unlike the calls above, NULL is accepted and printed as "(null)". A string is printed as its
// bare text, not through its describe function.
void CFShow(CFTypeRef obj)
{
    QString text = QStringLiteral("(null)");
    if (obj) {
        const Object *object = objectOf(obj);
        text = object->cls->typeID == kStringTypeID ? stringText(static_cast<CFStringRef>(obj))
                                                     : object->cls->describe(object);
    }
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// NULL and types without mutable variants give the default, immutable with capacity 0, and no
// misuse is reported.
static Mutability mutabilityOf(CFTypeRef cf)
{
    if (!cf)
        return {};
    const Object *object = objectOf(cf);
    switch (object->cls->typeID) {
    case kArrayTypeID:
        return arrayMutability(object);
    case kDataTypeID:
        return dataMutability(object);
    case kDictionaryTypeID:
        return dictionaryMutability(object);
    case kStringTypeID:
        return stringMutability(object);
    default:
        return {};
    }
}

Boolean CFStandInIsMutable(CFTypeRef cf)
{
    return mutabilityOf(cf).isMutable;
}

// 0 is ambiguous: no limit, a type without a capacity, or NULL.
CFIndex CFStandInGetCapacity(CFTypeRef cf)
{
    return mutabilityOf(cf).capacity;
}

CFIndex CFStandInLiveObjectCount(void)
{
    return gLiveObjects.load(std::memory_order_relaxed);
}

} // extern "C"
