#include "ResultsRefresh.h"

#include "AbsolutePath.h"
#include "Files.h"

#include <exception>

namespace {

std::function<void()> gPassHook;

} // namespace

void ResultsRefresh::setPassHookForTesting(std::function<void()> hook)
{
    gPassHook = std::move(hook);
}

ResultsRefresh::ResultsRefresh(Snapshot snapshot, Apply apply, QObject *parent)
    : QObject(parent), mSnapshot(std::move(snapshot)), mApply(std::move(apply))
{
}

ResultsRefresh::~ResultsRefresh()
{
    mCancel = true;
    if (mWorker.joinable())
        mWorker.join();
}

void ResultsRefresh::request()
{
    if (mRunning) {
        mAgain = true;
        return;
    }
    startPass();
}

std::optional<ResultsRefresh::Change> ResultsRefresh::check(const Row &row)
{
    // A new item from the URL form of the stored one's path; a row without
    // an item, or one that cannot be made again, goes.
    FolderItem fresh;
    try {
        if (row.item)
            fresh = FolderItem::fromUrl(row.item.urlString());
    } catch (const std::exception &) {
        fresh = {};
    }
    if (!fresh || !fresh.exists())
        return Change{.remove = true, .name = {}, .path = {}};
    // The name first; the path only when the name still matches.
    const QString name = fresh.displayName();
    if (name == row.name) {
        const QString path = AbsolutePath(fresh);
        if (path == row.path)
            return std::nullopt;
    }
    if (Files::IsInsideTrash(fresh))
        return Change{.remove = true, .name = {}, .path = {}};
    return Change{.remove = false, .name = name, .path = AbsolutePath(fresh)};
}

void ResultsRefresh::startPass()
{
    mAgain = false;
    std::vector<Row> rows = mSnapshot();
    if (rows.empty())
        return; // nothing to check, nothing to change
    if (mWorker.joinable())
        mWorker.join(); // the last pass's worker has handed its result over already
    mRunning = true;
    mCancel = false;
    mWorker = std::thread([this, rows = std::move(rows)] {
        Changes changes;
        QString error;
        try {
            if (gPassHook)
                gPassHook();
            for (const Row &row : rows) {
                if (mCancel)
                    return;
                if (std::optional<Change> change = check(row))
                    changes.insert(row.id, std::move(*change));
            }
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, changes = std::move(changes), error] { passEnded(changes, error); }, Qt::QueuedConnection);
    });
}

void ResultsRefresh::passEnded(const Changes &changes, const QString &error)
{
    mRunning = false;
    mApply(changes, error);
    if (mAgain)
        startPass();
}
