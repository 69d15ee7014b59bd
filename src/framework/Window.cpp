/*
 * Runs a window's life: open() builds it once through the subclass's Layout, CreateControls and
 * AddMenuHandlers, shows it and then sends Event_Open. Controls come from settings records:
 * addControl creates one and files it by name, applySettings sets its properties, and
 * applyTabOrder looks the names up again to order them. Menu commands are kept by name in two
 * tables, one for handlers and one for optional enabling tests. Drops are filtered by
 * acceptedItems before an event method sees them. Event methods and menu handlers run inside
 * UnhandledError::guard, so an exception from them is reported instead of reaching Qt.
 */
#include "Window.h"

#include "AnchorLayout.h"
#include "BusyIndicator.h"
#include "CheckBox.h"
#include "HierarchicalListBox.h"
#include "Label.h"
#include "MenuBar.h"
#include "PushButton.h"
#include "Thread.h"
#include "Timer.h"
#include "UnhandledError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

Window::Window(QWidget *parent) : QMainWindow(parent), mContent(new QWidget(this))
{
    setCentralWidget(mContent);
}

Window::~Window() = default;

void Window::open()
{
    if (!mBuilt)
        build();
    show();
    if (!mOpened) {
        // Set before the event, so that neither a nested open() nor a throwing Event_Open makes it
        // run twice.
        mOpened = true;
        UnhandledError::guard([this] { Event_Open(); });
    }
}

void Window::build()
{
    // Set first, so that an open() made from one of the steps does not build again. Layout comes
    // before the AnchorLayout because it may change mDesignSize, and CreateControls after it
    // because addControl uses mAnchors.
    mBuilt = true;
    Layout();
    mAnchors = new AnchorLayout(mDesignSize, mContent);
    CreateControls();
    AddMenuHandlers();
}

// Zero until setMenus has run, so Layout must call setMenus before the size setters for the bar to
// be counted. A content height of 300 with a 24 pixel bar gives a window height of 324.
int Window::menuBarHeight() const
{
    const QWidget *bar = menuWidget();
    return bar ? bar->sizeHint().height() : 0;
}

void Window::setContentSize(QSize size)
{
    mDesignSize = size;
    resize(size.width(), size.height() + menuBarHeight());
}

void Window::setMinimumContentSize(QSize size)
{
    setMinimumSize(size.width(), size.height() + menuBarHeight());
}

void Window::setMaximumContentSize(QSize size)
{
    setMaximumSize(size.width(), size.height() + menuBarHeight());
}

// Fixes the window at the size last given to setContentSize, so that call must come first; true
// changes nothing.
void Window::setResizable(bool resizable)
{
    if (!resizable)
        setFixedSize(mDesignSize.width(), mDesignSize.height() + menuBarHeight());
}

void Window::setCloseAndMinimizeButtonsOnly()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::CustomizeWindowHint);
}

void Window::setMenus(MenuBar *menus)
{
    auto *bar = new QMenuBar(this);
    menus->installIn(bar);
    setMenuBar(bar);
}

QObject *Window::addControl(const ControlSettings &settings)
{
    QObject *control = nullptr;
    QWidget *widget = nullptr;
    // Widgets are created in the content area; Thread and Timer are not widgets, so they get the
    // window itself and skip the anchoring below.
    switch (settings.kind) {
    case ControlKind::HierarchicalListBox:
        control = widget = new HierarchicalListBox(mContent);
        break;
    case ControlKind::Label:
        control = widget = new Label(mContent);
        break;
    case ControlKind::BusyIndicator:
        control = widget = new BusyIndicator(mContent);
        break;
    case ControlKind::PushButton:
        control = widget = new PushButton(mContent);
        break;
    case ControlKind::CheckBox:
        control = widget = new CheckBox(mContent);
        break;
    case ControlKind::Thread:
        control = new Thread(this);
        break;
    case ControlKind::Timer:
        control = new Timer(this);
        break;
    }
    control->setObjectName(QString::fromLatin1(settings.name));
    mControls.insert(control->objectName(), control);
    if (widget)
        mAnchors->addAnchoredWidget(widget, settings.geometry, settings.anchors);
    return control;
}

