#pragma once

#include "CFType.h"
#include "FolderItem.h"

#include <functional>

namespace CoreFoundation {

// A URL: its text as given and, for a relative text, the base it is resolved
// against. File URLs come from file items and from paths.
class CFURL : public CFType
{
public:
    // Copies one component of the URL; the caller owns the string (nil when
    // the component is absent).
    using CopyStringValueDelegate = std::function<CFStringRef(const CFURL &url)>;

    // Path styles of CreateFromFilesystemPath.
    enum PathStyle { POSIXPathStyle = 0, HFSPathStyle = 1 };

    CFURL(CFTypeRef ref, bool hasOwnership);
    // text parsed as a URL, relative to base when one is given; text that is
    // not a URL leaves the wrapper empty.
    CFURL(const CFURL *base, const QString &text);
    CFURL(const CFURL *base, const char *text) : CFURL(base, QString::fromUtf8(text)) {}
    explicit CFURL(const QString &text) : CFURL(nullptr, text) {}
    // The item's file URL; no item leaves the wrapper empty.
    explicit CFURL(const FolderItem &item);

    // A file URL for path in the given style. The path function is looked
    // up at run time: FunctionNotFoundException when it is missing.
    [[nodiscard]] static std::shared_ptr<CFURL> CreateFromFilesystemPath(const QString &path, int style,
                                                                        bool isFolder);
    [[nodiscard]] static std::shared_ptr<CFURL> CreateFromPOSIXPath(const QString &path, bool isFolder);
    [[nodiscard]] static std::shared_ptr<CFURL> CreateFromHFSPath(const QString &path, bool isFolder);

    // The URL resolved against its base; an empty wrapper for an empty one.
    [[nodiscard]] std::shared_ptr<CFURL> AbsoluteURL() const;
    // The URL with name appended to its path; an empty wrapper for an empty
    // one or a URL without a hierarchical path.
    [[nodiscard]] std::shared_ptr<CFURL> AppendComponent(const QString &name, bool isFolder) const;

    // The absolute URL text.
    [[nodiscard]] QString StringValue() const;
    // The URL text as stored, not resolved.
    [[nodiscard]] QString RelativeURL() const;
    // nil without base.
    [[nodiscard]] std::shared_ptr<CFURL> BaseURL() const;
    // The file-system path of a file URL, as UTF-8 text; empty when the URL
    // has none or it is longer than 65,535 bytes. PathBytes gives the exact
    // bytes, for names that are not UTF-8.
    [[nodiscard]] QString Path(bool resolveAgainstBase) const;
    [[nodiscard]] QByteArray PathBytes(bool resolveAgainstBase) const;
    // The file item of StringValue, aliases not resolved; no item when empty.
    [[nodiscard]] FolderItem Item() const;

    // Components, empty when absent.
    [[nodiscard]] QString HostName() const;
    [[nodiscard]] QString NetLocation() const;
    [[nodiscard]] QString Password() const;
    [[nodiscard]] QString Scheme() const;
    [[nodiscard]] QString UserName() const;
    // The query, percent-decoded except the escapes of the characters in
    // charactersToLeaveEscaped.
    [[nodiscard]] QString QueryString(const QString &charactersToLeaveEscaped) const;
    // copier's string as text; empty, without calling it, when empty.
    [[nodiscard]] QString StringValue(const CopyStringValueDelegate &copier) const;
    // -1 without port.
    [[nodiscard]] qint64 Port() const;
    [[nodiscard]] bool IsDecomposable() const;

    // The system's component copies (the query as written).
    [[nodiscard]] static CFStringRef CopyHostName(const CFURL &url);
    [[nodiscard]] static CFStringRef CopyNetLocation(const CFURL &url);
    [[nodiscard]] static CFStringRef CopyPassword(const CFURL &url);
    [[nodiscard]] static CFStringRef CopyQueryString(const CFURL &url);
    [[nodiscard]] static CFStringRef CopyScheme(const CFURL &url);
    [[nodiscard]] static CFStringRef CopyUserName(const CFURL &url);

    // StringValue.
    [[nodiscard]] QVariant VariantValue() const override;

protected:
    CFURL() = default;
    [[nodiscard]] quint32 ClassID() const override;
};

} // namespace CoreFoundation
