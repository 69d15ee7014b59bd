#pragma once

#include "CFType.h"

namespace CoreFoundation {

// An error: code, domain and description. The factory never makes one;
// wrap an error reference with this constructor.
class CFError : public CFType
{
public:
    CFError(CFTypeRef ref, bool hasOwnership);

    // 0 when empty.
    [[nodiscard]] qint64 Code() const;
    // Empty when empty.
    [[nodiscard]] QString Domain() const;
    // The system's localized description of the error (not the object's
    // debugging description); empty when empty.
    [[nodiscard]] QString Description() const;

protected:
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
