// Windows: anchored layout, list box columns, drops of file items, the
// default button and menu-command dispatch.
#include "AnchorLayout.h"
#include "Application.h"
#include "ByteText.h"
#include "ProcessManager.h"
#include "ControlSettings.h"
#include "HierarchicalListBox.h"
#include "MenuBar.h"
#include "PushButton.h"
#include "TreeFixture.h"
#include "Window.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// Opens real windows and controls and checks layout, list columns, drops, the default button and
// menu commands, driving them with events and key presses. DropWindow overrides the hooks of
// Window to record what reaches it: drops, presses and closes. EditFixture joins an application,
// an Edit menu and a window of three controls; tests focus one of them, open the menu or press a
// shortcut, then read the enabled items, the clipboard and the control. Focus and activation can
// arrive late, so tests wait for them before going on.
class DropWindow : public Window
{
public:
    // The item's path as raw bytes, which need not be valid UTF-8, and the drop action as an int.
    QList<QPair<QByteArray, int>> drops;
    // Null until CreateControls has run, so tests call open() before they use it.
    PushButton *button = nullptr;
    int pressed = 0;
    int closes = 0;

protected:
    void Layout() override { setContentSize({200, 100}); }
    void CreateControls() override
    {
        // The button starts at (10, 10), which leaves the point (5, 5), used for the drops, on the
        // bare window.
        const ControlSettings settings{.name = "okBut", .kind = ControlKind::PushButton, .geometry = {10, 10, 80, 20},
                               .defaultButton = true};
        // The cast holds because the settings ask for a PushButton; change the kind and the cast
        // has to change with it.
        button = static_cast<PushButton *>(addControl(settings));
        applySettings(button, settings);
        button->Action = [this] { ++pressed; };
    }
    void AddMenuHandlers() override
    {
        addMenuHandler(QStringLiteral("FileClose"), [this] {
            ++closes;
            // True reports the command as handled, and dispatchMenuCommand passes that on to its
            // caller.
            return true;
        });
    }
    void Event_Open() override
    {
        // Folders are the one type accepted, which is why dropped files are refused in
        // dropsDeliverFoldersOnly.
        FileType folders;
        folders.name = QString::fromLatin1(FileType::kSpecialFolder);
        acceptFileDrops({folders});
    }
    void Event_DropObject(const FolderItem &item, int action) override { drops.append({item.nativePath(), action}); }

public:
    // The enabled condition is asked anew at each update of the items, not once at binding:
    // windowHandlersEnableTheirItems changes its answer between two updates.
    void bindForTesting(const QString &name, std::function<bool()> handler, std::function<bool()> enabled)
    {
        addMenuHandler(name, std::move(handler), std::move(enabled));
    }
};

// Builds the data of a file drag by hand, so that names which are not valid UTF-8 go through byte
// for byte. The caller owns the result and must keep it alive while events point to it.
QMimeData *uriList(const QList<QByteArray> &paths)
{
    auto *data = new QMimeData;
    QByteArray list;
    for (const QByteArray &p : paths)
        list += "file://" + p.toPercentEncoding("/") + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

} // namespace

// A window with a text field and a list, and an application whose menu bar
// has the Edit items, their shortcuts working in the window.
struct EditFixture
{
    // Members are destroyed in reverse order: the window goes first and deletes its three child
    // controls, then the menu bar, then the application. The controls take &window as parent, so
    // they must stay declared after it.
    Application app;
    MenuBar menus;
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    HierarchicalListBox *list = new HierarchicalListBox(&window);
    QPushButton *button = new QPushButton(QStringLiteral("OK"), &window);

