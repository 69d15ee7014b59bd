#include "App.h"
#include "FileManager1StandIn.h"
#include "FinderRecorder.h"
#include "FinderStandIn.h"
#include "MainWindow.h"
#include "TreeFixture.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDir>
#include <QMenu>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using S = WindowTestSupport;

std::optional<FinderStandIn> gFinder;

void searchAndWait(const QByteArray &folder)
{
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    QVERIFY(w.Search(FolderItem::fromPath(folder)));
    QTRY_VERIFY(w.statusLbl()->text().startsWith(QLatin1String("Searched ")) && S::finished());
}

HierarchicalListBox *list()
{
    return S::window().resultsList();
}

int rowNamed(const QString &name)
{
    for (int row = 0; row < list()->listCount(); ++row)
        if (list()->cell(row, 0) == name)
            return row;
    return -1;
}

// Selects exactly the rows of these names (found-folder rows first in the
// list win over content rows of the same name).
void selectNamed(const QStringList &names)
{
    QItemSelectionModel *selection = list()->selectionModel();
    selection->clearSelection();
    for (const QString &name : names) {
        const int row = rowNamed(name);
        QVERIFY2(row >= 0, qPrintable(name));
        selection->select(list()->rows()->indexOfRow(row),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Selects exactly these rows.
void selectRows(const QList<int> &rows)
{
    QItemSelectionModel *selection = list()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(list()->rows()->indexOfRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QStringList sortedRows()
{
    QStringList rows = S::rows();
    rows.sort();
    return rows;
}

QString urlOf(const QByteArray &path)
{
    return QUrl::fromLocalFile(QFile::decodeName(path)).toString(QUrl::FullyEncoded);
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Answers the Trash command's dialog with the button of that caption, and
// counts the dialogs.
int gDialogs = 0;
void answerDialogWith(const QString &caption)
{
    S::whenAlertShows([caption](QMessageBox *box) {
        ++gDialogs;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == caption)
                button->click();
    });
}

// Presses Trash and waits until the command is over, dialogs included.
void trashAndWait()
{
    S::window().deleteBut()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!S::window().isCleaningUp() && !QApplication::activeModalWidget(), 20000);
}

// The desktop's notification server, on a connection of its own to the
// suite's session bus: it records what it is asked to show.
class NotificationsStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList shown; // summary, a newline, body

public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        shown << summary + QLatin1Char('\n') + body;
        return uint(shown.size());
    }
};

bool buttonsEnabled()
{
    const bool reveal = S::window().revealBut()->isEnabled();
    const bool trash = S::window().deleteBut()->isEnabled();
    if (reveal != trash)
        qFatal("Reveal and Trash disagree");
    return reveal;
}

} // namespace

class TestSelectionCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The suite's own Trash (GIO reads its place once a process, so
        // every test uses the same one, with names of its own).
        qputenv("XDG_DATA_HOME", mDataHome.path().toUtf8());
        S::messages.clear();
        gDialogs = 0;
    }
    void cleanup()
    {
        // Nothing may wait for an answer that no test gives.
        QVERIFY(!QApplication::activeModalWidget());
        S::stopWaitingForAlerts();
        S::gateOpen = true;
    }
    void buttonsFollowTheSelection();
    void arrowsExpandAndCollapseSelectedRows_data();
    void arrowsExpandAndCollapseSelectedRows();
    void trashOnAVolumeWithATrash();
    void trashOnAVolumeWithoutATrash_data();
    void trashOnAVolumeWithoutATrash();
    void mixedSelectionMovesTheTrashableFirst();
    void itemSelectedTwiceRaisesNoError();
    void failingMoveShowsTheAlert_data();
    void failingMoveShowsTheAlert();
    void revealShowsTheSelectedRows_data();
    void revealShowsTheSelectedRows();
    void doubleClickRevealsItsRow_data();
    void doubleClickRevealsItsRow();
    void commandHoldsTheWalkAndTheButtons();
    void trashChecksEachFolderAgain_data();
    void trashChecksEachFolderAgain();
    void topMostOnlyWithProgressAndStop();
    void alertNamesEveryFolderLeft();
    void searchedFolderStaysWhatItHoldsGoes();
    void protectedFoldersAreMarkedAndStay();
    void listIsPaintedAfterATrash_data();
    void listIsPaintedAfterATrash();
    void closeDuringTheDialogEndsTheProcess();
    void closeDuringATrashEndsAfterTheFolderUnderWay();
    void keysAndContextMenu();
    void longRunsEndingInTheBackgroundNotify_data();
    void longRunsEndingInTheBackgroundNotify();

