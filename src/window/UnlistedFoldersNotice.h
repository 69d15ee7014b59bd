#pragma once

#include "EmptyFolderSearch.h"

#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>

class QLabel;

// Tells the user that a search could not list some folders, so that nobody
// takes a tree for clean when part of it was never read. A small warning
// button at the right end of the status line says how many; its tooltip and
// the status line's name them with the reason for each, and a click opens
// the whole list. The status line keeps its own text; the notice only takes
// room at its end while it is shown, and hides while there is nothing to
// tell.
class UnlistedFoldersNotice : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnlistedFoldersNotice)
public:
    // The notice lives inside statusLine and follows its size.
    explicit UnlistedFoldersNotice(QLabel *statusLine);

    // A new run: nothing to tell.
    void clear();
    // Folders of the current run that could not be listed, in the order met.
    void add(const QList<EmptyFolderSearch::UnlistedFolder> &folders);

    [[nodiscard]] const QList<EmptyFolderSearch::UnlistedFolder> &folders() const { return mFolders; }
    // The list window while it is open, else nullptr.
    [[nodiscard]] QDialog *listWindow() const { return mListWindow; }
    // Opens the list window, or brings it to the front (what a click does).
    void showList();

    // The text that names a folder's reason, as the list shows it.
    [[nodiscard]] static QString reason(int error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();
    void appendRows(qsizetype from);

    QLabel *mStatusLine;
    QList<EmptyFolderSearch::UnlistedFolder> mFolders;
    QPointer<QDialog> mListWindow;
    QPointer<QTreeWidget> mListView;
};
