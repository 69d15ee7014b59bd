#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The application's menus, shared by its windows. Items are found by name;
// choosing one sends its name to Application::dispatchMenuCommand, which
// finds the handler of the front window or of the application.
class MenuBar : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBar)
public:
    enum ItemKind {
        Ordinary,
        // The quit item and the application-menu item: on macOS they move
        // into the application menu, elsewhere they stay where they are.
        QuitItem,
        ApplicationItem,
    };

    explicit MenuBar(QObject *parent = nullptr);
    ~MenuBar() override;

    QMenu *addMenu(const QString &name, const QString &caption);
    // A menu inside another, as its next item; its items are the owner's to
    // fill (they are not menu commands).
    QMenu *addSubmenu(QMenu *menu, const QString &name, const QString &caption);
    // A caption of "-" makes a separator line.
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut = {},
                     ItemKind kind = Ordinary);

    [[nodiscard]] QAction *item(const QString &name) const { return mItems.value(name); }
    [[nodiscard]] QMenu *menu(const QString &name) const;
    [[nodiscard]] QList<QMenu *> menus() const;

    // Shows the menus in a window's menu bar.
    void installIn(QMenuBar *bar) const;
    // Lets the item shortcuts work in a window that shows no menu bar.
    void attachShortcutsTo(QWidget *window) const;

private:
    std::vector<std::unique_ptr<QMenu>> mMenus;
    std::vector<std::unique_ptr<QMenu>> mSubmenus;
    QHash<QString, QAction *> mItems;
};