// settings.kind must be the kind that control was created with: the casts in the switch are
// unchecked.
void Window::applySettings(QObject *control, const ControlSettings &settings)
{
    if (auto *widget = qobject_cast<QWidget *>(control)) {
        widget->setGeometry(settings.geometry);
        widget->setEnabled(settings.enabled);
        widget->setVisible(settings.visible);
        if (!settings.inFocusChain)
            widget->setFocusPolicy(Qt::NoFocus);
        if (settings.fontPoints > 0) {
            QFont f = QApplication::font();
            f.setPixelSize(settings.fontPoints);
            widget->setFont(f);
        }
    }
    switch (settings.kind) {
    case ControlKind::HierarchicalListBox: {
        auto *list = static_cast<HierarchicalListBox *>(control);
        list->setColumnCount(settings.columnCount);
        list->setColumnWidths(QString::fromLatin1(settings.columnWidths));
        list->setMultipleSelection(settings.multipleSelection);
        list->setCopyColumn(settings.copyColumn);
        break;
    }
    case ControlKind::Label: {
        auto *label = static_cast<Label *>(control);
        // Without a caption the text already there stays, such as a translated one set by the
        // caller.
        if (settings.caption)
            label->setText(QString::fromUtf8(settings.caption));
        label->setAlignment(settings.alignment);
        label->setSelectable(settings.selectable);
        label->setMultiline(settings.multiline);
        label->setUnderline(settings.underline);
        break;
    }
    case ControlKind::PushButton: {
        auto *button = static_cast<PushButton *>(control);
        if (settings.caption)
            button->setText(QString::fromUtf8(settings.caption));
        if (settings.defaultButton) {
            // Only one button is the default here: the earlier one gives it up before the new one
            // takes it.
            if (mDefaultButton)
                mDefaultButton->setDefault(false);
            mDefaultButton = button;
            button->setDefault(true);
        }
        break;
    }
    case ControlKind::CheckBox: {
        auto *check = static_cast<CheckBox *>(control);
        if (settings.caption)
            check->setText(QString::fromUtf8(settings.caption));
        check->setValue(settings.checked);
        break;
    }
    case ControlKind::Timer: {
        auto *timer = static_cast<Timer *>(control);
        timer->setPeriod(settings.period);
        timer->setMode(settings.timerMode);
        break;
    }
    case ControlKind::Thread: {
        auto *thread = static_cast<Thread *>(control);
        thread->setPriority(settings.priority);
        if (settings.stackSize > 0)
            thread->setStackSize(settings.stackSize);
        break;
    }
    case ControlKind::BusyIndicator:
        break;
    }
}

// Needs the controls to exist already, as they are found by name. Timers, threads, negative
// positions and controls outside the focus chain are left out. The stable sort keeps equal
// positions in table order: 2, 0, 2 becomes the second entry, then the first, then the third.
void Window::applyTabOrder(const QList<ControlSettings> &allSettings)
{
    QList<const ControlSettings *> ordered;
    for (const ControlSettings &settings : allSettings) {
        if (settings.tabOrder >= 0 && settings.inFocusChain && qobject_cast<QWidget *>(control(QString::fromLatin1(settings.name))))
            ordered.append(&settings);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ControlSettings *a, const ControlSettings *b) { return a->tabOrder < b->tabOrder; });
    mTabOrder.clear();
    for (const ControlSettings *settings : std::as_const(ordered))
        mTabOrder.append(qobject_cast<QWidget *>(control(QString::fromLatin1(settings->name))));
}

QStringList Window::tabOrder() const
{
    QStringList names;
    for (const QPointer<QWidget> &w : mTabOrder) {
        if (w)
            names.append(w->objectName());
    }
    return names;
}

