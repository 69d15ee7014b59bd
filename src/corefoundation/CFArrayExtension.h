#pragma once

#include "CFArray.h"

namespace CoreFoundation::CFArrayExtension {

// The element at index in the wrapper class of its own type, holding its own
// retain (mutability 0). Throws OutOfBoundsException as CFArray::Value does.
[[nodiscard]] std::shared_ptr<CFType> CFValue(const CFArray &array, qint64 index);

} // namespace CoreFoundation::CFArrayExtension
