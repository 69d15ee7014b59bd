// NSString and NSURL.
#include "ObjcClasses.h"
#include "ObjcRuntime.h"

#include "FileUrl.h"
#include "PosixFs.h"

#include <QString>
#include <QUrl>

#include <sys/stat.h>

namespace {

// The bytes are kept as given, with no check that they are valid UTF-8.
class NSStringObject : public ObjcObject
{
public:
    NSStringObject(Class isa, std::string text) : ObjcObject(isa), utf8(std::move(text)) {}
    std::string utf8;
};

// Holds only the URL's text; a file path is worked out from it anew when one is needed.
class NSURLObject : public ObjcObject
{
public:
    NSURLObject(Class isa, std::string text) : ObjcObject(isa), absolute(std::move(text)) {}
    std::string absolute;
};

// Both are null until objc_registerFoundationClasses runs. An object made before that would carry
// a null isa, and no method could be found for it.
Class gNSString = nullptr;
Class gNSURL = nullptr;

id makeURL(std::string text)
{
    return std::make_shared<NSURLObject>(gNSURL, std::move(text));
}

// Gives nullptr for a value that is not an object, for nil and for an object of another class. The
// pointer is borrowed and good only while an id keeps the object alive.
const NSURLObject *asURL(const ObjcValue &v)
{
    const id *object = std::get_if<id>(&v);
    return object ? dynamic_cast<const NSURLObject *>(object->get()) : nullptr;
}

// A URL string of the form NSURL takes: an absolute URL with a scheme.
bool isWellFormedURL(const std::string &text)
{
    if (text.empty())
        return false;
    // Strict mode refuses text that the default mode would repair, such as a bare space. A
    // relative "docs/a.txt" parses as valid but has no scheme, so the second test turns it away.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

} // namespace

// Must not be called from the registration functions: the class lookup would enter the same
// call_once again and never return.
id NSStringFromUtf8(std::string_view text)
{
    (void)NSClassFromString("NSString"); // makes sure the classes exist
    return std::make_shared<NSStringObject>(gNSString, std::string(text));
}

// An object of another class also gives an empty string, so the result cannot tell nil from empty
// text.
std::string NSStringUtf8(const id &string)
{
    const auto *s = dynamic_cast<const NSStringObject *>(string.get());
    return s ? s->utf8 : std::string();
}

void objc_registerFoundationClasses(Class root)
{
    gNSString = objc_defineClass("NSString", root);
    gNSURL = objc_defineClass("NSURL", root);

    class_addClassMethod(gNSString, sel_registerName("stringWithUTF8String:"),
                         [](const ObjcValue &, std::span<const ObjcValue> args) -> ObjcValue {
                             const auto *text = static_cast<const char *>(objc_detail::fromValue<const void *>(args[0]));
                             if (!text)
                                 return {};
                             return NSStringFromUtf8(text);
                         });
    class_addMethod(gNSString, sel_registerName("UTF8String"),
                    [](const ObjcValue &self, std::span<const ObjcValue>) -> ObjcValue {
                        const auto *s = static_cast<const NSStringObject *>(std::get<id>(self).get());
                        // The pointer belongs to the string object and dangles once the last id to
                        // it is gone; a caller that needs the text longer must copy it.
                        return static_cast<const void *>(s->utf8.c_str());
                    });

    // +URLWithString: nil for a string that is not a well-formed URL.
    class_addClassMethod(gNSURL, sel_registerName("URLWithString:"),
                         [](const ObjcValue &, std::span<const ObjcValue> args) -> ObjcValue {
                             const std::string text = NSStringUtf8(objc_detail::fromValue<id>(args[0]));
                             // A nil argument arrives here as empty text and so gives nil too.
                             if (!isWellFormedURL(text))
                                 return {};
                             return makeURL(text);
                         });
    // +URLByResolvingAliasFileAtURL:options:error: an alias (symbolic link)
    // gives the URL of its target; any other existing item gives the URL
    // itself; nil when the item or the link's target is missing. The options
    // (no user interaction, no mounting) describe what this does anyway.
    class_addClassMethod(gNSURL, sel_registerName("URLByResolvingAliasFileAtURL:options:error:"),
                         [](const ObjcValue &, std::span<const ObjcValue> args) -> ObjcValue {
                             // Only the first argument is read: an error out-parameter stays as it
                             // was, and nil is the only sign of failure.
                             const NSURLObject *url = args.empty() ? nullptr : asURL(args[0]);
                             if (!url)
                                 return {};
                             const QByteArray path = FileUrl::toPath(QString::fromStdString(url->absolute));
                             if (path.isEmpty())
                                 return {};
                             const std::string_view pathView(path.constData(), static_cast<std::size_t>(path.size()));
                             struct stat st;
                             if (posixfs::lstatPath(pathView, st) != 0)
                                 return {};
                             // Only the last path component is tested. For "/a/link/f", where link
                             // points to a folder and f is a plain file, the URL comes back with
                             // link still in it.
                             if (!S_ISLNK(st.st_mode))
                                 return makeURL(url->absolute);
                             std::string target;
                             if (posixfs::resolveLinks(pathView, target) != 0)
                                 return {};
                             return makeURL(
                                 FileUrl::fromPath(QByteArray(target.data(), static_cast<qsizetype>(target.size())))
                                     .toStdString());
                         });
    class_addMethod(gNSURL, sel_registerName("absoluteString"),
                    [](const ObjcValue &self, std::span<const ObjcValue>) -> ObjcValue {
                        return NSStringFromUtf8(asURL(self)->absolute);
                    });
}
