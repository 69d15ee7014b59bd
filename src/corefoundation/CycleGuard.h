#pragma once

#include "CFStandIn.h"

#include <algorithm>
#include <vector>

namespace CoreFoundation {

// Guards a conversion that walks into nested collections against a
// collection that holds itself, directly or further down: entered() is true
// when the same object is already being converted on this thread.
class CycleGuard
{
public:
    explicit CycleGuard(CFTypeRef ref)
        : mEntered(std::find(walking().begin(), walking().end(), ref) != walking().end())
    {
        if (!mEntered)
            walking().push_back(ref);
    }
    ~CycleGuard()
    {
        if (!mEntered)
            walking().pop_back();
    }
    CycleGuard(const CycleGuard &) = delete;
    CycleGuard &operator=(const CycleGuard &) = delete;

    [[nodiscard]] bool entered() const { return mEntered; }

private:
    static std::vector<CFTypeRef> &walking()
    {
        thread_local std::vector<CFTypeRef> refs;
        return refs;
    }

    bool mEntered;
};

} // namespace CoreFoundation
