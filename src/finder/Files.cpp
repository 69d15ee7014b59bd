/*
 * Resolves aliases to their targets and tells whether a path lies in a trash folder. FollowAlias
 * resolves through the parent folder or through NSURL, then has Canonical tidy the result. The
 * trash test works on path text alone, with the user's data folder passed in, so it needs no
 * access to the files.
 */
#include "Files.h"

#include "ObjcRuntime.h"
#include "PosixFs.h"

#include <QtGlobal>

#include <exception>

namespace {

// Looks the item up again by name in its parent, this time following the link. An error code, an
// absent result and an exception all come out as an absent item.
FolderItem followByParent(const FolderItem &item)
{
    try {
        int error = 0;
        FolderItem resolved = item.parent().child(item.name(), true, &error);
        if (!resolved || error != 0)
            return {};
        return resolved;
    } catch (const std::exception &) {
        return {};
    }
}

FolderItem followByNSURL(const FolderItem &item)
{
    const Class nsurl = NSClassFromString("NSURL");
    const id url = objc_msgSend<id>(nsurl, sel_registerName("URLWithString:"),
                                    NSStringFromUtf8(item.urlString().toStdString()));
    // Text that doesn't parse as a URL gives the alias itself back, while a target that can't be
    // resolved gives an absent item.
    if (!url)
        return item;
    // No user interaction (0x100), no mounting of volumes (0x200).
    constexpr std::int64_t kOptions = 0x100 | 0x200;
    const id target = objc_msgSend<id>(nsurl, sel_registerName("URLByResolvingAliasFileAtURL:options:error:"), url,
                                       kOptions, nullptr);
    if (!target)
        return {};
    const id text = objc_msgSend<id>(target, sel_registerName("absoluteString"));
    return FolderItem::fromUrl(QString::fromStdString(NSStringUtf8(text)));
}

// Whether path has a component of the form ".Trash-<digits>" followed by
// "/files/" and more.
bool insideVolumeTrash(const QByteArray &path)
{
    static const QByteArray kMarker = "/.Trash-";
    qsizetype from = 0;
    while (true) {
        const qsizetype at = path.indexOf(kMarker, from);
        if (at < 0)
            return false;
        qsizetype i = at + kMarker.size();
        const qsizetype digitsStart = i;
        while (i < path.size() && path.at(i) >= '0' && path.at(i) <= '9')
            ++i;
        static const QByteArray kFiles = "/files/";
        // Needs at least one digit and something after "/files/", so the folder itself doesn't
        // count. In "/mnt/.Trash-1000/files/a" the marker starts at 4, the digits run from 12 to
        // 16 and "/files/" ends at 23; the length of 24 is greater, so it matches.
        if (i > digitsStart && path.mid(i, kFiles.size()) == kFiles && path.size() > i + kFiles.size())
            return true;
        // A failed match doesn't end the search: a later component may still fit, as in
        // "/.Trash-x/.Trash-5/files/a".
        from = at + 1;
    }
}

} // namespace

FolderItem Files::FollowAlias(const FolderItem &item, bool useNSURL)
{
    if (!item.isAlias() || !item.parent())
        return item;
    const FolderItem target = useNSURL ? followByNSURL(item) : followByParent(item);
    // A relative link leads through its own folder ("links/../tree/a").
    return target ? Canonical(target) : target;
}

FolderItem Files::Canonical(const FolderItem &item)
{
    if (!item)
        return item;
    const QByteArray path = item.nativePath();
    std::string canonical;
    // When the path can't be made canonical, the item is returned as it was, so callers still have
    // something to work with.
    if (posixfs::canonicalPath({path.constData(), static_cast<std::size_t>(path.size())}, canonical) != 0)
        return item;
    if (canonical.size() == static_cast<std::size_t>(path.size()) && path == QByteArrayView(canonical))
        return item;
    return FolderItem::fromPath(QByteArray(canonical.data(), static_cast<qsizetype>(canonical.size())));
}

QByteArray Files::dataHome()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    // Only an absolute value counts; an unset, empty or relative one falls back to the folder
    // under HOME.
    if (xdg.startsWith('/'))
        return xdg;
    return qgetenv("HOME") + "/.local/share";
}

bool Files::IsInsideTrashPath(const QByteArray &path, const QByteArray &home)
{
    // This prefix is common to the three forms tested inside, so most paths skip those searches.
    if (path.contains("/.Trash")) {
        if (path.contains("/.Trash/") || path.contains("/.Trashes/"))
            return true;
        if (insideVolumeTrash(path))
            return true;
    }
    QByteArray userTrash = home;
    // Without the trimming, "/home/u/.local/share/" would give a double slash before "Trash" and
    // match no normal path.
    while (userTrash.endsWith('/'))
        userTrash.chop(1);
    userTrash += "/Trash/files/";
    // An empty home would turn the prefix into "/Trash/files/", hence the test on the untrimmed
    // value. The length test leaves out the files folder itself.
    return !home.isEmpty() && path.startsWith(userTrash) && path.size() > userTrash.size();
}

bool Files::IsInsideTrash(const FolderItem &item)
{
    return IsInsideTrashPath(item.nativePath(), dataHome());
}
