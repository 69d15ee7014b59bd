#include "StringObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <vector>

// XML property lists (version 1.0) read into objects: dict, array, string,
// integer, real, true, false, date and data. Only this format is read.
//
// Document type declarations are not processed: a DOCTYPE that only names
// an external DTD is passed over, one with declarations of its own (an
// internal subset) is refused, and so is any reference to an entity other
// than the five predefined ones and character references. Expanding
// declared entities would let a small file grow without bound in memory.

using namespace cfstandin;

namespace {

// Deeper nesting is refused rather than risking the stack.
constexpr int kMaxDepth = 512;

CFOpaqueString gDomainCocoa{QStringLiteral("NSCocoaErrorDomain"), false, 0, true};

// The code the system gives a property list it can't read.
constexpr CFIndex kReadCorruptError = 3840;

// An owned reference, released unless taken.
class Owned
{
public:
    Owned() = default;
    explicit Owned(CFTypeRef ref) : mRef(ref) {}
    ~Owned()
    {
        if (mRef)
            CFRelease(mRef);
    }
    Owned(Owned &&other) noexcept : mRef(std::exchange(other.mRef, nullptr)) {}
    Owned &operator=(Owned &&other) noexcept
    {
        std::swap(mRef, other.mRef);
        return *this;
    }
    [[nodiscard]] CFTypeRef get() const { return mRef; }
    [[nodiscard]] CFTypeRef take() { return std::exchange(mRef, nullptr); }

private:
    CFTypeRef mRef = nullptr;
};

// Whether the text of a DOCTYPE holds an internal subset: a "[" outside the
// quoted public and system identifiers.
bool hasInternalSubset(QStringView doctype)
{
    QChar quote;
    for (const QChar c : doctype) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            return true;
        }
    }
    return false;
}

// Told of every reference to an entity the document doesn't declare (with
// an external DTD the XML reader doesn't treat them as errors); it gives no
// text for them, and the reader refuses the list.
class EntityRecorder : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        if (mName.isEmpty())
            mName = name;
        return {};
    }
    [[nodiscard]] const QString &name() const { return mName; }

private:
    QString mName;
};

