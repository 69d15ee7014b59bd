#include "MainWindow.h"

#include "ExcludedFoldersDialog.h"

#include "AbsolutePath.h"
#include "Beep.h"
#include "ByteText.h"
#include "Files.h"
#include "FolderTypes.h"
#include "MenuBar1.h"
#include "MessageBox.h"
#include "Tr.h"
#include "UnlistedFoldersNotice.h"

#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QMenu>
#include <QPointer>

#include <QHeaderView>

#include <algorithm>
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

// The controls in creation order, with their designed settings. Tab moves
// through them from the top down, left to right on a line.
const QList<ControlSettings> kControls = {
    {.name = "resultsList", .kind = ControlKind::HierarchicalListBox, .geometry = {20, 70, 527, 158},
     .anchors = kLTRB, .tabOrder = 3, .fontPoints = 10, .columnCount = 3, .columnWidths = "20%,10%",
     .multipleSelection = true, .copyColumn = 2},
    {.name = "searchThread", .kind = ControlKind::Thread, .priority = 1},
    {.name = "foundTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 0},
    {.name = "statusLbl", .kind = ControlKind::Label, .geometry = {20, 15, 525, 20}, .anchors = kLTR,
     .tabOrder = 0, .fontPoints = 11},
    {.name = "busyWheel", .kind = ControlKind::BusyIndicator, .geometry = {413, 42, 16, 16}, .anchors = kTR,
     .tabOrder = 7, .inFocusChain = false, .visible = false},
    {.name = "revealBut", .kind = ControlKind::PushButton, .geometry = {467, 240, 80, 20}, .anchors = kRB,
     .tabOrder = 6, .enabled = false, .defaultButton = true},
    {.name = "deleteBut", .kind = ControlKind::PushButton, .geometry = {369, 240, 80, 20}, .anchors = kRB,
     .tabOrder = 5, .enabled = false},
    {.name = "againOrStopBut", .kind = ControlKind::PushButton, .geometry = {438, 39, 107, 20}, .anchors = kTR,
     .tabOrder = 2, .enabled = false, .visible = false},
    {.name = "startTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 0},
    {.name = "endedTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 0},
    {.name = "ignoreHiddenChk", .kind = ControlKind::CheckBox, .geometry = {18, 40, 384, 20}, .anchors = kLTR,
     .tabOrder = 1, .fontPoints = 11, .checked = false},
    {.name = "tickleTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 10},
    {.name = "beepWhenFinishedChk", .kind = ControlKind::CheckBox, .geometry = {20, 241, 337, 20},
     .anchors = kLRB, .tabOrder = 4, .fontPoints = 11, .checked = true},
    {.name = "refreshTimer", .kind = ControlKind::Timer, .timerMode = Timer::Off, .period = 500},
};

// The list keeps at least this many rows in view at the smallest size.
constexpr int kMinimumListRows = 3;

std::function<QByteArray(QWidget *)> gFolderChooser;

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
    // The mark of a protected folder's row.
    mResultsList->rows()->setNoteIcon(
        QIcon::fromTheme(QStringLiteral("changes-prevent"), style()->standardIcon(QStyle::SP_MessageBoxWarning)));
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
    make("ignoreHiddenChk", mIgnoreHiddenChk, [](CheckBox *c) { c->setText(Tr::Dont_look_inside_invisible); });
    make("tickleTimer", mTickleTimer, noText);
    mTickleTimer->Action = [this] { tickleTimer_Action(); };
    make("beepWhenFinishedChk", mBeepWhenFinishedChk, [](CheckBox *c) { c->setText(Tr::Beep_when_finished); });
    make("refreshTimer", mRefreshTimer, noText);
    mRefreshTimer->Action = [this] { refreshTimer_Action(); };
    applyTabOrder(kControls);
    mResultsList->setPlaceholderText(Tr::Drop_a_folder_here);
    mResultsList->ContextMenu = [this](QPoint pos) { (void)resultsList_ContextMenu(pos); };

    // The smallest size at which both check boxes show their whole captions
    // and the list keeps a few rows: the controls that stretch give up no
    // more than their slack, so no control ever overlaps another.
    const QSize design = designedContentSize();
    int widthSlack = design.width();
    for (CheckBox *box : {mIgnoreHiddenChk, mBeepWhenFinishedChk})
        widthSlack = qMin(widthSlack, box->width() - box->sizeHint().width());
    const int rowHeight = mResultsList->fontMetrics().height() + 6;
    const int listMinimum = mResultsList->header()->sizeHint().height() + kMinimumListRows * rowHeight + 4;
    const int heightSlack = qMax(0, mResultsList->height() - listMinimum);
    setMinimumContentSize({design.width() - qMax(0, widthSlack), design.height() - heightSlack});

    installKeyboardCommands();
    restoreSettings();
}

void MainWindow::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    addMenuHandler(QStringLiteral("FileOpen"), [this] { return chooseFolder(); });
    addMenuHandler(QStringLiteral("EditUndo"), [this] { return undoTrash(); }, [this] { return canUndoTrash(); });
    // Where searches look: read when a run starts.
    if (QAction *stay = MenuBar1::instance().item(QStringLiteral("EditStayOnThisVolume")))
        stay->setChecked(mSettings.stayOnThisVolume());
    addMenuHandler(QStringLiteral("EditStayOnThisVolume"), [this] {
        if (QAction *stay = MenuBar1::instance().item(QStringLiteral("EditStayOnThisVolume")))
            mSettings.setStayOnThisVolume(stay->isChecked());
        return true;
    });
    addMenuHandler(QStringLiteral("EditExcludedFolders"), [this] {
        if (const std::optional<QByteArrayList> patterns = ExcludedFoldersDialog::edit(this, mSettings.excludedFolders()))
            mSettings.setExcludedFolders(*patterns);
        return true;
    });
    // The recent folders are read as the menu opens: another window's run
    // may have added some.
    if (QMenu *recent = MenuBar1::instance().menu(QStringLiteral("FileOpenRecent")))
        connect(recent, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu, Qt::UniqueConnection);
}

void MainWindow::Event_Open()
{
    // Folders only: a dragged file is refused by the drag itself.
    acceptFileDrops(FolderTypes::AllTypes());
}

void MainWindow::Event_Close()
{
    saveSettings();
    // A Trash command ends after the folder under way, never in the middle
    // of one; so does an undo.
    delete std::exchange(mCleanup, nullptr);
    delete std::exchange(mUndo, nullptr);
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
    return Search(QList<FolderItem>{item});
}

bool MainWindow::Search(const QList<FolderItem> &items)
{
    // A new run would empty the list the Trash command is working through.
    if (mSearchThread->state() != Thread::NotRunning || mCleanup || isUndoing()) {
        Beep::sound();
        MessageBox::show(Tr::Search_is_still_busy);
        return false;
    }
    QList<FolderItem> folders;
    QStringList refused;
    for (FolderItem item : items) {
        if (!item)
            continue;
        if (item.isAlias()) {
            item = Files::FollowAlias(item, false);
            if (!item)
                continue;
        }
        // Told now, not as a run that lists nothing: a file, or a path that
        // is not there.
        if (!item.exists() || !item.isDirectory()) {
            refused << QString(Tr::Cannot_be_searched)
                           .arg(path(item), item.exists() ? Tr::it_is_not_a_folder : Tr::it_does_not_exist);
            continue;
        }
        // One folder, one text: no "." or ".." rows, no folder only passed
        // through; each folder once.
        const FolderItem canonical = Files::Canonical(item);
        // The kernel's own file systems hold nothing to clean up.
        if (const QByteArray type = EmptyFolderSearch::kernelFileSystemOf(canonical.nativePath()); !type.isEmpty()) {
            refused << QString(Tr::is_not_searched_it_is_on).arg(path(canonical), QString::fromUtf8(type));
            continue;
        }
        if (!std::any_of(folders.cbegin(), folders.cend(),
                         [&](const FolderItem &f) { return f.nativePath() == canonical.nativePath(); }))
            folders.append(canonical);
    }
    if (!refused.isEmpty()) {
        Beep::sound();
        MessageBox::show(refused.join(QLatin1Char('\n')));
    }
    if (folders.isEmpty())
        return false;
    mStartDirs = folders;
    mStartDir = folders.constFirst();
    mStartTimer->setMode(Timer::Single);
    return true;
}

void MainWindow::setFolderChooserForTesting(std::function<QByteArray(QWidget *)> chooser)
{
    gFolderChooser = std::move(chooser);
}

bool MainWindow::chooseFolder()
{
    QByteArray chosen;
    if (gFolderChooser) {
        chosen = gFolderChooser(this);
    } else {
        // The desktop's own chooser, through its portal where there is one;
        // it opens where the last run searched.
        const QString start = mStartDir ? QFile::decodeName(mStartDir.nativePath()) : QString();
        const QString folder = QFileDialog::getExistingDirectory(this, Tr::Choose_a_Folder, start);
        chosen = QFile::encodeName(folder);
    }
    if (!chosen.isEmpty())
        (void)Search(FolderItem::fromPath(chosen));
    return true;
}

void MainWindow::openRecent(const QByteArray &folder)
{
    (void)Search(FolderItem::fromPath(folder));
}

void MainWindow::fillRecentMenu()
{
    QMenu *menu = MenuBar1::instance().menu(QStringLiteral("FileOpenRecent"));
    if (!menu)
        return;
    menu->clear();
    const QByteArrayList folders = mSettings.recentFolders();
    if (folders.isEmpty()) {
        menu->addAction(Tr::No_Recent_Folders)->setEnabled(false);
        return;
    }
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QByteArray folder = folders.at(i);
        // 1 to 9, then 0: a digit for each, as a mnemonic.
        const QString number = i < 9 ? QString::number(i + 1) : QStringLiteral("0");
        const QString shown = ByteText::withVisibleControls(ByteText::toDisplayText(folder));
        QAction *item = menu->addAction(QLatin1Char('&') + number + QLatin1Char(' ') + QString(shown).replace(QLatin1Char('&'), QLatin1String("&&")));
        connect(item, &QAction::triggered, this, [this, folder] { openRecent(folder); });
    }
    menu->addSeparator();
    connect(menu->addAction(Tr::Clear_Menu), &QAction::triggered, this, [this] { mSettings.clearRecentFolders(); });
}

void MainWindow::restoreSettings()
{
    if (const std::optional<bool> on = mSettings.ignoreHidden())
        mIgnoreHiddenChk->setValue(*on);
    if (const std::optional<bool> on = mSettings.beepWhenFinished())
        mBeepWhenFinishedChk->setValue(*on);
    // Every change of a check box is kept at once.
    connect(mIgnoreHiddenChk, &QCheckBox::toggled, this, [this](bool on) { mSettings.setIgnoreHidden(on); });
    connect(mBeepWhenFinishedChk, &QCheckBox::toggled, this, [this](bool on) { mSettings.setBeepWhenFinished(on); });
    (void)mResultsList->restoreColumnState(mSettings.columns());
    const QByteArray geometry = mSettings.geometry();
    if (!geometry.isEmpty())
        (void)restoreGeometry(geometry);
}

void MainWindow::saveSettings()
{
    mSettings.setGeometry(saveGeometry());
    mSettings.setColumns(mResultsList->columnState());
}

QString MainWindow::path(const FolderItem &item)
{
    return AbsolutePath(item);
}

QString MainWindow::runName() const
{
    // A run of several folders is named by their number.
    if (mStartDirs.size() > 1)
        return QString(Tr::N_folders).arg(QLocale().toString(mStartDirs.size()));
    return ByteText::withVisibleControls(path(mStartDir));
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
