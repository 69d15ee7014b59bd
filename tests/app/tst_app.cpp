// The application shell and the main window: strings and their German
// translation, menus, the main window's controls and anchors, drops, the
// About window, and how closing the main window ends the process.
#include "AboutWin.h"
#include "App.h"
#include "Beep.h"
#include "FolderTypes.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "MessageBox.h"
#include "Startup.h"
#include "TempConfigHome.h"
#include "Tr.h"
#include "TreeFixture.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTranslator>

#include <cstdio>

namespace {

// Pairs each text with its English wording. Both englishDefaults and germanTranslationOfEveryKey
// walk this list, so a text that is not entered here is checked by neither.
QList<QPair<LocalizedText, QString>> allTexts()
{
    return {
        {Tr::Brindlewick, "Brindlewick"},
        {Tr::Name_Path, "Name\tHidden \tFull Path"},
        {Tr::Drag_a_folder_into_this, "Drag a folder into this window to search inside for empty folders."},
        {Tr::Reveal, "&Reveal"},
        {Tr::To_Trash, "&Trash"},
        {Tr::Search_Again, "&Search Again"},
        {Tr::Stop, "&Stop"},
        {Tr::Searching, "Searching"},
        {Tr::Search_Again_2, "&Search Again"},
        {Tr::incomplete, "(incomplete)"},
        {Tr::Searched, "Searched"},
        {Tr::Search_is_still_busy, "Search is still busy"},
        {Tr::An_error_occured, "An error occurred:"},
        {Tr::File, "&File"},
        {Tr::Close, "Close"},
        {Tr::About_Brindlewick, "About Brindlewick"},
        {Tr::Edit, "&Edit"},
        {Tr::Undo, "&Undo"},
        {Tr::Cut, "Cu&t"},
        {Tr::Copy, "&Copy"},
        {Tr::Paste, "&Paste"},
        {Tr::Select_All, "Select &All"},
        {Tr::About, "About"},
        {Tr::By_Kellvane, "By Kellvane"},
        {Tr::Brindlewick_2, "Brindlewick"},
        {Tr::Finds_folders_that_are_e,
         "Finds folders that are empty apart from invisible files (such as \".DS_Store\" and \"Icon\")."},
        {Tr::Open_Folder, "&Open Folder\u2026"},
        {Tr::Open_Recent, "Open &Recent"},
        {Tr::No_Recent_Folders, "No Recent Folders"},
        {Tr::Clear_Menu, "&Clear Menu"},
        {Tr::Help, "&Help"},
        {Tr::Undo_Move_to_Trash, "&Undo Move to Trash"},
        {Tr::Dont_look_inside_invisible, "Don't look inside &invisible folders"},
        {Tr::Beep_when_finished, "&Beep when finished"},
        {Tr::Drop_a_folder_here, "Drop a folder here, or choose File \u25B8 Open Folder\u2026"},
        {Tr::Choose_a_Folder, "Choose a Folder to Search"},
        {Tr::Cannot_be_searched, "%1 cannot be searched: %2."},
        {Tr::it_does_not_exist, "it does not exist"},
        {Tr::it_is_not_a_folder, "it is not a folder"},
        {Tr::Live_counts, "%1 looked at, %2 empty, %3"},
        {Tr::No_empty_folders, "no empty folders"},
        {Tr::One_empty_folder, "1 empty folder"},
        {Tr::N_empty_folders, "%1 empty folders"},
        {Tr::N_folders, "%1 folders"},
        {Tr::Reveal_Item, "&Reveal"},
        {Tr::Move_to_Trash, "Move to &Trash"},
        {Tr::Copy_Path, "&Copy Path"},
        {Tr::Putting_back, "Putting back from the Trash: %1 of %2"},
        {Tr::Could_not_be_put_back, "These items could not be put back from the Trash:"},
        {Tr::Search_finished, "Search finished"},
        {Tr::Clean_up_finished, "Clean-up finished"},
        {Tr::N_moved_to_the_Trash, "%1 of %2 moved to the Trash"},
        {Tr::N_deleted, "%1 of %2 deleted"},
        {Tr::One_folder_not_searched, "1 folder not searched"},
        {Tr::N_folders_not_searched, "%1 folders not searched"},
        {Tr::Could_not_be_searched, "Could not be searched:"},
        {Tr::and_more, "and %1 more"},
        {Tr::Folders_Not_Searched, "Folders Not Searched"},
        {Tr::Folder_Reason, "Folder\tReason"},
        {Tr::One_or_more_items_cannot,
         "One or more items cannot be moved to the Trash because the volume has no Trash folder."},
        {Tr::One_item_will_be_deleted, "1 item will be deleted:"},
        {Tr::N_items_will_be_deleted, "%1 items will be deleted:"},
        {Tr::Delete, "Delete"},
        {Tr::Cancel, "Cancel"},
        {Tr::Moving_to_the_Trash, "Moving to the Trash: %1 of %2"},
        {Tr::Deleting, "Deleting: %1 of %2"},
        {App::kFileQuit, "&Quit"},
        {App::kEditClear, "&Delete"},
        {App::Name, "Brindlewick"},
    };
}

// Looks a control up by its name in the main window. The cast gives nullptr when the object found
// is no widget, so a caller must pass an exact name or test the result.
QWidget *controlWidget(const char *name)
{
    return qobject_cast<QWidget *>(MainWindow::instance().control(QString::fromLatin1(name)));
}

std::unique_ptr<QMimeData> uriList(const QByteArray &path)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), "file://" + path.toPercentEncoding("/") + "\r\n");
    return data;
}

