/*
 * Packs a found folder into one byte record and reads it back without copying. pack() and the
 * constructor must agree on the order of the fields. The constructor keeps views into the record,
 * so its bytes must outlive the FoundRow. Names stay packed until forEachName() walks them, which
 * makes nameCount() a full pass, not a lookup.
 */
#include "FoundRow.h"

#include <cstring>

namespace {

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC 0x02,
// and anything below 128 takes one byte.
void appendLength(QByteArray &out, qsizetype length)
{
    auto value = static_cast<quint64>(length);
    while (value >= 0x80) {
        out.append(static_cast<char>(0x80 | (value & 0x7f)));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// Reads a length at at, moving at past it; false when the bytes end first
// or the length goes beyond them.
bool readLength(QByteArrayView bytes, qsizetype &at, qsizetype &length)
{
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size())
            return false;
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<quint64>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            // Compared unsigned, before the cast, so a huge value cannot turn into a negative
            // length; callers can slice without checking again.
            if (value > static_cast<quint64>(bytes.size() - at))
                return false;
            length = static_cast<qsizetype>(value);
            return true;
        }
    }
    return false;
}

} // namespace

void FoundRow::pack(QByteArray &out, const FolderItem &folder, const QByteArrayList &names, FileId id)
{
    out.resize(0);
    out.append(static_cast<char>(id.isKnown() ? 1 : 0));
    if (id.isKnown()) {
        char bytes[sizeof id.device + sizeof id.inode];
        std::memcpy(bytes, &id.device, sizeof id.device);
        std::memcpy(bytes + sizeof id.device, &id.inode, sizeof id.inode);
        out.append(bytes, sizeof bytes);
    }
    const QByteArray path = folder.nativePath();
    appendLength(out, path.size());
    out.append(path);
    // No count is stored: the names run to the end of the record.
    for (const QByteArray &name : names) {
        appendLength(out, name.size());
        out.append(name);
    }
}

FoundRow::FoundRow(QByteArrayView record)
{
    if (record.isEmpty() || static_cast<unsigned char>(record[0]) > 1)
        return;
    qsizetype at = 1;
    if (record[0] == 1) {
        if (record.size() < at + 16)
            return;
        // Copied bytewise, as the record gives no alignment for a wider read.
        std::memcpy(&mId.device, record.data() + at, sizeof mId.device);
        std::memcpy(&mId.inode, record.data() + at + 8, sizeof mId.inode);
        at += 16;
    }
    qsizetype length = 0;
    if (!readLength(record, at, length))
        return;
    mPath = record.sliced(at, length);
    mNames = record.sliced(at + length);
    mNull = false;
}

FolderItem FoundRow::folder() const
{
    return mNull ? FolderItem() : FolderItem::fromPath(mPath.toByteArray());
}

template <typename Visit>
void FoundRow::forEachName(Visit visit) const
{
    qsizetype at = 0;
    qsizetype length = 0;
    // Ends at the last byte or at the first length that does not fit; names before that point are
    // still visited.
    while (at < mNames.size() && readLength(mNames, at, length)) {
        visit(mNames.sliced(at, length));
        at += length;
    }
}

qsizetype FoundRow::nameCount() const
{
    qsizetype count = 0;
    forEachName([&count](QByteArrayView) { ++count; });
    return count;
}

QByteArrayList FoundRow::names() const
{
    QByteArrayList result;
    forEachName([&result](QByteArrayView name) { result.append(name.toByteArray()); });
    return result;
}