private:
    [[nodiscard]] QString trashHome() const { return mDataHome.path(); }
    // The names in the Trash, sorted.
    [[nodiscard]] QStringList trashed() const
    {
        QStringList names = QDir(trashHome() + QStringLiteral("/Trash/files"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    QTemporaryDir mDataHome;
};

void TestSelectionCommands::buttonsFollowTheSelection()
{
    TreeFixture fixture({"A/", "B/", "C/", "D/", "keep"});
    searchAndWait(fixture.root());
    QCOMPARE(list()->listCount(), 4);
    QVERIFY(!buttonsEnabled());

    selectNamed({"B"});
    QVERIFY(buttonsEnabled());
    list()->selectionModel()->clearSelection();
    QVERIFY(!buttonsEnabled());

    // Rows that leave the list take their selection with them, whether the
    // refresh removes them one by one or all at once.
    selectNamed({"A", "C"});
    QVERIFY(buttonsEnabled());
    QVERIFY(::rmdir(fixture.path("A").constData()) == 0);
    QVERIFY(::rmdir(fixture.path("C").constData()) == 0);
    S::window().Reload(); // checks the rows off the window thread
    QTRY_COMPARE(list()->listCount(), 2);
    QVERIFY(!buttonsEnabled());

    // A new run empties the list, and the selection with it.
    selectNamed({"B", "D"});
    QVERIFY(buttonsEnabled());
    searchAndWait(fixture.root());
    QVERIFY(!buttonsEnabled());
}

void TestSelectionCommands::arrowsExpandAndCollapseSelectedRows_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("afterRight");
    QTest::addColumn<QStringList>("afterLeft");

    // F1 starts expanded; rows are listed by name with their child rows.
    const QStringList start{"F1", "  .a", "  .b", "F2", "P"};
    QTest::newRow("found-folder rows") << QStringList{"F1", "F2", "P"}
                                       << QStringList{"F1", "  .a", "  .b", "F2", "  .c", "P"}
                                       << QStringList{"F1", "F2", "P"};
    QTest::newRow("content rows only") << QStringList{".a", ".b"} << start << start;
    QTest::newRow("no selection") << QStringList{} << start << start;
}

void TestSelectionCommands::arrowsExpandAndCollapseSelectedRows()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, afterRight);
    QFETCH(QStringList, afterLeft);

    TreeFixture fixture({"F1/.a", "F1/.b", "F2/.c", "P/", "keep"});
    searchAndWait(fixture.root());
    const auto byName = [] {
        // Top-level rows sorted by name, each followed by its child rows,
        // also sorted.
        QList<QStringList> groups;
        for (const QString &row : S::rows()) {
            if (row.startsWith(QLatin1Char(' ')))
                groups.last() << row;
            else
                groups << QStringList{row};
        }
        for (QStringList &group : groups)
            std::sort(group.begin() + 1, group.end());
        std::sort(groups.begin(), groups.end());
        QStringList flat;
        for (const QStringList &group : groups)
            flat << group;
        return flat;
    };
    list()->setRowExpanded(rowNamed(QStringLiteral("F1")), true);
    selectNamed(selected);
    // The current row is an expandable one outside the selection: a key the
    // list handled itself would expand or collapse it.
    const int f2 = rowNamed(QStringLiteral("F2"));
    if (!selected.contains(QLatin1String("F2")))
        list()->selectionModel()->setCurrentIndex(list()->rows()->indexOfRow(f2), QItemSelectionModel::NoUpdate);

    QTest::keyClick(list(), Qt::Key_Right);
    QCOMPARE(byName(), afterRight);
    QTest::keyClick(list(), Qt::Key_Left);
    QCOMPARE(byName(), afterLeft);
    QVERIFY(S::window().resultsList_KeyDown(Qt::Key_Left));
    QVERIFY(!S::window().resultsList_KeyDown(Qt::Key_Down));
    QVERIFY(!S::window().resultsList_KeyDown(Qt::Key_Return));
}

void TestSelectionCommands::trashOnAVolumeWithATrash()
{
    TreeFixture fixture({"A/.DS_Store", "B/", "C/", "keep", "D/visible"});
    searchAndWait(fixture.root());
    QCOMPARE(sortedRows(), (QStringList{"A", "B", "C"}));
    selectNamed({"A", "B"});
    answerDialogWith(QStringLiteral("Delete")); // there must be none
    QVERIFY(trashed().isEmpty()); // the first test that trashes

    trashAndWait();
    const QByteArray trash = QFile::encodeName(trashHome()) + "/Trash";
    QCOMPARE(trashed(), (QStringList{"A", "B"}));
    for (const char *name : {"A", "B"}) {
        QVERIFY(!exists(fixture.path(name)));
        QVERIFY(exists(trash + "/info/" + name + ".trashinfo"));
    }
    QVERIFY(exists(trash + "/files/A/.DS_Store"));
    QVERIFY(exists(fixture.path("C")));
    QVERIFY(exists(fixture.path("keep")));
    QVERIFY(exists(fixture.path("D/visible")));
    QCOMPARE(S::messages, QStringList());
    // The rows go with the refresh, not with the command.
    QCOMPARE(S::window().refreshTimer()->mode(), Timer::Single);
    QCOMPARE(sortedRows(), (QStringList{"A", "B", "C"}));
    QTRY_COMPARE(sortedRows(), QStringList{"C"});
    QCOMPARE(gDialogs, 0);
}