// Child mode: with a search running and the About window open, closing the
// main window must end the process at once with status 0.
int closeMainWindowChild()
{
    // Status 2 stands for a failed start and 3 for a close that returned. The parent test accepts
    // only 0, so either one fails it.
    if (!Startup::_EarlyStartup())
        return 2;
    Startup::_LateStartup();
    MainWindow &window = MainWindow::instance();
    // With the About window open, the main window is not the last one, so the process cannot end
    // merely because no window is left.
    App::instance()._FileAbout_Action();
    Thread *thread = window.searchThread();
    // This body never returns. A close that waited for the search to finish would hang, and the
    // parent's wait of 20 seconds would run out.
    thread->Run = [thread] {
        while (true)
            thread->sleep(5);
    };
    thread->Start();
    window._FileClose_Action();
    // Reached only when the close action came back. The parent also looks for this text in the
    // output.
    std::printf("still running after close\n");
    return 3;
}

} // namespace

// The slots run in the order declared and share one process, one App and one main window. A slot
// that changes the window's size, a timer, the start folders or a translator therefore puts it
// back, because later slots compare against the untouched state.
class TstApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Messages and beeps go to functions that do nothing, so that no slot depends on someone
        // answering a box. whatIsNoFolderIsNamed puts in its own presenter for a while and then
        // returns to an empty one.
        MessageBox::setPresenter([](const QString &) {});
        Beep::setHook([] {});
        Startup::_LateStartup();
        QVERIFY(MainWindow::existing());
        // Showing a window may need turns of the event loop, so this waits. controlsAsBuilt relies
        // on it, since a child of a hidden window never counts as visible.
        QTRY_VERIFY(MainWindow::instance().isVisible());
    }

    void englishDefaults()
    {
        // No translator is installed yet, so text() has to give the built-in English.
        for (const auto &[text, english] : allTexts())
            QCOMPARE(text.text(), english);
        // One text holds all three column captions, split at the tabs. The space after "Hidden"
        // belongs to the caption and must survive.
        QCOMPARE(Tr::Name_Path.text().split(QLatin1Char('\t')), (QStringList{"Name", "Hidden ", "Full Path"}));
    }

    void germanTranslationOfEveryKey()
    {
        QTranslator german;
        // The translation comes from the resources built into the program, so the test needs no
        // installed files.
        QVERIFY(german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("brindlewick"),
                            QStringLiteral("_"), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&german);
        for (const auto &[text, english] : allTexts()) {
            // The translator is asked directly by key, because it answers an unknown key with an
            // empty string. That makes a missing entry visible by itself, before text() is
            // compared with it.
            const QString translated = german.translate(LocalizedTextCatalog::kContext, text.key);
            QVERIFY2(!translated.isEmpty(), text.key);
            QCOMPARE(text.text(), translated);
        }
        QCOMPARE(Tr::Reveal.text(), QStringLiteral("&Zeigen"));
        QCOMPARE(Tr::An_error_occured.text(), QStringLiteral("Ein Fehler ist aufgetreten:"));
        QCOMPARE(App::kFileQuit.text(), QStringLiteral("&Beenden"));
        // A translation that lost or gained a tab would shift the captions of the list's columns.
        QCOMPARE(Tr::Name_Path.text().split(QLatin1Char('\t')).size(), 3);
        QCoreApplication::removeTranslator(&german);
        // English returns as soon as the translator is gone, which shows that text() looks its
        // wording up on each call and keeps no earlier result.
        QCOMPARE(Tr::Reveal.text(), QStringLiteral("&Reveal"));
    }

    void menuMnemonicsAreUnique_data()
    {
        QTest::addColumn<QLocale>("language");
        // Each language runs through all scopes, since letters that are distinct in one may clash
        // in the other.
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    }

    // Within the menu bar and within each menu, no two captions may mark the
    // same letter.
    void menuMnemonicsAreUnique()
    {
        QFETCH(QLocale, language);
        QTranslator translator;
        // English needs no translator: its captions are the defaults in the code.
        if (language.language() != QLocale::English) {
            QVERIFY(translator.load(language, QStringLiteral("brindlewick"), QStringLiteral("_"), QStringLiteral(":/i18n")));
            QCoreApplication::installTranslator(&translator);
        }
        // The menu titles and the main window's buttons and check boxes all
        // answer Alt+letter in the same window; Stop and Search Again are
        // one button.
        const QList<QList<LocalizedText>> scopes = {
            {Tr::File, Tr::Edit, Tr::Help, Tr::Reveal, Tr::To_Trash, Tr::Search_Again, Tr::Dont_look_inside_invisible,
             Tr::Beep_when_finished},
            {Tr::File, Tr::Edit, Tr::Help, Tr::Reveal, Tr::To_Trash, Tr::Stop, Tr::Dont_look_inside_invisible,
             Tr::Beep_when_finished},
            {Tr::Open_Folder, Tr::Open_Recent, Tr::Close, App::kFileQuit},
            {Tr::Undo, Tr::Cut, Tr::Copy, Tr::Paste, App::kEditClear, Tr::Select_All},
            {Tr::Undo_Move_to_Trash, Tr::Cut, Tr::Copy, Tr::Paste, App::kEditClear, Tr::Select_All},
            {Tr::Reveal_Item, Tr::Move_to_Trash, Tr::Copy_Path},
        };
        for (const QList<LocalizedText> &scope : scopes) {
            // Each scope starts with an empty table, so the same letter may serve in two different
            // menus.
            QHash<QChar, QString> taken;
            for (const LocalizedText &text : scope) {
                const QString caption = text.text();
                // A doubled ampersand is a literal one and marks no letter. Replacing it with two
                // characters keeps all positions, so the index also fits the unchanged caption: in
                // "A && &B" the marker is found at 5 and the letter is read at 6.
                const qsizetype at = QString(caption).replace(QLatin1String("&&"), QLatin1String("__")).indexOf(QLatin1Char('&'));
                // Captions without a marker, such as the English "Close", take no letter. A marker
                // at the very end has no letter after it to read.
                if (at < 0 || at + 1 >= caption.size())
                    continue;
                // Case is folded because Alt with a letter makes no difference between the two:
                // "&Trash" and "Cu&t" both claim t.
                const QChar letter = caption.at(at + 1).toLower();
                // The message names both captions, the present one and the one that took the
                // letter earlier.
                QVERIFY2(!taken.contains(letter), qPrintable(caption + QLatin1String(" and ") + taken.value(letter)));
                taken.insert(letter, caption);
            }
        }
        // In the English run nothing was installed, and removing an unknown translator does no
        // harm.
        QCoreApplication::removeTranslator(&translator);
    }

    void userLanguagePicksTheTranslation()
    {
        // The default locale plays the part of the user's language, so the test gives the same
        // result on a machine set to any language.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(Application::installTranslations(QStringLiteral("brindlewick"), QStringLiteral(":/i18n")));
        QCOMPARE(Tr::To_Trash.text(), QStringLiteral("&Papierkorb"));
        // The installed translators are found as children of the application object. They are
        // taken out here, as the slots that follow compare captions in English.
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>())
            QCoreApplication::removeTranslator(t);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // For English the call reports false and the captions stay at their defaults, so false
        // does not mean that the texts are unusable.
        QVERIFY(!Application::installTranslations(QStringLiteral("brindlewick"), QStringLiteral(":/i18n")));
        QCOMPARE(Tr::To_Trash.text(), QStringLiteral("&Trash"));
    }

    void menus()
    {
        MenuBar1 &bar = MenuBar1::instance();
        QCOMPARE(bar.menus().size(), 3);
        QCOMPARE(bar.menus().at(0)->title(), QStringLiteral("&File"));
        QCOMPARE(bar.menus().at(1)->title(), QStringLiteral("&Edit"));
        QCOMPARE(bar.menus().at(2)->title(), QStringLiteral("&Help"));

        // One expected menu entry. An empty shortcut string means that the action must have none.
        struct Row
        {
            const char *name;
            const char *caption; // nullptr: separator
            const char *shortcut;
            QAction::MenuRole role;
        };
        // The submenu's entry has the heuristic role, which is Qt's default for an action; the
        // other entries in these tables have a role that differs from it.
        const QList<Row> file = {
            {"FileOpen", "&Open Folder\u2026", "Ctrl+O", QAction::NoRole},
            {"FileOpenRecent", "Open &Recent", "", QAction::TextHeuristicRole},
            {"FileSeparator", nullptr, "", QAction::NoRole},
            {"FileClose", "Close", "Ctrl+W", QAction::NoRole},
            {"FileQuit", "&Quit", "Ctrl+Q", QAction::QuitRole},
        };
        const QList<Row> help = {
            {"FileAbout", "About Brindlewick", "", QAction::AboutRole},
        };
        const QList<Row> edit = {
            {"EditUndo", "&Undo", "Ctrl+Z", QAction::NoRole},   {"UntitledMenu1", nullptr, "", QAction::NoRole},
            {"EditCut", "Cu&t", "Ctrl+X", QAction::NoRole},     {"EditCopy", "&Copy", "Ctrl+C", QAction::NoRole},
            {"EditPaste", "&Paste", "Ctrl+V", QAction::NoRole}, {"EditClear", "&Delete", "", QAction::NoRole},
            {"UntitledMenu0", nullptr, "", QAction::NoRole},    {"EditSelectAll", "Select &All", "Ctrl+A", QAction::NoRole},
            {"UntitledMenu2", nullptr, "", QAction::NoRole},
            {"EditStayOnThisVolume", "Stay on This &Volume", "", QAction::NoRole},
            {"EditExcludedFolders", "E&xcluded Folders\u2026", "", QAction::NoRole},
        };
        // Compares a menu with its table row by row, in order. A failed comparison returns from
        // the lambda only: the test is marked as failed, but the calls for the remaining menus
        // still run.
        const auto check = [](QMenu *menu, const QList<Row> &rows) {
            const QList<QAction *> actions = menu->actions();
            // The counts must agree first, because the loop uses one index for both lists.
            QCOMPARE(actions.size(), rows.size());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const Row &row = rows.at(i);
                QAction *a = actions.at(i);
                QCOMPARE(a->objectName(), QString::fromLatin1(row.name));
                // A row without a caption stands for a separator, and the caption is compared only
                // for the others.
                QCOMPARE(a->isSeparator(), row.caption == nullptr);
                if (row.caption)
                    QCOMPARE(a->text(), QString::fromUtf8(row.caption));
                // The portable form writes shortcuts the same way in each language and on each
                // platform, so the table can hold plain strings.
                QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(row.shortcut));
                QCOMPARE(a->menuRole(), row.role);
                QVERIFY(a->isVisible());
            }
        };
        check(bar.menus().at(0), file);
        check(bar.menus().at(1), edit);
        check(bar.menus().at(2), help);
        // This entry has to carry a submenu, not just a caption. openFolderAndOpenRecent reads its
        // contents.
        QVERIFY(bar.item(QStringLiteral("FileOpenRecent"))->menu());
        QCOMPARE(MainWindow::instance().EditClear()->shortcut(), QKeySequence());
        // The window shows the shared menus in its menu bar.
        QCOMPARE(MainWindow::instance().menuBar()->actions().size(), 3);
    }

    void windowSettings()
    {
        MainWindow &w = MainWindow::instance();
        QCOMPARE(w.windowTitle(), QStringLiteral("Brindlewick"));
        // Measured without the menu bar, whose height depends on the style and font. The
        // rectangles in controlsAsBuilt_data lie within these 567 by 280 pixels.
        QCOMPARE(w.contentArea()->size(), QSize(567, 280));
        // The window can be resized up to its maximum size but offers no button to maximize it.
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(w.maximumSize().width(), 32000);
        QVERIFY(!w.windowIcon().isNull());
        QVERIFY(w.acceptDrops());
        QCOMPARE(FolderTypes::All(), QStringLiteral("special/folder"));
        const FileType &folder = FolderTypes::SpecialFolder();
        QCOMPARE(folder.macType, QStringLiteral("fold"));
        QCOMPARE(folder.macCreator, QStringLiteral("MACS"));
        QVERIFY(folder.imported);
    }

    void controlsAsBuilt_data()
    {
        // One row per control, as it stands before any search. Rectangles are relative to the
        // control's parent. A null text means that the text is not compared.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points"); // design points (pixels); 0: the system's size
        // The right edge lies at 20 + 527 = 547, which leaves a margin of 20 in a content width of
        // 567. The Reveal button ends at the same place, 467 + 80.
        QTest::newRow("resultsList") << QByteArray("resultsList") << QRect(20, 70, 527, 158) << true << true
                                     << QString() << 10;
        QTest::newRow("statusLbl") << QByteArray("statusLbl") << QRect(20, 15, 525, 20) << true << true
                                   << "Drag a folder into this window to search inside for empty folders." << 11;
        QTest::newRow("busyWheel") << QByteArray("busyWheel") << QRect(413, 42, 16, 16) << true << false << QString()
                                   << 0;
        QTest::newRow("revealBut") << QByteArray("revealBut") << QRect(467, 240, 80, 20) << false << true << "&Reveal"
                                   << 0;
        QTest::newRow("deleteBut") << QByteArray("deleteBut") << QRect(369, 240, 80, 20) << false << true << "&Trash"
                                   << 0;
        // Disabled and hidden at first, since there is no search yet to stop or repeat.
        QTest::newRow("againOrStopBut") << QByteArray("againOrStopBut") << QRect(438, 39, 107, 20) << false << false
                                        << "&Search Again" << 0;
        QTest::newRow("ignoreHiddenChk") << QByteArray("ignoreHiddenChk") << QRect(18, 40, 384, 20) << true << true
                                         << "Don't look inside &invisible folders" << 11;
        QTest::newRow("beepWhenFinishedChk") << QByteArray("beepWhenFinishedChk") << QRect(20, 241, 337, 20) << true
                                             << true << "&Beep when finished" << 11;
    }

    void controlsAsBuilt()
    {
        QFETCH(QByteArray, name);
        QFETCH(QRect, geometry);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        QFETCH(int, points);
        QWidget *w = controlWidget(name.constData());
        // Stops here on an unknown name, before the pointer is used.
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
        QCOMPARE(w->isEnabled(), enabled);
        QCOMPARE(w->isVisible(), visible);
        // Reading the text as a property works for labels, buttons and check boxes alike, with no
        // cast to each class.
        if (!text.isNull())
            QCOMPARE(w->property("text").toString(), text);
        // A control with a fixed size is checked in pixels, which do not change with the screen's
        // resolution. For the others the whole font must equal the application's.
        if (points)
            QCOMPARE(w->font().pixelSize(), points);
        else
            QCOMPARE(w->font(), QApplication::font());
    }

    void controlsStateAndSettings()
    {
        MainWindow &w = MainWindow::instance();
        QCOMPARE(w.resultsList()->columnCount(), 3);
        QCOMPARE(w.resultsList()->headerCaptions(), (QStringList{"Name", "Hidden ", "Full Path"}));
        // Two shares are given for three columns. listColumnsFollowTheirShares checks the pixel
        // widths that result from them.
        QCOMPARE(w.resultsList()->columnWidthsSpec(), QStringLiteral("20%,10%"));
        QCOMPARE(w.resultsList()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w.resultsList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!w.ignoreHiddenChk()->value());
        QVERIFY(w.beepWhenFinishedChk()->value());
        QCOMPARE(w.defaultButton(), w.revealBut());
        QVERIFY(!w.statusLbl()->isSelectable());
        QCOMPARE(w.busyWheel()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w.searchThread()->state(), Thread::NotRunning);
        QCOMPARE(w.searchThread()->priority(), 1);
        // All five must be off while no search is under way. A period of 0 makes a timer due as
        // soon as the event loop turns.
        const QList<QPair<Timer *, int>> timers = {{w.foundTimer(), 0}, {w.startTimer(), 0}, {w.endedTimer(), 0},
                                                   {w.tickleTimer(), 10}, {w.refreshTimer(), 500}};
        for (const auto &[timer, period] : timers) {
            QCOMPARE(timer->mode(), Timer::Off);
            QCOMPARE(timer->period(), period);
        }
        // The start folder is unset and both flags are false until a search is asked for. Slots
        // that set the start folder clear it again.
        QVERIFY(!w.mStartDir);
        QVERIFY(!w.mStop);
        QVERIFY(!w.mIgnoreHidden);
    }

    void tabOrder()
    {
        MainWindow &w = MainWindow::instance();
        // The full order names all seven controls, including those that cannot take the focus at
        // present. The key presses below test what is left after skipping.
        QCOMPARE(w.tabOrder(), (QStringList{"statusLbl", "ignoreHiddenChk", "againOrStopBut", "resultsList",
                                            "beepWhenFinishedChk", "deleteBut", "revealBut"}));
        // From the top down; Tab skips what cannot take the focus: the
        // hidden and disabled buttons and the label.
        QApplication::setActiveWindow(&w);
        // Focus is given only inside an active window, hence the activation just before and the
        // wait after.
        w.resultsList()->setFocus();
        QTRY_VERIFY(w.resultsList()->hasFocus());
        // The receiver is looked up at each press, so every Tab goes to the widget that the one
        // before it reached.
        const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
        // Delete and Reveal are disabled, so Tab wraps from the lower check box to the top. There
        // it skips the label and reaches the upper check box, then skips the hidden Search Again
        // button and returns to the list.
        tab();
        QCOMPARE(QApplication::focusWidget(), w.beepWhenFinishedChk());
        tab();
        QCOMPARE(QApplication::focusWidget(), w.ignoreHiddenChk());
        tab();
        QCOMPARE(QApplication::focusWidget(), w.resultsList());
        // Once Delete is enabled it joins the round: the first Tab reaches the lower check box and
        // the second one the button.
        w.deleteBut()->setEnabled(true);
        tab();
        tab();
        QCOMPARE(QApplication::focusWidget(), w.deleteBut());
        // Disabled again, as it was found.
        w.deleteBut()->setEnabled(false);
    }

    // At the smallest size the window allows, no control overlaps another
    // and both check boxes show their whole captions.
    void noOverlapAtTheMinimumSize()
    {
        MainWindow &w = MainWindow::instance();
        const QSize designed = w.size();
        // Both sides of the minimum must be smaller than the designed size, or the resize below
        // would not shrink the window and the test would prove nothing.
        QVERIFY(w.minimumSize().width() > 64 && w.minimumSize().width() < designed.width());
        QVERIFY(w.minimumSize().height() > 64 && w.minimumSize().height() < designed.height());
        w.resize(w.minimumSize());
        QTRY_COMPARE(w.size(), w.minimumSize());
        const QStringList names = {"resultsList", "statusLbl", "revealBut", "deleteBut", "againOrStopBut",
                                   "busyWheel", "ignoreHiddenChk", "beepWhenFinishedChk"};
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QRect a = controlWidget(qPrintable(names[i]))->geometry();
            // A control squeezed to nothing covers no area and could slip through the overlap
            // check, so its size is tested first.
            QVERIFY2(a.width() > 0 && a.height() > 0, qPrintable(names[i]));
            // Starting at i + 1 compares each pair once and no control with itself: 8 names make
            // 28 pairs. Hidden controls take part too, since their place must be free when they
            // appear.
            for (qsizetype j = i + 1; j < names.size(); ++j) {
                const QRect b = controlWidget(qPrintable(names[j]))->geometry();
                QVERIFY2(!a.intersects(b), qPrintable(names[i] + QLatin1String(" and ") + names[j]));
            }
        }
        // The size hint is the room that the box needs for its indicator and the whole caption.
        for (CheckBox *box : {w.ignoreHiddenChk(), w.beepWhenFinishedChk()})
            QVERIFY(box->width() >= box->sizeHint().width());
        // The list must keep a height of at least three lines of text.
        QVERIFY(w.resultsList()->height() >= 3 * w.resultsList()->fontMetrics().height());
        // Later slots expect the designed size, so it is restored and waited for.
        w.resize(designed);
        QTRY_COMPARE(w.contentArea()->size(), QSize(567, 280));
    }

    void resizeFollowsAnchors_data()
    {
        // Expected places after the window has grown by 100 by 60. A control that stretches gains
        // width, as the list does from 527 to 627; one held at the right moves, as the wheel does
        // from x 413 to 513; one held at the bottom moves from y 240 to 300.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("resultsList grows both ways") << QByteArray("resultsList") << QRect(20, 70, 627, 218);
        QTest::newRow("statusLbl stretches") << QByteArray("statusLbl") << QRect(20, 15, 625, 20);
        QTest::newRow("busyWheel stays right") << QByteArray("busyWheel") << QRect(513, 42, 16, 16);
        QTest::newRow("revealBut bottom right") << QByteArray("revealBut") << QRect(567, 300, 80, 20);
        QTest::newRow("deleteBut bottom right") << QByteArray("deleteBut") << QRect(469, 300, 80, 20);
        QTest::newRow("againOrStopBut stays right") << QByteArray("againOrStopBut") << QRect(538, 39, 107, 20);
        QTest::newRow("ignoreHiddenChk stretches") << QByteArray("ignoreHiddenChk") << QRect(18, 40, 484, 20);
        // Combines both effects: the width grows from 337 to 437 while the top moves from 241 to
        // 301.
        QTest::newRow("beepWhenFinishedChk stretches, bottom")
            << QByteArray("beepWhenFinishedChk") << QRect(20, 301, 437, 20);
    }

    void resizeFollowsAnchors()
    {
        QFETCH(QByteArray, name);
        QFETCH(QRect, geometry);
        MainWindow &w = MainWindow::instance();
        const QSize designed = w.size();
        // The growth is added to the whole window's size. The menu bar keeps its height, so the
        // content area gains the full amount, from 567 by 280 to 667 by 340.
        w.resize(designed + QSize(100, 60));
        QTRY_COMPARE(w.contentArea()->size(), QSize(667, 340));
        QCOMPARE(controlWidget(name.constData())->geometry(), geometry);
        // The slot runs once per row, and each run starts from the designed size.
        w.resize(designed);
        QTRY_COMPARE(w.contentArea()->size(), QSize(567, 280));
    }

    void listColumnsFollowTheirShares()
    {
        HierarchicalListBox *list = MainWindow::instance().resultsList();
        // Shares are taken of the viewport, which leaves out the frame. Integer division drops the
        // fraction: a viewport 527 wide would give 105 and 52.
        const int width = list->viewport()->width();
        QCOMPARE(list->columnWidth(0), width * 20 / 100);
        QCOMPARE(list->columnWidth(1), width * 10 / 100);
    }

    void dropsAcceptFoldersOnly_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("accepted");
        // The pair shows that the window looks at what is dragged: both rows send the same kind of
        // data and differ only in what the path leads to.
        QTest::newRow("folder") << QByteArray("A") << true;
        QTest::newRow("file") << QByteArray("f.txt") << false;
    }

    void dropsAcceptFoldersOnly()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, accepted);
        TreeFixture tree({"A/", "f.txt"});
        // The event holds only a pointer to this data, so the data has to live until the event has
        // been handled.
        const auto data = uriList(tree.path(entry));
        QDragEnterEvent enter(QPoint(50, 100), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Sent straight to the window, with no real drag. The answer is known when the call
        // returns.
        QApplication::sendEvent(&MainWindow::instance(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
    }

    void openDocumentStartsASearch()
    {
        // The second entry is a link to the folder A.
        TreeFixture tree({"A/", "toA -> A"});
        App &app = App::instance();
        // The link is passed in, and the checks below expect the folder it points to.
        app.Event_OpenDocument(FolderItem::fromPath(tree.path("toA")));
        QVERIFY(app.quitWhenLastWindowCloses());
        MainWindow &w = MainWindow::instance();
        QCOMPARE(w.mStartDir.nativePath(), tree.path("A"));
        QCOMPARE(MainWindow::path(w.mStartDir), QString::fromLocal8Bit(tree.path("A")));
        // The request only arms a timer that fires once; the search would start from the event
        // loop. As the loop has not run since, the slot can look at the state before anything is
        // searched.
        QCOMPARE(w.startTimer()->mode(), Timer::Single);
        // Disarmed before the event loop runs again, so no search starts after the fixture's
        // folders are gone.
        w.startTimer()->setMode(Timer::Off);
        w.mStartDir = {};
    }

    void activeStateFollowsEvents()
    {
        App &app = App::instance();
        // Starts from the inactive state and ends in it as well.
        QVERIFY(!app.IsActive());
        app.Event_Activate();
        QVERIFY(app.IsActive());
        app.Event_Deactivate();
        QVERIFY(!app.IsActive());
        app.Event_Open(); // NSWindow cannot tab here: nothing happens, nothing fails
    }

    void aboutWindow()
    {
        QVERIFY(App::instance()._FileAbout_Action());
        AboutWin *about = AboutWin::existing();
        QVERIFY(about);
        // A second request must bring back the same window and not make another. The pointer
        // comparison and the count of top-level windows both check this.
        QVERIFY(App::instance()._FileAbout_Action());
        QCOMPARE(AboutWin::existing(), about);
        const QWidgetList tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.cbegin(), tops.cend(), [](QWidget *w) { return qobject_cast<AboutWin *>(w); }), 1);

        QCOMPARE(about->windowTitle(), QStringLiteral("About"));
        QCOMPARE(about->contentArea()->size(), QSize(332, 181));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QCOMPARE(about->versionLbl()->text(), QStringLiteral("Version 1.3.1"));
        QCOMPARE(about->Label1()->text(), QStringLiteral("By Kellvane"));
        QCOMPARE(about->Label3()->text(), QStringLiteral("Brindlewick"));
        QVERIFY(about->Label3()->font().underline());
        QVERIFY(about->Label4()->wordWrap());
        QCOMPARE(about->Label4()->geometry(), QRect(35, 46, 262, 29));
        QCOMPARE(about->versionLbl()->geometry(), QRect(35, 88, 262, 20));
        // All five labels share alignment and size, so a difference in one of them shows up here.
        for (Label *l : {about->Label1(), about->Label2(), about->Label3(), about->Label4(), about->versionLbl()}) {
            QVERIFY(l->alignment() & Qt::AlignHCenter);
            QCOMPARE(l->font().pixelSize(), 11);
        }

        // Close in the About window closes only it.
        QApplication::setActiveWindow(about);
        // The Close command is expected to act on the active window, so About must be active
        // before the command is sent.
        QTRY_COMPARE(QApplication::activeWindow(), about);
        QVERIFY(App::instance().dispatchMenuCommand(QStringLiteral("FileClose")));
        // The wait lets the event loop run, so a window that is deleted later, and not during the
        // close itself, also passes.
        QTRY_VERIFY(!AboutWin::existing());
        QVERIFY(MainWindow::instance().isVisible());
    }

    // Several folders at once (a launch, a hand-off) are one run.
    void severalFoldersAreOneRun()
    {
        // The link comes after the folder it points to, so resolving it yields a folder that is
        // already in the run.
        TreeFixture tree({"A/", "B/", "C/", "toA -> A"});
        App &app = App::instance();
        app.openDocuments({FolderItem::fromPath(tree.path("A")), FolderItem::fromPath(tree.path("B")),
                           FolderItem::fromPath(tree.path("toA")), FolderItem::fromPath(tree.path("C"))});
        MainWindow &w = MainWindow::instance();
        // One armed timer serves the whole list; the folders are not started one by one.
        QCOMPARE(w.startTimer()->mode(), Timer::Single);
        QByteArrayList searched;
        // The constant view keeps the loop from detaching the list, which the window still owns.
        for (const FolderItem &folder : std::as_const(w.mStartDirs))
            searched << folder.nativePath();
        // Each folder once, the alias as the folder it points to.
        QCOMPARE(searched, (QByteArrayList{tree.path("A"), tree.path("B"), tree.path("C")}));
        // The single start folder is the first of the list.
        QCOMPARE(w.mStartDir.nativePath(), tree.path("A"));
        // As in openDocumentStartsASearch, the run is dropped before it begins. Here the list must
        // be emptied too.
        w.startTimer()->setMode(Timer::Off);
        w.mStartDir = {};
        w.mStartDirs.clear();
    }

    void whatIsNoFolderIsNamed_data()
    {
        // The names are relative to a fixture that does not exist yet, so the messages hold %1 for
        // its root, filled in when they are compared.
        QTest::addColumn<QByteArrayList>("given");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a file") << QByteArrayList{"f.txt"} << "%1/f.txt cannot be searched: it is not a folder."
                                << false;
        QTest::newRow("a missing path") << QByteArrayList{"gone"} << "%1/gone cannot be searched: it does not exist."
                                        << false;
        // One bad entry does not spoil the run: it is reported, and the search is still accepted
        // for the folder next to it.
        QTest::newRow("a file beside a folder")
            << QByteArrayList{"f.txt", "A"} << "%1/f.txt cannot be searched: it is not a folder." << true;
    }

    // A file or a missing path is refused with a message naming it, never
    // searched as an empty run; the folders beside it are searched.
    void whatIsNoFolderIsNamed()
    {
        QFETCH(QByteArrayList, given);
        QFETCH(QString, message);
        QFETCH(bool, accepted);
        TreeFixture tree({"A/", "f.txt"});
        QStringList shown;
        // Collects the messages, so that their number can be checked as well as their wording.
        MessageBox::setPresenter([&](const QString &text) { shown << text; });
        QList<FolderItem> items;
        for (const QByteArray &name : given)
            items << FolderItem::fromPath(tree.path(name));
        MainWindow &w = MainWindow::instance();
        // The result says whether anything is left to search: false when each item was refused,
        // true when at least one folder remains.
        QCOMPARE(w.Search(items), accepted);
        MessageBox::setPresenter([](const QString &) {});
        // Comparing whole lists demands exactly one message, also in the row where a good folder
        // stands beside the file.
        QCOMPARE(shown, QStringList{message.arg(QString::fromLocal8Bit(tree.root()))});
        // A refused request must not arm the timer, or a run with nothing in it would follow.
        QCOMPARE(w.startTimer()->mode(), accepted ? Timer::Single : Timer::Off);
        w.startTimer()->setMode(Timer::Off);
        w.mStartDir = {};
        w.mStartDirs.clear();
    }

    // File ▸ Open Folder… searches the folder chosen, and Cancel nothing;
    // Open Recent then offers it, the latest first.
    void openFolderAndOpenRecent()
    {
        TreeFixture tree({"A/", "B/"});
        MainWindow &w = MainWindow::instance();
        QByteArray answer;
        // The chooser reads answer at the time of the call, so changing the variable changes what
        // the next dialog returns. Its first, empty value counts as Cancel.
        MainWindow::setFolderChooserForTesting([&](QWidget *) { return answer; });
        QApplication::setActiveWindow(&w);
        // The menu command is sent only once the main window is the active one.
        QTRY_COMPARE(QApplication::activeWindow(), &w);

        QVERIFY(App::instance().dispatchMenuCommand(QStringLiteral("FileOpen")));
        QCOMPARE(w.startTimer()->mode(), Timer::Off); // cancelled

        QMenu *recent = MenuBar1::instance().menu(QStringLiteral("FileOpenRecent"));
        // The entries are built when the menu is about to open, so the signal is sent by hand
        // before they are read. A disabled entry is marked, which tells the placeholder apart from
        // a folder that can be chosen.
        const auto recentTexts = [recent] {
            Q_EMIT recent->aboutToShow();
            QStringList texts;
            for (QAction *a : recent->actions()) {
                if (!a->isSeparator())
                    texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
            }
            return texts;
        };
        // Needs an empty list of recent folders at this point. The placeholder stands alone,
        // without a Clear Menu entry.
        QCOMPARE(recentTexts(), QStringList{"No Recent Folders (off)"});

        // A comes twice on purpose. The list grows from A to B, A, and the third run moves A back
        // to the top, giving A, B and not three entries.
        for (const QByteArray name : {"A", "B", "A"}) {
            answer = tree.path(name);
            QVERIFY(App::instance().dispatchMenuCommand(QStringLiteral("FileOpen")));
            QCOMPARE(w.mStartDir.nativePath(), tree.path(name));
            QCOMPARE(w.startTimer()->mode(), Timer::Single);
            // A run passes from the start timer to the thread and then to the ended timer, so an
            // idle thread alone could also mean that it has not begun or that its end is still to
            // be handled. All three must be at rest before the next request.
            QTRY_VERIFY(w.searchThread()->state() == Thread::NotRunning && w.startTimer()->mode() == Timer::Off
                        && w.endedTimer()->mode() == Timer::Off);
        }
        const QString root = QString::fromLocal8Bit(tree.root());
        // The captions are numbered from the top, and the digit carries the mnemonic.
        QCOMPARE(recentTexts(), (QStringList{"&1 " + root + "/A", "&2 " + root + "/B", "&Clear Menu"}));
        // Choosing one searches it again.
        recent->actions().at(1)->trigger();
        // The second entry is B, so this folder must become the start folder without the chooser
        // being asked.
        QCOMPARE(w.mStartDir.nativePath(), tree.path("B"));
        QTRY_VERIFY(w.searchThread()->state() == Thread::NotRunning && w.startTimer()->mode() == Timer::Off
                    && w.endedTimer()->mode() == Timer::Off);
        recent->actions().constLast()->trigger(); // Clear Menu
        // Clearing brings the placeholder back, the same state that the slot began with.
        QCOMPARE(recentTexts(), QStringList{"No Recent Folders (off)"});
        // An empty function takes the test's chooser out again, which refers to a local variable
        // of this slot.
        MainWindow::setFolderChooserForTesting({});
    }

    void commandLineWithoutWindow_data()
    {
        // The expected outputs are parts to be found, not the whole text. An empty one matches
        // anything, so in those rows it demands nothing of that stream.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("--help") << QStringList{"--help"} << false << 0 << QByteArray("Usage: brindlewick [FOLDER...]")
                                << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << false << 0 << QByteArray("--version") << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << false << 0 << QByteArray("brindlewick 1.3.1\n")
                                   << QByteArray();
        QTest::newRow("no display") << QStringList{} << false << 1 << QByteArray()
                                    << QByteArray("there is no display to open the window on");
        // Here a display is named but cannot be reached. The outcome has to be the same as with
        // none at all.
        QTest::newRow("a display that does not answer")
            << QStringList{} << true << 1 << QByteArray() << QByteArray("there is no display to open the window on");
    }

    // Help and version print and end without a window, and without a
    // display; with no display the program says so and ends with status 1
    // (not Qt's abort).
    void commandLineWithoutWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's own environment may name a platform or a display, which the program would
        // inherit. All three are removed, so that each row decides alone what the program finds.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (display)
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711")); // nobody listens there
        program.setProcessEnvironment(env);
        // The real program is started here, not this test; the build supplies its path.
        program.start(QStringLiteral(BRINDLEWICK_APP), arguments);
        // The time limit turns a program that opened a window and stayed into a failure.
        QVERIFY(program.waitForFinished(20000));
        // An abort or a crash is not a normal exit, and the exit code has a meaning only after a
        // normal one.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QByteArray stdOut = program.readAllStandardOutput();
        const QByteArray stdErr = program.readAllStandardError();
        // On failure the message shows what the program really printed.
        QVERIFY2(stdOut.contains(out), stdOut.constData());
        QVERIFY2(stdErr.contains(err), stdErr.constData());
    }

    void closingTheMainWindowEndsTheProcess()
    {
        QProcess child;
        // Starts this same test program again with the flag that main looks for. A process of its
        // own is needed because a successful close ends the process, which would take the
        // remaining tests with it.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--close-main-window")});
        QVERIFY(child.waitForFinished(20000));
        // Status 0 alone does not tell how the process ended; a crash has to be ruled out as well.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!child.readAllStandardOutput().contains("still running"));
    }
};

int main(int argc, char **argv)
{
    // Made before the application and, as locals go in reverse order, destroyed after it. The
    // child started by closingTheMainWindowEndsTheProcess comes through here too and gets one of
    // its own.
    TempConfigHome config;
    QApplication app(argc, argv);
    // Tested before qExec sees the arguments, since Qt Test refuses options that it does not know.
    if (argc > 1 && qstrcmp(argv[1], "--close-main-window") == 0)
        return closeMainWindowChild();
    // Only the early half of the start happens here. The late half belongs to initTestCase, after
    // the presenter and the beep hook are in place.
    if (!Startup::_EarlyStartup())
        return 1;
    TstApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app.moc"
