/*
 * Converts between QDateTime and the system's absolute time, a count of seconds. Both directions
 * pass through seconds since 1904, joining the system's own interval to the Unix epoch. An invalid
 * QDateTime makes a date of the current moment, while a time QDateTime can't hold comes back
 * invalid.
 */
#include "CFDate.h"

#include "CFBundle.h"
#include "Carbon.h"

#include <cmath>

namespace CoreFoundation {

namespace {

// The framework counts its dates from 1904-01-01 00:00; this many seconds
// lie between that and the Unix epoch (66 years with 17 leap days).
constexpr double kSecondsFrom1904To1970 = 2082844800.0;

double absoluteTimeOf(const QDateTime &date)
{
    // With the system's interval of 3061152000, the Unix epoch gives 0 + 2082844800 - 3061152000 =
    // -978307200.
    const double utcSince1904 = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 + kSecondsFrom1904To1970;
    return utcSince1904 - CFDate::AbsoluteTimeIntervalSince1904();
}

} // namespace

CFDate::CFDate(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFDate::CFDate() : CFDate(CurrentAbsoluteTime())
{
}

CFDate::CFDate(double absoluteTime)
{
    AdoptNoVerify(CFDateCreate(nullptr, absoluteTime), true);
}

CFDate::CFDate(const QDateTime &date) : CFDate(date.isValid() ? absoluteTimeOf(date) : CurrentAbsoluteTime())
{
}

quint32 CFDate::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFDateGetTypeID());
    return typeID;
}

double CFDate::AbsoluteTime() const
{
    return mRef ? CFDateGetAbsoluteTime(static_cast<CFDateRef>(mRef)) : 0.0;
}

CFDate::operator QDateTime() const
{
    if (!mRef)
        return {};
    const double utcSince1904 = AbsoluteTime() + AbsoluteTimeIntervalSince1904();
    // Rounded, since most decimal fractions are inexact in a double and cutting off could lose a
    // millisecond.
    const double msecs = std::round((utcSince1904 - kSecondsFrom1904To1970) * 1000.0);
    // NaN, infinities and instants beyond what QDateTime counts are no date.
    if (!(std::fabs(msecs) < 9223372036854775808.0))
        return {};
    // The cast relies on the range check above; 2^63 itself would not fit.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::LocalTime);
    // Reading the milliseconds back rejects an instant that the conversion to local time changed.
    if (!date.isValid() || date.toMSecsSinceEpoch() != static_cast<qint64>(msecs))
        return {};
    return date;
}

double CFDate::CurrentAbsoluteTime()
{
    return CFAbsoluteTimeGetCurrent();
}

double CFDate::AbsoluteTimeIntervalSince1904()
{
    static const double interval = [] {
        const void *symbol = Carbon::Bundle()->DataPointerNotRetained(QStringLiteral("kCFAbsoluteTimeIntervalSince1904"));
        return symbol ? *static_cast<const double *>(symbol) : 0.0;
    }();
    return interval;
}

QVariant CFDate::VariantValue() const
{
    return static_cast<QDateTime>(*this);
}

} // namespace CoreFoundation