    EditFixture()
    {
        QMenu *edit = menus.addMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
        menus.addItem(edit, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
        menus.addItem(edit, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
        menus.addItem(edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
        menus.addItem(edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
        // Delete has no shortcut here, so tests reach it through the menu or by dispatching its
        // name.
        menus.addItem(edit, QStringLiteral("EditClear"), QStringLiteral("&Delete"));
        menus.addItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
        app.setMenuBar(&menus);
        menus.attachShortcutsTo(&window);

        field->setGeometry(0, 0, 200, 24);
        list->setGeometry(0, 30, 300, 150);
        button->setGeometry(0, 190, 80, 24);
        list->setColumnCount(3);
        list->setMultipleSelection(true);
        // Copy takes its text from column 2, so a copied row gives "/full/a" and not the "a" shown
        // in column 0.
        list->setCopyColumn(2);
        for (const char *name : {"a", "b", "c"}) {
            const int row = list->addRow(QString::fromLatin1(name), false);
            list->setCell(row, 2, QStringLiteral("/full/") + QLatin1String(name));
        }
        window.resize(320, 220);
        window.show();
        // A control becomes the application's focus widget only in the active window, and the
        // tests below depend on the focus.
        QApplication::setActiveWindow(&window);
    }

    // Which of Undo, Cut, Copy, Paste, Delete, Select All are enabled.
    QString enabledItems() const
    {
        // One character for each item in the order of the names below: "001001" means that Copy
        // and Select All are on. This only reads the states; the menu must have been opened, or
        // the items updated, beforehand.
        QString flags;
        for (const char *name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
            flags += menus.item(QString::fromLatin1(name))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return flags;
    }

    // Opens the Edit menu and chooses the item, as the user does.
    void choose(const char *name)
    {
        // Emitting the signal by hand refreshes the items as opening would, without showing a
        // popup. It has to come first, since an action that was explicitly disabled ignores
        // trigger().
        menus.menu(QStringLiteral("EditMenu"))->aboutToShow();
        menus.item(QString::fromLatin1(name))->trigger();
    }
};

class TstWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anchorsPlaceControls_data()
    {
        QTest::addColumn<unsigned>("anchors");
        QTest::addColumn<QRect>("expected");
        // Designed at (20, 30, 100, 40) in a 300x200 area, shown in 400x260.
        QTest::newRow("left top") << unsigned(Anchor::Left | Anchor::Top) << QRect(20, 30, 100, 40);
        // The area grows by 100 across and 60 down. With opposite edges anchored both margins
        // stay, so the size takes up the growth: 100 + 100 = 200 wide and 40 + 60 = 100 high.
        QTest::newRow("all four") << unsigned(Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom)
                                  << QRect(20, 30, 200, 100);
        // Anchored at the right but not at the left, the control keeps its width and moves by the
        // growth: x = 20 + 100 = 120.
        QTest::newRow("top right") << unsigned(Anchor::Top | Anchor::Right) << QRect(120, 30, 100, 40);
        QTest::newRow("right bottom") << unsigned(Anchor::Right | Anchor::Bottom) << QRect(120, 90, 100, 40);
        // Both rules at once: the width stretches to 200, while the top moves to 30 + 60 = 90 and
        // the height stays 40.
        QTest::newRow("left right bottom") << unsigned(Anchor::Left | Anchor::Right | Anchor::Bottom)
                                           << QRect(20, 90, 200, 40);
    }

    void anchorsPlaceControls()
    {
        QFETCH(unsigned, anchors);
        QFETCH(QRect, expected);
        QCOMPARE(AnchorLayout::place({20, 30, 100, 40}, anchors, {300, 200}, {400, 260}), expected);
    }

    void shrinkingNeverGivesNegativeSizes()
    {
        // The area loses 250 in width, which would leave 100 - 250 = -150; the width stops at 0
        // instead.
        const QRect r = AnchorLayout::place({20, 30, 100, 40}, Anchor::Left | Anchor::Right, {300, 200}, {50, 50});
        QCOMPARE(r.width(), 0);
    }

    void listBoxColumnWidths_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QList<int>>("widths");
        // The widths are for a list 500 wide: 20% is 100, 10% is 50, and the one column without a
        // setting gets the remaining 350.
        QTest::newRow("percent, rest to last") << "20%,10%" << QList<int>{100, 50, 350};
        QTest::newRow("pixels") << "120,80" << QList<int>{120, 80, 300};
        // With nothing declared the columns share equally, rounded down: 500 / 3 = 166, and the 2
        // pixels left over go to no column.
        QTest::newRow("none") << "" << QList<int>{166, 166, 166};
        // An unreadable entry counts as undeclared: after the 50 of column 1, columns 0 and 2
        // share 450, so 225 each.
        QTest::newRow("garbage is ignored") << "x,10%" << QList<int>{225, 50, 225};
    }

    void listBoxColumnWidths()
    {
        QFETCH(QString, settings);
        QFETCH(QList<int>, widths);
        HierarchicalListBox list;
        list.setColumnCount(3);
        list.setColumnWidths(settings);
        QCOMPARE(list.columnWidthsFor(500), widths);
    }

    // The declared widths are applied when the list first gets its size;
    // after that a width the user sets stays, through resizes of the list
    // and the scroll bar coming and going.
    void listBoxKeepsTheWidthsTheUserSets()
    {
        HierarchicalListBox list;
        list.setColumnCount(3);
        list.setColumnWidths(QStringLiteral("20%,10%"));
        list.resize(500, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Percentages are taken of the viewport, which can be narrower than the 500 of the list,
        // so the expected widths start from the measured value.
        const int inner = list.viewport()->width();
        QCOMPARE(list.columnWidth(0), inner * 20 / 100);
        QCOMPARE(list.columnWidth(1), inner * 10 / 100);

        list.header()->resizeSection(0, 77); // as a drag of the divider does
        list.resize(640, 240);
        // Waits until the new size has reached the viewport; otherwise the checks below could pass
        // before the list had reacted.
        QTRY_VERIFY(list.viewport()->width() > inner);
        // Far more rows than fit in a height of 240, so the vertical scroll bar appears and
        // changes the viewport width once more.
        for (int i = 0; i < 200; ++i)
            list.addRow(QString::number(i), false);
        QTRY_VERIFY(list.verticalScrollBar()->isVisible());
        QCOMPARE(list.columnWidth(0), 77);
        // Still the share of the first viewport width: a declared percentage is not worked out
        // again when the list grows.
        QCOMPARE(list.columnWidth(1), inner * 10 / 100);
    }

    void listBoxHeadingSplitsAtTabs()
    {
        HierarchicalListBox list;
        list.setColumnCount(3);
        // Only the tabs separate captions; the space after "Hidden" belongs to the caption and
        // must be kept.
        list.setHeading(QStringLiteral("Name\tHidden \tFull Path"));
        QCOMPARE(list.headerCaptions(), (QStringList{"Name", "Hidden ", "Full Path"}));
        QCOMPARE(list.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Hidden "));
    }

    void dropsDeliverFoldersOnly_data()
    {
        QTest::addColumn<QList<QByteArray>>("dragged");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("delivered");
        QTest::newRow("folder") << QList<QByteArray>{"A"} << true << QByteArray("A");
        QTest::newRow("file") << QList<QByteArray>{"f.txt"} << false << QByteArray();
        // A link to a folder counts as a folder but is delivered under its own path, not that of
        // its target.
        QTest::newRow("link to folder") << QList<QByteArray>{"toA"} << true << QByteArray("toA");
        QTest::newRow("link to file") << QList<QByteArray>{"toF"} << false << QByteArray();
        QTest::newRow("missing") << QList<QByteArray>{"gone"} << false << QByteArray();
        // A drag of several items delivers one: the file is passed over, and B comes before A
        // because the order of the drag decides, not the name.
        QTest::newRow("file then folders: first folder") << QList<QByteArray>{"f.txt", "B", "A"} << true
                                                         << QByteArray("B");
        QTest::newRow("name not UTF-8") << QList<QByteArray>{"n\xff"} << true << QByteArray("n\xff");
    }

    void dropsDeliverFoldersOnly()
    {
        QFETCH(QList<QByteArray>, dragged);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, delivered);
        // A trailing slash makes a folder and an arrow a link; "gone" is left out on purpose, so
        // its path leads nowhere.
        TreeFixture tree({"A/", "B/", "f.txt", "toA -> A", "toF -> f.txt"});
        tree.add("n\xff/");
        QList<QByteArray> paths;
        for (const QByteArray &name : dragged)
            paths.append(tree.path(name));

        DropWindow window;
        window.open();
        QVERIFY(window.acceptDrops());
        std::unique_ptr<QMimeData> data(uriList(paths));
        // The events keep only a pointer to the data, so the unique_ptr has to outlive both of
        // them.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Sent even when the enter event was refused, which Qt would not do in a real drag, so the
        // drop handler is shown to filter for itself.
        QApplication::sendEvent(&window, &drop);
        if (!accepted) {
            QVERIFY(window.drops.isEmpty());
            return;
        }
        QCOMPARE(window.drops.size(), 1);
        QCOMPARE(window.drops.constFirst().first, tree.path(delivered));
        // Copy and link are both offered and no modifier is held, so the copy action is the one
        // expected.
        QCOMPARE(window.drops.constFirst().second, int(Qt::CopyAction));
    }

    void returnPressesTheEnabledDefaultButton()
    {
        DropWindow window;
        window.open();
        QCOMPARE(window.defaultButton(), window.button);
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(window.pressed, 1);
        // The button remains in place but is disabled, so the second key press must leave the
        // count at 1.
        window.button->setEnabled(false);
        QTest::keyClick(&window, Qt::Key_Enter);
        QCOMPARE(window.pressed, 1);
    }

    void editItemsFollowTheFocusedControl_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("enabled"); // Undo, Cut, Copy, Paste, Delete, Select All
        QTest::newRow("list, nothing selected") << "list" << "000001";
        QTest::newRow("list, a row selected") << "list selected" << "001001";
        // The test puts text on the clipboard, so Paste is on even here; with nothing typed there
        // is nothing to undo, copy or select.
        QTest::newRow("empty field") << "field" << "000100";
        QTest::newRow("field, typed and selected") << "field selected" << "111111";
        QTest::newRow("read-only field, selected") << "read-only field selected" << "001001";
        // A password field must not give away its text, so Cut and Copy are off, while Delete and
        // Paste still work.
        QTest::newRow("password field, selected") << "password field selected" << "100111";
        QTest::newRow("button") << "button" << "000000";
    }

    // Over the read-only list, Undo, Cut, Paste and Delete are never
    // enabled; elsewhere each item is enabled when the control can do it.
    void editItemsFollowTheFocusedControl()
    {
        QFETCH(QString, focus);
        QFETCH(QString, enabled);
        EditFixture f;
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        // The name of the case picks the control: names starting with "list" mean the list,
        // exactly "button" the button, and the rest the text field.
        QWidget *target = focus.startsWith(QLatin1String("list")) ? static_cast<QWidget *>(f.list)
                          : focus == QLatin1String("button")      ? static_cast<QWidget *>(f.button)
                                                                  : f.field;
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        if (focus == QLatin1String("list selected"))
            f.list->setCurrentIndex(f.list->rows()->indexOfRow(1));
        if (focus.contains(QLatin1String("field selected"))) {
            // Typed key by key, since setText would leave no undo history, and before setReadOnly,
            // since a read-only field takes no keys.
            QTest::keyClicks(f.field, QStringLiteral("typed"));
            f.field->selectAll();
            f.field->setReadOnly(focus.startsWith(QLatin1String("read-only")));
            if (focus.startsWith(QLatin1String("password")))
                f.field->setEchoMode(QLineEdit::Password);
        }
        f.menus.menu(QStringLiteral("EditMenu"))->aboutToShow(); // as opening the menu does
        QCOMPARE(f.enabledItems(), enabled);
    }

    // Each Edit command runs the focused control's own operation once, by
    // menu item and by shortcut; it used to send itself its own shortcut
    // again, without end.
    void editCommandsRunTheControlsOwnOperation()
    {
        EditFixture f;
        QClipboard *clipboard = QGuiApplication::clipboard();

        f.list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), f.list);
        // Rows 0 and 2 are selected with a gap between them, so the copy must join just those two,
        // in row order, with a newline.
        f.list->selectionModel()->select(f.list->rows()->indexOfRow(0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.list->selectionModel()->select(f.list->rows()->indexOfRow(2),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        clipboard->clear();
        f.choose("EditCopy");
        QCOMPARE(clipboard->text(), QStringLiteral("/full/a\n/full/c"));
        // Cleared again so that the text found next can only come from the shortcut, not from the
        // menu command before it.
        clipboard->clear();
        QTest::keyClick(f.list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("/full/a\n/full/c"));
        QTest::keyClick(f.list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.list->selectedRows(), (std::vector<int>{0, 1, 2}));
        // The list offers none of these, so dispatching them by name reports false, and the row
        // count shows that nothing was removed.
        for (const char *name : {"EditUndo", "EditCut", "EditPaste", "EditClear"})
            QVERIFY2(!f.app.dispatchMenuCommand(QString::fromLatin1(name)), name);
        QCOMPARE(f.list->listCount(), 3);

        f.field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), f.field);
        QTest::keyClicks(f.field, QStringLiteral("hello"));
        // Selects "he", so the cut leaves "llo" and puts "he" on the clipboard.
        f.field->setSelection(0, 2);
        f.choose("EditCut");
        QCOMPARE(f.field->text(), QStringLiteral("llo"));
        QCOMPARE(clipboard->text(), QStringLiteral("he"));
        // With the cursor at the end the paste gives "llohe"; a second, unwanted paste would show
        // as "llohehe".
        f.field->setCursorPosition(3);
        QTest::keyClick(f.field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.field->text(), QStringLiteral("llohe"));
        // Takes back the paste alone and not the cut before it.
        f.choose("EditUndo");
        QCOMPARE(f.field->text(), QStringLiteral("llo"));
        f.choose("EditSelectAll");
        QCOMPARE(f.field->selectedText(), QStringLiteral("llo"));
        f.choose("EditClear");
        QCOMPARE(f.field->text(), QString());
    }

    // Alt+E gives the focus to the menu bar before the Edit menu opens: the
    // items still follow the control the user was in, and act on it.
    void editItemsWhenTheMenuIsOpenedFromTheKeyboard()
    {
        EditFixture f;
        auto *bar = new QMenuBar(&f.window);
        // Installing the menus gives the bar its Edit entry, whose "&E" is what makes Alt+E open
        // the menu.
        f.menus.installIn(bar);
        bar->setGeometry(0, 0, 320, 24);
        bar->show();
        f.list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), f.list);
        f.list->setCurrentIndex(f.list->rows()->indexOfRow(1));
        // Switched off by hand, so that finding it on later proves that opening the menu refreshed
        // it.
        f.menus.item(QStringLiteral("EditCopy"))->setEnabled(false);
        QTest::keyClick(&f.window, Qt::Key_E, Qt::AltModifier);
        QMenu *edit = f.menus.menu(QStringLiteral("EditMenu"));
        QTRY_VERIFY(edit->isVisible());
        QCOMPARE(QApplication::focusWidget(), bar); // as the menu bar takes it
        QCOMPARE(f.enabledItems(), QStringLiteral("001001"));
        edit->close();
        // Cleared so that the path read below must come from this trigger, made after the menu has
        // closed.
        QGuiApplication::clipboard()->clear();
        f.menus.item(QStringLiteral("EditCopy"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/full/b"));
    }

    // A window's own handler decides whether its item is on.
    void windowHandlersEnableTheirItems()
    {
        EditFixture f;
        DropWindow window;
        bool canUndo = false;
        int undone = 0;
        window.open();
        // The handler uses the comma operator to count the call and then return true. Both lambdas
        // refer to locals of the test, so they see later changes to canUndo.
        window.bindForTesting(QStringLiteral("EditUndo"), [&] { return ++undone, true; }, [&] { return canUndo; });
        // The handler belongs to this window and not to the fixture's, so this one must be active
        // before the items are updated.
        QApplication::setActiveWindow(&window);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        f.app.updateEditItems();
        QVERIFY(!f.menus.item(QStringLiteral("EditUndo"))->isEnabled());
        canUndo = true;
        f.app.updateEditItems();
        QVERIFY(f.menus.item(QStringLiteral("EditUndo"))->isEnabled());
        QVERIFY(f.app.dispatchMenuCommand(QStringLiteral("EditUndo")));
        QCOMPARE(undone, 1);
    }

    void controlCharactersAreDrawnVisibly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        // Control characters map to U+2400 plus their code, so tab (9) becomes U+2409 and escape
        // (0x1B) U+241B. Delete (0x7F) falls outside that run and has its own symbol, U+2421.
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\u2409b");
        QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("a\u240Ab");
        QTest::newRow("carriage return") << QStringLiteral("Icon\r") << QStringLiteral("Icon\u240D");
        QTest::newRow("escape and delete") << QStringLiteral("\x1b[0m\x7f") << QStringLiteral("\u241B[0m\u2421");
        QTest::newRow("plain and non-ASCII") << QStringLiteral("Über sicht") << QStringLiteral("Über sicht");
    }

    // A name holding a tab or a newline is drawn on one line, showing them.
    void controlCharactersAreDrawnVisibly()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        QCOMPARE(ByteText::withVisibleControls(text), drawn);
        HierarchicalListBox list;
        // The replacement is made by the delegate while drawing, so it is asked for its display
        // text directly.
        const auto *delegate = qobject_cast<QStyledItemDelegate *>(list.itemDelegate());
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(text, QLocale()), drawn);
        const int row = list.addRow(text, false);
        QCOMPARE(list.cell(row, 0), text); // the row keeps the name itself
        QCOMPARE(list.textElideMode(), Qt::ElideMiddle);
    }

    // The widths the user gives the columns come back in a new list, in
    // place of the declared shares; the last column takes what is left.
    void listBoxColumnStateComesBack()
    {
        // Declared outside the block so that it outlives the first list, which is gone before the
        // second one is made.
        QByteArray state;
        {
            HierarchicalListBox list;
            list.setColumnCount(3);
            list.setColumnWidths(QStringLiteral("20%,10%"));
            list.resize(500, 200);
            list.show();
            QTRY_VERIFY(list.isVisible());
            list.setColumnWidth(0, 77);
            list.setColumnWidth(1, 55);
            state = list.columnState();
        }
        HierarchicalListBox list;
        list.setColumnCount(3);
        list.setColumnWidths(QStringLiteral("20%,10%"));
        // Restored before the list has its size, the moment at which declared widths would
        // normally apply; 20% of about 600 would give some 120 instead of 77.
        QVERIFY(list.restoreColumnState(state));
        list.resize(600, 200);
        list.show();
        QTRY_VERIFY(list.isVisible());
        QCOMPARE(list.columnWidth(0), 77);
        QCOMPARE(list.columnWidth(1), 55);
        QVERIFY(list.header()->stretchLastSection());
        // Bytes that are no header state are refused with false.
        QVERIFY(!list.restoreColumnState(QByteArray("not a header state")));
    }

    // The hint of an empty list is drawn only while it has no rows.
    void placeholderOnlyWhileEmpty()
    {
        HierarchicalListBox list;
        list.setColumnCount(2);
        list.resize(300, 150);
        list.show();
        QTRY_VERIFY(list.isVisible());
        // The empty list without a hint is the picture to compare with; the hint must change it.
        const QImage blank = list.viewport()->grab().toImage();
        list.setPlaceholderText(QStringLiteral("Drop a folder here"));
        const QImage hinted = list.viewport()->grab().toImage();
        QVERIFY(hinted != blank);
        list.addRow(QStringLiteral("row"), false);
        // Set again now that a row exists, so that the next picture would contain the hint if it
        // were still drawn.
        list.setPlaceholderText(QStringLiteral("Drop a folder here"));
        const QImage withRow = list.viewport()->grab().toImage();
        // Removing the hint must change nothing in the picture. The comparison is with the list
        // holding its row, since the row itself already differs from the blank picture.
        list.setPlaceholderText({});
        QCOMPARE(list.viewport()->grab().toImage(), withRow);
    }

    void menuCommandsGoToTheFrontWindow()
    {
        Application app;
        int appAbout = 0;
        app.addMenuHandler(QStringLiteral("FileAbout"), [&] {
            ++appAbout;
            return true;
        });
        DropWindow window;
        window.open();
        QApplication::setActiveWindow(&window);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        // DropWindow handles this name itself, as its own counter shows.
        QVERIFY(app.dispatchMenuCommand(QStringLiteral("FileClose")));
        QCOMPARE(window.closes, 1);
        // The window has no handler for this one, so it falls through to the application's. A name
        // that neither knows gives false, as checked last.
        QVERIFY(app.dispatchMenuCommand(QStringLiteral("FileAbout")));
        QCOMPARE(appAbout, 1);
        QVERIFY(!app.dispatchMenuCommand(QStringLiteral("NoSuchCommand")));
    }

    // Bringing the process to the front brings back the window that was in
    // front, not merely the first one.
    void frontProcessRaisesTheLastActiveWindow()
    {
        Application app;
        DropWindow first, second;
        first.open();
        second.open();
        second.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &second);
        first.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &first);
        // Minimized so that raising every window of the process would show up: this one must still
        // be minimized at the end.
        second.showMinimized();
        // A plain QWidget and not a Window, so its activation must not replace the remembered
        // front window.
        QWidget elsewhere; // stands for another application's window
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &elsewhere);

        ProcessSerialNumber psn;
        QCOMPARE(GetCurrentProcess(&psn), noErr);
        QCOMPARE(SetFrontProcess(&psn), OSStatus(noErr));
        QTRY_COMPARE(QApplication::activeWindow(), &first);
        QVERIFY(second.isMinimized());

        // Differs from the current process by one in the low part, so it names another process and
        // is refused with procNotFound.
        ProcessSerialNumber other = psn;
        ++other.lowLongOfPSN;
        QCOMPARE(SetFrontProcess(&other), OSStatus(procNotFound));
    }
};

QTEST_MAIN(TstWindow)
#include "tst_window.moc"