void TestSelectionCommands::trashOnAVolumeWithoutATrash_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << QStringList{"A", "B", "C", "Grew"};
    QTest::newRow("Delete") << QStringLiteral("Delete") << QStringList{"C", "Grew"};
}

void TestSelectionCommands::trashOnAVolumeWithoutATrash()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, rowsAfter);

    TreeFixture fixture("/dev/shm", {"A/.DS_Store", "B/", "C/", "Grew/", "keep"});
    searchAndWait(fixture.root());
    QCOMPARE(sortedRows(), (QStringList{"A", "B", "C", "Grew"}));
    selectNamed({"A", "B", "Grew"});
    // A folder that is no longer empty when the command acts is never
    // deleted, whatever the search said.
    fixture.write("Grew/new.txt", "made after the search");

    const QStringList trashedBefore = trashed();
    answerDialogWith(answer);
    trashAndWait();
    QCOMPARE(gDialogs, 1);
    QCOMPARE(S::window().refreshTimer()->mode(), Timer::Single);
    if (answer == QLatin1String("Delete"))
        QVERIFY(!exists(fixture.path("A")) && !exists(fixture.path("B")));
    else
        QVERIFY(exists(fixture.path("A/.DS_Store")) && exists(fixture.path("B")));
    // The folder that grew is named, with why, whatever the answer.
    QCOMPARE(S::messages, QStringList{QStringLiteral("An error occurred:\n\n%1: it is no longer empty")
                                          .arg(QFile::decodeName(fixture.path("Grew")))});
    QVERIFY(exists(fixture.path("Grew/new.txt")));
    QVERIFY(exists(fixture.path("C")));
    QVERIFY(exists(fixture.path("keep")));
    QTRY_COMPARE(sortedRows(), rowsAfter);
    // Nothing went to the Trash.
    QCOMPARE(trashed(), trashedBefore);
}

void TestSelectionCommands::mixedSelectionMovesTheTrashableFirst()
{
    TreeFixture here({"Here/", "keep"});
    QVERIFY(!trashed().contains(QLatin1String("Here")));
    TreeFixture shm("/dev/shm", {"There/", "keep"});
    searchAndWait(here.root());
    // A row of another volume, as a search there would have added it.
    S::window().addToList(FolderItem::fromPath(shm.path("There")), {});
    selectNamed({"Here", "There"});

    bool movedBeforeTheDialog = false;
    S::whenAlertShows([&](QMessageBox *box) {
        ++gDialogs;
        movedBeforeTheDialog = !exists(here.path("Here")) && exists(shm.path("There"));
        box->button(QMessageBox::Cancel)->click();
    });
    trashAndWait();
    QCOMPARE(gDialogs, 1);
    QVERIFY(movedBeforeTheDialog);
    QVERIFY(exists(QFile::encodeName(trashHome()) + "/Trash/files/Here"));
    QVERIFY(exists(shm.path("There")));
    QTRY_COMPARE(sortedRows(), QStringList{"There"});
}

void TestSelectionCommands::itemSelectedTwiceRaisesNoError()
{
    TreeFixture fixture({"Parent/.DS_Store", "Parent/Child/", "keep"});
    const QStringList trashedBefore = trashed();
    searchAndWait(fixture.root());
    list()->setRowExpanded(rowNamed(QStringLiteral("Parent")), true);
    QCOMPARE(sortedRows(), (QStringList{"  .DS_Store", "  Child", "Child", "Parent"}));
    // Every row: Child as its own row and under Parent, Parent and the
    // file inside it.
    selectRows({0, 1, 2, 3});
    const int beeps = S::beeps;
    trashAndWait();
    QCOMPARE(S::beeps, beeps);
    QCOMPARE(S::messages, QStringList());
    QVERIFY(!exists(fixture.path("Parent")));
    // Child goes with Parent, not on its own.
    QStringList expected = trashedBefore;
    expected << QStringLiteral("Parent");
    expected.sort();
    QCOMPARE(trashed(), expected);
    QTRY_COMPARE(S::rows(), QStringList());
}

void TestSelectionCommands::failingMoveShowsTheAlert_data()
{
    QTest::addColumn<QString>("firstError"); // the move's; "no Trash": the volume has none
    QTest::addColumn<QString>("answer");     // to the dialog, when there is one
    QTest::addColumn<QString>("secondError"); // the deletion's, after Delete
    QTest::addColumn<QString>("alert");      // after the folder's path; empty: no alert

    QTest::newRow("the move fails") << "The disk is on fire" << "" << "" << "The disk is on fire";
    // "Its volume has no Trash" is never shown: the dialog takes its place.
    QTest::newRow("the deletion fails") << "no Trash" << "Delete" << "Permission denied" << "Permission denied";
    QTest::newRow("the deletion is cancelled") << "no Trash" << "Cancel" << "" << "";
}

