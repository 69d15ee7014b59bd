/*
 * Finds the program that opens folders on this desktop and starts it once for each folder asked
 * for. openFolders takes the ranked ids from folderHandlers, settles on the first one that
 * commandFor can turn into a command line, and launches that command for each folder up to the
 * limit. The ids come from mimeapps.list files and desktop entries, which are read from disk again
 * on each call. The reporter and the launcher are the shared state: one mutex guards both, and
 * each is copied out before it is called.
 */
#include "FolderOpener.h"

#include "SystemLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QUrl>

#include <mutex>

namespace FolderOpener {

namespace {

const QString kFolderType = QStringLiteral("inode/directory");

std::mutex gHooksLock;
std::function<void(const QString &)> gReporter;
std::function<bool(const QStringList &)> gLauncher;

QString ownDesktopId()
{
    return QStringLiteral(BRINDLEWICK_APP_ID ".desktop");
}

// A value such as "/a::b:/c" gives /a and /c, since empty parts and relative paths are dropped.
// The fallback stands in only for an unset or empty variable, not for one whose parts were all
// dropped.
QStringList dirsFrom(const char *variable, const QString &fallback)
{
    QStringList dirs;
    const QString value = qEnvironmentVariable(variable);
    for (const QString &dir : (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (dir.startsWith(QLatin1Char('/')))
            dirs << dir;
    }
    return dirs;
}

QString homeDir(const char *variable, const QString &relative)
{
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : QDir::homePath() + QLatin1Char('/') + relative;
}

// The user's own folder comes first. folderHandlers keeps this order, so the user's choices rank
// before the system's.
QStringList configDirs()
{
    return QStringList{homeDir("XDG_CONFIG_HOME", QStringLiteral(".config"))}
        + dirsFrom("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

QStringList applicationDirs()
{
    QStringList dirs{homeDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications")};
    for (const QString &dir : dirsFrom("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs << dir + QStringLiteral("/applications");
    return dirs;
}

// The lines of one group of a key file: key to value, raw.
QHash<QString, QString> group(const QString &file, const QString &name)
{
    // A file that cannot be opened gives an empty hash, just like one without the group, so
    // callers need no check for a missing mimeapps.list.
    QHash<QString, QString> entries;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + name + QLatin1Char(']');
            continue;
        }
        // Only the first "=" splits the line: "Exec=env A=b app" gives the key Exec and the value
        // "env A=b app". A key that occurs twice keeps its last value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
            entries.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entries;
}

QStringList ids(const QString &list)
{
    return list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString desktopFile(const QString &id)
{
    // The first folder that has the id wins, so an entry in the user's folder hides a system entry
    // with the same id.
    for (const QString &dir : applicationDirs()) {
        const QString path = dir + QLatin1Char('/') + id;
        if (QFile::exists(path))
            return path;
        // "vendor-app.desktop" may live at vendor/app.desktop.
        const QString nested = dir + QLatin1Char('/') + QString(id).replace(QLatin1Char('-'), QLatin1Char('/'));
        if (QFile::exists(nested))
            return nested;
    }
    return {};
}

// Splits an Exec value as the desktop entry rules say: arguments apart at
// spaces, double quotes around an argument, and inside them \" \` \$ \\.
QStringList splitExec(const QString &exec)
{
    QStringList args;
    QString current;
    // any remembers that a quote was opened, so that "" yields an empty argument. An empty current
    // alone would look like a run of spaces, which yields none.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes the character after a backslash is taken as it is, so an escaped quote
            // does not end the argument. Outside quotes a backslash is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (any || !current.isEmpty())
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        args << current;
    return args;
}

void report(const QString &message)
{
    // The hook is copied under the lock and called after it is released, so a reporter may itself
    // call setReporter without a deadlock.
    std::function<void(const QString &)> reporter;
    {
        const std::lock_guard lock(gHooksLock);
        reporter = gReporter;
    }
    if (reporter)
        reporter(message);
    else
        SystemLog::write(message.toUtf8());
}

bool launch(const QStringList &command)
{
    std::function<bool(const QStringList &)> launcher;
    {
        const std::lock_guard lock(gHooksLock);
        launcher = gLauncher;
    }
    if (launcher)
        return launcher(command);
    // The first element is the program and the rest are its arguments, so command must not be
    // empty. No shell is involved: spaces in a folder's path need no quoting.
    return QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace

QStringList folderHandlers()
{
    QStringList handlers;
    QSet<QString> removed;
    // An id keeps the place where it was first added, so the order of the loops below is the
    // ranking. Ids without an installed desktop file are passed over.
    const auto add = [&](const QString &id) {
        if (id != ownDesktopId() && !removed.contains(id) && !handlers.contains(id) && !desktopFile(id).isEmpty())
            handlers << id;
    };
    QStringList lists;
    for (const QString &dir : configDirs())
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : applicationDirs())
        lists << dir + QStringLiteral("/mimeapps.list");
    // Removals are gathered from all the lists before anything is added, because add checks
    // against the finished set. An id removed in one list is thus left out wherever else it is
    // named.
    for (const QString &list : lists) {
        for (const QString &id : ids(group(list, QStringLiteral("Removed Associations")).value(kFolderType)))
            removed.insert(id);
    }
    for (const QString &list : lists) {
        for (const QString &id : ids(group(list, QStringLiteral("Default Applications")).value(kFolderType)))
            add(id);
    }
    for (const QString &list : lists) {
        for (const QString &id : ids(group(list, QStringLiteral("Added Associations")).value(kFolderType)))
            add(id);
    }
    // Programs that merely declare the type come last, by folder and then by file name.
    for (const QString &dir : applicationDirs()) {
        const QDir applications(dir);
        for (const QString &name : applications.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QHash<QString, QString> entry = group(applications.filePath(name), QStringLiteral("Desktop Entry"));
            if (ids(entry.value(QStringLiteral("MimeType"))).contains(kFolderType))
                add(name);
        }
    }
    return handlers;
}

QStringList commandFor(const QString &desktopId, const QByteArray &folder)
{
    const QString file = desktopFile(desktopId);
    if (file.isEmpty())
        return {};
    const QHash<QString, QString> entry = group(file, QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return {};
    QStringList command;
    bool placed = false;
    const QString path = QFile::decodeName(folder);
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    for (const QString &arg : splitExec(entry.value(QStringLiteral("Exec")))) {
        if (arg == QLatin1String("%f") || arg == QLatin1String("%F")) {
            command << path;
            placed = true;
        } else if (arg == QLatin1String("%u") || arg == QLatin1String("%U")) {
            command << url;
            placed = true;
        } else if (arg.size() == 2 && arg.startsWith(QLatin1Char('%'))) {
            continue; // %i, %c, %k and the deprecated codes
        } else {
            command << QString(arg).replace(QStringLiteral("%%"), QStringLiteral("%"));
        }
    }
    if (command.isEmpty())
        return {};
    // An Exec line without a field code still has to receive the folder: "app --new-window"
    // becomes app, --new-window, /tmp/a.
    if (!placed)
        command << path;
    return command;
}

void openFolders(const QByteArrayList &folders)
{
    if (folders.isEmpty())
        return;
    const QStringList handlers = folderHandlers();
    QString handler;
    // Trying the first folder is enough, since whether a command comes out empty depends on the
    // desktop entry and not on the folder.
    for (const QString &id : handlers) {
        if (!commandFor(id, folders.first()).isEmpty()) {
            handler = id;
            break;
        }
    }
    if (handler.isEmpty()) {
        report(QStringLiteral("No file manager was found to show %1.")
                   .arg(folders.size() == 1 ? QFile::decodeName(folders.first())
                                            : QStringLiteral("%1 folders").arg(folders.size())));
        return;
    }
    int failed = 0;
    // With 12 folders, ten are launched here and the other two are only counted in the report
    // below. A failed start does not stop the remaining ones.
    for (qsizetype i = 0; i < folders.size() && i < kMaxFolders; ++i) {
        if (!launch(commandFor(handler, folders[i])))
            ++failed;
    }
    if (failed > 0)
        report(QStringLiteral("%1 could not be started to show %2 folders.").arg(handler).arg(failed));
    if (folders.size() > kMaxFolders) {
        report(QStringLiteral("%1 folders were shown; %2 more were left, to open no more than %1 windows.")
                   .arg(kMaxFolders)
                   .arg(folders.size() - kMaxFolders));
    }
}

void setReporter(std::function<void(const QString &)> reporter)
{
    const std::lock_guard lock(gHooksLock);
    gReporter = std::move(reporter);
}

void setLauncherForTesting(std::function<bool(const QStringList &)> launcher)
{
    const std::lock_guard lock(gHooksLock);
    gLauncher = std::move(launcher);
}

} // namespace FolderOpener
