#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

#include <QByteArray>

#include <optional>

namespace CoreFoundation {

// Immutable byte data. The framework's byte buffer is QByteArray.
class CFData : public CFType, public CFPropertyList
{
public:
    CFData(CFTypeRef ref, bool hasOwnership);
    // A copy of the bytes; no buffer (std::nullopt) leaves the wrapper empty.
    explicit CFData(const std::optional<QByteArray> &bytes);

    // A copy of all bytes; empty when the wrapper is.
    [[nodiscard]] QByteArray Data() const;

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    [[nodiscard]] QVariant VariantValue() const override { return Data(); }

protected:
    CFData() = default;
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
