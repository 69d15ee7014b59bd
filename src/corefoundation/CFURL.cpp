/*
 * Wraps URL objects, built from text, file items or file-system paths, and reads their parts back
 * as text. Each derived URL is a new wrapper; the original is not changed. Results of Create and
 * Copy functions are adopted as owned, results of Get functions as borrowed, and mixing the two up
 * would leak or over-release. The component getters share one route: a copier function returns an
 * owned string, and StringValue turns it into text after checking that there is a URL to read.
 */
#include "CFURL.h"

#include "CFString.h"
#include "Carbon.h"

namespace CoreFoundation {

namespace {

CFURLRef urlRef(CFTypeRef ref)
{
    return static_cast<CFURLRef>(ref);
}

// An owned string as text.
QString takeString(CFStringRef string)
{
    // The temporary wrapper takes over the string's retain and releases it at the end of the
    // statement. Nil, meaning an absent component, becomes empty text.
    return string ? CFString(string, true).StringValue() : QString();
}

} // namespace

CFURL::CFURL(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFURL::CFURL(const CFURL *base, const QString &text)
{
    const CFString string(text);
    // Without a string there is nothing to parse, so the wrapper stays empty and the create call
    // is not made.
    if (string.IsNULL())
        return;
    // No type check is needed, since the call can only return a URL or nil. A base wrapper that is
    // itself empty passes nil and so acts like no base.
    AdoptNoVerify(CFURLCreateWithString(nullptr, static_cast<CFStringRef>(string.Reference()),
                                        base ? urlRef(base->Reference()) : nullptr),
                  true);
}

CFURL::CFURL(const FolderItem &item)
{
    if (item.isNull())
        return;
    // The item's URL text is percent-escaped, so every byte of its path,
    // UTF-8 or not, survives.
    const CFString string(item.urlString());
    AdoptNoVerify(CFURLCreateWithString(nullptr, static_cast<CFStringRef>(string.Reference()), nullptr), true);
}

quint32 CFURL::ClassID() const
{
    // Looked up once and kept, as a type ID doesn't change while the process runs.
    static const auto typeID = static_cast<quint32>(CFURLGetTypeID());
    return typeID;
}

std::shared_ptr<CFURL> CFURL::CreateFromFilesystemPath(const QString &path, int style, bool isFolder)
{
    using CreateWithFileSystemPath = CFURLRef (*)(CFAllocatorRef, CFStringRef, CFURLPathStyle, Boolean);
    // The lookup throws before anything has been created, so a missing function leaves nothing to
    // release. The cast must match the function's real signature, which the compiler can't check.
    const auto create = reinterpret_cast<CreateWithFileSystemPath>(
        Carbon::RequireFunction("CFURLCreateWithFileSystemPath"));
    const CFString string(path);
    // A nil result passes the type check, so a path that can't be turned into a URL gives an empty
    // wrapper, not a null pointer.
    return std::make_shared<CFURL>(create(kCFAllocatorDefault, static_cast<CFStringRef>(string.Reference()), style,
                                          isFolder),
                                   true);
}

std::shared_ptr<CFURL> CFURL::CreateFromPOSIXPath(const QString &path, bool isFolder)
{
    return CreateFromFilesystemPath(path, POSIXPathStyle, isFolder);
}

std::shared_ptr<CFURL> CFURL::CreateFromHFSPath(const QString &path, bool isFolder)
{
    return CreateFromFilesystemPath(path, HFSPathStyle, isFolder);
}

std::shared_ptr<CFURL> CFURL::AbsoluteURL() const
{
    if (!mRef)
        return std::make_shared<CFURL>(nullptr, false);
    return std::make_shared<CFURL>(CFURLCopyAbsoluteURL(urlRef(mRef)), true);
}

std::shared_ptr<CFURL> CFURL::AppendComponent(const QString &name, bool isFolder) const
{
    if (!mRef)
        return std::make_shared<CFURL>(nullptr, false);
    const CFString component(name);
    return std::make_shared<CFURL>(CFURLCreateCopyAppendingPathComponent(
                                       nullptr, urlRef(mRef), static_cast<CFStringRef>(component.Reference()),
                                       isFolder),
                                   true);
}

QString CFURL::StringValue() const
{
    if (!mRef)
        return {};
    // Once resolved, the URL has no base left, so its stored text is the whole URL. For example,
    // "c" on a base with the path "/a/b" resolves to the path "/a/c".
    return AbsoluteURL()->RelativeURL();
}

QString CFURL::RelativeURL() const
{
    if (!mRef)
        return {};
    return CFString(CFURLGetString(urlRef(mRef))).StringValue();
}

std::shared_ptr<CFURL> CFURL::BaseURL() const
{
    const CFURLRef base = mRef ? CFURLGetBaseURL(urlRef(mRef)) : nullptr;
    // The base belongs to this URL, so the new wrapper takes its own retain and can outlive it. No
    // base gives a null pointer, not an empty wrapper: test it before use.
    return base ? std::make_shared<CFURL>(base, false) : nullptr;
}

QByteArray CFURL::PathBytes(bool resolveAgainstBase) const
{
    if (!mRef)
        return {};
    // Grows the buffer until the path fits: 1,024 bytes doubling up to
    // 65,536, seven tries at most.
    for (qsizetype size = 1024; size < 65537; size *= 2) {
        QByteArray buffer(size, '\0');
        // The call returns false both for a buffer that is too small and for a URL without a path,
        // so the latter goes through all seven sizes before the empty result. On success the copy
        // stops at the first zero byte: "/tmp" comes back as 4 bytes, not 1,024.
        if (CFURLGetFileSystemRepresentation(urlRef(mRef), resolveAgainstBase, reinterpret_cast<UInt8 *>(buffer.data()),
                                             size))
            return QByteArray(buffer.constData());
    }
    return {};
}

QString CFURL::Path(bool resolveAgainstBase) const
{
    // Bytes that are not valid UTF-8 turn into replacement characters, so this text can't always
    // be used to reach the file again.
    return QString::fromUtf8(PathBytes(resolveAgainstBase));
}

FolderItem CFURL::Item() const
{
    if (!mRef)
        return {};
    // Uses the absolute text, so a relative URL leads to the item its base points to.
    return FolderItem::fromUrl(StringValue());
}

QString CFURL::HostName() const
{
    return StringValue(CopyHostName);
}

QString CFURL::NetLocation() const
{
    return StringValue(CopyNetLocation);
}

QString CFURL::Password() const
{
    return StringValue(CopyPassword);
}

QString CFURL::Scheme() const
{
    return StringValue(CopyScheme);
}

QString CFURL::UserName() const
{
    return StringValue(CopyUserName);
}

QString CFURL::QueryString(const QString &charactersToLeaveEscaped) const
{
    // Capturing by reference works because StringValue calls the lambda before this method
    // returns.
    return StringValue([&charactersToLeaveEscaped](const CFURL &url) {
        const CFString keep(charactersToLeaveEscaped);
        return CFURLCopyQueryString(urlRef(url.Reference()), static_cast<CFStringRef>(keep.Reference()));
    });
}

QString CFURL::StringValue(const CopyStringValueDelegate &copier) const
{
    // The copiers pass the reference on without testing it, so this is the check that keeps nil
    // from the system calls. An empty std::function would throw when called, so it gives empty
    // text as well.
    if (!mRef || !copier)
        return {};
    return takeString(copier(*this));
}

qint64 CFURL::Port() const
{
    // An empty wrapper gives the same -1 as a URL without a port.
    return mRef ? CFURLGetPortNumber(urlRef(mRef)) : -1;
}

bool CFURL::IsDecomposable() const
{
    return mRef && CFURLCanBeDecomposed(urlRef(mRef));
}

// Like the other copiers below, expects a URL that holds a reference, and returns a string the
// caller must release.
CFStringRef CFURL::CopyHostName(const CFURL &url)
{
    return CFURLCopyHostName(urlRef(url.Reference()));
}

CFStringRef CFURL::CopyNetLocation(const CFURL &url)
{
    return CFURLCopyNetLocation(urlRef(url.Reference()));
}

CFStringRef CFURL::CopyPassword(const CFURL &url)
{
    return CFURLCopyPassword(urlRef(url.Reference()));
}

CFStringRef CFURL::CopyQueryString(const CFURL &url)
{
    // The nil argument leaves all percent escapes in place, unlike QueryString, which decodes
    // them.
    return CFURLCopyQueryString(urlRef(url.Reference()), nullptr);
}

CFStringRef CFURL::CopyScheme(const CFURL &url)
{
    return CFURLCopyScheme(urlRef(url.Reference()));
}

CFStringRef CFURL::CopyUserName(const CFURL &url)
{
    return CFURLCopyUserName(urlRef(url.Reference()));
}

QVariant CFURL::VariantValue() const
{
    // An empty wrapper gives a variant holding an empty string, not the invalid variant of the
    // base class.
    return StringValue();
}

} // namespace CoreFoundation
