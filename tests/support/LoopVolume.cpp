/*
 * Makes an ext4 file system in an image file and mounts it, for tests that need a volume of its
 * own. The constructor stops at the first step that fails and keeps the reason in mError; mRoot is
 * set once the mount has worked. The destructor unmounts before the temporary folder that holds
 * the image and mount point is deleted.
 */
#include "LoopVolume.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

bool run(const QString &program, const QStringList &args, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // A program that can't start, takes over 30 seconds, crashes or exits with a nonzero code
    // counts as failed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QLatin1String(": ") + QString::fromLocal8Bit(process.readAll()).trimmed()
                 + process.errorString();
        return false;
    }
    return true;
}

} // namespace

LoopVolume::LoopVolume()
{
    if (::geteuid() != 0) {
        mError = QStringLiteral("mounting needs root");
        return;
    }
    if (!mDir.isValid()) {
        mError = QStringLiteral("no temporary folder");
        return;
    }
    const QString image = mDir.filePath(QStringLiteral("volume.img"));
    const QString mountPoint = mDir.filePath(QStringLiteral("volume"));
    QFile file(image);
    // Resizing gives the image its 16 MiB without writing data; mkfs.ext4 then formats it.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024)) {
        mError = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    if (!QDir().mkdir(mountPoint) || !run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), image}, &mError)
        || !run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint}, &mError))
        return;
    mMounted = true;
    mRoot = QFile::encodeName(mountPoint);
}

LoopVolume::~LoopVolume()
{
    if (mMounted) {
        QString error;
        // If the volume is busy, the lazy unmount detaches it now and lets the kernel finish once
        // it is no longer in use.
        if (!run(QStringLiteral("umount"), {QString::fromLocal8Bit(mRoot)}, &error))
            (void)run(QStringLiteral("umount"), {QStringLiteral("-l"), QString::fromLocal8Bit(mRoot)}, &error);
    }
}
