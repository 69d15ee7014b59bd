/*
 * Builds the application's menus and owns them, while windows only borrow them. Menus and submenus
 * sit in two owning lists, and one hash maps names to the actions of items and submenus. Choosing
 * an item passes its name to the current Application, if there is one. Items have to be added
 * before attachShortcutsTo runs, because it hands a window only the actions present at that
 * moment.
 */
#include "MenuBar.h"

#include "Application.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

MenuBar::MenuBar(QObject *parent) : QObject(parent) {}

MenuBar::~MenuBar() = default;

QMenu *MenuBar::addMenu(const QString &name, const QString &caption)
{
    auto menu = std::make_unique<QMenu>(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    mMenus.push_back(std::move(menu));
    return mMenus.back().get();
}

QMenu *MenuBar::addSubmenu(QMenu *menu, const QString &name, const QString &caption)
{
    auto submenu = std::make_unique<QMenu>(caption);
    submenu->setObjectName(name);
    submenu->menuAction()->setObjectName(name);
    // QMenu::addMenu does not take ownership, so the submenu stays alive through mSubmenus.
    menu->addMenu(submenu.get());
    mItems.insert(name, submenu->menuAction());
    mSubmenus.push_back(std::move(submenu));
    return mSubmenus.back().get();
}

QAction *MenuBar::addItem(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut,
                          ItemKind kind)
{
    QAction *action = nullptr;
    if (caption == QLatin1String("-")) {
        action = menu->addSeparator();
        action->setMenuRole(QAction::NoRole);
    } else {
        action = menu->addAction(caption);
        action->setShortcut(shortcut);
        action->setMenuRole(kind == QuitItem          ? QAction::QuitRole
                            : kind == ApplicationItem ? QAction::AboutRole
                                                      : QAction::NoRole);
        // The name is captured by value because the action outlives this call.
        connect(action, &QAction::triggered, this, [name] {
            if (Application *app = Application::current())
                app->dispatchMenuCommand(name);
        });
    }
    action->setObjectName(name);
    action->setVisible(true);
    // A name used twice replaces the earlier entry: the older action stays in its menu, but item
    // and attachShortcutsTo no longer reach it.
    mItems.insert(name, action);
    return action;
}

QMenu *MenuBar::menu(const QString &name) const
{
    // Top-level menus are searched first, so they win over a submenu of the same name; an unknown
    // name gives null.
    for (const auto *list : {&mMenus, &mSubmenus}) {
        for (const auto &m : *list) {
            if (m->objectName() == name)
                return m.get();
        }
    }
    return nullptr;
}

QList<QMenu *> MenuBar::menus() const
{
    QList<QMenu *> list;
    for (const auto &m : mMenus)
        list.append(m.get());
    return list;
}

void MenuBar::installIn(QMenuBar *bar) const
{
    for (const auto &m : mMenus)
        bar->addMenu(m.get());
}

void MenuBar::attachShortcutsTo(QWidget *window) const
{
    for (QAction *action : mItems) {
        if (!action->isSeparator() && !action->shortcut().isEmpty())
            window->addAction(action);
    }
}
