#include "Runtime.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace cfstandin {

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

std::atomic<CFIndex> gLiveObjects{0};

thread_local std::vector<std::pair<const void *, const void *>> tWalking;

Object *objectOf(CFTypeRef ref)
{
    return const_cast<Object *>(static_cast<const Object *>(ref));
}

} // namespace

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

CycleGuard::CycleGuard(const void *a, const void *b)
    : mEntered(std::find(tWalking.begin(), tWalking.end(), std::make_pair(a, b)) != tWalking.end())
{
    if (!mEntered)
        tWalking.emplace_back(a, b);
}

CycleGuard::~CycleGuard()
{
    if (!mEntered)
        tWalking.pop_back();
}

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
        gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
        object->cls->destroy(object);
    }
}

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
    if (cf1 == cf2)
        return true;
    const Object *a = objectOf(cf1);
    const Object *b = objectOf(cf2);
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

CFIndex CFStandInGetCapacity(CFTypeRef cf)
{
    return mutabilityOf(cf).capacity;
}

CFIndex CFStandInLiveObjectCount(void)
{
    return gLiveObjects.load(std::memory_order_relaxed);
}

} // extern "C"
