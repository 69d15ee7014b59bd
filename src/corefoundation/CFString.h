#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

namespace CoreFoundation {

// An immutable string. Text goes in and out as UTF-8.
class CFString : public CFType, public CFPropertyList
{
public:
    CFString(CFTypeRef ref, bool hasOwnership);
    explicit CFString(const QString &text);
    // Retains the given string and adopts it.
    explicit CFString(CFStringRef ref);

    // The string, retained for the caller, who must release it; nil when empty.
    [[nodiscard]] explicit operator CFStringRef() const;
    [[nodiscard]] QString StringValue() const;

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    [[nodiscard]] QVariant VariantValue() const override;

protected:
    CFString() = default;
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
