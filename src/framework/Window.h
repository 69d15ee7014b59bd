#pragma once

#include "ControlSettings.h"
#include "FileType.h"
#include "FolderItem.h"
#include "PushButton.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class AnchorLayout;
class MenuBar;
class QMimeData;

// A window of the application. A subclass builds itself in build(): Layout
// (title and window settings), CreateControls (its controls from a declared
// table) and AddMenuHandlers; open() builds it, shows it and sends
// Event_Open. Sizes are those of the content area, below any menu bar.
class Window : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Window)
public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // Builds the window if it is not built yet, shows it and, the first
    // time, sends Event_Open.
    void open();
    [[nodiscard]] bool isBuilt() const { return mBuilt; }

    // The control added under that name, or nullptr.
    [[nodiscard]] QObject *control(const QString &name) const { return mControls.value(name); }
    [[nodiscard]] QWidget *contentArea() const { return mContent; }
    [[nodiscard]] QSize designedContentSize() const { return mDesignSize; }

    // Runs the handler bound to the menu command; false when none is bound or
    // the handler did not handle it.
    bool handleMenuCommand(const QString &name);
    [[nodiscard]] bool hasMenuHandler(const QString &name) const { return mMenuHandlers.contains(name); }
    // Whether the command's item is on for this window: it has a handler,
    // and the handler's test, where it has one, says it can act now.
    [[nodiscard]] bool menuCommandEnabled(const QString &name) const;

    // The names of the controls in their tab order.
    [[nodiscard]] QStringList tabOrder() const;

    [[nodiscard]] PushButton *defaultButton() const { return mDefaultButton; }
    // The file types a drop must be of; empty means no drops.
    [[nodiscard]] QList<FileType> acceptedDropTypes() const { return mDropTypes; }
    // The dragged items that are of an accepted type, in the drag's order.
    [[nodiscard]] QList<FolderItem> acceptedItems(const QMimeData *data) const;

protected:
    // Construction steps, run by build() in this order.
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void AddMenuHandlers() {}

    virtual void Event_Open() {}
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}
    virtual void Event_Close() {}
    // A drop of an item of an accepted type; action is the drag's
    // Qt::DropAction.
    virtual void Event_DropObject(const FolderItem &item, int action);
    // A drop of the accepted items, in the drag's order; by default the
    // first goes to Event_DropObject.
    virtual void Event_DropObjects(const QList<FolderItem> &items, int action);

    // Window settings, for Layout.
    void setContentSize(QSize size);
    void setMinimumContentSize(QSize size);
    void setMaximumContentSize(QSize size);
    void setResizable(bool resizable);
    // Close and minimize buttons only: no maximize or full-screen button.
    void setCloseAndMinimizeButtonsOnly();
    // Shows the shared menus in this window.
    void setMenus(MenuBar *menus);

    // Control construction: creates the control of the kind its settings name
    // and adds it to the window under its name (visible ones into the content area at
    // their designed place). The caller sets translated texts, then calls
    // applySettings, then binds handlers.
    QObject *addControl(const ControlSettings &settings);
    void applySettings(QObject *control, const ControlSettings &settings);
    // Sets the order in which Tab moves through the controls.
    void applyTabOrder(const QList<ControlSettings> &allSettings);

    // Binds a menu command; enabled, when given, tells whether the item is
    // on (else it is on whenever this window is in front).
    void addMenuHandler(const QString &name, std::function<bool()> handler, std::function<bool()> enabled = {});

    // Makes the window a drop target for items of these types only.
    void acceptFileDrops(const QList<FileType> &types);

    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void build();
    [[nodiscard]] int menuBarHeight() const;

    bool mBuilt = false;
    bool mOpened = false;
    QSize mDesignSize{400, 300};
    QWidget *mContent;
    AnchorLayout *mAnchors = nullptr;
    QHash<QString, QObject *> mControls;
    QHash<QString, std::function<bool()>> mMenuHandlers;
    QHash<QString, std::function<bool()>> mMenuEnablers;
    QPointer<PushButton> mDefaultButton;
    QList<QPointer<QWidget>> mTabOrder;
    QList<FileType> mDropTypes;
};
