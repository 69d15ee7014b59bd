// Files: moving items to the Trash, directly and then through the Finder.

#include "Files.h"

#include "FileUtilities.h"
#include "FinderAppleEvents.h"
#include "ObjcRuntime.h"
#include "PosixFs.h"
#include "SystemLog.h"

#include <cerrno>
#include <exception>

#include <sys/stat.h>

namespace {

constexpr OSStatus kNoTrashOnVolume = -120;
// Never move across volumes; no preflight.
constexpr OptionBits kMoveOptions = kFSFileOperationDoNotMoveAcrossVolumes | kFSFileOperationSkipPreflight;

void logRefusal(qint64 code, const FolderItem &item)
{
    SystemLog::write("Can't move to trash (err " + QByteArray::number(code)
                     + "): " + FileUtilities::POSIXPath(item).toUtf8());
}

// Why an item could not be referenced: noErr when it no longer exists.
OSStatus whyUnreferenced(const FolderItem &item)
{
    const QByteArray path = item.nativePath();
    struct stat st;
    // Only a missing path gives noErr: ENOENT, or ENOTDIR when something along the path is not a
    // folder. FSMoveToTrash counts noErr as moved, so every other result, even that of a path
    // which is found, has to stay nonzero to keep the item among the failures.
    switch (posixfs::lstatPath(std::string_view(path.constData(), static_cast<std::size_t>(path.size())), st)) {
    case ENOENT:
    case ENOTDIR:
        return noErr;
    case EACCES:
    case EPERM:
        return permErr;
    default:
        return errFSBadFSRef;
    }
}

} // namespace

void Files::MoveItemsToTrashViaFinder(const QList<FolderItem> &items, bool separateNoTrash, bool &failed, bool &done,
                                      QString &errMsg, QList<FolderItem> &noTrashItems)
{
    failed = false;
    done = false;
    // Only refused items go on to the second stage: of three items with one refused, the Finder is
    // asked about that one alone. An empty input list gives no failures either and ends as done.
    const FailureList failures = MoveToTrash(items);
    if (failures.isEmpty()) {
        done = true;
        return;
    }
    HandOverToFinder(failures, separateNoTrash, failed, done, errMsg, noTrashItems);
}

void Files::HandOverToFinder(const FailureList &failures, bool separateNoTrash, bool &failed, bool &done,
                             QString &errMsg, QList<FolderItem> &noTrashItems)
{
    failed = false;
    done = false;
    QList<FolderItem> retry;
    for (const auto &[code, item] : failures) {
        // With separateNoTrash set, failures (-120, A) and (1, B) put an existing A into
        // noTrashItems and B into retry. If A has vanished meanwhile, it goes to retry as well.
        // noTrashItems is appended to, not cleared first.
        if (code == kNoTrashOnVolume && item.exists() && separateNoTrash)
            noTrashItems.append(item);
        else
            retry.append(item);
    }
    // Nothing is left for the Finder because each failure was put aside above. An empty failures
    // list would also end here as failed, so a caller has to settle that case beforehand, as
    // MoveItemsToTrashViaFinder does.
    if (retry.isEmpty()) {
        failed = true;
        errMsg = QStringLiteral("Volume has no Trash folder");
        return;
    }

    std::int64_t errNum = 0;
    QString finderMessage;
    // The request is queued, so true means that it went out, not that the items have been moved.
    if (FinderAppleEvents::MoveToTrash(retry, true, errNum, finderMessage)) {
        done = true;
        return;
    }
    // An error number of 0 after a false return means that the event could not be made or sent.
    // There is no text to report then, and both flags stay false.
    if (errNum != 0) {
        failed = true;
        errMsg = finderMessage;
        return;
    }
    (void)FinderAppleEvents::BringFinderToFront();
}

Files::FailureList Files::MoveToTrash(const QList<FolderItem> &items)
{
    FailureList failures;
    for (const FolderItem &item : items) {
        if (!item)
            continue;
        const qint64 code = FSMoveToTrash(item);
        if (code != 0)
            failures.append({code, item});
    }
    return failures;
}

qint64 Files::FSMoveToTrash(const FolderItem &item)
{
    try {
        FSRef target;
        const std::optional<FSRef> source = MacFSRef(item);
        if (!source) {
            // Gone already (an earlier call may have moved it): that counts
            // as moved. Anything else, such as an item in a folder this user
            // may not look into, is a refusal like any other, not a success.
            const OSStatus whyNot = whyUnreferenced(item);
            if (whyNot == noErr)
                return 0;
            logRefusal(whyNot, item);
            return whyNot;
        }
        const OSStatus result = FSMoveObjectToTrashSync(&*source, &target, kMoveOptions);
        if (result == noErr)
            return 0;
        // Passed on unchanged and without a log entry; HandOverToFinder compares against this very
        // code to put the item aside.
        if (result == kNoTrashOnVolume)
            return kNoTrashOnVolume;
        logRefusal(result, item);
        return result;
    } catch (const std::exception &) {
        // Being nonzero, this keeps the item in the failure list, so an exception for one item
        // does not stop the others.
        return 1;
    }
}

std::optional<FSRef> Files::MacFSRef(const FolderItem &item)
{
    // NSURL and CFURL are toll-free bridged, so the object made here can go straight to
    // CFURLGetFSRef. Text that does not parse as a URL gives nil.
    const id url = objc_msgSend<id>(NSClassFromString("NSURL"), sel_registerName("URLWithString:"),
                                    NSStringFromUtf8(item.urlString().toStdString()));
    if (!url)
        return std::nullopt;
    FSRef ref;
    if (!CFURLGetFSRef(url, &ref))
        return std::nullopt;
    return ref;
}
