/*
 * Looks up trashed items through their .trashinfo files. find() goes through the info folder, has
 * recordedPath() decode each entry, and turns the first match into the item's place under files.
 */
#include "TrashFolder.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TrashFolder {

QByteArray recordedPath(const QByteArray &infoFile, const QByteArray &volumeTop)
{
    const int fd = ::open(infoFile.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray contents;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        contents.append(buffer, n);
    ::close(fd);
    const QList<QByteArray> lines = contents.split('\n');
    // value(0) is safe on any list, and an empty or foreign file fails here.
    if (lines.value(0) != "[Trash Info]")
        return {};
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Path="))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5));
        // A relative path counts from the volume's top: with top "/mnt/v", "Path=a%20b" gives
        // "/mnt/v/a b".
        return path.startsWith('/') || volumeTop.isEmpty() ? path : volumeTop + '/' + path;
    }
    return {};
}

QByteArray find(const QByteArray &trash, const QByteArray &originalPath, const QByteArray &volumeTop)
{
    DIR *dir = ::opendir((trash + "/info").constData());
    if (!dir)
        return {};
    QByteArray found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".trashinfo"))
            continue;
        if (recordedPath(trash + "/info/" + name, volumeTop) == originalPath) {
            // sizeof counts the closing null, so 11 - 1 = 10 characters come off:
            // "a.txt.trashinfo" becomes "a.txt".
            found = trash + "/files/" + name.chopped(int(sizeof ".trashinfo") - 1);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool onDisk(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace TrashFolder
