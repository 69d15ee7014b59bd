#pragma once

#include <QByteArray>
#include <QDir>
#include <QStringList>

#include <unistd.h>

// The process's open descriptors, as /proc/self/fd names them (the one the
// listing itself takes among them, so compare counts taken alike).
inline QStringList openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
}

inline int openDescriptorCount()
{
    return static_cast<int>(openDescriptors().size());
}

// Whether a descriptor of the file at path, or of anything inside it, is open.
inline bool isHeldOpen(const QByteArray &path)
{
    for (const QString &fd : openDescriptors()) {
        char target[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + fd.toLatin1()).constData(), target, sizeof target);
        const QByteArray at(target, n > 0 ? static_cast<qsizetype>(n) : 0);
        if (at == path || at.startsWith(path + '/'))
            return true;
    }
    return false;
}