bool Window::focusNextPrevChild(bool next)
{
    // Tab moves through the controls in their declared order (Qt's own chain
    // would also visit the parts of compound controls), skipping those that
    // cannot take the focus now.
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    // The focus may sit in an inner part of a compound control, so ancestors count as well.
    for (qsizetype i = 0; i < mTabOrder.size() && focus; ++i) {
        QWidget *w = mTabOrder.at(i);
        if (w && (w == focus || w->isAncestorOf(focus)))
            at = i;
    }
    if (at < 0 || mTabOrder.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype n = mTabOrder.size();
    for (qsizetype step = 1; step <= n; ++step) {
        // The double modulo keeps the index in range going backwards: with n = 3 and at = 0, step
        // 1 gives (-1 % 3 + 3) % 3 = 2, the last control. Step n comes back to the starting
        // control.
        QWidget *w = mTabOrder.at(((next ? at + step : at - step) % n + n) % n);
        if (w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // No control could take the focus; it stays put and Qt's own chain is not tried.
    return true;
}

void Window::addMenuHandler(const QString &name, std::function<bool()> handler, std::function<bool()> enabled)
{
    mMenuHandlers.insert(name, std::move(handler));
    // Binding a name again without a test also drops the earlier test.
    if (enabled)
        mMenuEnablers.insert(name, std::move(enabled));
    else
        mMenuEnablers.remove(name);
}

bool Window::menuCommandEnabled(const QString &name) const
{
    if (!mMenuHandlers.contains(name))
        return false;
    const auto it = mMenuEnablers.constFind(name);
    return it == mMenuEnablers.constEnd() || it.value()();
}

bool Window::handleMenuCommand(const QString &name)
{
    const auto it = mMenuHandlers.constFind(name);
    if (it == mMenuHandlers.constEnd())
        return false;
    bool handled = false;
    // Copied, so that a handler which binds its own command again does not destroy the function
    // being run.
    const std::function<bool()> handler = it.value();
    // A handler that throws leaves handled false, so the command counts as not handled.
    UnhandledError::guard([&] { handled = handler(); });
    return handled;
}

void Window::acceptFileDrops(const QList<FileType> &types)
{
    mDropTypes = types;
    setAcceptDrops(!types.isEmpty());
}

void Window::Event_DropObject(const FolderItem &, int) {}

// Decides both whether a drag is accepted and what a drop delivers. Entries that give no valid
// item or match no accepted type are skipped, so one unsuitable file does not refuse the rest.
QList<FolderItem> Window::acceptedItems(const QMimeData *data) const
{
    QList<FolderItem> items;
    if (!data || mDropTypes.isEmpty())
        return items;
    // Read the URI list as bytes: QUrl would replace escapes of names that
    // are not UTF-8.
    QList<QString> uris;
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        const QByteArray raw = data->data(QStringLiteral("text/uri-list"));
        for (QByteArray line : raw.split('\n')) {
            // Lines of this format end in CR LF; the split leaves the CR, which trimming removes.
            // Lines starting with # are comments.
            line = line.trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                uris.append(QString::fromLatin1(line));
        }
    }
    if (uris.isEmpty()) {
        for (const QUrl &url : data->urls())
            uris.append(QString::fromLatin1(url.toEncoded()));
    }
    for (const QString &uri : std::as_const(uris)) {
        const FolderItem item = FolderItem::fromUrl(uri);
        if (!item)
            continue;
        const bool typeOk = std::any_of(mDropTypes.cbegin(), mDropTypes.cend(),
                                        [&](const FileType &type) { return type.matches(item); });
        if (typeOk)
            items.append(item);
    }
    return items;
}

void Window::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptedItems(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void Window::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptedItems(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void Window::dropEvent(QDropEvent *event)
{
    const QList<FolderItem> items = acceptedItems(event->mimeData());
    if (items.isEmpty()) {
        event->ignore();
        return;
    }
    // Accepting sets the drop action to the proposed one, so the action is read after it.
    event->acceptProposedAction();
    const int action = static_cast<int>(event->dropAction());
    UnhandledError::guard([&] { Event_DropObjects(items, action); });
}

void Window::Event_DropObjects(const QList<FolderItem> &items, int action)
{
    if (!items.isEmpty())
        Event_DropObject(items.constFirst(), action);
}

void Window::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            UnhandledError::guard([this] { Event_Activate(); });
        else
            UnhandledError::guard([this] { Event_Deactivate(); });
    }
}

void Window::closeEvent(QCloseEvent *event)
{
    // Event_Close cannot keep the window open: the event is accepted even if it throws.
    UnhandledError::guard([this] { Event_Close(); });
    event->accept();
}

void Window::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A hidden, disabled or destroyed default button lets the key go on to QMainWindow. A key that
    // a focused child takes does not arrive here.
    if (isReturn && mDefaultButton && mDefaultButton->isEnabled() && mDefaultButton->isVisible()) {
        mDefaultButton->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
