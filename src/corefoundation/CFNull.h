#pragma once

#include "CFType.h"

namespace CoreFoundation {

// The null object. Every CFNull stands for the one system null object,
// whatever it was built from.
class CFNull : public CFType
{
public:
    CFNull(CFTypeRef ref, bool hasOwnership);

    // Always the system's null object.
    [[nodiscard]] CFTypeRef Reference() const override;

protected:
    [[nodiscard]] quint32 ClassID() const override;

private:
    // The null object, read once.
    [[nodiscard]] static CFTypeRef CFNullRef();
    // Reads the null object from the system constant "kCFNull"; nil when it
    // can't be found.
    [[nodiscard]] static CFTypeRef NewCFNullRef();
};

} // namespace CoreFoundation
