/*
 * Copies bytes between QByteArray and the system's immutable data, so neither side relies on the
 * other's buffer.
 */
#include "CFData.h"

namespace CoreFoundation {

CFData::CFData(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFData::CFData(const std::optional<QByteArray> &bytes)
{
    // An empty QByteArray still makes a data object, of length 0.
    if (bytes)
        AdoptNoVerify(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes->constData()), bytes->size()), true);
}

quint32 CFData::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFDataGetTypeID());
    return typeID;
}

QByteArray CFData::Data() const
{
    if (!mRef)
        return {};
    const auto data = static_cast<CFDataRef>(mRef);
    // Needs no initial content: its size is the data's length, and the next call fills it.
    QByteArray bytes(CFDataGetLength(data), Qt::Uninitialized);
    CFDataGetBytes(data, ::CFRangeMake(0, bytes.size()), reinterpret_cast<UInt8 *>(bytes.data()));
    return bytes;
}

} // namespace CoreFoundation
