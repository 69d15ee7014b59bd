/*
 * Represents folders with a Contents/Info.plist as bundle objects, and loads their executables and
 * looks up symbols on demand. Creation cleans the URL into an absolute folder, looks for a living
 * bundle with that folder in a registry, and otherwise parses the information dictionary and
 * registers a new object. Permanent bundles for the library itself and for the running program are
 * built once and kept outside the registry. One mutex guards the registry, another the dlopen
 * handles; symbol lookup first goes through the loading step, which sets the handle.
 */
#include "StringObject.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

using namespace cfstandin;

namespace cfstandin {
// Declared ahead of its definition because the bundle constructor takes its address, while the
// definition needs the complete bundle type for destroyObject.
extern const RuntimeClass kBundleClass;
}

struct CFOpaqueBundle : Object
{
    // Takes over the caller's references to the URL and the dictionary without retaining them; the
    // destructor releases both.
    CFOpaqueBundle(QByteArray bundleFolder, CFURLRef bundleURL, CFDictionaryRef infoDictionary,
                   QByteArray executable, bool isFramework)
        : Object(&kBundleClass, false), folder(std::move(bundleFolder)), url(bundleURL), info(infoDictionary),
          executablePath(std::move(executable)), system(isFramework)
    {
    }
    ~CFOpaqueBundle();
    CFOpaqueBundle(const CFOpaqueBundle &) = delete;
    CFOpaqueBundle &operator=(const CFOpaqueBundle &) = delete;

    QByteArray folder;         // absolute, no trailing "/"
    CFURLRef url;              // owned
    CFDictionaryRef info;      // owned, never NULL
    QByteArray executablePath; // empty: the bundle has no executable
    bool system;               // this library's own bundles: no Contents folder
    void *handle = nullptr;    // from dlopen, under gLoadMutex; never closed
};

