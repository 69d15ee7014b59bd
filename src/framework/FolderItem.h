#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <memory>

// A reference to a file or folder by location. Copies share one item, and an
// item lives as long as anyone holds it; a default-constructed FolderItem is
// "no item".
//
// Paths are bytes and may be longer than PATH_MAX. Entries are judged as the
// disk holds them: a symbolic link (the alias of this platform) is never a
// folder and is resolved only when asked to.
class FolderItem
{
public:
    FolderItem() = default;

    // The item at path; a relative path is taken from the current folder.
    // Trailing separators are dropped. An empty path, or a relative one when
    // the current folder is gone, gives no item.
    [[nodiscard]] static FolderItem fromPath(const QByteArray &path);
    // The item of a "file://" URL (empty or "localhost" host); no item for
    // any other URL. Percent-escapes decode to the exact bytes of the path.
    [[nodiscard]] static FolderItem fromUrl(const QString &url);

    [[nodiscard]] bool isNull() const { return !d; }
    explicit operator bool() const { return d != nullptr; }

    // Whether the item is still on disk (a dangling link exists as a link).
    [[nodiscard]] bool exists() const;
    // Whether the item is a folder; a link to a folder is not.
    [[nodiscard]] bool isDirectory() const;
    // Whether the user sees the item: not a "." name, not "Icon\r", not
    // listed in its folder's ".hidden" file.
    [[nodiscard]] bool isVisible() const;
    // Whether the item is a symbolic link.
    [[nodiscard]] bool isAlias() const;

    [[nodiscard]] QByteArray name() const;
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] FolderItem parent() const;

    // Lists the folder afresh and returns its number of entries, invisible
    // ones included; 0 when it cannot be listed (see listError).
    [[nodiscard]] int count() const;
    // The n-th entry (1-based) of the latest listing, unresolved; no item
    // when n is beyond it. Lists the folder if it was never listed.
    [[nodiscard]] FolderItem item(int n) const;
    // errno of the latest listing, 0 when it succeeded.
    [[nodiscard]] int listError() const;

    // The entry called name inside this folder, whether or not it exists
    // (*error: 0 when it does, else errno). With resolveAlias a link is
    // followed to its target, and a link that leads nowhere gives no item.
    // A name that is empty or holds "/" gives no item (EINVAL).
    [[nodiscard]] FolderItem child(const QByteArray &name, bool resolveAlias, int *error = nullptr) const;

    // The item a symbolic link points to, through every link in a row; the
    // item itself when it is not a link; no item when a link leads nowhere.
    [[nodiscard]] FolderItem resolved(int *error = nullptr) const;

    [[nodiscard]] QByteArray nativePath() const;
    [[nodiscard]] QString displayPath() const;
    [[nodiscard]] QString urlString() const;

    // Same location.
    friend bool operator==(const FolderItem &a, const FolderItem &b);

    // An entry as a folder listing saw it: its type and visibility are taken
    // from the listing instead of asking the disk again.
    [[nodiscard]] static FolderItem fromListing(const QByteArray &path, unsigned char type, bool visible);

private:
    struct Data;
    explicit FolderItem(std::shared_ptr<Data> data) : d(std::move(data)) {}
    [[nodiscard]] unsigned char diskType() const;

    std::shared_ptr<Data> d;
};

Q_DECLARE_METATYPE(FolderItem)
