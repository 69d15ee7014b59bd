#pragma once

#include "BusyIndicator.h"
#include "CheckBox.h"
#include "CleanupRun.h"
#include "EmptyFolderSearch.h"
#include "FolderItem.h"
#include "HierarchicalListBox.h"
#include "Label.h"
#include "ProtectedFolders.h"
#include "PushButton.h"
#include "Thread.h"
#include "Timer.h"
#include "TrashUndo.h"
#include "Window.h"
#include "WindowSettings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class ResultsRefresh;
class QMenu;
class UnlistedFoldersNotice;

// The application's one document window: status line, the two check boxes,
// the Stop / Search Again button with its busy indicator, the results list
// and the Trash and Reveal buttons. It owns the search thread and the
// window's five timers, accepts dragged folders, and closing it ends the
// application.
class MainWindow : public Window, public EmptyFolderSearch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    // The open main window, made and opened when there is none.
    [[nodiscard]] static MainWindow &instance();
    // The open main window or nullptr.
    [[nodiscard]] static MainWindow *existing();

    // The controls, in creation order.
    [[nodiscard]] HierarchicalListBox *resultsList() const { return mResultsList; }
    [[nodiscard]] Thread *searchThread() const { return mSearchThread; }
    [[nodiscard]] Timer *foundTimer() const { return mFoundTimer; }
    [[nodiscard]] Label *statusLbl() const { return mStatusLbl; }
    [[nodiscard]] BusyIndicator *busyWheel() const { return mBusyWheel; }
    [[nodiscard]] PushButton *revealBut() const { return mRevealBut; }
    [[nodiscard]] PushButton *deleteBut() const { return mDeleteBut; }
    [[nodiscard]] PushButton *againOrStopBut() const { return mAgainOrStopBut; }
    [[nodiscard]] Timer *startTimer() const { return mStartTimer; }
    [[nodiscard]] Timer *endedTimer() const { return mEndedTimer; }
    [[nodiscard]] CheckBox *ignoreHiddenChk() const { return mIgnoreHiddenChk; }
    [[nodiscard]] Timer *tickleTimer() const { return mTickleTimer; }
    [[nodiscard]] CheckBox *beepWhenFinishedChk() const { return mBeepWhenFinishedChk; }
    [[nodiscard]] Timer *refreshTimer() const { return mRefreshTimer; }
    // The notice beside the status line of the folders a run could not list.
    [[nodiscard]] UnlistedFoldersNotice *unlistedNotice() const { return mUnlistedNotice; }

    // The menu items of the window's menu bar, looked up by name.
    [[nodiscard]] QMenu *EditMenu() const;
    [[nodiscard]] QAction *EditSelectAll() const;
    [[nodiscard]] QAction *UntitledMenu0() const;
    [[nodiscard]] QAction *EditClear() const;
    [[nodiscard]] QAction *EditPaste() const;
    [[nodiscard]] QAction *EditCopy() const;
    [[nodiscard]] QAction *EditCut() const;
    [[nodiscard]] QAction *UntitledMenu1() const;
    [[nodiscard]] QAction *EditUndo() const;
    [[nodiscard]] QMenu *FileMenu() const;
    [[nodiscard]] QAction *FileAbout() const;
    [[nodiscard]] QAction *FileQuit() const;
    [[nodiscard]] QAction *FileClose() const;

    // Menu command "FileClose": closes the window, which ends the
    // application.
    bool _FileClose_Action();

    // Starts a search run on the folder (an alias is followed first); false
    // when the folder was refused. Anything that is not a folder is refused
    // with a message naming it.
    bool Search(FolderItem item);
    // One run over several folders, in their order, each once; those that
    // are not folders are named in one message, and the others searched.
    bool Search(const QList<FolderItem> &items);

    // Menu command "FileOpen": the desktop's folder chooser, then a search
    // of the folder chosen.
    bool chooseFolder();
    // Searches a folder of the Open Recent menu.
    void openRecent(const QByteArray &path);
    // Test seam: stands in for the folder chooser; returns the path chosen,
    // empty for Cancel.
    static void setFolderChooserForTesting(std::function<QByteArray(QWidget *parent)> chooser);

    // Edit ▸ Undo Move to Trash: puts back what the last Trash command
    // moved, off the window thread.
    [[nodiscard]] bool canUndoTrash() const;
    bool undoTrash();
    // From the Undo command until the window has shown its end.
    [[nodiscard]] bool isUndoing() const { return mUndoing; }

    // A search or clean-up that took longer than this and ends while the
    // window is not active is told in a desktop notification.
    static void setBackgroundNoticeAfterForTesting(std::chrono::milliseconds after) { sBackgroundNoticeAfter = after; }

    // The context menu of the results list, at pos in its viewport; the
    // menu is returned shown (tests close it).
    QMenu *resultsList_ContextMenu(QPoint pos);
    // Copies the full paths of the selected rows, one per line.
    void copySelectedPaths();
    // Re-checks every row of the results list: rows whose items are gone or
    // now lie in a Trash go, rows whose items moved are rewritten. The checks
    // run off the window thread and the rows change when they are done; a
    // refresh asked for while one runs follows it as one more.
    void Reload();
    // A refresh runs or is waiting to.
    [[nodiscard]] bool isRefreshing() const;

    // The commands on the selected rows.
    enum class Action : qint64 { Reveal = 0, Trash = 1 };

    // A standard alert with an icon ("ask", "note", "stop", else the
    // default), a message, an explanation and up to three buttons: the
    // action button always, the cancel and alternate buttons only with a
    // caption. A one-character cancel caption means "Cancel"; a
    // one-character action caption keeps the standard one. Modal to the
    // owner when there is one, else to the application. Returns 1, 2 or 3
    // for the action, cancel or alternate button, 0 for anything else.
    static qint64 ShowMessageDialog(QWidget *owner, const QString &icon, const QString &actionCaption,
                                    const QString &cancelCaption, const QString &altCaption,
                                    const QString &message, const QString &explanation);

    // The handlers of the controls.
    void resultsList_DoubleClick();
    void resultsList_Change();
    void resultsList_ExpandRow(int row);
    // Left and right arrows collapse and expand the selected rows; true
    // when the key was handled here.
    bool resultsList_KeyDown(int key);
    void revealBut_Action();
    void deleteBut_Action();
    void searchThread_Run();
    void foundTimer_Action();
    void againOrStopBut_Action();
    void startTimer_Action();
    void endedTimer_Action();
    void tickleTimer_Action();
    void refreshTimer_Action();

    // Appends one found-folder row to the results list; id is the folder
    // the search found, checked again before the folder is moved.
    void addToList(const FolderItem &folder, const QByteArrayList &names, FileId id = {});
    // The same for a row's record as FoundRow packs it.
    void addRecordToList(QByteArrayView record);
    // The item a row of the results list stands for: a found folder, or an
    // entry of an expanded one; no item for no row.
    [[nodiscard]] FolderItem rowItem(int row) const;

    // Runs on the search thread at every yield point of a run, after the
    // thread's own checks; lets tests make a run fail. Empty: nothing.
    static void setSearchHookForTesting(std::function<void()> hook);
    // Test seam: how long after a wake of the window for found folders the
    // search leaves the next ones to the tickle.
    static void setFoundWakeIntervalForTesting(std::chrono::milliseconds interval) { sFoundWakeInterval = interval; }

    // A Trash command is moving or deleting folders.
    [[nodiscard]] bool isCleaningUp() const { return mCleanup != nullptr; }

    // The full path of an item as the window shows it.
    [[nodiscard]] static QString path(const FolderItem &item);
    // The text of a found-folder row's column, from its record (see
    // FoundRow): the rows keep no texts of their own.
    [[nodiscard]] static QString foundRowText(int column, const ListBoxModel::RowData &row);

    // The folder of the current or the last run (its first, for a run of
    // several).
    FolderItem mStartDir;
    // All folders of the current or the last run.
    QList<FolderItem> mStartDirs;

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    void Event_Open() override;
    void Event_Activate() override;
    void Event_Close() override;
    void Event_DropObject(const FolderItem &item, int action) override;
    // A drop of several folders searches them all in one run.
    void Event_DropObjects(const QList<FolderItem> &items, int action) override;

    // The search thread stops here when killed and waits here while
    // suspended.
    void yieldPoint() override;
    // Queues the found folder's row record, packed on the search thread,
    // for foundTimer.
    void found(const FolderItem &folder, QByteArrayList names, FileId id) override;
    // Arms foundTimer from the search thread.
    void foundItemQueued() override;

