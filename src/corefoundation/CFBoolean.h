#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

namespace CoreFoundation {

class CFBoolean : public CFType, public CFPropertyList
{
public:
    CFBoolean(CFTypeRef ref, bool hasOwnership);

    // A new wrapper of the system's true or false constant; empty when the
    // constant can't be found.
    [[nodiscard]] static std::shared_ptr<CFBoolean> Get(bool value);
    // The shared instances, the same on every call.
    [[nodiscard]] static std::shared_ptr<CFBoolean> GetTrue();
    [[nodiscard]] static std::shared_ptr<CFBoolean> GetFalse();

    // The boolean value; false when empty.
    [[nodiscard]] explicit operator bool() const;

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    [[nodiscard]] QVariant VariantValue() const override;

protected:
    CFBoolean() = default;
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
