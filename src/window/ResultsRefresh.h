#pragma once

#include "FolderItem.h"
#include "ListBoxModel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class HierarchicalListBox;

// The refresh of the results list, with its file-system checks off the
// window thread. A pass takes what the rows stand for (each row's id, its
// record or the tag of column 0 with its file item, the texts of columns 0
// and 2) on the window thread, in slices between which the window goes on;
// a worker checks each item on disk; back on the window thread, the rows that
// changed are dropped or rewritten, found by their ids. Rows added after the
// pass took the rows are left to the next pass, rows removed meanwhile are
// skipped, and the rest keep their order. One pass runs at a time; a refresh
// asked for while one runs becomes one more pass after it, however often it
// was asked for.
class ResultsRefresh : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsRefresh)
public:
    // A row as the refresh sees it.
    struct Row
    {
        quint64 id = 0;
        // A found folder's record (see FoundRow), valid while the row is
        // checked; empty for other rows.
        QByteArrayView record;
        // The tag that holds the item of a row without a record, taken as
        // it is: reading the item out of it is left to the worker.
        QVariant tag;
        // Columns 0 and 2 as set, or null where the row shows what the
        // list's text source makes of the record or tag.
        QString name;
        QString path;
    };

    // What becomes of a row whose item changed; rows not named stay as they
    // are.
    struct Change
    {
        bool remove = false;
        QString name; // the new texts, when the row stays
        QString path;
        int row = -1;    // where the row was when the pass took it
        quint64 id = 0;  // the row's id
    };
    // One per changed row, in the order the rows were taken. A plain array:
    // a pass that drops half a million rows hands them over, and frees
    // them, on the window's thread.
    using Changes = std::vector<Change>;

    // Top-level rows taken per turn of the event loop.
    static constexpr int kSliceRows = 8000;

    explicit ResultsRefresh(HierarchicalListBox *list, QObject *parent = nullptr);
    // Stops a running check and waits for its worker.
    ~ResultsRefresh() override;

    // Starts a pass, or, while one runs, asks for one more after it.
    void request();
    // A pass runs or is asked for.
    [[nodiscard]] bool isBusy() const { return mState != Idle || mAgain; }

    // What a pass decides for one row; nothing when the row stays as it is.
    // texts makes what a row without texts of its own shows from its tag.
    [[nodiscard]] static std::optional<Change> check(const Row &row, const ListBoxModel::TextSource &texts = {});

    // Runs on the worker before it checks the rows of a pass; lets tests
    // hold a pass or count passes. Empty: nothing.
    static void setPassHookForTesting(std::function<void()> hook);

private:
    enum State { Idle, Taking, Checking };

    void startPass();
    void takeSlice();
    void startChecks();
    void passEnded(const Changes &changes, const QString &error);
    void apply(const Changes &changes);

    HierarchicalListBox *mList;
    State mState = Idle;
    bool mAgain = false;
    // The rows taken so far, where the next slice begins, and the list's
    // layout when the pass began taking them. Taken lean, as a pass holds
    // every row of the list: the records one after the other in one
    // buffer, and what only some rows have (a tag, texts) apart.
    struct Taken
    {
        quint64 id = 0;
        qsizetype recordAt = 0;
        qsizetype recordSize = 0;
        qint32 other = -1; // in Pass::others
        qint32 row = 0;    // its place in the list when taken
    };
    struct Other
    {
        QVariant tag;
        QString name;
        QString path;
    };
    struct Pass
    {
        std::vector<Taken> rows;
        QByteArray records;
        std::vector<Other> others;
        [[nodiscard]] Row row(const Taken &taken) const;
    };
    Pass mPass;
    int mNextTop = 0;
    quint64 mLayout = 0;
    int mRestarts = 0;
    std::thread mWorker;
    std::atomic<bool> mCancel{false};
};
