#include "FreedesktopTrash.h"

#include <gio/gio.h>

#include <memory>

namespace FreedesktopTrash {

namespace {

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree
{
    void operator()(GError *error) const { g_error_free(error); }
};

int codeFor(const GError *error)
{
    if (!error || error->domain != G_IO_ERROR)
        return kIoError;
    switch (error->code) {
    case G_IO_ERROR_NOT_SUPPORTED:
        return kNoTrashOnVolume;
    case G_IO_ERROR_NOT_FOUND:
        return kNotFound;
    case G_IO_ERROR_PERMISSION_DENIED:
        return kPermissionDenied;
    case G_IO_ERROR_NO_SPACE:
        return kDiskFull;
    case G_IO_ERROR_READ_ONLY:
        return kWriteProtected;
    case G_IO_ERROR_BUSY:
        return kBusy;
    case G_IO_ERROR_FILENAME_TOO_LONG:
    case G_IO_ERROR_INVALID_FILENAME:
        return kBadName;
    case G_IO_ERROR_CANCELLED:
        return kCancelled;
    default:
        return kIoError;
    }
}

} // namespace

int moveToTrash(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0'))
        return kBadName;
    // The local file system directly: no virtual-file-system daemon is
    // started, and GIO's local trash judges the item with lstat, so a final
    // symbolic link is moved as a link.
    std::unique_ptr<GFile, ObjectUnref> file(g_vfs_get_file_for_path(g_vfs_get_local(), path.constData()));
    GError *rawError = nullptr;
    if (g_file_trash(file.get(), nullptr, &rawError))
        return kMoved;
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    return codeFor(error.get());
}

} // namespace FreedesktopTrash
