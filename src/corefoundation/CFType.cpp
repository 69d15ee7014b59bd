/*
 * Keeps one Core Foundation reference per wrapper and pairs the retain it holds with the release
 * in the destructor. The checking paths test type, and where asked mutability, before they store
 * anything, so a throw leaves mRef nil and the caller's retain untouched. NewObject works from the
 * other end: it secures a retain on an object of unknown type, and adoptByType picks the wrapper
 * class from the type ID. Comparison, hashing and description deal with nil before they make a
 * system call.
 */
#include "CFType.h"

#include "CFArray.h"
#include "CFBundle.h"
#include "CFBoolean.h"
#include "CFData.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFMutableArray.h"
#include "CFMutableData.h"
#include "CFMutableDictionary.h"
#include "CFMutableString.h"
#include "CFNull.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFURL.h"
#include "FrameworkErrors.h"

#include <cstdint>

namespace CoreFoundation {

CFType::CFType(CFTypeRef ref, bool hasOwnership)
{
    // While this constructor runs, the virtual ClassID call resolves to CFType's own version, even
    // for a derived object. A subclass therefore has to run the check from its own constructor
    // body.
    AdoptChecked(ref, hasOwnership);
}

CFType::~CFType()
{
    if (mRef)
        CFRelease(mRef);
}

void CFType::AdoptNoVerify(CFTypeRef ref, bool hasOwnership)
{
    // The retain comes before the store, and a handed-over reference is stored as it is. Either
    // way the wrapper ends up with exactly one retain for the destructor to release.
    if (!hasOwnership && ref)
        CFRetain(ref);
    // Overwrites without releasing what was there, so a second adoption on the same wrapper would
    // leak the first object.
    mRef = ref;
}

void CFType::AdoptMutableChecked(CFTypeRef ref, bool hasOwnership)
{
    // VerifyType returns nil for nil, which skips the mutability test: a nil reference is accepted
    // and leaves the wrapper empty. An object of the wrong type has already thrown at this point.
    if (VerifyType(ref) && !CFStandInIsMutable(ref)) {
        throw TypeMismatchException(QStringLiteral("CFTypeRef &h") +
                                    QString::number(reinterpret_cast<quintptr>(ref), 16).toUpper() +
                                    QStringLiteral(" is immutable; a mutable object was expected."));
    }
    AdoptNoVerify(ref, hasOwnership);
}

void CFType::CheckCapacity(qint64 newSize) const
{
    const CFIndex capacity = CFStandInGetCapacity(mRef);
    // A capacity of 0 counts as no limit. With capacity 4, a newSize of 4 passes and 5 throws.
    if (capacity > 0 && newSize > capacity)
        throw OutOfBoundsException();
}

quint32 CFType::ClassID() const
{
    return 0;
}

CFTypeRef CFType::VerifyType(CFTypeRef ref) const
{
    if (!ref)
        return nullptr;
    const auto expected = ClassID();
    const auto actual = static_cast<quint32>(CFGetTypeID(ref));
    if (expected == actual)
        return ref;
    throw TypeMismatchException(QStringLiteral("CFTypeRef &h") +
                                QString::number(reinterpret_cast<quintptr>(ref), 16).toUpper() +
                                QStringLiteral(" has CFTypeID ") + QString::number(actual) +
                                QStringLiteral("; CFTypeID ") + QString::number(expected) +
                                QStringLiteral(" was expected."));
}

bool CFType::Equals(const CFType *other) const
{
    // Nil is handled first, then the case of one or two empty wrappers, so CFEqual only sees two
    // real objects. Two empty wrappers compare nullptr with nullptr and are equal; one empty and
    // one filled are not.
    if (!other)
        return IsNULL();
    const CFTypeRef mine = Reference();
    const CFTypeRef theirs = other->Reference();
    if (!mine || !theirs)
        return mine == theirs;
    return CFEqual(mine, theirs);
}

quint32 CFType::Hash() const
{
    // Narrowing to 32 bits can add collisions, but equal hashes from the system stay equal.
    return mRef ? static_cast<quint32>(CFHash(mRef)) : 0;
}

bool CFType::IsNULL() const
{
    // Goes through the virtual Reference, not mRef, so a subclass that overrides Reference also
    // decides whether it counts as empty.
    return Operator_Compare(nullptr) == 0;
}

qint64 CFType::Operator_Compare(const CFType *other) const
{
    // Addresses are compared as signed 64-bit numbers: 0x1000 against 0x1010 gives -16. A
    // subtraction that overflows falls back to -1 or 1, since wrapping would flip the sign and
    // with it the order.
    const auto mine = static_cast<qint64>(reinterpret_cast<std::intptr_t>(Reference()));
    if (!other)
        return mine == 0 ? 0 : 1;
    const auto theirs = static_cast<qint64>(reinterpret_cast<std::intptr_t>(other->Reference()));
    qint64 difference = 0;
    if (__builtin_sub_overflow(mine, theirs, &difference))
        return mine < theirs ? -1 : 1; // the sign is what orders; keep it right
    return difference;
}

CFTypeRef CFType::Operator_Convert() const
{
    return Reference();
}

qint64 CFType::RefCount() const
{
    return RefCount(mRef);
}

CFTypeRef CFType::Reference() const
{
    return mRef;
}

void CFType::Release()
{
    // Calls the static overload. mRef stays set, so an unbalanced Release leaves the destructor to
    // release a retain that is no longer there.
    Release(mRef);
}

void CFType::Retain()
{
    Retain(mRef);
}

void CFType::Show() const
{
    if (mRef)
        CFShow(mRef);
}

quint32 CFType::TypeID() const
{
    return mRef ? static_cast<quint32>(CFGetTypeID(mRef)) : 0;
}

QVariant CFType::VariantValue() const
{
    return {};
}

QString CFType::Description() const
{
    if (IsNULL())
        return {};
    // Reference, not mRef: an empty CFNull still stands for the null object.
    const CFString description(CFCopyDescription(Reference()), true);
    return description.StringValue();
}

std::shared_ptr<CFType> CFType::NewObject(CFTypeRef ref, bool hasOwnership, int mutability)
{
    // The default constructor is protected, so make_shared can't reach it; plain new inside a
    // member can.
    if (!ref)
        return std::shared_ptr<CFType>(new CFType());
    if (!hasOwnership)
        CFRetain(ref);
    // From here on the retain in hand is passed to the new wrapper. When the
    // wrapper refuses the object, the caller keeps its own retain, as with
    // the checking constructors, and the one taken here goes.
    try {
        return adoptByType(ref, mutability);
    } catch (...) {
        if (!hasOwnership)
            CFRelease(ref);
        throw;
    }
}

// Consumes the caller's retain on success only. The wrappers adopt it with hasOwnership true, and
// a constructor that throws has stored nothing, which lets NewObject undo its own retain.
std::shared_ptr<CFType> CFType::adoptByType(CFTypeRef ref, int mutability)
{
    const CFTypeID type = CFGetTypeID(ref);
    if (type == CFArrayGetTypeID()) {
        // Arrays turn mutable for any nonzero value, the other collections and strings only for 2.
        // With mutability 1, an array gets CFMutableArray while a dictionary still gets
        // CFDictionary.
        if (mutability != 0)
            return std::make_shared<CFMutableArray>(ref, true);
        return std::make_shared<CFArray>(ref, true);
    }
    if (type == CFBooleanGetTypeID()) {
        // Identity is enough to tell the two values apart, because Core Foundation has a single
        // true object and a single false one.
        static const CFTypeRef trueConstant = CFBoolean::GetTrue()->Reference();
        // The shared wrappers hold their own retains: the one in hand goes.
        const bool isTrue = ref == trueConstant;
        CFRelease(ref);
        return isTrue ? CFBoolean::GetTrue() : CFBoolean::GetFalse();
    }
    if (type == CFBundleGetTypeID())
        return std::make_shared<CFBundle>(ref, true);
    if (type == CFDataGetTypeID()) {
        if (mutability == 2)
            return std::make_shared<CFMutableData>(ref, true);
        return std::make_shared<CFData>(ref, true);
    }
    if (type == CFDateGetTypeID())
        return std::make_shared<CFDate>(ref, true);
    if (type == CFDictionaryGetTypeID()) {
        if (mutability == 2)
            return std::make_shared<CFMutableDictionary>(ref, true);
        return std::make_shared<CFDictionary>(ref, true);
    }
    if (type == CFNumberGetTypeID())
        return std::make_shared<CFNumber>(ref, true);
    if (type == CFStringGetTypeID()) {
        if (mutability == 2)
            return std::make_shared<CFMutableString>(ref, true);
        return std::make_shared<CFString>(ref, true);
    }
    if (type == CFURLGetTypeID())
        return std::make_shared<CFURL>(ref, true);
    if (type == CFNullGetTypeID())
        return std::make_shared<CFNull>(ref, true);
    std::shared_ptr<CFType> plain(new CFType());
    // The unchecked adoption is needed here: the class ID of a plain CFType is 0, so VerifyType
    // would reject the object.
    plain->AdoptNoVerify(ref, true);
    return plain;
}

std::shared_ptr<CFType> CFType::FromHandle(qint64 handle)
{
    // The handle is the object's address as a number. It is treated as borrowed, so the wrapper
    // takes its own retain; handle 0 gives an empty wrapper.
    return NewObject(reinterpret_cast<CFTypeRef>(static_cast<std::intptr_t>(handle)), false, 0);
}

qint64 CFType::RefCount(CFTypeRef ref)
{
    return ref ? CFGetRetainCount(ref) : 0;
}

void CFType::Release(CFTypeRef ref)
{
    if (ref)
        CFRelease(ref);
}

void CFType::Retain(CFTypeRef ref)
{
    if (ref)
        CFRetain(ref);
}

QString CFType::TypeDescription(quint32 typeID)
{
    if (typeID == 0)
        return {};
    const CFStringRef name = CFCopyTypeIDDescription(typeID);
    if (!name)
        return {};
    // The name comes from a Copy function, so its retain is handed to the temporary CFString,
    // which releases it once the text has been taken.
    return CFString(name, true).StringValue();
}

} // namespace CoreFoundation
