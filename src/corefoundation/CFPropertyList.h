#pragma once

#include "CFStandIn.h"

namespace CoreFoundation {

// Marks the wrappers whose objects are property-list values.
class CFPropertyList
{
public:
    virtual ~CFPropertyList() = default;
    [[nodiscard]] virtual CFTypeRef Reference() const = 0;

protected:
    CFPropertyList() = default;
    CFPropertyList(const CFPropertyList &) = default;
    CFPropertyList &operator=(const CFPropertyList &) = default;
};

} // namespace CoreFoundation
