#include "Runtime.h"

#include <QDateTime>

#include <chrono>
#include <cmath>

using namespace cfstandin;

struct CFOpaqueDate : Object
{
    CFOpaqueDate(const RuntimeClass *cls, CFAbsoluteTime at) noexcept : Object(cls, false), time(at) {}
    CFAbsoluteTime time;
};

namespace {

bool equalDates(const Object *a, const Object *b)
{
    return static_cast<const CFOpaqueDate *>(a)->time == static_cast<const CFOpaqueDate *>(b)->time;
}

CFHashCode hashDate(const Object *object)
{
    const double time = static_cast<const CFOpaqueDate *>(object)->time;
    // Whole seconds where they fit in 64 bits (so 0.0 and -0.0 agree); the
    // bits of the value for NaN, infinities and larger magnitudes, whose
    // conversion to an integer would be undefined.
    if (std::fabs(time) < 9223372036854775808.0)
        return static_cast<CFHashCode>(static_cast<qint64>(std::trunc(time)));
    return hashBytes(&time, sizeof time);
}

QString describeDate(const Object *object)
{
    const double time = static_cast<const CFOpaqueDate *>(object)->time;
    const double msecs = std::round((time + kCFAbsoluteTimeIntervalSince1970) * 1000.0);
    // Outside what a calendar date can show (NaN and infinities included):
    // the number alone.
    if (!(std::fabs(msecs) < 9.0e18))
        return describeWithHeader(object, QStringLiteral("time = %1").arg(time));
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::UTC);
    return describeWithHeader(object, QStringLiteral("time = %1 UTC (%2)")
                                          .arg(utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                          .arg(time, 0, 'f', 3));
}

} // namespace

namespace cfstandin {

extern const RuntimeClass kDateClass;
constinit const RuntimeClass kDateClass{
    kDateTypeID, "CFDate", destroyObject<CFOpaqueDate>, equalDates, hashDate, describeDate,
};

} // namespace cfstandin

extern "C" {

// 31 years with 8 leap days, and 97 years with 24 leap days.
const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
const CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    return static_cast<double>(sinceEpoch.count()) / 1e6 - kCFAbsoluteTimeIntervalSince1970;
}

CFTypeID CFDateGetTypeID(void)
{
    return kDateTypeID;
}

CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at)
{
    if (!checkAllocator(allocator, "CFDateCreate"))
        return nullptr;
    return create<CFOpaqueDate>(&kDateClass, at);
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate)
{
    const auto *object = checked<const CFOpaqueDate>(theDate, kDateTypeID, "CFDateGetAbsoluteTime");
    return object ? object->time : 0.0;
}

} // extern "C"