namespace {

// Bundles created at run time and still alive, to find them by folder and
// by identifier. A bundle leaves it in its destructor.
std::mutex gRegistryMutex;
// Holds plain pointers without a retain, so being listed doesn't keep a bundle alive. A listed
// bundle may already have a retain count of zero while its destructor waits for the mutex.
std::vector<CFOpaqueBundle *> gRegistry;

// Guards the handle of every bundle reachable by callers, so two threads can't both load the same
// executable.
std::mutex gLoadMutex;

constexpr CFIndex kFileNoSuchFileError = 4;
constexpr CFIndex kExecutableLoadError = 3587;
constexpr qint64 kMaxInfoSize = 16 * 1024 * 1024;

// Retains object unless its last retain is already gone (it is being
// destroyed); for lookups in the registry.
bool retainIfAlive(Object *object)
{
    CFIndex count = object->retainCount.load(std::memory_order_relaxed);
    // A failed exchange stores the current value in count, so the loop tests again for zero before
    // each new try. A count of 1 becomes 2 and the caller owns the extra retain; a count that
    // drops from 1 to 0 in between ends the loop, and the object is not revived.
    while (count > 0) {
        if (object->retainCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// Looks up a string value and returns NULL when the key is missing or its value has another type,
// as a property list may hold anything there. The result is borrowed from info and must not be
// released or used after the dictionary is gone.
CFStringRef infoString(CFDictionaryRef info, const char *key)
{
    const CFStringRef keyString = createString(QLatin1String(key));
    const void *value = CFDictionaryGetValue(info, keyString);
    CFRelease(keyString);
    return value && CFGetTypeID(value) == kStringTypeID ? static_cast<CFStringRef>(value) : nullptr;
}

// Builds a dictionary of strings that the caller owns. The keys and values vectors run in
// parallel, entry i of one belonging to entry i of the other.
CFDictionaryRef dictionaryOf(const QList<std::pair<const char *, QString>> &entries)
{
    std::vector<const void *> keys;
    std::vector<const void *> values;
    for (const auto &entry : entries) {
        keys.push_back(createString(QLatin1String(entry.first)));
        values.push_back(createString(entry.second));
    }
    const CFDictionaryRef dictionary =
        CFDictionaryCreate(nullptr, keys.data(), values.data(), static_cast<CFIndex>(keys.size()),
                           &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The type callbacks made the dictionary retain its contents, so the references from
    // createString are given up here.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        CFRelease(keys[i]);
        CFRelease(values[i]);
    }
    return dictionary;
}

Object *objectOf(CFTypeRef ref)
{
    return const_cast<Object *>(static_cast<const Object *>(ref));
}

// Makes an object and everything it holds permanent (see makePermanent).
void makeTreePermanent(CFTypeRef ref)
{
    if (!ref)
        return;
    const CFTypeID type = CFGetTypeID(ref);
    if (type == kDictionaryTypeID) {
        const auto dictionary = static_cast<CFDictionaryRef>(ref);
        const CFIndex count = CFDictionaryGetCount(dictionary);
        std::vector<const void *> keys(count);
        std::vector<const void *> values(count);
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        for (CFIndex i = 0; i < count; ++i) {
            makeTreePermanent(keys[i]);
            makeTreePermanent(values[i]);
        }
    } else if (type == kArrayTypeID) {
        const auto array = static_cast<CFArrayRef>(ref);
        const CFIndex count = CFArrayGetCount(array);
        for (CFIndex i = 0; i < count; ++i)
            makeTreePermanent(CFArrayGetValueAtIndex(array, i));
    } else if (type == kURLTypeID) {
        makeTreePermanent(CFURLGetBaseURL(static_cast<CFURLRef>(ref)));
        makeTreePermanent(CFURLGetString(static_cast<CFURLRef>(ref)));
    } else if (type == kErrorTypeID) {
        return; // not held by bundles
    }
    makePermanent(objectOf(ref));
}

// Cuts the path at its last slash: "/a/b" gives "/a", while "/a" and a name without any slash both
// give "/". The path must not end in a slash, or only that slash would be removed.
QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// A file descriptor, closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    // Copying is ruled out because two owners would close the same descriptor twice.
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return mFd; }

private:
    int mFd;
};

struct InfoFile
{
    bool present = false; // something is there under that name
    // Complete only when problem is empty; a read error can leave it partly filled.
    QByteArray xml;
    QByteArray problem; // why it can't be read; empty when it was
};

// The bytes of Contents/Info.plist. Only a regular file is read: it is
// opened without blocking, so that a named pipe or a device put in its place
// is refused at once instead of hanging the caller.
InfoFile readInfoPlist(const QByteArray &folder)
{
    InfoFile info;
    const QByteArray path = folder + "/Contents/Info.plist";
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        // A missing file or a path component that isn't a folder just means this is no bundle,
        // which loadInfo passes over in silence. Other errors, such as a denied permission, count
        // as present so that they get reported.
        info.present = errno != ENOENT && errno != ENOTDIR;
        info.problem = std::strerror(errno);
        return info;
    }
    info.present = true;
    struct stat st;
    // The type and size are taken from the open descriptor rather than from the path, so they
    // describe the very file that is read below even if the name is replaced meanwhile.
    if (::fstat(file.get(), &st) != 0) {
        info.problem = std::strerror(errno);
        return info;
    }
    if (!S_ISREG(st.st_mode)) {
        info.problem = "not a regular file";
        return info;
    }
    // Checked before the buffer is allocated, so a huge file can't exhaust memory. A file of
    // exactly 16777216 bytes is still accepted.
    if (st.st_size > kMaxInfoSize) {
        info.problem = "larger than 16 MB";
        return info;
    }
    info.xml.resize(st.st_size);
    qsizetype done = 0;
    // One read may return less than asked for, so reading goes on from done until the size seen by
    // fstat is reached. Bytes appended to the file after that are ignored, and a read interrupted
    // by a signal is repeated.
    while (done < info.xml.size()) {
        const ssize_t got = ::read(file.get(), info.xml.data() + done, info.xml.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            info.problem = std::strerror(errno);
            return info;
        }
        if (got == 0)
            break; // shrunk while being read: what there is
        done += got;
    }
    // Drops the unread tail of the buffer when the file turned out shorter: with 100 bytes
    // expected and 60 read, 60 remain.
    info.xml.truncate(done);
    return info;
}

// The information dictionary of the bundle folder, or NULL (told on
// standard error when the file is there but unreadable or malformed).
CFDictionaryRef loadInfo(const QByteArray &folder)
{
    const InfoFile file = readInfoPlist(folder);
    if (!file.present)
        return nullptr;
    if (!file.problem.isEmpty()) {
        reportMisuse("CFBundleCreate", (folder + "/Contents/Info.plist: " + file.problem).constData());
        return nullptr;
    }
    const QByteArray &xml = file.xml;
    // An empty file reaches the parser as zero bytes; it is not singled out earlier.
    const CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.constData()), xml.size());
    CFErrorRef error = nullptr;
    const CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
    CFRelease(data);
    // Covers both a failed parse and a valid list with another root, such as an array. In the
    // second case there is no error object, so the preset message is used, and the list has to be
    // released before returning.
    if (!list || CFGetTypeID(list) != kDictionaryTypeID) {
        QString problem = QStringLiteral("the root is not a dictionary");
        if (error) {
            const CFStringRef description = CFErrorCopyDescription(error);
            problem = stringText(description);
            CFRelease(description);
            CFRelease(error);
        }
        reportMisuse("CFBundleCreate", (folder + "/Contents/Info.plist: " + problem.toUtf8()).constData());
        if (list)
            CFRelease(list);
        return nullptr;
    }
    return static_cast<CFDictionaryRef>(list);
}

