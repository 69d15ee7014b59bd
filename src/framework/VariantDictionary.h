#pragma once

#include <QList>
#include <QMetaType>
#include <QMultiHash>
#include <QVariant>

#include <utility>

// The framework's dynamically typed values are QVariants: nil is an invalid
// QVariant, and the kinds are bool, int (32-bit), qlonglong (64-bit), double,
// QString (text), QByteArray (byte buffer), QDateTime (date), QVariantList
// (array of variants) and VariantDictionary.
//
// VariantDictionary maps variants to variants. Unlike QVariantMap its keys
// may be of any kind; two keys are the same when the QVariants compare equal
// (numbers by value). Entries keep the order they were first set in.
class VariantDictionary
{
public:
    using Entry = std::pair<QVariant, QVariant>;

    [[nodiscard]] qsizetype count() const { return mEntries.size(); }
    [[nodiscard]] bool isEmpty() const { return mEntries.isEmpty(); }
    [[nodiscard]] bool hasKey(const QVariant &key) const { return indexOf(key) >= 0; }
    // The value of key; nil when the key is absent.
    [[nodiscard]] QVariant value(const QVariant &key) const;
    [[nodiscard]] QList<QVariant> keys() const;
    [[nodiscard]] const QList<Entry> &entries() const { return mEntries; }

    // Sets the value of key, replacing the value of an equal key.
    void setValue(const QVariant &key, const QVariant &value);

    // Same entries, in any order.
    friend bool operator==(const VariantDictionary &a, const VariantDictionary &b);

private:
    [[nodiscard]] qsizetype indexOf(const QVariant &key) const;

    QList<Entry> mEntries;
    QMultiHash<size_t, qsizetype> mIndex; // key hash -> position in mEntries
};

Q_DECLARE_METATYPE(VariantDictionary)
