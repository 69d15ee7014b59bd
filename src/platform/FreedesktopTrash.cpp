#include "FreedesktopTrash.h"

#include "SystemLog.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <type_traits>

namespace FreedesktopTrash {

namespace {

// GIO is loaded the first time something goes to the Trash, not at start:
// the command-line tool starts faster without its nine libraries when it
// only searches.
struct Gio
{
    GVfs *(*vfsGetLocal)();
    GFile *(*vfsGetFileForPath)(GVfs *, const char *);
    gboolean (*fileTrash)(GFile *, GCancellable *, GError **);
    void (*objectUnref)(gpointer);
    void (*errorFree)(GError *);
    GQuark (*ioErrorQuark)();
};

const char *gLibrary = "libgio-2.0.so.0";
std::mutex gLoadLock;
bool gLoadTried = false;
const Gio *gLoaded = nullptr;

const Gio *load()
{
    void *library = ::dlopen(gLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Without GIO nothing can go to the Trash; the caller sees an I/O
        // error, and the log says why.
        SystemLog::write(QByteArray("Cannot load GIO for the Trash: ") + ::dlerror());
        return nullptr;
    }
    static Gio functions{};
    const auto resolve = [library](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        if (!function)
            SystemLog::write(QByteArray("Cannot load GIO for the Trash: no ") + name);
        return function != nullptr;
    };
    if (!resolve(functions.vfsGetLocal, "g_vfs_get_local")
        || !resolve(functions.vfsGetFileForPath, "g_vfs_get_file_for_path")
        || !resolve(functions.fileTrash, "g_file_trash") || !resolve(functions.objectUnref, "g_object_unref")
        || !resolve(functions.errorFree, "g_error_free") || !resolve(functions.ioErrorQuark, "g_io_error_quark"))
        return nullptr;
    return &functions;
}

const Gio *gio()
{
    const std::lock_guard lock(gLoadLock);
    if (!gLoadTried) {
        gLoadTried = true;
        gLoaded = load();
    }
    return gLoaded;
}

} // namespace

void setGioLibraryForTesting(const char *library)
{
    const std::lock_guard lock(gLoadLock);
    gLibrary = library;
    gLoadTried = false;
    gLoaded = nullptr;
}

namespace {

struct ObjectUnref
{
    void operator()(gpointer object) const { gio()->objectUnref(object); }
};
struct ErrorFree
{
    void operator()(GError *error) const { gio()->errorFree(error); }
};

int codeFor(const GError *error)
{
    if (!error || error->domain != gio()->ioErrorQuark())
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
    const Gio *functions = gio();
    if (!functions)
        return kIoError;
    std::unique_ptr<GFile, ObjectUnref> file(
        functions->vfsGetFileForPath(functions->vfsGetLocal(), path.constData()));
    GError *rawError = nullptr;
    if (functions->fileTrash(file.get(), nullptr, &rawError))
        return kMoved;
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    return codeFor(error.get());
}

} // namespace FreedesktopTrash