void TestSelectionCommands::failingMoveShowsTheAlert()
{
    QFETCH(QString, firstError);
    QFETCH(QString, answer);
    QFETCH(QString, secondError);
    QFETCH(QString, alert);

    TreeFixture fixture({"A/", "keep"});
    searchAndWait(fixture.root());
    selectNamed({"A"});
    QList<CleanupRun::Mode> calls;
    CleanupRun::setActorForTesting([&](CleanupRun::Mode mode, const CleanupRun::Item &) {
        using EmptyFolderRemoval::Outcome;
        calls << mode;
        const QString error = mode == CleanupRun::Mode::Trash ? firstError : secondError;
        if (error == QLatin1String("no Trash"))
            return EmptyFolderRemoval::Action{Outcome::NoTrash, 0, QStringLiteral("its volume has no Trash"), {}, {}};
        return EmptyFolderRemoval::Action{Outcome::Failed, EIO, error, {}, {}};
    });
    const auto restore = qScopeGuard([] { CleanupRun::setActorForTesting({}); });
    if (!answer.isEmpty())
        answerDialogWith(answer);
    const int beeps = S::beeps;
    trashAndWait();

    QCOMPARE(gDialogs, answer.isEmpty() ? 0 : 1);
    QCOMPARE(calls.size(), answer == QLatin1String("Delete") ? 2 : 1);
    const QString expected = QStringLiteral("An error occurred:\n\n%1: %2").arg(QFile::decodeName(fixture.path("A")), alert);
    QCOMPARE(S::messages, alert.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(S::beeps - beeps, alert.isEmpty() ? 0 : 1);
    // The list is refreshed whatever happened; nothing moved here.
    QCOMPARE(S::window().refreshTimer()->mode(), Timer::Single);
    QVERIFY(buttonsEnabled());
    QTRY_COMPARE(S::window().refreshTimer()->mode(), Timer::Off);
    QCOMPARE(S::rows(), QStringList{"A"});
}

void TestSelectionCommands::revealShowsTheSelectedRows_data()
{
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("Reveal button") << false;
    QTest::newRow("Return key") << true;
}

void TestSelectionCommands::revealShowsTheSelectedRows()
{
    QFETCH(bool, byReturn);
    FileManager1StandIn fileManager;
    QVERIFY(fileManager.start());
    TreeFixture fixture({"F/.DS_Store", "G/", "keep"});
    searchAndWait(fixture.root());
    list()->setRowExpanded(rowNamed(QStringLiteral("F")), true);
    // A content row and a found-folder row, revealed in list order.
    const int content = rowNamed(QStringLiteral(".DS_Store"));
    const int folder = rowNamed(QStringLiteral("G"));
    selectRows({content, folder});
    const QStringList expected = content < folder
                                     ? QStringList{urlOf(fixture.path("F/.DS_Store")), urlOf(fixture.path("G"))}
                                     : QStringList{urlOf(fixture.path("G")), urlOf(fixture.path("F/.DS_Store"))};

    if (byReturn)
        QTest::keyClick(list(), Qt::Key_Return);
    else
        S::window().revealBut()->click();
    QTRY_COMPARE(fileManager.shownItems(), QList<QStringList>{expected});
    QVERIFY(buttonsEnabled());
    QCOMPARE(S::window().refreshTimer()->mode(), Timer::Off); // revealing changes nothing on disk
    QCOMPARE(list()->listCount(), 3);
}

void TestSelectionCommands::doubleClickRevealsItsRow_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("finderEvents");
    QTest::newRow("plain") << int(Qt::NoModifier) << QStringList{"miscactv"};
    // Alt is the Option key: the file manager is not brought forward.
    QTest::newRow("with Alt") << int(Qt::AltModifier) << QStringList{};
}

void TestSelectionCommands::doubleClickRevealsItsRow()
{
    QFETCH(int, modifiers);
    QFETCH(QStringList, finderEvents);
    FileManager1StandIn fileManager;
    QVERIFY(fileManager.start());
    TreeFixture fixture({"F/", "G/", "keep"});
    searchAndWait(fixture.root());
    list()->selectionModel()->clearSelection();
    // A Finder that records what it is asked, for this test only.
    gFinder.reset();
    std::optional<FinderRecorder> finder(std::in_place);
    const auto restore = qScopeGuard([&] {
        finder.reset();
        gFinder.emplace();
    });

    // Nothing selected: nothing to reveal.
    S::window().resultsList_DoubleClick();
    QCOMPARE(fileManager.shownItems(), QList<QStringList>{});

    const QModelIndex g = list()->rows()->indexOfRow(rowNamed(QStringLiteral("G")));
    // A user's double-click: a click, then the second click that makes it double.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                       list()->visualRect(g).center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                       list()->visualRect(g).center());
    QTRY_COMPARE(fileManager.shownItems(), QList<QStringList>{{urlOf(fixture.path("G"))}});
    QStringList received;
    for (const FinderRecorder::Event &event : finder->events())
        received << event.eventClass + event.eventID;
    QCOMPARE(received, finderEvents);
    QVERIFY(buttonsEnabled()); // the double-click selected the row
}

