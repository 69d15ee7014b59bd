/*
 * Edits a Core Foundation byte buffer in place: append, delete and replace. Each edit first
 * returns if mRef is null, then checks its range and lengths, and only then changes the bytes.
 * Replace with a null pointer is handed to Delete, and appending text goes through the byte
 * version of Append.
 */
#include "CFMutableData.h"

#include "FrameworkErrors.h"

namespace CoreFoundation {

CFMutableData::CFMutableData(CFTypeRef ref, bool hasOwnership)
{
    AdoptMutableChecked(ref, hasOwnership);
}

CFMutableData::CFMutableData()
{
    AdoptNoVerify(CFDataCreateMutable(nullptr, 0), true);
}

CFMutableData::CFMutableData(const CFData *data)
{
    if (data && data->Reference())
        AdoptNoVerify(CFDataCreateMutableCopy(nullptr, 0, static_cast<CFDataRef>(data->Reference())), true);
    else
        AdoptNoVerify(CFDataCreateMutable(nullptr, 0), true);
}

CFMutableDataRef CFMutableData::data() const
{
    return static_cast<CFMutableDataRef>(const_cast<void *>(mRef));
}

void CFMutableData::checkRange(qint64 start, qint64 length) const
{
    // Callers must have ruled out a null mRef, because CFDataGetLength needs real data.
    const qint64 size = CFDataGetLength(static_cast<CFDataRef>(mRef));
    // Subtracting avoids the overflow that start + length could have, and the earlier tests keep
    // size - start from going negative. With 10 bytes, start 8 and length 3 fail since 3 > 2,
    // while start 10 and length 0 pass.
    if (start < 0 || length < 0 || start > size || length > size - start)
        throw OutOfBoundsException();
}

void CFMutableData::Append(const void *bytes, qint64 length)
{
    if (!mRef || !bytes)
        return;
    if (length < 0)
        throw OutOfBoundsException();
    CheckCapacity(CFDataGetLength(static_cast<CFDataRef>(mRef)) + length);
    CFDataAppendBytes(data(), static_cast<const UInt8 *>(bytes), length);
}

void CFMutableData::Append(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty())
        Append(utf8.constData(), utf8.size());
}

void CFMutableData::Delete(qint64 start, qint64 length)
{
    if (!mRef)
        return;
    checkRange(start, length);
    CFDataDeleteBytes(data(), ::CFRangeMake(start, length));
}

void CFMutableData::Replace(qint64 start, qint64 length, const void *bytes, qint64 newLength)
{
    // newLength is not looked at in this case.
    if (!bytes) {
        Delete(start, length);
        return;
    }
    if (!mRef)
        return;
    checkRange(start, length);
    if (newLength < 0)
        throw OutOfBoundsException();
    // The size checked is the one after the edit: replacing 4 of 10 bytes with 6 gives 10 - 4 + 6
    // = 12. checkRange has already ensured that length is no larger than the current size.
    CheckCapacity(CFDataGetLength(static_cast<CFDataRef>(mRef)) - length + newLength);
    CFDataReplaceBytes(data(), ::CFRangeMake(start, length), static_cast<const UInt8 *>(bytes), newLength);
}

} // namespace CoreFoundation
