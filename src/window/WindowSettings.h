#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QSettings>

#include <optional>

// What the main window keeps between runs, in the user's configuration
// folder ($XDG_CONFIG_HOME/brindlewick/brindlewick.conf): its size and
// place, the widths of the list's columns, both check boxes and the folders
// searched last, and where searches do not look. Every change is written at once, since closing the window
// ends the process without unwinding.
class WindowSettings
{
public:
    WindowSettings();

    static constexpr qsizetype kRecentFolders = 10;

    [[nodiscard]] QByteArray geometry() const;
    void setGeometry(const QByteArray &geometry);

    [[nodiscard]] QByteArray columns() const;
    void setColumns(const QByteArray &state);

    // None until the user has set it once.
    [[nodiscard]] std::optional<bool> ignoreHidden() const;
    void setIgnoreHidden(bool on);
    [[nodiscard]] std::optional<bool> beepWhenFinished() const;
    void setBeepWhenFinished(bool on);

    // Searches stay on the start folder's file system.
    [[nodiscard]] bool stayOnThisVolume() const;
    void setStayOnThisVolume(bool on);
    // Globs of folders a search leaves out (see EmptyFolderSearch), bytes.
    [[nodiscard]] QByteArrayList excludedFolders() const;
    void setExcludedFolders(const QByteArrayList &patterns);

    // The folders searched last, the latest first, each once, at most
    // kRecentFolders; paths are bytes.
    [[nodiscard]] QByteArrayList recentFolders() const;
    void addRecentFolders(const QByteArrayList &folders);
    void clearRecentFolders();

private:
    [[nodiscard]] std::optional<bool> flag(const char *key) const;
    void setValue(const char *key, const QVariant &value);

    mutable QSettings mStore;
};
