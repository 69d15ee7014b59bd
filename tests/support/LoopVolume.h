#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A small ext4 file system in an image file, loop-mounted for one test: a
// volume of its own, with its own Trash folder. Mounting needs root and a
// machine that allows loop devices; isMounted() tells whether it worked.
class LoopVolume
{
public:
    LoopVolume();
    ~LoopVolume();
    LoopVolume(const LoopVolume &) = delete;
    LoopVolume &operator=(const LoopVolume &) = delete;

    [[nodiscard]] bool isMounted() const { return mMounted; }
    // Why it could not be mounted.
    [[nodiscard]] QString error() const { return mError; }
    // The mount point, absolute, no trailing separator.
    [[nodiscard]] QByteArray root() const { return mRoot; }

private:
    QTemporaryDir mDir;
    QByteArray mRoot;
    bool mMounted = false;
    QString mError;
};
