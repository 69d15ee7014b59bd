#pragma once

#include "FolderItem.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

// The file-system side of the results list's refresh, off the window
// thread. The window hands over what its rows stand for (each row's id,
// file item and shown texts); a worker checks each item on disk and hands
// back, on the window thread, what to do with the rows that changed. One
// pass runs at a time; a refresh asked for while one runs becomes one more
// pass after it, however often it was asked for.
class ResultsRefresh : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsRefresh)
public:
    // A row as the refresh sees it.
    struct Row
    {
        quint64 id = 0;
        FolderItem item; // none when the row holds no file item
        QString name;    // column 0
        QString path;    // column 2
    };

    // What becomes of a row whose item changed; rows not named stay as they
    // are.
    struct Change
    {
        bool remove = false;
        QString name; // the new texts, when the row stays
        QString path;
    };
    using Changes = QHash<quint64, Change>;

    // Takes the rows of the current list on the window thread.
    using Snapshot = std::function<std::vector<Row>()>;
    // Applies a pass's changes on the window thread; error is empty unless
    // the pass ended early, with the changes found until then.
    using Apply = std::function<void(const Changes &changes, const QString &error)>;

    ResultsRefresh(Snapshot snapshot, Apply apply, QObject *parent = nullptr);
    // Stops a running pass and waits for its worker.
    ~ResultsRefresh() override;

    // Starts a pass, or, while one runs, asks for one more after it.
    void request();
    // A pass runs or is asked for.
    [[nodiscard]] bool isBusy() const { return mRunning || mAgain; }

    // What a pass decides for one row.
    [[nodiscard]] static std::optional<Change> check(const Row &row);

    // Runs on the worker at the start of every pass; lets tests hold a pass
    // or count passes. Empty: nothing.
    static void setPassHookForTesting(std::function<void()> hook);

private:
    void startPass();
    void passEnded(const Changes &changes, const QString &error);

    Snapshot mSnapshot;
    Apply mApply;
    std::thread mWorker;
    std::atomic<bool> mCancel{false};
    bool mRunning = false;
    bool mAgain = false;
};
