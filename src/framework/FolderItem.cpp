/*
 * Refers to files and folders by absolute byte path and answers questions about them from the disk
 * or from what a folder listing recorded. Copies of an item share one Data block, whose path and
 * listed facts never change; only its latest listing is replaced, atomically. count() takes a new
 * listing, item() reads entries out of the stored one and listError() reports how it went. Items
 * made by item() carry their type and visibility with them, while items made from a path ask the
 * disk at each question.
 */
#include "FolderItem.h"

#include "ByteText.h"
#include "FileUrl.h"
#include "Invisibility.h"
#include "PosixFs.h"

#include <QDir>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace {

struct Listing
{
    posixfs::DirectoryListing entries;
    Invisibility invisibility;
    int error = 0;
};

// Borrows the bytes without copying, so the array must outlive the view.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Adds a separator only where the folder lacks one: "/" and "etc" give "/etc", not "//etc".
QByteArray joinPath(const QByteArray &folder, QByteArrayView name)
{
    QByteArray path;
    path.reserve(folder.size() + name.size() + 1);
    path += folder;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

// Negative, so it can't collide with a listed type, which arrives as an unsigned char, or with a
// visibility of 0 or 1.
constexpr int kUnknown = -1;

} // namespace

struct FolderItem::Data
{
    explicit Data(QByteArray p) : path(std::move(p)) {}
    Data(QByteArray p, int type, int visible) : path(std::move(p)), listedType(type), listedVisible(visible) {}

    const QByteArray path;
    const int listedType = kUnknown;    // DT_* as the parent's listing saw it
    const int listedVisible = kUnknown; // 0 or 1 as the parent's listing saw it

    // The latest listing, shared between threads. An atomic pointer rather
    // than a lock beside it: a list of found folders holds many items, and
    // few are ever listed.
    std::atomic<std::shared_ptr<const Listing>> listing;
};

FolderItem FolderItem::fromPath(const QByteArray &path)
{
    if (path.isEmpty())
        return {};
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        // From the real current folder, whatever its length; never from "/"
        // when it is gone.
        std::string full;
        if (posixfs::absolutePath(view(path), full) != 0)
            return {};
        absolute = QByteArray(full.data(), static_cast<qsizetype>(full.size()));
    }
    // "/usr//" becomes "/usr"; the size test keeps the root from being emptied. name() and
    // parent() rely on there being no trailing separator.
    while (absolute.size() > 1 && absolute.endsWith('/'))
        absolute.chop(1);
    return FolderItem(std::make_shared<Data>(std::move(absolute)));
}

// Takes the path as it stands, without the clean-up of fromPath(), so it must already be absolute
// and free of trailing separators.
FolderItem FolderItem::fromListing(const QByteArray &path, unsigned char type, bool visible)
{
    return FolderItem(std::make_shared<Data>(path, type, visible ? 1 : 0));
}

FolderItem FolderItem::fromUrl(const QString &url)
{
    return fromPath(FileUrl::toPath(url));
}

bool FolderItem::exists() const
{
    struct stat st;
    return d && posixfs::lstatPath(view(d->path), st) == 0;
}

