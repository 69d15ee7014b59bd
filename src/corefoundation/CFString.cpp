/*
 * Carries text between QString and Core Foundation strings, using UTF-8 bytes with explicit
 * lengths in both directions, so embedded null characters survive. References that leave through
 * the cast operator are retained for the caller, while StringValue returns an independent copy.
 */
#include "CFString.h"

namespace CoreFoundation {

CFString::CFString(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFString::CFString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Empty text still makes a real string of length 0, which differs from a wrapper with a null
    // mRef. The false says that the bytes carry no byte order mark.
    AdoptNoVerify(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.constData()), utf8.size(),
                                          kCFStringEncodingUTF8, false),
                  true);
}

CFString::CFString(CFStringRef ref)
{
    AdoptChecked(ref, false);
}

quint32 CFString::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFStringGetTypeID());
    return typeID;
}

CFString::operator CFStringRef() const
{
    // CFRetain must not be given null, hence the test.
    return mRef ? static_cast<CFStringRef>(CFRetain(mRef)) : nullptr;
}

QString CFString::StringValue() const
{
    if (!mRef)
        return {};
    const auto string = static_cast<CFStringRef>(mRef);
    const CFRange all = ::CFRangeMake(0, CFStringGetLength(string));
    CFIndex size = 0;
    // With no buffer this pass only measures. The range counts UTF-16 units and size counts bytes:
    // "aé€" has 3 units and needs 1 + 2 + 3 = 6 bytes.
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &size);
    QByteArray utf8(size, Qt::Uninitialized);
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8 *>(utf8.data()), size,
                     &size);
    // The second pass sets size to the bytes it actually wrote, so the buffer is cut to that
    // before decoding.
    utf8.truncate(size);
    return QString::fromUtf8(utf8);
}

QVariant CFString::VariantValue() const
{
    return StringValue();
}

} // namespace CoreFoundation
