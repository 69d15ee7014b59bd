/*
 * Builds the File, Edit and Help menus on the first call of instance() and hands the same object
 * to later callers. Each Untitled method fills one menu, giving every item a fixed name beside its
 * displayed text, so the name stays the same whatever the language.
 */
#include "MenuBar1.h"

#include <QAction>

#include "AppTexts.h"
#include "Tr.h"

#include <QCoreApplication>

MenuBar1 &MenuBar1::instance()
{
    // The initializer of a local static runs once, even when threads race to the first call. The
    // application object becomes the parent and deletes the menus with itself, so it must exist
    // before the first call, and the reference must not be used after it is gone.
    static MenuBar1 *menus = [] {
        auto *m = new MenuBar1;
        m->setParent(QCoreApplication::instance());
        m->Constructor();
        return m;
    }();
    return *menus;
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
}

void MenuBar1::Untitled0()
{
    QMenu *file = addMenu(QStringLiteral("FileMenu"), Tr::File);
    // Opening folders from the keyboard: the folder chooser, and the folders
    // searched last (filled by the main window as the menu opens).
    addItem(file, QStringLiteral("FileOpen"), Tr::Open_Folder, QKeySequence::Open);
    addSubmenu(file, QStringLiteral("FileOpenRecent"), Tr::Open_Recent);
    addItem(file, QStringLiteral("FileSeparator"), QStringLiteral("-"));
    addItem(file, QStringLiteral("FileClose"), Tr::Close, QKeySequence(Qt::CTRL | Qt::Key_W));
    addItem(file, QStringLiteral("FileQuit"), AppTexts::kFileQuit, QKeySequence(Qt::CTRL | Qt::Key_Q), QuitItem);
}

void MenuBar1::Untitled1()
{
    QMenu *edit = addMenu(QStringLiteral("EditMenu"), Tr::Edit);
    addItem(edit, QStringLiteral("EditUndo"), Tr::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    addItem(edit, QStringLiteral("UntitledMenu1"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditCut"), Tr::Cut, QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(edit, QStringLiteral("EditCopy"), Tr::Copy, QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(edit, QStringLiteral("EditPaste"), Tr::Paste, QKeySequence(Qt::CTRL | Qt::Key_V));
    addItem(edit, QStringLiteral("EditClear"), AppTexts::kEditClear);
    addItem(edit, QStringLiteral("UntitledMenu0"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditSelectAll"), Tr::Select_All, QKeySequence(Qt::CTRL | Qt::Key_A));
    // Where searches look, kept between runs.
    addItem(edit, QStringLiteral("UntitledMenu2"), QStringLiteral("-"));
    // Checkable because it shows an on/off setting; it starts unchecked here.
    addItem(edit, QStringLiteral("EditStayOnThisVolume"), Tr::Stay_on_This_Volume)->setCheckable(true);
    addItem(edit, QStringLiteral("EditExcludedFolders"), Tr::Excluded_Folders);
}

void MenuBar1::Untitled2()
{
    // About lives in the Help menu, where Linux desktops look for it.
    QMenu *help = addMenu(QStringLiteral("HelpMenu"), Tr::Help);
    // The empty braces stand for no shortcut, so that the item kind can follow as the last
    // argument.
    addItem(help, QStringLiteral("FileAbout"), Tr::About_Brindlewick, {}, ApplicationItem);
}