void TestSelectionCommands::commandHoldsTheWalkAndTheButtons()
{
    MainWindow &w = S::window();
    TreeFixture walked({"W/", "keep"});
    TreeFixture shm("/dev/shm", {"There/", "keep"});
    S::gateOpen = false;
    QTRY_VERIFY(S::finished());
    QVERIFY(w.Search(FolderItem::fromPath(walked.root())));
    QTRY_VERIFY(S::heldTurns > 0);
    w.addToList(FolderItem::fromPath(shm.path("There")), {});
    selectNamed({"There"});
    QVERIFY(buttonsEnabled());
    // Without tickleTimer the suspension lasts as long as the command.
    w.tickleTimer()->setMode(Timer::Off);

    bool checked = false;
    S::whenAlertShows([&](QMessageBox *box) {
        QCOMPARE(w.searchThread()->state(), Thread::Suspended);
        const int turns = S::heldTurns;
        QTest::qWait(50);
        QCOMPARE(S::heldTurns.load(), turns);
        // The buttons stay off while the command runs, whatever the
        // selection does.
        QVERIFY(!buttonsEnabled());
        list()->selectionModel()->clearSelection();
        selectNamed({"There"});
        QVERIFY(!buttonsEnabled());
        // tickleTimer's resume lets the walk go on while the dialog waits.
        w.tickleTimer()->setMode(Timer::Multiple);
        QTRY_VERIFY(S::heldTurns > turns + 5);
        checked = true;
        box->button(QMessageBox::Cancel)->click();
    });
    trashAndWait();
    QVERIFY(checked);
    QVERIFY(buttonsEnabled());
    QVERIFY(w.searchThread()->state() != Thread::Suspended);
    S::gateOpen = true;
    QTRY_VERIFY(S::finished());
}

// Between the search and the Trash command the tree changes: the window
// checks each folder again, in the same code as the command, and names each
// one it leaves, with why.
void TestSelectionCommands::trashChecksEachFolderAgain_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("why");
    QTest::newRow("gained a visible file") << QByteArray("file") << QStringLiteral("it is no longer empty");
    QTest::newRow("a folder above is now a link") << QByteArray("parent")
                                                  << QStringLiteral("a folder above it was replaced");
    QTest::newRow("replaced by another folder") << QByteArray("replaced") << QStringLiteral("replaced");
}

void TestSelectionCommands::trashChecksEachFolderAgain()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, why);
    TreeFixture fixture({"P/A/.DS_Store", "P/keep", "Other/"});
    TreeFixture outside({"A/.DS_Store", "A/precious.txt"});
    const QStringList trashedBefore = trashed();
    searchAndWait(fixture.root());
    selectNamed({"A"});
    if (change == "file") {
        fixture.write("P/A/new.txt", "x");
    } else if (change == "parent") {
        QVERIFY(::rename(fixture.path("P").constData(), fixture.path("Q").constData()) == 0);
        QVERIFY(::symlink(outside.root().constData(), fixture.path("P").constData()) == 0);
    } else {
        QVERIFY(::rename(fixture.path("P/A").constData(), fixture.path("old").constData()) == 0);
        QVERIFY(::rename(fixture.path("Other").constData(), fixture.path("P/A").constData()) == 0);
    }
    trashAndWait();
    QCOMPARE(trashed(), trashedBefore);
    QCOMPARE(S::messages.size(), 1);
    QVERIFY2(S::messages[0].startsWith(QStringLiteral("An error occurred:\n\n%1: ").arg(QFile::decodeName(fixture.path("P/A"))))
                 && S::messages[0].contains(why),
             qPrintable(S::messages[0]));
    QVERIFY(exists(outside.path("A/precious.txt")) && exists(outside.path("A/.DS_Store")));
    if (change == "file")
        QVERIFY(exists(fixture.path("P/A/new.txt")) && exists(fixture.path("P/A/.DS_Store")));
    QTRY_COMPARE(S::window().refreshTimer()->mode(), Timer::Off);
}

