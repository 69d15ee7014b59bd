// NSWindow and NSWorkspace.
//
// Window tabbing does not exist on Linux, so NSWindow has no
// "setAllowsAutomaticWindowTabbing:" and callers that ask first do nothing.
//
// NSWorkspace's file viewer is the desktop's file manager, reached through
// org.freedesktop.FileManager1: the workspace responds to
// "activateFileViewerSelectingURLs:" only while a file manager answers
// there, so that callers who ask first can take another way.
#include "ObjcClasses.h"
#include "ObjcRuntime.h"

#include "CFStandIn.h"
#include "FileManager1.h"
#include "FileUrl.h"
#include "FolderOpener.h"
#include "SystemLog.h"

#include <QThreadPool>

#include <algorithm>

#include <QStringList>

#include <vector>

namespace {

// The text of a CFString as UTF-8.
QString stringOf(CFStringRef string)
{
    if (!string)
        return {};
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8))
        return {};
    return QString::fromUtf8(buffer.data());
}

// The URL strings of the CFURLs of a CFArray, in order; other elements are
// left out.
QStringList urlStrings(CFArrayRef array)
{
    QStringList urls;
    if (!array || CFGetTypeID(array) != CFArrayGetTypeID())
        return urls;
    const CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i) {
        const CFTypeRef value = CFArrayGetValueAtIndex(array, i);
        if (value && CFGetTypeID(value) == CFURLGetTypeID()) {
            const auto url = static_cast<CFURLRef>(value);
            CFURLRef absolute = CFURLCopyAbsoluteURL(url);
            urls << stringOf(CFURLGetString(absolute ? absolute : url));
            if (absolute)
                CFRelease(absolute);
        }
    }
    return urls;
}

class NSWorkspaceObject : public ObjcObject
{
public:
    using ObjcObject::ObjcObject;
};

} // namespace

void objc_registerAppKitClasses(Class root)
{
    objc_defineClass("NSWindow", root);

    const Class workspace = objc_defineClass("NSWorkspace", root);
    const SEL activate = sel_registerName("activateFileViewerSelectingURLs:");

    class_addClassMethod(workspace, sel_registerName("sharedWorkspace"),
                         [](const ObjcValue &self, std::span<const ObjcValue>) -> ObjcValue {
                             static const id shared = std::make_shared<NSWorkspaceObject>(std::get<Class>(self));
                             return shared;
                         });
    class_addMethod(workspace, sel_registerName("respondsToSelector:"),
                    [activate](const ObjcValue &self, std::span<const ObjcValue> args) -> ObjcValue {
                        const SEL sel = args.empty() ? nullptr : objc_detail::fromValue<SEL>(args[0]);
                        if (sel == activate)
                            return std::int64_t{FileManager1::isOwned() ? 1 : 0};
                        return std::int64_t{class_respondsToSelector(std::get<id>(self)->isa(), sel) ? 1 : 0};
                    });
    // -activateFileViewerSelectingURLs: takes an array of URLs (a CFArray of
    // CFURLs) and gives no result.
    // The request goes out on another thread: a file manager that is slow
    // to answer never holds the caller. One that does not take it has the
    // items' folders opened instead, and the log says why.
    class_addMethod(workspace, activate, [](const ObjcValue &, std::span<const ObjcValue> args) -> ObjcValue {
        const auto *array = args.empty() ? nullptr : objc_detail::fromValue<const void *>(args[0]);
        const QStringList urls = urlStrings(static_cast<CFArrayRef>(array));
        if (!urls.isEmpty()) {
            QThreadPool::globalInstance()->start([urls] {
                if (FileManager1::showItems(urls))
                    return;
                SystemLog::write("The file manager did not take ShowItems; opening the folders instead");
                QByteArrayList folders;
                for (const QString &url : urls) {
                    const QByteArray path = FileUrl::toPath(url);
                    const QByteArray folder = path.left(std::max<qsizetype>(1, path.lastIndexOf('/')));
                    if (!folders.contains(folder))
                        folders << folder;
                }
                FolderOpener::openFolders(folders);
            });
        }
        return {};
    });
}
