/*
 * Keeps entries in a list in the order they were added and finds them through a multi-hash from
 * key hash to list position. Reading, writing and comparing go through indexOf, which narrows by
 * hash and then decides by QVariant equality. The stored positions stay valid because entries are
 * only appended or overwritten in place.
 */
#include "VariantDictionary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cmath>

namespace {

// Keys that compare equal hash equal: numbers hash by value, so that 1, 1LL
// and 1.0 land together. Kinds without a natural hash share one bucket.
size_t keyHash(const QVariant &key)
{
    switch (key.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return qHash(key.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double value = key.toDouble();
        // The range test keeps the cast defined, as 2^63 itself does not fit a qint64. So 3.0
        // hashes like the integer 3, while 2.5, infinities and NaN hash as doubles.
        if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63)
            return qHash(static_cast<qint64>(value));
        return qHash(value);
    }
    case QMetaType::QString:
        return qHash(key.toString());
    case QMetaType::QByteArray:
        return qHash(key.toByteArray());
    case QMetaType::QDateTime:
        return qHash(key.toDateTime().toMSecsSinceEpoch());
    default:
        return 0;
    }
}

} // namespace

QVariant VariantDictionary::value(const QVariant &key) const
{
    const qsizetype i = indexOf(key);
    return i >= 0 ? mEntries.at(i).second : QVariant();
}

QList<QVariant> VariantDictionary::keys() const
{
    QList<QVariant> result;
    result.reserve(mEntries.size());
    for (const Entry &entry : mEntries)
        result.append(entry.first);
    return result;
}

void VariantDictionary::setValue(const QVariant &key, const QVariant &value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        mEntries[i].second = value;
        return;
    }
    // The size before the append is the new entry's position, so the index must be filled first.
    mIndex.insert(keyHash(key), mEntries.size());
    mEntries.append({key, value});
}

qsizetype VariantDictionary::indexOf(const QVariant &key) const
{
    const auto [first, last] = mIndex.equal_range(keyHash(key));
    for (auto it = first; it != last; ++it) {
        if (mEntries.at(*it).first == key)
            return *it;
    }
    return -1;
}

bool operator==(const VariantDictionary &a, const VariantDictionary &b)
{
    if (a.count() != b.count())
        return false;
    // Keys are unique within each dictionary, so with equal counts it is enough to look up a's
    // entries in b.
    for (const VariantDictionary::Entry &entry : a.mEntries) {
        const qsizetype i = b.indexOf(entry.first);
        if (i < 0 || b.mEntries.at(i).second != entry.second)
            return false;
    }
    return true;
}