// A selected folder inside another selected one goes with it; the command
// runs off the window thread with its progress in the status line, and Stop
// ends it once the folders under way are done: what was done stays done,
// the rest keep their rows.
void TestSelectionCommands::topMostOnlyWithProgressAndStop()
{
    QStringList entries{"keep"};
    for (int i = 0; i < 40; ++i)
        entries << QStringLiteral("F%1/inner/").arg(i, 2, 10, QLatin1Char('0'));
    TreeFixture fixture(entries);
    searchAndWait(fixture.root());
    list()->selectAll();
    QStringList acted;
    std::mutex actedLock;
    const auto actedNow = [&] {
        const std::lock_guard lock(actedLock);
        return acted;
    };
    std::atomic<bool> release{false};
    CleanupRun::setActorForTesting([&](CleanupRun::Mode mode, const CleanupRun::Item &item) {
        qsizetype count;
        {
            const std::lock_guard lock(actedLock);
            acted << QString::fromUtf8(item.item.name());
            count = acted.size();
        }
        while (count > 3 && !release)
            QThread::msleep(1);
        return CleanupRun::act(mode, item);
    });
    const auto restore = qScopeGuard([] { CleanupRun::setActorForTesting({}); });
    S::window().deleteBut()->click();
    // Three go; then every worker waits in the folder it took.
    QTRY_VERIFY(actedNow().size() >= 4);
    QTRY_COMPARE(S::window().statusLbl()->text(), QStringLiteral("Moving to the Trash: 3 of 40"));
    QCOMPARE(S::window().againOrStopBut()->text(), QStringLiteral("&Stop"));
    QVERIFY(S::window().againOrStopBut()->isEnabled());
    S::window().againOrStopBut()->click();
    release = true;
    QTRY_VERIFY(!S::window().isCleaningUp());
    // Top-most only: no "inner" was handed to the clean-up on its own; the
    // folders under way at the stop were finished, and nothing after them
    // was started.
    const QStringList handled = actedNow();
    QVERIFY(handled.size() >= 4 && handled.size() < 40);
    QVERIFY(!handled.contains(QStringLiteral("inner")));
    QCOMPARE(S::messages, QStringList());
    QVERIFY(S::window().statusLbl()->text().startsWith(QLatin1String("Searched ")));
    QTRY_COMPARE(S::window().refreshTimer()->mode(), Timer::Off);
    const int left = 40 - int(handled.size());
    QTRY_COMPARE(list()->listCount(), 2 * left); // each folder and its "inner" row
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(exists(fixture.path(name.toUtf8() + "/inner")), !handled.contains(name));
    }
}

// One alert names the folders left: ten of them, then how many more.
void TestSelectionCommands::alertNamesEveryFolderLeft()
{
    QStringList entries{"keep"};
    for (int i = 0; i < 12; ++i)
        entries << QStringLiteral("F%1/").arg(i, 2, 10, QLatin1Char('0'));
    TreeFixture fixture(entries);
    searchAndWait(fixture.root());
    list()->selectAll();
    CleanupRun::setActorForTesting([](CleanupRun::Mode, const CleanupRun::Item &) {
        return EmptyFolderRemoval::Action{EmptyFolderRemoval::Outcome::Kept, ENOTEMPTY,
                                          QStringLiteral("it is no longer empty"), {}, {}};
    });
    const auto restore = qScopeGuard([] { CleanupRun::setActorForTesting({}); });
    trashAndWait();
    QCOMPARE(S::messages.size(), 1);
    const QStringList lines = S::messages[0].split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2 + 10 + 1);
    for (int i = 2; i < 12; ++i) {
        QVERIFY(lines[i].startsWith(QFile::decodeName(fixture.path("F"))));
        QVERIFY(lines[i].endsWith(QLatin1String(": it is no longer empty")));
    }
    QCOMPARE(lines.last(), QStringLiteral("and 2 more"));
}

// The searched folder, found empty and selected with everything else, stays
// (and the alert says so); what it holds goes.
void TestSelectionCommands::searchedFolderStaysWhatItHoldsGoes()
{
    TreeFixture fixture({"Root/A/.DS_Store", "Root/B/C/"});
    searchAndWait(fixture.path("Root"));
    QCOMPARE(sortedRows(), (QStringList{"A", "B", "C", "Root"}));
    list()->selectAll();
    trashAndWait();
    QVERIFY(exists(fixture.path("Root")));
    QVERIFY(!exists(fixture.path("Root/A")) && !exists(fixture.path("Root/B")));
    QCOMPARE(S::messages, QStringList{QStringLiteral("An error occurred:\n\n%1: protected: searched folder")
                                          .arg(QFile::decodeName(fixture.path("Root")))});
    QTRY_COMPARE(sortedRows(), QStringList{"Root"});
}

// A user folder of the desktop, empty: listed, marked with why, and left
// by the Trash command, which says so.
void TestSelectionCommands::protectedFoldersAreMarkedAndStay()
{
    TreeFixture fixture({"home/Templates/", "home/Old/", "home/keep", "config/"});
    fixture.write("config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", fixture.path("home"));
    qputenv("XDG_CONFIG_HOME", fixture.path("config"));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
    });
    searchAndWait(fixture.root());
    const int templates = rowNamed(QStringLiteral("Templates"));
    QVERIFY(templates >= 0);
    QCOMPARE(list()->rows()->rowNote(templates), QStringLiteral("Protected (user folder): never moved to the Trash or deleted"));
    QVERIFY(list()->rows()->data(list()->rows()->indexOfRow(templates), Qt::DecorationRole).isValid());
    QVERIFY(list()->rows()->rowNote(rowNamed(QStringLiteral("Old"))).isEmpty());
    selectNamed({"Templates", "Old"});
    trashAndWait();
    QVERIFY(exists(fixture.path("home/Templates")));
    QVERIFY(!exists(fixture.path("home/Old")));
    QCOMPARE(S::messages, QStringList{QStringLiteral("An error occurred:\n\n%1: protected: user folder")
                                          .arg(QFile::decodeName(fixture.path("home/Templates")))});
}

