#pragma once

#include "CFStandIn.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstddef>
#include <memory>

namespace CoreFoundation {

class CFType;
using CFTypeList = QList<std::shared_ptr<CFType>>;

// Base of the wrappers: holds one Core Foundation reference (`mRef`, may be
// nil) and owns exactly one retain on it while it holds it; the destructor
// releases it.
//
// Wrappers are objects with identity, shared by reference: they can be
// neither copied nor moved (a copy would need a retain of its own, a move
// would leave a wrapper behind that silently lost its reference). Share one
// through std::shared_ptr, as the factory and the class-level instances do,
// or keep it in one place. Arguments that may be nil are raw pointers,
// borrowed for the call.
//
// A wrapper that holds no reference is "empty": every operation on it gives
// a neutral result (nil, 0, false, empty text, no action).
class CFType
{
public:
    // Checks ref against the class's type (a plain CFType expects none, so
    // only nil passes), then adopts it. hasOwnership: the caller hands over a
    // retain it owns (a Create or Copy result); otherwise the wrapper takes
    // its own. On a type mismatch the caller keeps its retain.
    CFType(CFTypeRef ref, bool hasOwnership);
    virtual ~CFType();
    CFType(const CFType &) = delete;
    CFType &operator=(const CFType &) = delete;

    // Value equality: the system's equality test. With nil: whether this
    // wrapper is empty. An empty wrapper equals only another empty one.
    [[nodiscard]] virtual bool Equals(const CFType *other) const;
    [[nodiscard]] virtual quint32 Hash() const;
    [[nodiscard]] virtual bool IsNULL() const;
    // Identity order: 0 when both hold the very same object, else the
    // difference of the two addresses. With nil: 0 when this one is empty.
    [[nodiscard]] virtual qint64 Operator_Compare(const CFType *other) const;
    // The reference to hand to a system call (borrowed, not retained).
    [[nodiscard]] virtual CFTypeRef Operator_Convert() const;
    [[nodiscard]] virtual qint64 RefCount() const;
    // mRef, borrowed for as long as the wrapper lives.
    [[nodiscard]] virtual CFTypeRef Reference() const;
    // An extra release or retain of mRef; each Release balances an earlier
    // Retain, since the destructor still releases the wrapper's own retain.
    virtual void Release();
    virtual void Retain();
    // Writes the object's description to standard error.
    virtual void Show() const;
    [[nodiscard]] virtual quint32 TypeID() const;
    // The object's value in the framework's types; nil unless the class
    // answers it.
    [[nodiscard]] virtual QVariant VariantValue() const;

    [[nodiscard]] qint64 debugRefCount() const { return RefCount(); }
    [[nodiscard]] QString Description() const;

    // A wrapper of the class that matches ref's type. mutability: 0 for
    // immutable wrappers, 1 makes arrays mutable, 2 makes arrays, data,
    // dictionaries and strings mutable. Booleans give the shared instances;
    // other types, errors included, give a plain CFType.
    [[nodiscard]] static std::shared_ptr<CFType> NewObject(CFTypeRef ref, bool hasOwnership, int mutability);
    [[nodiscard]] static std::shared_ptr<CFType> FromHandle(qint64 handle);
    [[nodiscard]] static qint64 RefCount(CFTypeRef ref);
    static void Release(CFTypeRef ref);
    static void Retain(CFTypeRef ref);
    // The system's name of a type ID; empty for 0 and unknown IDs.
    [[nodiscard]] static QString TypeDescription(quint32 typeID);

    // The comparison operators compare identity (Operator_Compare); use
    // Equals for value equality. `*wrapper == nullptr` is IsNULL.
    friend bool operator==(const CFType &a, const CFType &b) { return a.Operator_Compare(&b) == 0; }
    friend std::strong_ordering operator<=>(const CFType &a, const CFType &b)
    {
        return a.Operator_Compare(&b) <=> 0;
    }
    friend bool operator==(const CFType &a, std::nullptr_t) { return a.Operator_Compare(nullptr) == 0; }

protected:
    CFType() = default;

    // The type ID this class wraps; 0 for a class that expects no type.
    [[nodiscard]] virtual quint32 ClassID() const;
    // Stores ref, taking a retain first unless hasOwnership. Only for a
    // wrapper that holds nothing yet; checks no type.
    void AdoptNoVerify(CFTypeRef ref, bool hasOwnership);
    // ref when nil or of the class's type; otherwise throws
    // TypeMismatchException naming both type IDs.
    CFTypeRef VerifyType(CFTypeRef ref) const;
    // VerifyType, then AdoptNoVerify: the checking constructor of every
    // subclass. Call it from the constructor of the class whose ClassID
    // applies.
    void AdoptChecked(CFTypeRef ref, bool hasOwnership) { AdoptNoVerify(VerifyType(ref), hasOwnership); }
    // AdoptChecked for the mutable classes: an object of the right type that
    // is immutable throws TypeMismatchException too, since every change
    // through the wrapper would be refused.
    void AdoptMutableChecked(CFTypeRef ref, bool hasOwnership);
    // Throws OutOfBoundsException when growing the object to newSize would
    // pass its capacity.
    void CheckCapacity(qint64 newSize) const;

    CFTypeRef mRef = nullptr;

private:
    // NewObject's choice of class for an owned, non-nil ref.
    [[nodiscard]] static std::shared_ptr<CFType> adoptByType(CFTypeRef ref, int mutability);
};

} // namespace CoreFoundation