class Reader
{
public:
    explicit Reader(const QByteArray &xml) : mXml(xml) { mXml.setEntityResolver(&mEntities); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The root object, or nothing with problem() saying why.
    Owned read()
    {
        if (!prolog() || mXml.name() != QLatin1String("plist"))
            return fail(QStringLiteral("the document is not a property list"));
        if (!mXml.readNextStartElement())
            return fail(QStringLiteral("the property list holds no value"));
        Owned root = value(0);
        if (!root.get())
            return root;
        // After the one value only the end of <plist> and of the document.
        if (mXml.readNextStartElement())
            return fail(QStringLiteral("more than one value in the property list"));
        while (!mXml.atEnd() && !mXml.hasError())
            mXml.readNext();
        if (mXml.hasError())
            return fail(mXml.errorString());
        if (!mEntities.name().isEmpty())
            return failOnEntity();
        return root;
    }

    [[nodiscard]] QString problem() const
    {
        return QStringLiteral("Line %1: %2").arg(mXml.lineNumber()).arg(mProblem);
    }

private:
    Owned fail(const QString &problem)
    {
        if (mProblem.isEmpty())
            mProblem = mXml.hasError() ? mXml.errorString() : problem;
        return Owned();
    }

    Owned failOnEntity()
    {
        return fail(QStringLiteral("the entity \"%1\" is not declared in the document; "
                                   "entities of a DTD are not read")
                        .arg(mEntities.name()));
    }

    // Up to the first start element: true when the reader is on it. A
    // DOCTYPE with declarations of its own is refused here, before any of
    // its entities can be used.
    bool prolog()
    {
        while (!mXml.atEnd()) {
            switch (mXml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::DTD:
                if (hasInternalSubset(mXml.text()) || !mXml.entityDeclarations().isEmpty() ||
                    !mXml.notationDeclarations().isEmpty()) {
                    fail(QStringLiteral("the DOCTYPE declares entities or other markup "
                                        "(an internal subset); DTDs are not processed"));
                    return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::Invalid:
                return false;
            default:
                break;
            }
        }
        return false;
    }

    // The text of a leaf element; fails on a child element and on an
    // entity that isn't declared.
    bool text(QString &out)
    {
        out = mXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (!mXml.hasError() && !mEntities.name().isEmpty()) {
            failOnEntity();
            return false;
        }
        return !mXml.hasError();
    }

    // The value whose start element the reader is on.
    Owned value(int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("values nested too deeply"));
        const QStringView name = mXml.name();
        if (name == QLatin1String("dict"))
            return dictionary(depth);
        if (name == QLatin1String("array"))
            return array(depth);
        QString content;
        if (name == QLatin1String("string")) {
            if (!text(content))
                return fail({});
            return Owned(createString(content));
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool isTrue = name == QLatin1String("true");
            if (!text(content) || !content.isEmpty())
                return fail(QStringLiteral("a Boolean holds no text"));
            return Owned(CFRetain(isTrue ? kCFBooleanTrue : kCFBooleanFalse));
        }
        if (name == QLatin1String("integer")) {
            if (!text(content))
                return fail({});
            return integer(content.trimmed());
        }
        if (name == QLatin1String("real")) {
            if (!text(content))
                return fail({});
            return real(content.trimmed());
        }
        if (name == QLatin1String("date")) {
            if (!text(content))
                return fail({});
            const QDateTime date = QDateTime::fromString(content.trimmed(), Qt::ISODate);
            if (!date.isValid() || !content.trimmed().endsWith(QLatin1Char('Z')))
                return fail(QStringLiteral("a date is not in the form 2001-01-01T00:00:00Z"));
            return Owned(CFDateCreate(nullptr, static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 -
                                                   kCFAbsoluteTimeIntervalSince1970));
        }
        if (name == QLatin1String("data")) {
            if (!text(content))
                return fail({});
            QByteArray base64 = content.toLatin1();
            base64.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("data that is not Base64"));
            return Owned(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(decoded.decoded.constData()),
                                      decoded.decoded.size()));
        }
        return fail(QStringLiteral("unknown element <%1>").arg(name));
    }

    // From -2^63 to 2^64 - 1. Values above 2^63 - 1 are kept as a signed
    // 64-bit number with the same bits, which a reader of unsigned values
    // casts back.
    Owned integer(const QString &content)
    {
        bool ok = false;
        quint64 magnitude = 0;
        QString digits = content;
        const bool negative = digits.startsWith(QLatin1Char('-'));
        if (negative || digits.startsWith(QLatin1Char('+')))
            digits.remove(0, 1);
        const bool hex = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        if (hex)
            digits.remove(0, 2);
        if (!digits.isEmpty() && isAsciiHexDigit(digits.front()))
            magnitude = digits.toULongLong(&ok, hex ? 16 : 10);
        ok = ok && (!negative || magnitude <= quint64(1) << 63);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a 64-bit integer").arg(content));
        const quint64 bits = negative ? 0 - magnitude : magnitude;
        qint64 number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return Owned(CFNumberCreate(nullptr, kCFNumberSInt64Type, &number));
    }

    static bool isAsciiHexDigit(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    }

    Owned real(const QString &content)
    {
        double number = 0;
        bool ok = false;
        const QString lower = content.toLower();
        if (lower == QLatin1String("nan")) {
            number = std::nan("");
            ok = true;
        } else if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") ||
                   lower == QLatin1String("infinity") || lower == QLatin1String("+infinity")) {
            number = HUGE_VAL;
            ok = true;
        } else if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity")) {
            number = -HUGE_VAL;
            ok = true;
        } else {
            number = content.toDouble(&ok);
        }
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a number").arg(content));
        return Owned(CFNumberCreate(nullptr, kCFNumberFloat64Type, &number));
    }

    Owned array(int depth)
    {
        std::vector<Owned> values;
        while (mXml.readNextStartElement()) {
            Owned element = value(depth + 1);
            if (!element.get())
                return Owned();
            values.push_back(std::move(element));
        }
        if (mXml.hasError())
            return fail({});
        std::vector<const void *> refs;
        refs.reserve(values.size());
        for (const Owned &element : values)
            refs.push_back(element.get());
        return Owned(CFArrayCreate(nullptr, refs.data(), static_cast<CFIndex>(refs.size()), &kCFTypeArrayCallBacks));
    }

    Owned dictionary(int depth)
    {
        std::vector<Owned> keys;
        std::vector<Owned> values;
        while (mXml.readNextStartElement()) {
            if (mXml.name() != QLatin1String("key"))
                return fail(QStringLiteral("a dictionary entry without <key>"));
            QString key;
            if (!text(key))
                return fail({});
            if (!mXml.readNextStartElement())
                return fail(QStringLiteral("the key \"%1\" has no value").arg(key));
            Owned entry = value(depth + 1);
            if (!entry.get())
                return Owned();
            keys.emplace_back(createString(key));
            values.push_back(std::move(entry));
        }
        if (mXml.hasError())
            return fail({});
        std::vector<const void *> keyRefs;
        std::vector<const void *> valueRefs;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keyRefs.push_back(keys[i].get());
            valueRefs.push_back(values[i].get());
        }
        return Owned(CFDictionaryCreate(nullptr, keyRefs.data(), valueRefs.data(), static_cast<CFIndex>(keys.size()),
                                        &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    }

    EntityRecorder mEntities;
    QXmlStreamReader mXml;
    QString mProblem;
};

CFErrorRef createReadError(const QString &problem)
{
    const CFStringRef description = createString(QStringLiteral("The data couldn't be read: ") + problem);
    const void *key = kCFErrorLocalizedDescriptionKey;
    const void *value = description;
    const CFDictionaryRef info =
        CFDictionaryCreate(nullptr, &key, &value, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const CFErrorRef error = CFErrorCreate(nullptr, &gDomainCocoa, kReadCorruptError, info);
    CFRelease(info);
    CFRelease(description);
    return error;
}

} // namespace

extern "C" {

const CFStringRef kCFErrorDomainCocoa = &gDomainCocoa;

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat *format, CFErrorRef *error)
{
    if (error)
        *error = nullptr;
    if (!checkAllocator(allocator, "CFPropertyListCreateWithData") ||
        !checkedObject(data, kDataTypeID, "CFPropertyListCreateWithData"))
        return nullptr;
    if (options != kCFPropertyListImmutable) {
        reportMisuse("CFPropertyListCreateWithData", "only immutable property lists are made");
        return nullptr;
    }
    const QByteArray xml(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), CFDataGetLength(data));
    Reader reader(xml);
    Owned root = reader.read();
    if (!root.get()) {
        if (error)
            *error = createReadError(reader.problem());
        return nullptr;
    }
    if (format)
        *format = kCFPropertyListXMLFormat_v1_0;
    return root.take();
}

} // extern "C"
