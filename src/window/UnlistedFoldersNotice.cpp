/*
 * Keeps the folders a search could not list and shows them in three forms: a button laid over the
 * right end of the status line, a tooltip naming the first of them, and a dialog with every one.
 * mFolders is the single source for all three: add() and clear() change it, then bring the
 * dialog's rows, if it is open, and the button up to date. The dialog is built on a click, from
 * what has been gathered by then, and deleted when closed. An event filter on the status line
 * moves the button whenever that line is resized.
 */
#include "UnlistedFoldersNotice.h"

#include "AbsolutePath.h"
#include "Tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Folders the tooltips name; the list window has them all.
constexpr qsizetype kTooltipFolders = 10;

} // namespace

UnlistedFoldersNotice::UnlistedFoldersNotice(QLabel *statusLine)
    : QToolButton(statusLine), mStatusLine(statusLine)
{
    setObjectName(QStringLiteral("unlistedNotice"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    setIconSize({14, 14});
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    hide();
    connect(this, &QToolButton::clicked, this, &UnlistedFoldersNotice::showList);
    statusLine->installEventFilter(this);
}

void UnlistedFoldersNotice::clear()
{
    mFolders.clear();
    if (mListView)
        mListView->clear();
    refresh();
}

void UnlistedFoldersNotice::add(const QList<EmptyFolderSearch::UnlistedFolder> &folders)
{
    if (folders.isEmpty())
        return;
    // Taken before the append, so that an open list gains only the new rows: with 3 folders kept
    // and 2 added, rows are made for indexes 3 and 4.
    const qsizetype from = mFolders.size();
    mFolders.append(folders);
    appendRows(from);
    refresh();
}

QString UnlistedFoldersNotice::reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void UnlistedFoldersNotice::refresh()
{
    if (mFolders.isEmpty()) {
        hide();
        setToolTip(QString());
        mStatusLine->setToolTip(QString());
        // Gives the status text back the width that place() reserved for the button.
        mStatusLine->setContentsMargins(0, 0, 0, 0);
        return;
    }
    setText(mFolders.size() == 1 ? Tr::One_folder_not_searched.text()
                                 : Tr::N_folders_not_searched.text().arg(mFolders.size()));

    // Rich text, so that a long path is not wrapped and a name with "<" in
    // it is shown as it is.
    QString tip = QStringLiteral("<p style='white-space:pre'><b>") + Tr::Could_not_be_searched.text().toHtmlEscaped()
        + QStringLiteral("</b>");
    for (qsizetype i = 0; i < mFolders.size() && i < kTooltipFolders; ++i) {
        const EmptyFolderSearch::UnlistedFolder &folder = mFolders[i];
        tip += QStringLiteral("<br>") + QString(AbsolutePath(folder.folder)).toHtmlEscaped() + QStringLiteral(" — ")
            + reason(folder.error).toHtmlEscaped();
    }
    // With 12 folders the loop names 10 and this line counts the other 2.
    if (mFolders.size() > kTooltipFolders)
        tip += QStringLiteral("<br>") + Tr::and_more.text().arg(mFolders.size() - kTooltipFolders).toHtmlEscaped();
    tip += QStringLiteral("</p>");
    setToolTip(tip);
    mStatusLine->setToolTip(tip);
    // Shown first, because place() returns at once while the button is hidden; the text is set by
    // now too, as its size hint decides the width.
    show();
    place();
}

void UnlistedFoldersNotice::place()
{
    if (isHidden())
        return;
    const QSize size(sizeHint().width(), mStatusLine->height());
    setGeometry(mStatusLine->width() - size.width(), 0, size.width(), size.height());
    // The status text keeps its place and stops short of the notice.
    mStatusLine->setContentsMargins(0, 0, size.width() + 4, 0);
    raise();
}

bool UnlistedFoldersNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mStatusLine && event->type() == QEvent::Resize)
        place();
    // The resize is only observed; the base class's answer is passed on, so the status line still
    // handles its own event.
    return QToolButton::eventFilter(watched, event);
}

void UnlistedFoldersNotice::showList()
{
    if (!mListWindow) {
        auto *dialog = new QDialog(window());
        // Closing destroys the view along with the dialog, so both pointers have to read null
        // afterwards for the next click to build a new list.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setObjectName(QStringLiteral("unlistedFoldersList"));
        dialog->setWindowTitle(Tr::Folders_Not_Searched);
        dialog->resize(560, 300);

        auto *explanation = new QLabel(Tr::These_folders_could_not, dialog);
        explanation->setWordWrap(true);

        auto *view = new QTreeWidget(dialog);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setHeaderLabels(Tr::Folder_Reason.text().split(u'\t'));
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        view->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(explanation);
        layout->addWidget(view, 1);
        layout->addWidget(buttons);

        mListWindow = dialog;
        mListView = view;
        // Folders added while no list was open made no rows, so the new view is filled from index
        // 0; mListView must be set before this call.
        appendRows(0);
    }
    mListWindow->show();
    mListWindow->raise();
    mListWindow->activateWindow();
}

void UnlistedFoldersNotice::appendRows(qsizetype from)
{
    if (!mListView)
        return;
    QList<QTreeWidgetItem *> rows;
    for (qsizetype i = from; i < mFolders.size(); ++i) {
        const EmptyFolderSearch::UnlistedFolder &folder = mFolders[i];
        rows.append(new QTreeWidgetItem({AbsolutePath(folder.folder), reason(folder.error)}));
    }
    // Added in one call rather than row by row; the view owns the items from here on.
    mListView->addTopLevelItems(rows);
}