// The executable named by the information dictionary: a plain file name
// inside Contents/Linux, never a path that could lead elsewhere.
QByteArray executableOf(const QByteArray &folder, CFDictionaryRef info)
{
    const CFStringRef name = infoString(info, "CFBundleExecutable");
    if (!name)
        return {};
    // The name is checked as the bytes that will form the path. A slash could lead out of the
    // folder, as in "../x", and an embedded null byte would cut the path short once it is passed
    // on as a C string.
    const QByteArray file = stringText(name).toUtf8();
    if (file.isEmpty() || file == "." || file == ".." || file.contains('/') || file.contains('\0')) {
        reportMisuse("CFBundleCreate", "CFBundleExecutable is not a plain file name; the bundle has no executable");
        return {};
    }
    return folder + "/Contents/Linux/" + file;
}

// Uses stat, which follows links, so a symbolic link to a folder counts as a folder.
bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A new bundle for the folder, registered; NULL when it isn't one.
CFOpaqueBundle *createBundle(const QByteArray &folder)
{
    if (!isFolder(folder))
        return nullptr;
    const CFDictionaryRef info = loadInfo(folder);
    if (!info)
        return nullptr;
    auto *bundle = create<CFOpaqueBundle>(folder, createFileURL(folder, true), info, executableOf(folder, info), false);
    return bundle;
}

// The path with "." and ".." names and repeated or trailing "/" taken out,
// by bytes (names need not be UTF-8); ".." above the root stays at the root.
QByteArray cleanPath(const QByteArray &absolute)
{
    QByteArray clean;
    for (const QByteArray &name : absolute.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // With nothing collected yet lastIndexOf gives -1, which is raised to 0 so that the
            // result stays empty and later becomes "/".
            clean.truncate(std::max<qsizetype>(clean.lastIndexOf('/'), 0));
            continue;
        }
        clean += '/';
        clean += name;
    }
    return clean.isEmpty() ? QByteArray("/") : clean;
}

QByteArray currentFolder()
{
    // Called with a null buffer, getcwd allocates one of fitting size with malloc, hence the
    // release through free.
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? QByteArray(folder.get()) : QByteArray();
}

