#pragma once

#include "CFData.h"

namespace CoreFoundation {

class CFMutableData : public CFData
{
public:
    CFMutableData(CFTypeRef ref, bool hasOwnership);
    // New empty data.
    CFMutableData();
    // A mutable copy; nil (or an empty wrapper) gives new empty data.
    explicit CFMutableData(const CFData *data);

    // Each does nothing for an empty wrapper. Ranges must lie inside the
    // data and lengths be non-negative, else OutOfBoundsException.

    // length bytes from bytes; nothing for a nil pointer.
    void Append(const void *bytes, qint64 length);
    // The text's UTF-8 bytes, without a terminator.
    void Append(const QString &text);
    void Delete(qint64 start, qint64 length);
    // The range becomes newLength bytes from bytes; a nil pointer deletes it.
    void Replace(qint64 start, qint64 length, const void *bytes, qint64 newLength);

private:
    [[nodiscard]] CFMutableDataRef data() const;
    void checkRange(qint64 start, qint64 length) const;
};

} // namespace CoreFoundation
