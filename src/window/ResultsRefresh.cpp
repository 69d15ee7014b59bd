#include "ResultsRefresh.h"

#include "AbsolutePath.h"
#include "Files.h"
#include "FoundRow.h"
#include "HierarchicalListBox.h"
#include "UnhandledError.h"

#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

std::function<void()> gPassHook;

// Rows moved under a pass that is taking them start it again; after this
// many restarts it takes the rest in one turn.
constexpr int kMaxRestarts = 3;

} // namespace

void ResultsRefresh::setPassHookForTesting(std::function<void()> hook)
{
    gPassHook = std::move(hook);
}

ResultsRefresh::ResultsRefresh(HierarchicalListBox *list, QObject *parent) : QObject(parent), mList(list) {}

ResultsRefresh::~ResultsRefresh()
{
    mCancel = true;
    if (mWorker.joinable())
        mWorker.join();
}

void ResultsRefresh::request()
{
    if (mState != Idle) {
        mAgain = true;
        return;
    }
    startPass();
}

std::optional<ResultsRefresh::Change> ResultsRefresh::check(const Row &row, const ListBoxModel::TextSource &texts)
{
    // A new item from the URL form of the stored one's path; a row without
    // an item, or one that cannot be made again, goes.
    FolderItem fresh;
    try {
        FolderItem stored;
        if (!row.record.isEmpty())
            stored = FoundRow(row.record).folder();
        else if (row.tag.metaType() == QMetaType::fromType<FolderItem>())
            stored = row.tag.value<FolderItem>();
        if (stored)
            fresh = FolderItem::fromUrl(stored.urlString());
    } catch (const std::exception &) {
        fresh = {};
    }
    if (!fresh || !fresh.exists())
        return Change{.remove = true, .name = {}, .path = {}};
    // What the row shows: its own texts, else what the list makes of its
    // record or tag.
    const ListBoxModel::RowData data{row.record, row.tag.isValid() ? &row.tag : nullptr, row.tag.isValid() ? 1 : 0};
    const auto shown = [&](const QString &text, int column) {
        return text.isNull() && texts ? texts(column, data) : text;
    };
    // The name first; the path only when the name still matches.
    const QString name = fresh.displayName();
    if (name == shown(row.name, 0)) {
        const QString path = AbsolutePath(fresh);
        if (path == shown(row.path, 2))
            return std::nullopt;
    }
    if (Files::IsInsideTrash(fresh))
        return Change{.remove = true, .name = {}, .path = {}};
    return Change{.remove = false, .name = name, .path = AbsolutePath(fresh)};
}

ResultsRefresh::Row ResultsRefresh::Pass::row(const Taken &taken) const
{
    Row row;
    row.id = taken.id;
    row.record = QByteArrayView(records).sliced(taken.recordAt, taken.recordSize);
    if (taken.other >= 0) {
        const Other &other = others[static_cast<std::size_t>(taken.other)];
        row.tag = other.tag;
        row.name = other.name;
        row.path = other.path;
    }
    return row;
}

void ResultsRefresh::startPass()
{
    mAgain = false;
    mState = Taking;
    mPass = {};
    // Room for every row at once: growing by copying would hold the window
    // the more the longer the list.
    mPass.rows.reserve(static_cast<std::size_t>(mList->listCount()));
    mPass.records.reserve(mList->rows()->recordBytes());
    mNextTop = 0;
    mRestarts = 0;
    mLayout = mList->rows()->layoutSerial();
    takeSlice();
}

