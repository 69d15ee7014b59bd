#pragma once

#include "CFStandIn.h"

#include <QtGlobal>

namespace CoreFoundation {

// The system's range structure itself: location then length, both signed
// 64-bit, so it goes to Core Foundation calls by value.
using CFRange = ::CFRange;
static_assert(sizeof(CFRange) == 16);

// Both values widened with their sign.
[[nodiscard]] inline CFRange CFRangeMake(qint32 location, qint32 length)
{
    return ::CFRangeMake(location, length);
}

} // namespace CoreFoundation
