#include "FinderStandIn.h"

#include "AEManager.h"
#include "AppleEvent.h"
#include "EmptyFolderRemoval.h"
#include "FileManager1.h"
#include "FolderOpener.h"
#include "FolderItem.h"
#include "FreedesktopTrash.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThreadPool>

#include <cerrno>
#include <mutex>

namespace {

constexpr OSType kSignature = FourCharCode("MACS");
constexpr AEEventClass kAECoreSuite = FourCharCode("core");
constexpr AEEventID kAEDelete = FourCharCode("delo");
constexpr AEEventClass kAEMiscStandards = FourCharCode("misc");
constexpr AEEventID kAEMakeObjectsVisible = FourCharCode("mvis");
constexpr AEEventID kAEActivate = FourCharCode("actv");

std::mutex gOpenerLock;
std::function<void(const QUrl &)> gOpener;

// Opens the folders with the desktop's folder handler (never this
// application), at most FolderOpener::kMaxFolders of them.
void openFolders(const QByteArrayList &folders)
{
    std::function<void(const QUrl &)> opener;
    {
        std::lock_guard guard(gOpenerLock);
        opener = gOpener;
    }
    if (!opener) {
        FolderOpener::openFolders(folders);
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    for (qsizetype i = 0; app && i < folders.size() && i < FolderOpener::kMaxFolders; ++i) {
        const QUrl url = QUrl::fromLocalFile(QFile::decodeName(folders[i]));
        QMetaObject::invokeMethod(app, [opener, url] { opener(url); }, Qt::QueuedConnection);
    }
}

// The result code of a permanent removal that did not happen, numbered as
// the Trash's codes are.
int removalCode(int error)
{
    switch (error) {
    case ENOENT:
        return FreedesktopTrash::kNotFound;
    case EACCES:
    case EPERM:
        return FreedesktopTrash::kPermissionDenied;
    case EROFS:
        return FreedesktopTrash::kWriteProtected;
    case ENOTEMPTY:
    case EBUSY:
    case EXDEV:
    case ELOOP:
    case ENOTDIR:
        return FreedesktopTrash::kBusy;
    default:
        return FreedesktopTrash::kIoError;
    }
}

QString quoted(const FolderItem &item)
{
    return QStringLiteral("\u201c%1\u201d").arg(item.displayPath());
}

struct Outcome
{
    int number = 0; // the first failure's code
    QStringList messages;

    void fail(int code, const QString &message)
    {
        if (number == 0)
            number = code;
        messages.append(message);
    }
};

void answer(AEDesc &reply, const Outcome &outcome)
{
    const std::int32_t number = outcome.number;
    (void)AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    if (number != 0) {
        const QByteArray text = outcome.messages.join(QLatin1Char('\n')).toUtf8();
        (void)AEPutParamPtr(&reply, keyErrorString, typeUTF8Text, text.constData(), text.size());
    }
}

// Moves each item to the Trash; on a volume without one, deletes it if it
// is still an empty folder or an invisible file. An item that is already
// gone needs nothing more.
Outcome deleteItems(const QList<FolderItem> &items)
{
    Outcome outcome;
    for (const FolderItem &item : items) {
        if (!item) {
            outcome.fail(errAEBadListItem, QStringLiteral("An item is no file reference."));
            continue;
        }
        const QByteArray path = item.nativePath();
        const FreedesktopTrash::Status moved = FreedesktopTrash::moveToTrash(path);
        if (moved.code == FreedesktopTrash::kMoved || moved.code == FreedesktopTrash::kNotFound)
            continue;
        if (moved.code != FreedesktopTrash::kNoTrashOnVolume) {
            outcome.fail(moved.code, QStringLiteral("%1 could not be moved to the Trash: %2.").arg(quoted(item), moved.why));
            continue;
        }
        const EmptyFolderRemoval::Result removal = EmptyFolderRemoval::removeItem(path);
        if (removal.removed() || removal.error == ENOENT)
            continue;
        outcome.fail(removalCode(removal.error), QStringLiteral("%1 was not deleted: %2.").arg(quoted(item), removal.message));
    }
    return outcome;
}

// Shows the items that exist: the file manager selects them in their
// folders, or, when none answers on the bus, their folders are opened. The
// request is handed over and the answer given at once; a file manager that
// then refuses gets the folders opened instead.
void showItems(const QList<FolderItem> &items)
{
    QStringList urls;
    QByteArrayList folders;
    for (const FolderItem &item : items) {
        if (!item || !item.exists())
            continue;
        urls.append(item.urlString());
        const QByteArray folder = item.parent().nativePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (urls.isEmpty())
        return;
    if (!FileManager1::isOwned()) {
        openFolders(folders);
        return;
    }
    QThreadPool::globalInstance()->start([urls, folders] {
        if (!FileManager1::showItems(urls))
            openFolders(folders);
    });
}

OSErr handleEvent(const AEDesc &event, AEDesc &reply)
{
    const AppleEvent received = AppleEvent::fromDesc(event);
    OSType eventClass = 0, eventID = 0;
    (void)AppleEvent::codeFromText(received.eventClass(), eventClass);
    (void)AppleEvent::codeFromText(received.eventID(), eventID);
    const QList<FolderItem> items = received.descListParam(QStringLiteral("----")).folderItems();

    Outcome outcome;
    if (eventClass == kAECoreSuite && eventID == kAEDelete) {
        outcome = deleteItems(items);
    } else if (eventClass == kAEMiscStandards && eventID == kAEMakeObjectsVisible) {
        showItems(items);
    } else if (eventClass == kAEMiscStandards && eventID == kAEActivate) {
        // Nothing to do: the desktop brings its file manager forward itself.
    } else {
        outcome.fail(errAEEventNotHandled, QStringLiteral("The event %1/%2 is not understood.")
                                               .arg(received.eventClass(), received.eventID()));
    }
    answer(reply, outcome);
    return noErr;
}

} // namespace

FinderStandIn::FinderStandIn()
{
    (void)AERegisterReceiver(kSignature, handleEvent);
}

FinderStandIn::~FinderStandIn()
{
    (void)AEUnregisterReceiver(kSignature);
}

void FinderStandIn::setFolderOpenerForTesting(std::function<void(const QUrl &)> opener)
{
    std::lock_guard guard(gOpenerLock);
    gOpener = std::move(opener);
}