void ResultsRefresh::takeSlice()
{
    ListBoxModel *rows = mList->rows();
    if (rows->layoutSerial() != mLayout) {
        // Rows were removed or inserted before the end since the last slice:
        // the places taken so far are stale.
        mPass.rows.clear();
        mPass.records.resize(0);
        mPass.others.clear();
        mNextTop = 0;
        ++mRestarts;
        mLayout = rows->layoutSerial();
    }
    const int slice = mRestarts >= kMaxRestarts ? std::numeric_limits<int>::max() : kSliceRows;
    mNextTop = rows->forEachRow(mNextTop, slice, [this](int place, const ListBoxModel::RowRef &row) {
        Taken taken{.id = row.id(),
                    .recordAt = mPass.records.size(),
                    .recordSize = row.record().size(),
                    .other = -1,
                    .row = place};
        mPass.records.append(row.record());
        QVariant tag = row.tag(0);
        QString name = row.storedText(0);
        QString path = row.storedText(2);
        if (tag.isValid() || !name.isNull() || !path.isNull()) {
            taken.other = static_cast<qint32>(mPass.others.size());
            mPass.others.push_back({std::move(tag), std::move(name), std::move(path)});
        }
        mPass.rows.push_back(taken);
    });
    if (mNextTop >= 0) {
        QTimer::singleShot(0, this, &ResultsRefresh::takeSlice);
        return;
    }
    startChecks();
}

void ResultsRefresh::startChecks()
{
    if (mPass.rows.empty()) {
        passEnded({}, {}); // nothing to check, nothing to change
        return;
    }
    if (mWorker.joinable())
        mWorker.join(); // the last pass's worker has handed its result over already
    mState = Checking;
    mCancel = false;
    mWorker = std::thread([this, pass = std::move(mPass), texts = mList->rows()->textSource()]() mutable {
        Changes changes;
        QString error;
        try {
            if (gPassHook)
                gPassHook();
            for (const Taken &taken : pass.rows) {
                if (mCancel)
                    return;
                if (std::optional<Change> change = check(pass.row(taken), texts)) {
                    change->row = taken.row;
                    change->id = taken.id;
                    changes.push_back(std::move(*change));
                }
            }
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // Let go of the rows here, so that the thread has nothing left to do
        // once the result is on its way and the next pass never waits for it.
        pass = {};
        QMetaObject::invokeMethod(
            this, [this, changes = std::move(changes), error] { passEnded(changes, error); }, Qt::QueuedConnection);
    });
    mPass = {};
}

void ResultsRefresh::passEnded(const Changes &changes, const QString &error)
{
    mState = Idle;
    UnhandledError::guard([&] {
        apply(changes);
        // An error ends the pass early; what it found until then is applied.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    });
    if (mAgain)
        startPass();
}

void ResultsRefresh::apply(const Changes &changes)
{
    if (changes.empty())
        return;
    ListBoxModel *rows = mList->rows();
    std::vector<int> gone;
    std::vector<std::pair<int, const Change *>> rewritten;
    const auto classify = [&](int row, const Change &change) {
        if (change.remove)
            gone.push_back(row);
        else
            rewritten.emplace_back(row, &change);
    };
    // While the layout is the one the rows were taken from, each changed row
    // is where it was taken (rows added since are behind it): one look per
    // change, rather than a walk over every row of the list.
    const int count = mList->listCount();
    const bool placed = rows->layoutSerial() == mLayout
                        && std::all_of(changes.cbegin(), changes.cend(), [&](const Change &change) {
                               return change.row >= 0 && change.row < count && rows->rowId(change.row) == change.id;
                           });
    if (placed) {
        for (const Change &change : changes)
            classify(change.row, change);
    } else {
        QHash<quint64, const Change *> byId;
        byId.reserve(static_cast<qsizetype>(changes.size()));
        for (const Change &change : changes)
            byId.insert(change.id, &change);
        rows->forEachRow([&](int row, const ListBoxModel::RowRef &rowRef) {
            if (const Change *change = byId.value(rowRef.id()))
                classify(row, *change);
        });
    }
    // Rewritten rows keep their place; the rows to drop go in one removal.
    for (const auto &[row, change] : rewritten) {
        mList->setCell(row, 0, change->name);
        mList->setCell(row, 2, change->path);
    }
    mList->removeRows(std::move(gone));
}