// The absolute folder of a file URL, without trailing "/".
QByteArray folderOf(CFURLRef url)
{
    QByteArray path = fileSystemPath(url);
    if (path.isEmpty())
        return {};
    // A relative path is resolved against the working directory at the time of the call: "x" in
    // "/home" becomes "/home/x". If that directory can't be determined, the result is empty and
    // callers give up.
    if (!path.startsWith('/')) {
        const QByteArray current = currentFolder();
        if (current.isEmpty())
            return {};
        path = current + '/' + path;
    }
    return cleanPath(path);
}

// The bundle of folder: the living one, retained, or a new one.
CFBundleRef bundleAt(const QByteArray &folder)
{
    // Held across both the search and the creation, so two threads asking for the same folder
    // can't each make a bundle.
    std::lock_guard lock(gRegistryMutex);
    for (CFOpaqueBundle *bundle : gRegistry) {
        // Folders are compared byte by byte, which relies on paths already cleaned. A match that
        // is being destroyed is passed over and a new bundle is made beside it; the old one later
        // removes only its own pointer.
        if (bundle->folder == folder && retainIfAlive(bundle))
            return bundle;
    }
    CFOpaqueBundle *bundle = createBundle(folder);
    if (bundle)
        gRegistry.push_back(bundle);
    return bundle;
}

// This library's own bundles, and the main bundle: made on first use and
// permanent, so that they never count among the live objects.
struct PermanentBundles
{
    CFOpaqueBundle *coreFoundation = nullptr;
    CFOpaqueBundle *carbon = nullptr;
    CFOpaqueBundle *main = nullptr;
};

// Asks the dynamic linker which file contains CFRetain and describes that file as a bundle. Both
// library bundles therefore share one folder and one executable and differ in identifier and name.
CFOpaqueBundle *libraryBundle(const char *identifier, const char *name)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&CFRetain), &info) == 0 || !info.dli_fname)
        return nullptr;
    char resolved[PATH_MAX];
    // Links are resolved so that folder is the real location; if that fails, the name known to the
    // linker is used as it is.
    const QByteArray library = realpath(info.dli_fname, resolved) ? QByteArray(resolved) : QByteArray(info.dli_fname);
    const QByteArray folder = parentOf(library);
    const CFDictionaryRef dictionary =
        dictionaryOf({{"CFBundleIdentifier", QLatin1String(identifier)},
                      {"CFBundleName", QLatin1String(name)},
                      {"CFBundleExecutable", QFile::decodeName(library.mid(library.lastIndexOf('/') + 1))},
                      {"CFBundlePackageType", QStringLiteral("FMWK")}});
    makeTreePermanent(dictionary);
    const CFURLRef url = createFileURL(folder, true);
    makeTreePermanent(url);
    auto *bundle = create<CFOpaqueBundle>(folder, url, dictionary, library, true);
    makePermanent(bundle);
    return bundle;
}

