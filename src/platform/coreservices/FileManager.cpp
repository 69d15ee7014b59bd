#include "FileManager.h"

#include "FileUrl.h"
#include "FreedesktopTrash.h"
#include "PosixFs.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace {

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

constexpr std::uint32_t kMagic = 0x46535266; // 'FSRf'

// What a reference holds: the item's place (by number, see Registry) and the
// identity of the item that was there.
struct RefData
{
    std::uint32_t magic;
    std::uint32_t reserved;
    std::uint64_t place;
    std::uint64_t device;
    std::uint64_t inode;
};
static_assert(sizeof(RefData) <= sizeof(FSRef));

// The places references were made for, numbered from 1. Kept for the life of
// the process: a reference may be used at any later time.
class Registry
{
public:
    std::uint64_t placeFor(const QByteArray &path)
    {
        std::lock_guard lock(mLock);
        const auto it = mNumbers.constFind(path);
        if (it != mNumbers.constEnd())
            return it.value();
        mPaths.append(path);
        const auto number = static_cast<std::uint64_t>(mPaths.size());
        mNumbers.insert(path, number);
        return number;
    }

    bool pathOf(std::uint64_t place, QByteArray *path)
    {
        std::lock_guard lock(mLock);
        if (place == 0 || place > static_cast<std::uint64_t>(mPaths.size()))
            return false;
        *path = mPaths.at(static_cast<qsizetype>(place - 1));
        return true;
    }

private:
    std::mutex mLock;
    QList<QByteArray> mPaths;
    QHash<QByteArray, std::uint64_t> mNumbers;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

bool CFURLGetFSRef(const id &url, FSRef *ref)
{
    if (!url || !ref)
        return false;
    const std::string text = NSStringUtf8(objc_msgSend<id>(url, sel_registerName("absoluteString")));
    const QByteArray path = FileUrl::toPath(QString::fromStdString(text));
    struct stat st;
    if (path.isEmpty() || posixfs::lstatPath(view(path), st) != 0)
        return false;
    RefData data{kMagic, 0, registry().placeFor(path), static_cast<std::uint64_t>(st.st_dev),
                 static_cast<std::uint64_t>(st.st_ino)};
    std::memset(ref->hidden, 0, sizeof ref->hidden);
    std::memcpy(ref->hidden, &data, sizeof data);
    return true;
}

OSStatus FSMoveObjectToTrashSync(const FSRef *source, FSRef *target, OptionBits /*options*/)
{
    if (!source)
        return paramErr;
    if (target)
        std::memset(target->hidden, 0, sizeof target->hidden);
    RefData data;
    std::memcpy(&data, source->hidden, sizeof data);
    QByteArray path;
    if (data.magic != kMagic || !registry().pathOf(data.place, &path))
        return errFSBadFSRef;
    // The item must still be the one that was referenced.
    struct stat st;
    if (const int error = posixfs::lstatPath(view(path), st); error != 0)
        return error == EACCES ? permErr : fnfErr;
    if (static_cast<std::uint64_t>(st.st_dev) != data.device || static_cast<std::uint64_t>(st.st_ino) != data.inode)
        return fnfErr;
    return FreedesktopTrash::moveToTrash(path).code;
}