// After a Trash of hundreds of rows the rows left are drawn, without a
// click or a scroll.
void TestSelectionCommands::listIsPaintedAfterATrash_data()
{
    QTest::addColumn<int>("step"); // every step-th row goes
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("scrolled"); // the view shows the middle of the list
    QTest::newRow("every other row") << 2 << 0 << false;
    QTest::newRow("every other row, scrolled") << 2 << 0 << true;
    QTest::newRow("one block at the top") << 1 << 0 << false;
    QTest::newRow("one block at the end, scrolled") << 1 << 300 << true;
}

void TestSelectionCommands::listIsPaintedAfterATrash()
{
    QFETCH(int, step);
    QFETCH(int, first);
    QFETCH(bool, scrolled);
    QStringList entries{"keep"};
    for (int i = 0; i < 600; ++i)
        entries << QStringLiteral("F%1/").arg(i, 3, 10, QLatin1Char('0'));
    TreeFixture fixture(entries);
    searchAndWait(fixture.root());
    S::window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&S::window()));
    if (scrolled)
        list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2);
    QItemSelectionModel *selection = list()->selectionModel();
    selection->clearSelection();
    for (int row = first; row < first + 300 * step; row += step)
        selection->select(list()->rows()->indexOfRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trashAndWait();
    QTRY_COMPARE(list()->listCount(), 300);
    QTRY_COMPARE(S::window().refreshTimer()->mode(), Timer::Off);
    QTest::qWait(200);
    // What the screen shows is what the list holds now: the rows left,
    // drawn (a fresh rendering of the list, compared with the screen).
    const QPoint at = list()->viewport()->mapTo(&S::window(), QPoint(0, 0));
    const QImage shown = S::window().screen()->grabWindow(S::window().winId()).toImage().copy(
        QRect(at, list()->viewport()->size())).convertToFormat(QImage::Format_RGB32);
    const QImage fresh = list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), fresh.size());
    QVERIFY(shown == fresh);
    int dark = 0;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width() / 2; ++x)
            dark += qGray(fresh.pixel(x, y)) < 128 ? 1 : 0;
    }
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
}

namespace {

// The child process of closeDuringTheDialogEndsTheProcess: closes the
// window while the Trash command's dialog is open and a run is held.
int closeDuringDialog(const QByteArray &folder, const QByteArray &shmFolder)
{
    MainWindow &w = S::window();
    S::gateOpen = false;
    (void)w.Search(FolderItem::fromPath(folder));
    while (S::heldTurns == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    w.addToList(FolderItem::fromPath(shmFolder), {});
    selectRows({0});
    S::whenAlertShows([&w](QMessageBox *) {
        std::printf("dialog\n");
        std::fflush(stdout);
        w.close();
    });
    w.deleteBut()->click();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("still running\n");
    return 3;
}

// The child process of closeDuringATrashEndsAfterTheFolderUnderWay: closes
// the window while the Trash command works through 100 folders, each taking
// 20 ms, and prints how many were done.
int closeDuringTrash(const QByteArray &folder)
{
    MainWindow &w = S::window();
    searchAndWait(folder);
    list()->selectAll();
    static std::atomic<int> acted{0};
    CleanupRun::setActorForTesting([](CleanupRun::Mode mode, const CleanupRun::Item &item) {
        QThread::msleep(20);
        const EmptyFolderRemoval::Action action = CleanupRun::act(mode, item);
        std::printf("acted %d\n", ++acted);
        std::fflush(stdout);
        return action;
    });
    w.deleteBut()->click();
    while (acted < 3)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.close();
    std::printf("still running\n");
    return 3;
}

} // namespace

void TestSelectionCommands::closeDuringATrashEndsAfterTheFolderUnderWay()
{
    QStringList entries{"keep"};
    for (int i = 0; i < 100; ++i)
        entries << QStringLiteral("F%1/").arg(i);
    TreeFixture fixture(entries);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--close-during-trash"), QFile::decodeName(fixture.root())});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArrayList lines = child.readAllStandardOutput().trimmed().split('\n');
    QVERIFY(!lines.contains("still running"));
    // Each folder it began was finished and is gone; the rest are where they were.
    const int done = lines.last().mid(6).toInt();
    QVERIFY2(done >= 3 && done < 100, lines.last().constData());
    int gone = 0;
    for (int i = 0; i < 100; ++i)
        gone += exists(fixture.path("F" + QByteArray::number(i))) ? 0 : 1;
    QCOMPARE(gone, done);
}

void TestSelectionCommands::closeDuringTheDialogEndsTheProcess()
{
    TreeFixture walked({"W/", "keep"});
    TreeFixture shm("/dev/shm", {"There/", "keep"});
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--close-during-dialog"), QFile::decodeName(walked.root()),
                 QFile::decodeName(shm.path("There"))});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("dialog\n"));
    QVERIFY(exists(shm.path("There")));
}

