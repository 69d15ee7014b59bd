#include "MainWindow.h"

#include "AbsolutePath.h"
#include "Beep.h"
#include "Files.h"
#include "FolderTypes.h"
#include "MenuBar1.h"
#include "MessageBox.h"
#include "Tr.h"
#include "UnlistedFoldersNotice.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace {

QPointer<MainWindow> gMainWindow;

// How long closing waits for the search thread to reach a yield point
// before the process ends regardless.
constexpr int kKillWaitMs = 2000;

using A = unsigned;
constexpr A kLTRB = Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom;
constexpr A kLTR = Anchor::Left | Anchor::Top | Anchor::Right;
constexpr A kTR = Anchor::Top | Anchor::Right;
constexpr A kRB = Anchor::Right | Anchor::Bottom;
constexpr A kLRB = Anchor::Left | Anchor::Right | Anchor::Bottom;

// The controls in creation order, with their designed settings.
const QList<ControlSettings> kControls = {
    {.name = "resultsList", .kind = ControlKind::HierarchicalListBox, .geometry = {20, 70, 527, 158},
     .anchors = kLTRB, .tabOrder = 0, .fontPoints = 10, .columnCount = 3, .columnWidths = "20%,10%",
     .multipleSelection = true, .copyColumn = 2},
    {.name = "searchThread", .kind = ControlKind::Thread, .priority = 1},
    {.name = "foundTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 0},
    {.name = "statusLbl", .kind = ControlKind::Label, .geometry = {20, 15, 525, 20}, .anchors = kLTR,
     .tabOrder = 4, .fontPoints = 11},
    {.name = "busyWheel", .kind = ControlKind::BusyIndicator, .geometry = {413, 42, 16, 16}, .anchors = kTR,
     .tabOrder = 5, .inFocusChain = false, .visible = false},
    {.name = "revealBut", .kind = ControlKind::PushButton, .geometry = {467, 240, 80, 20}, .anchors = kRB,
     .tabOrder = 3, .enabled = false, .defaultButton = true},
    {.name = "deleteBut", .kind = ControlKind::PushButton, .geometry = {369, 240, 80, 20}, .anchors = kRB,
     .tabOrder = 1, .enabled = false},
    {.name = "againOrStopBut", .kind = ControlKind::PushButton, .geometry = {438, 39, 107, 20}, .anchors = kTR,
     .tabOrder = 2, .enabled = false, .visible = false},
    {.name = "startTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 0},
    {.name = "endedTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 0},
    {.name = "ignoreHiddenChk", .kind = ControlKind::CheckBox, .geometry = {18, 40, 384, 20}, .anchors = kLTR,
     .tabOrder = 6, .fontPoints = 11, .checked = false, .caption = "Don't look inside invisible folders"},
    {.name = "tickleTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 10},
    {.name = "beepWhenFinishedChk", .kind = ControlKind::CheckBox, .geometry = {20, 241, 337, 20},
     .anchors = kLRB, .tabOrder = 7, .fontPoints = 11, .checked = true, .caption = "Beep when finished"},
    {.name = "refreshTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 500},
};

const ControlSettings &settingsOf(const char *name)
{
    for (const ControlSettings &s : kControls) {
        if (qstrcmp(s.name, name) == 0)
            return s;
    }
    std::abort(); // a name missing from the table is a programming error
}

} // namespace

MainWindow::MainWindow() = default;

MainWindow &MainWindow::instance()
{
    if (!gMainWindow) {
        gMainWindow = new MainWindow;
        gMainWindow->open();
    }
    return *gMainWindow;
}

MainWindow *MainWindow::existing()
{
    return gMainWindow;
}

void MainWindow::Layout()
{
    setWindowTitle(Tr::Brindlewick);
    setMenus(&MenuBar1::instance());
    setCloseAndMinimizeButtonsOnly();
    setContentSize({567, 280});
    setMinimumContentSize({64, 64});
    setMaximumContentSize({32000, 32000});
    setResizable(true);
}

void MainWindow::CreateControls()
{
    _CreateControls0();
}

void MainWindow::_CreateControls0()
{
    // Each control: create and add it, set its text from Tr, apply its
    // settings. The handlers of the controls are bound where they are
    // written.
    const auto make = [this]<typename T>(const char *name, T *&member, auto setText) {
        const ControlSettings &s = settingsOf(name);
        member = static_cast<T *>(addControl(s));
        setText(member);
        applySettings(member, s);
    };
    const auto noText = [](auto *) {};

    make("resultsList", mResultsList, [](HierarchicalListBox *c) { c->setHeading(Tr::Name_Path); });
    mResultsList->DoubleClick = [this] { resultsList_DoubleClick(); };
    mResultsList->Change = [this] { resultsList_Change(); };
    mResultsList->ExpandRow = [this](int row) { resultsList_ExpandRow(row); };
    mResultsList->setTextSource(&MainWindow::foundRowText);
    mResultsList->KeyDown = [this](QKeyEvent *event) { return resultsList_KeyDown(event->key()); };
    make("searchThread", mSearchThread, noText);
    mSearchThread->Run = [this] { searchThread_Run(); };
    make("foundTimer", mFoundTimer, noText);
    mFoundTimer->Action = [this] { foundTimer_Action(); };
    make("statusLbl", mStatusLbl, [](Label *c) { c->setText(Tr::Drag_a_folder_into_this); });
    mUnlistedNotice = new UnlistedFoldersNotice(mStatusLbl);
    make("busyWheel", mBusyWheel, noText);
    make("revealBut", mRevealBut, [](PushButton *c) { c->setText(Tr::Reveal); });
    mRevealBut->Action = [this] { revealBut_Action(); };
    make("deleteBut", mDeleteBut, [](PushButton *c) { c->setText(Tr::To_Trash); });
    mDeleteBut->Action = [this] { deleteBut_Action(); };
    make("againOrStopBut", mAgainOrStopBut, [](PushButton *c) { c->setText(Tr::Search_Again); });
    mAgainOrStopBut->Action = [this] { againOrStopBut_Action(); };
    make("startTimer", mStartTimer, noText);
    mStartTimer->Action = [this] { startTimer_Action(); };
    make("endedTimer", mEndedTimer, noText);
    mEndedTimer->Action = [this] { endedTimer_Action(); };
    make("ignoreHiddenChk", mIgnoreHiddenChk, noText);
    make("tickleTimer", mTickleTimer, noText);
    mTickleTimer->Action = [this] { tickleTimer_Action(); };
    make("beepWhenFinishedChk", mBeepWhenFinishedChk, noText);
    make("refreshTimer", mRefreshTimer, noText);
    mRefreshTimer->Action = [this] { refreshTimer_Action(); };
    applyTabOrder(kControls);
}

void MainWindow::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
}

void MainWindow::Event_Open()
{
    // Folders only: a dragged file is refused by the drag itself.
    acceptFileDrops(FolderTypes::AllTypes());
}

void MainWindow::Event_Close()
{
    // A Trash command ends after the folder under way, never in the middle
    // of one.
    delete std::exchange(mCleanup, nullptr);
    mSearchThread->Kill();
    (void)mSearchThread->Wait(kKillWaitMs);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

bool MainWindow::_FileClose_Action()
{
    close();
    return true;
}

bool MainWindow::Search(FolderItem item)
{
    // A new run would empty the list the Trash command is working through.
    if (mSearchThread->state() != Thread::NotRunning || mCleanup) {
        Beep::sound();
        MessageBox::show(Tr::Search_is_still_busy);
        return false;
    }
    if (!item)
        return false;
    if (item.isAlias()) {
        item = Files::FollowAlias(item, false);
        if (!item)
            return false;
    }
    // One folder, one text: no "." or ".." rows, no folder only passed through.
    mStartDir = Files::Canonical(item);
    mStartTimer->setMode(Timer::Single);
    return true;
}

QString MainWindow::path(const FolderItem &item)
{
    return AbsolutePath(item);
}

QMenu *MainWindow::EditMenu() const
{
    return MenuBar1::instance().menu(QStringLiteral("EditMenu"));
}

QAction *MainWindow::EditSelectAll() const
{
    return MenuBar1::instance().item(QStringLiteral("EditSelectAll"));
}

QAction *MainWindow::UntitledMenu0() const
{
    return MenuBar1::instance().item(QStringLiteral("UntitledMenu0"));
}

QAction *MainWindow::EditClear() const
{
    return MenuBar1::instance().item(QStringLiteral("EditClear"));
}

QAction *MainWindow::EditPaste() const
{
    return MenuBar1::instance().item(QStringLiteral("EditPaste"));
}

QAction *MainWindow::EditCopy() const
{
    return MenuBar1::instance().item(QStringLiteral("EditCopy"));
}

QAction *MainWindow::EditCut() const
{
    return MenuBar1::instance().item(QStringLiteral("EditCut"));
}

QAction *MainWindow::UntitledMenu1() const
{
    return MenuBar1::instance().item(QStringLiteral("UntitledMenu1"));
}

QAction *MainWindow::EditUndo() const
{
    return MenuBar1::instance().item(QStringLiteral("EditUndo"));
}

QMenu *MainWindow::FileMenu() const
{
    return MenuBar1::instance().menu(QStringLiteral("FileMenu"));
}

QAction *MainWindow::FileAbout() const
{
    return MenuBar1::instance().item(QStringLiteral("FileAbout"));
}

QAction *MainWindow::FileQuit() const
{
    return MenuBar1::instance().item(QStringLiteral("FileQuit"));
}

QAction *MainWindow::FileClose() const
{
    return MenuBar1::instance().item(QStringLiteral("FileClose"));
}
