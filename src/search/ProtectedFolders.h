#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>
#include <QString>

// Folders that a clean-up never moves or deletes, even when they are empty,
// because the system or the desktop needs them where they are: mount points
// (mounted now, or named in /etc/fstab), "lost+found" at the top of a file
// system, the user's home and the desktop's user folders (Desktop,
// Documents, Downloads, Music, Pictures, Public, Templates, Videos, from
// user-dirs.dirs), and the searched folders themselves. The search still
// finds and lists them; only acting on them is refused.
class ProtectedFolders
{
public:
    // Reads the mount table, the fstab and the user folders now.
    explicit ProtectedFolders(const QByteArrayList &searched = {});

    // Why the folder at path (absolute, canonical) is protected, in a few
    // words ("mount point", "lost+found", "home folder", "user folder",
    // "searched folder"); empty when it is not. With the folder open as fd
    // in its parent open as parentFd, a mount point is also told by the
    // kernel, bind mounts included.
    [[nodiscard]] QString reasonFor(const QByteArray &path, int parentFd = -1, int fd = -1) const;

private:
    QSet<QByteArray> mMountPoints;
    QSet<QByteArray> mUserFolders;
    QByteArray mHome;
    QSet<QByteArray> mSearched;
};