// Delete trashes the selection, Escape stops, F5 searches again; the
// context menu offers the commands on the selected rows.
void TestSelectionCommands::keysAndContextMenu()
{
    TreeFixture fixture({"A/", "B/", "C/", "keep"});
    MainWindow &w = S::window();
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    searchAndWait(fixture.root());

    // Nothing selected: Delete does nothing.
    list()->selectionModel()->clearSelection();
    QTest::keyClick(&w, Qt::Key_Delete);
    QVERIFY(!w.isCleaningUp());
    QCOMPARE(sortedRows(), (QStringList{"A", "B", "C"}));

    // The context menu at a row selects it and offers the commands.
    const QRect rowB = list()->visualRect(list()->rows()->indexOfRow(rowNamed(QStringLiteral("B"))));
    QContextMenuEvent event(QContextMenuEvent::Mouse, rowB.center(), list()->viewport()->mapToGlobal(rowB.center()));
    QApplication::sendEvent(list()->viewport(), &event);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList items;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            items << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    QCOMPARE(items, (QStringList{"&Reveal", "Move to &Trash", "&Copy Path"}));
    QCOMPARE(list()->selectedRows(), std::vector<int>{rowNamed(QStringLiteral("B"))});
    QGuiApplication::clipboard()->clear();
    menu->actions().constLast()->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), QFile::decodeName(fixture.path("B")));

    QTest::keyClick(&w, Qt::Key_Delete);
    QTRY_VERIFY(!w.isCleaningUp());
    QVERIFY(!exists(fixture.path("B")));
    QTRY_COMPARE(sortedRows(), (QStringList{"A", "C"}));

    // F5 searches again; Escape stops a run and does nothing after one.
    S::gateOpen = false;
    QTRY_VERIFY(S::finished() && !w.isCleaningUp());
    // The offscreen platform gives the activation back to no window once a
    // popup has closed; the user's window has it.
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY(w.searchThread()->state() != Thread::NotRunning);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.mStop);
    S::gateOpen = true;
    QTRY_VERIFY(S::finished());
    QVERIFY(w.statusLbl()->text().contains(QLatin1String("(incomplete)")));
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(S::finished());
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY(S::finished() && !w.statusLbl()->text().contains(QLatin1String("(incomplete)")));
    QCOMPARE(sortedRows(), (QStringList{"A", "C"}));
}

void TestSelectionCommands::longRunsEndingInTheBackgroundNotify_data()
{
    QTest::addColumn<bool>("activeAtTheEnd");
    QTest::newRow("the user went elsewhere") << false;
    QTest::newRow("the user is watching") << true;
}

// A search or a clean-up that took long and ends while the window is not
// active is told in a desktop notification; one the user watched is not.
void TestSelectionCommands::longRunsEndingInTheBackgroundNotify()
{
    QFETCH(bool, activeAtTheEnd);
    NotificationsStandIn server;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    const auto cleanup = qScopeGuard([&] {
        MainWindow::setBackgroundNoticeAfterForTesting(std::chrono::seconds(10));
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    });
    MainWindow::setBackgroundNoticeAfterForTesting(std::chrono::milliseconds(0));

    TreeFixture fixture({"A/", "keep"});
    MainWindow &w = S::window();
    std::optional<QWidget> elsewhere; // another application's window
    if (!activeAtTheEnd) {
        elsewhere.emplace();
        elsewhere->show();
    }
    QWidget *front = activeAtTheEnd ? static_cast<QWidget *>(&w) : &*elsewhere;
    QApplication::setActiveWindow(front);
    QTRY_COMPARE(QApplication::activeWindow(), front);

    searchAndWait(fixture.root());
    selectNamed({"A"});
    trashAndWait();
    const QStringList expected = {
        QStringLiteral("Search finished\nSearched %1: 1 empty folder").arg(QFile::decodeName(fixture.root())),
        QStringLiteral("Clean-up finished\n1 of 1 moved to the Trash"),
    };
    if (activeAtTheEnd) {
        QTest::qWait(200); // what was sent would have arrived by now
        QCOMPARE(server.shown, QStringList());
    } else {
        QTRY_COMPARE(server.shown, expected);
    }
    QApplication::setActiveWindow(&w);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application object, which refreshes the list when the file
    // manager answers, and the file manager that the window's Apple events
    // reach, as at start-up.
    App application;
    gFinder.emplace();
    if (argc > 3 && qstrcmp(argv[1], "--close-during-dialog") == 0)
        return closeDuringDialog(argv[2], argv[3]);
    if (argc > 2 && qstrcmp(argv[1], "--close-during-trash") == 0)
        return closeDuringTrash(argv[2]);
    TestSelectionCommands test;
    const int status = QTest::qExec(&test, argc, argv);
    gFinder.reset();
    return status;
}
#include "tst_selectioncommands.moc"
