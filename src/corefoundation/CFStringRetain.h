#pragma once

#include "CFStandIn.h"

namespace CoreFoundation {

// An owned reference to a string the caller only borrowed (one the system
// returned under the Get rule); nil gives nil. The caller releases it.
[[nodiscard]] inline CFStringRef CFStringRetain(CFStringRef string)
{
    return string ? static_cast<CFStringRef>(CFRetain(string)) : nullptr;
}

} // namespace CoreFoundation
