#pragma once

#include "CFPropertyList.h"
#include "CFType.h"

#include <QDateTime>

namespace CoreFoundation {

// A date. The framework's date value is QDateTime; conversions keep the
// instant, whatever the QDateTime's time zone or offset.
class CFDate : public CFType, public CFPropertyList
{
public:
    CFDate(CFTypeRef ref, bool hasOwnership);
    // The current time.
    CFDate();
    // absoluteTime seconds after 2001-01-01 00:00 UTC.
    explicit CFDate(double absoluteTime);
    // The same instant; an invalid QDateTime means the current time.
    explicit CFDate(const QDateTime &date);

    // Seconds since 2001-01-01 00:00 UTC; 0 when empty.
    [[nodiscard]] double AbsoluteTime() const;
    // The same instant, in local time (to the millisecond); an invalid
    // QDateTime when empty.
    [[nodiscard]] explicit operator QDateTime() const;

    [[nodiscard]] static double CurrentAbsoluteTime();
    // Seconds from 1904-01-01 to 2001-01-01 UTC, read once from the system;
    // 0 when it doesn't provide them.
    [[nodiscard]] static double AbsoluteTimeIntervalSince1904();

    [[nodiscard]] CFTypeRef Reference() const override { return CFType::Reference(); }
    [[nodiscard]] QVariant VariantValue() const override;

protected:
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