unsigned char FolderItem::diskType() const
{
    struct stat st;
    if (!d || posixfs::lstatPath(view(d->path), st) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    // Anything neither folder nor link, devices and sockets included, counts as a plain file here.
    return DT_REG;
}

bool FolderItem::isDirectory() const
{
    if (!d)
        return false;
    // A listed type wins over the disk and stays as it was listed, even if the entry is replaced
    // later.
    return (d->listedType != kUnknown ? d->listedType : diskType()) == DT_DIR;
}

bool FolderItem::isAlias() const
{
    if (!d)
        return false;
    return (d->listedType != kUnknown ? d->listedType : diskType()) == DT_LNK;
}

bool FolderItem::isVisible() const
{
    if (!d)
        return false;
    if (d->listedVisible != kUnknown)
        return d->listedVisible == 1;
    if (d->path == "/")
        return true;
    const QByteArray own = name();
    // The name alone is tested first, which spares reading the folder's own rules for names that
    // are invisible anywhere.
    if (Invisibility::isInvisibleName(view(own)))
        return false;
    std::string_view folder, last;
    posixfs::splitPath(view(d->path), folder, last);
    return !Invisibility::forFolderPath(folder).isInvisible(view(own));
}

QByteArray FolderItem::name() const
{
    if (!d)
        return {};
    if (d->path == "/")
        return d->path;
    return d->path.mid(d->path.lastIndexOf('/') + 1);
}

QString FolderItem::displayName() const
{
    return ByteText::toDisplayText(name());
}

FolderItem FolderItem::parent() const
{
    if (!d || d->path == "/")
        return {};
    const qsizetype slash = d->path.lastIndexOf('/');
    // The parent of "/usr" has its slash at 0 and would come out empty, which fromPath() turns
    // into no item; hence the explicit "/".
    return fromPath(slash == 0 ? QByteArray("/") : d->path.left(slash));
}

int FolderItem::count() const
{
    if (!d)
        return 0;
    auto listing = std::make_shared<Listing>();
    int error = 0;
    UniqueFd fd = posixfs::openDirectory(view(d->path), error);
    if (fd) {
        error = posixfs::readDirectory(fd.get(), listing->entries);
        // A listing that broke off midway is dropped whole, so a nonzero error goes with zero
        // entries.
        if (error == 0)
            listing->invisibility = Invisibility::forFolder(fd.get());
        else
            listing->entries.clear();
    }
    listing->error = error;
    // Read before the move below, which leaves the local pointer empty.
    const int entries = static_cast<int>(listing->entries.size());
    // Failures are stored too, so item() finds a listing and does not retry by itself. Readers
    // holding the previous listing keep it alive until they let go.
    d->listing.store(std::move(listing));
    return entries;
}

int FolderItem::listError() const
{
    if (!d)
        return EINVAL;
    const std::shared_ptr<const Listing> listing = d->listing.load();
    return listing ? listing->error : 0;
}

FolderItem FolderItem::item(int n) const
{
    if (!d)
        return {};
    // Holding this pointer keeps the entry names valid to the end of the call, even if another
    // thread lists the folder meanwhile.
    std::shared_ptr<const Listing> listing = d->listing.load();
    if (!listing) {
        (void)count();
        listing = d->listing.load();
    }
    if (n < 1 || static_cast<std::size_t>(n) > listing->entries.size())
        return {};
    // Callers count from 1, the listing from 0: item(1) is entry 0.
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const std::string_view entryName = listing->entries.name(i);
    const QByteArrayView nameBytes(entryName.data(), static_cast<qsizetype>(entryName.size()));
    return fromListing(joinPath(d->path, nameBytes), listing->entries.entry(i).type,
                       !listing->invisibility.isInvisible(entryName));
}

FolderItem FolderItem::child(const QByteArray &childName, bool resolveAlias, int *error) const
{
    int dummy = 0;
    int &err = error ? *error : dummy;
    // A zero byte would end the path early in system calls, and a "/" would reach beyond this
    // folder.
    if (!d || childName.isEmpty() || childName.contains('/') || childName.contains('\0')) {
        err = EINVAL;
        return {};
    }
    FolderItem entry = fromPath(joinPath(d->path, childName));
    struct stat st;
    err = posixfs::lstatPath(view(entry.d->path), st);
    // A missing entry is still returned, with its error set, so a caller can name something that
    // does not exist yet.
    if (err != 0 || !resolveAlias || !S_ISLNK(st.st_mode))
        return entry;
    return entry.resolved(&err);
}

FolderItem FolderItem::resolved(int *error) const
{
    int dummy = 0;
    int &err = error ? *error : dummy;
    if (!d) {
        err = EINVAL;
        return {};
    }
    std::string target;
    err = posixfs::resolveLinks(view(d->path), target);
    if (err != 0)
        return {};
    // Returning this same item keeps its shared listing; a new one from the path would start
    // without any.
    if (target == view(d->path))
        return *this;
    return fromPath(QByteArray(target.data(), static_cast<qsizetype>(target.size())));
}

QByteArray FolderItem::nativePath() const
{
    return d ? d->path : QByteArray();
}

QString FolderItem::displayPath() const
{
    return d ? ByteText::toDisplayText(d->path) : QString();
}

QString FolderItem::urlString() const
{
    if (!d)
        return {};
    return FileUrl::fromPath(d->path);
}

bool operator==(const FolderItem &a, const FolderItem &b)
{
    // Also makes two null items equal. Otherwise paths are compared byte by byte, so a link and
    // its target differ.
    if (a.d == b.d)
        return true;
    return a.d && b.d && a.d->path == b.d->path;
}