private:
    MainWindow();
    void _CreateControls0();
    void updateList();
    void processSelected(Action action);
    void updateButtons(bool enable);

    // Delete, Escape and F5, the context menu and the Undo item.
    void installKeyboardCommands();
    void updateUndoItem();
    void undoFinished();
    TrashUndo *mUndo = nullptr;
    bool mUndoing = false;
    QDateTime mCleanupStarted;

    // What the window keeps between runs.
    WindowSettings mSettings;
    void restoreSettings();
    void saveSettings();
    void fillRecentMenu();

    // The counts of the status line: folders looked at and empty folders
    // found in this run, and its time so far.
    [[nodiscard]] QString runName() const;
    void showLiveCounts();
    std::atomic<quint64> mFoundCount{0};
    std::uint64_t mFoldersAtStart = 0;
    QElapsedTimer mRunClock;
    QElapsedTimer mCountsDrawn;

    // A long run that ends in the background is told in a notification.
    static inline std::chrono::milliseconds sBackgroundNoticeAfter{10000};
    void noticeInBackground(const QElapsedTimer &clock, const QString &summary, const QString &body);
    QElapsedTimer mCleanupClock;

    // A command on the selected rows is under way: the buttons stay off
    // whatever the selection does meanwhile.
    bool mCommandRunning = false;

    // The Trash command, stage by stage off the window thread: the items
    // of the selection that go (top-most only, each once), the stage under
    // way, and what the stages did so far.
    [[nodiscard]] QList<CleanupRun::Item> cleanupItems(const QList<FolderItem> &items,
                                                       const QHash<QByteArray, FileId> &foundIds) const;
    void startCleanup(CleanupRun::Mode mode, QList<CleanupRun::Item> items);
    void cleanupProgressed();
    void cleanupStageFinished();
    void finishCleanup();
    // One alert: heading, then the lines (ten of them, then how many more).
    void alertItemsLeft(const QString &heading, QStringList lines);
    CleanupRun *mCleanup = nullptr;
    QList<CleanupRun::Outcome> mCleanupOutcomes;
    QList<CleanupRun::Item> mCleanupItems;
    QString mStatusBeforeCleanup;
    // What the rows of the current run are checked against to be marked as
    // protected (the clean-up checks again as it acts).
    std::unique_ptr<ProtectedFolders> mProtection;
    QString mAgainOrStopCaption;
    bool mAgainOrStopEnabled = false;
    bool mAgainOrStopVisible = false;

    // Shows the end of the run that ended last, once.
    void showRunEnded();

    // The row records the search found and the window has not shown yet,
    // each after its size (4 bytes): the window's thread appends them to the
    // list as they are, and frees nothing per folder. mSearchRowRecord is
    // where the search thread packs each one.
    std::mutex mFoundRowsLock;
    QByteArray mFoundRows;
    QByteArray mSearchRowRecord;
    [[nodiscard]] QByteArray takeFoundRows();

    // foundTimer has a firing on its way for the queued records.
    std::atomic<bool> mFoundTimerArmed{false};
    // Records queued without waking the window; the next tickle arms the
    // timer for them.
    std::atomic<bool> mFoundPending{false};
    static inline std::chrono::milliseconds sFoundWakeInterval{5};
    std::chrono::steady_clock::time_point mLastFoundWake; // search thread only
    void armFoundTimer();
    // Runs whose body has returned (counted by the search thread) and runs
    // whose end the window has shown. They differ while an end is on its way
    // to endedTimer_Action.
    std::atomic<unsigned> mRunsEnded{0};
    unsigned mRunEndsShown = 0;

    HierarchicalListBox *mResultsList = nullptr;
    QByteArray mRowRecord; // addToList packs each row's record here
    Thread *mSearchThread = nullptr;
    Timer *mFoundTimer = nullptr;
    Label *mStatusLbl = nullptr;
    BusyIndicator *mBusyWheel = nullptr;
    PushButton *mRevealBut = nullptr;
    PushButton *mDeleteBut = nullptr;
    PushButton *mAgainOrStopBut = nullptr;
    Timer *mStartTimer = nullptr;
    Timer *mEndedTimer = nullptr;
    CheckBox *mIgnoreHiddenChk = nullptr;
    Timer *mTickleTimer = nullptr;
    CheckBox *mBeepWhenFinishedChk = nullptr;
    Timer *mRefreshTimer = nullptr;
    ResultsRefresh *mRefresh = nullptr;
    UnlistedFoldersNotice *mUnlistedNotice = nullptr;
};
