/*
 * Collects, at construction, sets of paths that must stay where they are, from the mount table,
 * the fstab, HOME and the desktop's user folders, and later answers which set a given folder is
 * in. The lookup only reads these sets, so a mount made afterwards shows only through the
 * descriptors passed with the path. Paths are matched as bytes, without following links.
 */
#include "ProtectedFolders.h"

#include "Mounts.h"
#include "PosixFs.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray trimmed(QByteArray path)
{
    // The size check spares the root: "/a//" becomes "/a", but "/" stays "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The user folders of user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config):
// lines XDG_NAME_DIR="$HOME/Name" or an absolute path. Without the file,
// the usual English names.
QSet<QByteArray> userFolders(const QByteArray &home)
{
    static const QByteArrayList kKeys{"DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC",
                                      "PICTURES", "PUBLICSHARE", "TEMPLATES", "VIDEOS"};
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // An unset variable gives an empty array, which fails this test just as a relative path does.
    if (!config.startsWith('/'))
        config = home + "/.config";
    const QByteArray file = config + "/user-dirs.dirs";
    QSet<QByteArray> folders;
    const int error = posixfs::readLines({file.constData(), static_cast<std::size_t>(file.size())}, 64 * 1024,
                                         [&](std::string_view view) {
                                             const QByteArray line = QByteArray(view.data(), qsizetype(view.size())).trimmed();
                                             for (const QByteArray &key : kKeys) {
                                                 const QByteArray prefix = "XDG_" + key + "_DIR=\"";
                                                 if (!line.startsWith(prefix) || !line.endsWith('"'))
                                                     continue;
                                                 // For XDG_MUSIC_DIR="$HOME/Music" this leaves
                                                 // $HOME/Music; dropping the 5 bytes of $HOME and
                                                 // prepending home /home/u gives /home/u/Music.
                                                 QByteArray value = line.mid(prefix.size()).chopped(1);
                                                 if (value.startsWith("$HOME"))
                                                     value = home + value.mid(5);
                                                 if (value.startsWith('/'))
                                                     folders.insert(trimmed(value));
                                             }
                                         });
    // Any read error brings in the usual names, not only a missing file; a readable file that
    // names no folder adds none.
    if (error != 0) {
        for (const char *name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"})
            folders.insert(home + '/' + name);
    }
    folders.remove(home); // a user folder set to the home itself protects only the home
    return folders;
}

} // namespace

ProtectedFolders::ProtectedFolders(const QByteArrayList &searched)
{
    for (const Mounts::Mount &mount : Mounts::all())
        mMountPoints.insert(trimmed(mount.mountPoint));
    for (const QByteArray &point : Mounts::fstabMountPoints())
        mMountPoints.insert(point);
    mHome = trimmed(qgetenv("HOME"));
    // Without an absolute HOME there are no user folders, and the empty mHome turns the home check
    // off.
    if (mHome.startsWith('/'))
        mUserFolders = userFolders(mHome);
    else
        mHome.clear();
    for (const QByteArray &folder : searched)
        mSearched.insert(trimmed(folder));
}

QString ProtectedFolders::reasonFor(const QByteArray &rawPath, int parentFd, int fd) const
{
    const QByteArray path = trimmed(rawPath);
    // The first match gives the reason, so a searched folder that is also a mount point is
    // reported as searched.
    if (mSearched.contains(path))
        return QStringLiteral("searched folder");
    if (mMountPoints.contains(path) || (parentFd >= 0 && fd >= 0 && Mounts::isMountPoint(parentFd, fd)))
        return QStringLiteral("mount point");
    const qsizetype slash = path.lastIndexOf('/');
    if (slash >= 0 && QByteArrayView(path).sliced(slash + 1) == QByteArrayView("lost+found")) {
        // For "/lost+found" the slash is at 0 and left(0) would be empty, hence the explicit root.
        const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
        const bool atTop = mMountPoints.contains(parent)
            || (parentFd >= 0 && Mounts::factsOf(parentFd).isMountRoot);
        if (atTop)
            return QStringLiteral("lost+found");
    }
    if (!mHome.isEmpty() && path == mHome)
        return QStringLiteral("home folder");
    if (mUserFolders.contains(path))
        return QStringLiteral("user folder");
    return {};
}
