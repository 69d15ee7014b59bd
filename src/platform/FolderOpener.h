#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>

// Opens folders with the desktop's folder handler, for when no file manager
// answers org.freedesktop.FileManager1. The handler is found by the XDG
// MIME applications rules for "inode/directory" (the default first, then
// added associations, then every application that declares the type), and
// is never this application, whose desktop entry declares folders too: a
// folder shown "in the file manager" must not start a search instead.
namespace FolderOpener {

// At most this many folders are opened at once.
inline constexpr int kMaxFolders = 10;

// The desktop file ids that open folders, best first, this application's
// left out.
[[nodiscard]] QStringList folderHandlers();

// The command line of the desktop entry id for opening folder: its Exec
// line split as the desktop entry rules say, with %f, %F, %u and %U
// standing for the folder, the other field codes dropped. Empty when the
// entry is missing, hidden, or has no Exec line.
[[nodiscard]] QStringList commandFor(const QString &desktopId, const QByteArray &folder);

// Opens up to kMaxFolders of folders with the first handler; the rest are
// left. Says what happened through the reporter: when no handler exists,
// and when folders were left.
void openFolders(const QByteArrayList &folders);

// Where openFolders says what went wrong; by default the system log. The
// application shows it to the user.
void setReporter(std::function<void(const QString &message)> reporter);

// Tests see the command lines here instead of their being started.
void setLauncherForTesting(std::function<bool(const QStringList &command)> launcher);

} // namespace FolderOpener