// Finds the bundle around the running program by going up from it: "/opt/A/Contents/Linux/a" leads
// to "/opt/A/Contents" and then to the folder "/opt/A". A program that lies elsewhere has no main
// bundle. The handle is set before the bundle is handed out, so load() returns at its first test.
CFOpaqueBundle *mainBundle()
{
    char resolved[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (size <= 0)
        return nullptr;
    // readlink adds no terminating null, so the length it returned must be given.
    const QByteArray program(resolved, size);
    const QByteArray contents = parentOf(parentOf(program));
    if (!contents.endsWith("/Contents"))
        return nullptr;
    const QByteArray folder = parentOf(contents);
    const CFDictionaryRef info = loadInfo(folder);
    if (!info)
        return nullptr;
    makeTreePermanent(info);
    const CFURLRef url = createFileURL(folder, true);
    makeTreePermanent(url);
    auto *bundle = create<CFOpaqueBundle>(folder, url, info, program, false);
    makePermanent(bundle);
    // The program is loaded already; its symbols are the process's own.
    bundle->handle = dlopen(nullptr, RTLD_NOW);
    return bundle;
}

const PermanentBundles &permanentBundles()
{
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait until it is finished.
    static const PermanentBundles bundles = [] {
        PermanentBundles made;
        made.coreFoundation = libraryBundle("com.apple.CoreFoundation", "CoreFoundation");
        made.carbon = libraryBundle("com.apple.Carbon", "Carbon");
        made.main = mainBundle();
        return made;
    }();
    return bundles;
}

CFOpaqueBundle *checkedBundle(CFBundleRef bundle, const char *function)
{
    return checked<CFOpaqueBundle>(bundle, kBundleTypeID, function);
}

CFErrorRef createLoadError(CFIndex code, const QString &description)
{
    const CFStringRef text = createString(description);
    const void *key = kCFErrorLocalizedDescriptionKey;
    const void *value = text;
    const CFDictionaryRef info =
        CFDictionaryCreate(nullptr, &key, &value, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The caller owns the error. The dictionary and the text are kept by their new holders, so the
    // local references are dropped afterwards.
    const CFErrorRef error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, info);
    CFRelease(info);
    CFRelease(text);
    return error;
}

// The path with every symbolic link resolved; empty when it doesn't exist.
QByteArray realPathOf(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

// The real path of the bundle's executable when it is a regular file that
// lies inside the bundle's folder once all links are resolved; empty
// otherwise (none named, missing, or a link leading out of the bundle).
QByteArray executableInside(const CFOpaqueBundle *bundle)
{
    if (bundle->executablePath.isEmpty())
        return {};
    // Both paths are resolved before they are compared; otherwise a link somewhere above the
    // bundle would make its own executable look as if it were outside.
    const QByteArray folder = realPathOf(bundle->folder);
    const QByteArray file = realPathOf(bundle->executablePath);
    if (folder.isEmpty() || file.isEmpty())
        return {};
    // The added slash makes the comparison stop at a whole name: for "/opt/A" it accepts
    // "/opt/A/x" but not "/opt/AB/x". A folder of "/" already ends in one.
    if (!file.startsWith(folder.endsWith('/') ? folder : folder + '/'))
        return {};
    struct stat st;
    if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return file;
}

// Succeeds at once when a handle is there, so repeated calls don't open the executable again. On
// failure the handle stays null and a later call tries anew; error, when given, then receives an
// object the caller must release.
bool load(CFOpaqueBundle *bundle, CFErrorRef *error)
{
    std::lock_guard lock(gLoadMutex);
    if (bundle->handle)
        return true;
    const QString name = QFile::decodeName(bundle->folder.mid(bundle->folder.lastIndexOf('/') + 1));
    // The resolved path is what is loaded: a link swapped in after the check
    // can't lead elsewhere through the name checked.
    const QByteArray executable = executableInside(bundle);
    if (executable.isEmpty()) {
        if (error) {
            *error = createLoadError(kFileNoSuchFileError,
                                     QStringLiteral("The bundle \u201c%1\u201d couldn\u2019t be loaded because its "
                                                    "executable couldn\u2019t be located.")
                                         .arg(name));
        }
        return false;
    }
    if (bundle->system) {
        // RTLD_NOLOAD only yields a handle to a library that is already in the process, so a
        // second copy of this one is never brought in.
        bundle->handle = dlopen(executable.constData(), RTLD_NOW | RTLD_NOLOAD);
    } else {
        // RTLD_NOW binds all functions here, so an unresolved one makes the load fail instead of a
        // later call. RTLD_LOCAL keeps the symbols from satisfying references in libraries loaded
        // afterwards; they are reached through the handle.
        bundle->handle = dlopen(executable.constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!bundle->handle) {
        const char *problem = dlerror();
        if (error) {
            *error = createLoadError(kExecutableLoadError,
                                     QStringLiteral("The bundle \u201c%1\u201d couldn\u2019t be loaded: %2")
                                         .arg(name, QString::fromLocal8Bit(problem ? problem : "unknown error")));
        }
        return false;
    }
    return true;
}

void *symbolOf(CFBundleRef theBundle, CFStringRef name, const char *function)
{
    CFOpaqueBundle *bundle = checkedBundle(theBundle, function);
    if (!bundle || !checked<const CFOpaqueString>(name, kStringTypeID, function) || !load(bundle, nullptr))
        return nullptr;
    // The handle can be read without the mutex: load() has returned true under it, and a handle
    // once set isn't changed. An unknown name gives NULL.
    return dlsym(bundle->handle, stringText(name).toUtf8().constData());
}

// Joins the parts as text, so "/opt/A" and "/Resources" give "/opt/A/Contents/Resources", without
// checking that the folder exists. Bundles of the library itself have no such folders and give
// NULL.
CFURLRef contentsURL(CFBundleRef theBundle, const char *relative, const char *function)
{
    const CFOpaqueBundle *bundle = checkedBundle(theBundle, function);
    if (!bundle || bundle->system)
        return nullptr;
    return createFileURL(bundle->folder + "/Contents" + relative, true);
}

} // namespace

CFOpaqueBundle::~CFOpaqueBundle()
{
    {
        // The bundle leaves the list before its members are released, so a thread walking the
        // registry under the mutex still finds folder and info intact. For a bundle that was never
        // listed this removes nothing.
        std::lock_guard lock(gRegistryMutex);
        gRegistry.erase(std::remove(gRegistry.begin(), gRegistry.end(), this), gRegistry.end());
    }
    CFRelease(url);
    CFRelease(info);
    // The executable stays loaded: pointers into it may still be in use.
}

namespace cfstandin {

constinit const RuntimeClass kBundleClass{
    kBundleTypeID,
    "CFBundle",
    destroyObject<CFOpaqueBundle>,
    [](const Object *, const Object *) { return false; }, // unique per folder: only identity is equal
    [](const Object *object) { return hashBytes(&object, sizeof object); },
    [](const Object *object) {
        const auto *bundle = static_cast<const CFOpaqueBundle *>(object);
        const CFStringRef identifier = infoString(bundle->info, "CFBundleIdentifier");
        return describeWithHeader(object, QStringLiteral("%1 (%2)")
                                              .arg(QFile::decodeName(bundle->folder),
                                                   identifier ? stringText(identifier) : QStringLiteral("no identifier")));
    },
};

} // namespace cfstandin

extern "C" {

CFTypeID CFBundleGetTypeID(void)
{
    return kBundleTypeID;
}

CFBundleRef CFBundleGetMainBundle(void)
{
    return permanentBundles().main;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID)
{
    if (!checked<const CFOpaqueString>(bundleID, kStringTypeID, "CFBundleGetBundleWithIdentifier"))
        return nullptr;
    const PermanentBundles &permanent = permanentBundles();
    // The permanent bundles aren't in the registry and are searched first, so they win over a
    // registered bundle with the same identifier.
    for (CFOpaqueBundle *bundle : {permanent.coreFoundation, permanent.carbon, permanent.main}) {
        const CFStringRef identifier = bundle ? infoString(bundle->info, "CFBundleIdentifier") : nullptr;
        if (identifier && CFEqual(identifier, bundleID))
            return bundle;
    }
    std::lock_guard lock(gRegistryMutex);
    for (CFOpaqueBundle *bundle : gRegistry) {
        const CFStringRef identifier = infoString(bundle->info, "CFBundleIdentifier");
        if (identifier && CFEqual(identifier, bundleID))
            return bundle;
    }
    return nullptr;
}

CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL)
{
    if (!checkAllocator(allocator, "CFBundleCreate") ||
        !checkedObject(bundleURL, kURLTypeID, "CFBundleCreate"))
        return nullptr;
    const QByteArray folder = folderOf(bundleURL);
    return folder.isEmpty() ? nullptr : bundleAt(folder);
}

CFArrayRef CFBundleCreateBundlesFromDirectory(CFAllocatorRef allocator, CFURLRef directoryURL, CFStringRef bundleType)
{
    if (!checkAllocator(allocator, "CFBundleCreateBundlesFromDirectory") ||
        !checkedObject(directoryURL, kURLTypeID, "CFBundleCreateBundlesFromDirectory") ||
        (bundleType && !checked<const CFOpaqueString>(bundleType, kStringTypeID, "CFBundleCreateBundlesFromDirectory")))
        return nullptr;
    const QByteArray folder = folderOf(directoryURL);
    if (folder.isEmpty())
        return nullptr;
    // Names are kept as bytes, so that folders not named in UTF-8 are found.
    struct CloseDir
    {
        void operator()(DIR *dir) const { ::closedir(dir); }
    };
    // The deleter closes the directory on every way out of the function.
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.constData()));
    if (!dir)
        return nullptr;
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // readdir gives no particular order; sorting by bytes makes the order of the result
    // repeatable.
    std::sort(names.begin(), names.end());
    // A type of "bundle" selects names ending in ".bundle"; without a type the suffix is empty and
    // every name is tried.
    const QByteArray suffix = bundleType ? '.' + stringText(bundleType).toUtf8() : QByteArray();
    const CFMutableArrayRef bundles = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const QByteArray &name : names) {
        if (!suffix.isEmpty() && !name.endsWith(suffix))
            continue;
        // Avoids "//name" under the root, since bundleAt compares folders literally. Entries that
        // are no bundles give NULL and are left out, so the array may be empty.
        if (CFBundleRef bundle = bundleAt(folder == "/" ? '/' + name : folder + '/' + name)) {
            CFArrayAppendValue(bundles, bundle);
            // The array holds its own retain, so the one from bundleAt is given back.
            CFRelease(bundle);
        }
    }
    return bundles;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    const CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleCopyBundleURL");
    return object ? static_cast<CFURLRef>(CFRetain(object->url)) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle)
{
    const CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleCopyExecutableURL");
    if (!object || executableInside(object).isEmpty())
        return nullptr;
    // The URL has the path as named in the bundle, not the resolved one; the check above only
    // decides whether there is an executable to report.
    return createFileURL(object->executablePath, false);
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle)
{
    return contentsURL(bundle, "/Frameworks", "CFBundleCopyPrivateFrameworksURL");
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    return contentsURL(bundle, "/Resources", "CFBundleCopyResourcesDirectoryURL");
}

CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle)
{
    return contentsURL(bundle, "", "CFBundleCopySupportFilesDirectoryURL");
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle)
{
    const CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleGetIdentifier");
    return object ? infoString(object->info, "CFBundleIdentifier") : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle)
{
    const CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleGetInfoDictionary");
    // Borrowed from the bundle: it is returned without a retain, unlike the results of the Copy
    // functions.
    return object ? object->info : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
    const CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleGetValueForInfoDictionaryKey");
    if (!object || !checked<const CFOpaqueString>(key, kStringTypeID, "CFBundleGetValueForInfoDictionaryKey"))
        return nullptr;
    return CFDictionaryGetValue(object->info, key);
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle)
{
    const CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleIsExecutableLoaded");
    if (!object)
        return false;
    std::lock_guard lock(gLoadMutex);
    return object->handle != nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle)
{
    CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleLoadExecutable");
    return object && load(object, nullptr);
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef *error)
{
    // Cleared first, because load() writes it only when loading fails. After a success or a
    // refused bundle the caller thus finds NULL rather than an old value.
    if (error)
        *error = nullptr;
    CFOpaqueBundle *object = checkedBundle(bundle, "CFBundleLoadExecutableAndReturnError");
    return object && load(object, error);
}

void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName)
{
    return symbolOf(bundle, functionName, "CFBundleGetFunctionPointerForName");
}

void *CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName)
{
    return symbolOf(bundle, symbolName, "CFBundleGetDataPointerForName");
}

} // extern "C"
