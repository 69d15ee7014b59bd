#pragma once

#include "BusyIndicator.h"
#include "CheckBox.h"
#include "EmptyFolderSearch.h"
#include "FolderItem.h"
#include "HierarchicalListBox.h"
#include "Label.h"
#include "PushButton.h"
#include "Thread.h"
#include "Timer.h"
#include "Window.h"

#include <atomic>
#include <functional>

class QAction;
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
    // when the folder was refused.
    bool Search(FolderItem item);
    // Re-checks every row of the results list: rows whose items are gone or
    // now lie in a Trash go, rows whose items moved are rewritten.
    void Reload();

    // The handlers of the controls.
    void resultsList_ExpandRow(int row);
    void searchThread_Run();
    void foundTimer_Action();
    void againOrStopBut_Action();
    void startTimer_Action();
    void endedTimer_Action();
    void tickleTimer_Action();
    void refreshTimer_Action();

    // Appends one found-folder row to the results list.
    void addToList(const FolderItem &folder, const QByteArrayList &names);

    // Runs on the search thread at every yield point of a run, after the
    // thread's own checks; lets tests make a run fail. Empty: nothing.
    static void setSearchHookForTesting(std::function<void()> hook);

    // The full path of an item as the window shows it.
    [[nodiscard]] static QString path(const FolderItem &item);

    // The folder of the current or the last run.
    FolderItem mStartDir;

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    void Event_Open() override;
    void Event_Activate() override;
    void Event_Close() override;
    void Event_DropObject(const FolderItem &item, int action) override;

    // The search thread stops here when killed and waits here while
    // suspended.
    void yieldPoint() override;
    // Arms foundTimer from the search thread.
    void foundItemQueued() override;

private:
    MainWindow();
    void _CreateControls0();
    void updateList();

    // Shows the end of the run that ended last, once.
    void showRunEnded();

    // foundTimer has a firing on its way for the queued records.
    std::atomic<bool> mFoundTimerArmed{false};
    // Runs whose body has returned (counted by the search thread) and runs
    // whose end the window has shown. They differ while an end is on its way
    // to endedTimer_Action.
    std::atomic<unsigned> mRunsEnded{0};
    unsigned mRunEndsShown = 0;

    HierarchicalListBox *mResultsList = nullptr;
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
    UnlistedFoldersNotice *mUnlistedNotice = nullptr;
};
