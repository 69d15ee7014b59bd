#include "MainWindow.h"
#include "TreeFixture.h"
#include "UnlistedFoldersNotice.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

using S = WindowTestSupport;
using Unlisted = EmptyFolderSearch::UnlistedFolder;

QList<Unlisted> unlisted(int count, const QByteArray &prefix = "/t/F")
{
    QList<Unlisted> folders;
    for (int i = 0; i < count; ++i)
        folders.append({FolderItem::fromPath(prefix + QByteArray::number(i)), i % 2 ? EIO : EACCES});
    return folders;
}

QTreeWidget *listView(UnlistedFoldersNotice &notice)
{
    return notice.listWindow() ? notice.listWindow()->findChild<QTreeWidget *>() : nullptr;
}

} // namespace

class TestUnlistedNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAndTooltip_data();
    void textAndTooltip();
    void sitsAtTheEndOfTheStatusLine();
    void clickOpensTheListWhichFollowsTheRun();
    void windowTellsWhatCouldNotBeSearched();
};

void TestUnlistedNotice::textAndTooltip_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("more");

    QTest::newRow("one") << 1 << "1 folder not searched" << QString();
    QTest::newRow("two") << 2 << "2 folders not searched" << QString();
    QTest::newRow("all in the tooltip") << 10 << "10 folders not searched" << QString();
    QTest::newRow("more than the tooltip holds") << 13 << "13 folders not searched" << "and 3 more";
}

void TestUnlistedNotice::textAndTooltip()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(QString, more);

    QLabel status(QStringLiteral("Searched /t"));
    UnlistedFoldersNotice notice(&status);
    QVERIFY(notice.isHidden());
    notice.add(unlisted(count));
    QVERIFY(!notice.isHidden());
    QCOMPARE(notice.text(), text);
    QCOMPARE(status.text(), QStringLiteral("Searched /t")); // the status keeps its own text

    const QString tip = notice.toolTip();
    QCOMPARE(status.toolTip(), tip);
    QVERIFY(tip.contains(QLatin1String("Could not be searched:")));
    QVERIFY(tip.contains(QStringLiteral("/t/F0 — ") + UnlistedFoldersNotice::reason(EACCES)));
    QVERIFY(tip.contains(QStringLiteral("/t/F9")) == (count >= 10));
    QVERIFY(!tip.contains(QStringLiteral("/t/F10")));
    QCOMPARE(tip.contains(QLatin1String("more")), !more.isEmpty());
    if (!more.isEmpty())
        QVERIFY(tip.contains(more));

    notice.clear();
    QVERIFY(notice.isHidden());
    QVERIFY(notice.toolTip().isEmpty());
    QVERIFY(status.toolTip().isEmpty());
}

// The notice keeps to the right end of the status line, whatever its width,
// and the status text stops short of it; a name that looks like markup is
// shown as it is.
void TestUnlistedNotice::sitsAtTheEndOfTheStatusLine()
{
    QWidget window;
    auto *status = new QLabel(QStringLiteral("Searched /t"), &window);
    status->setGeometry(20, 15, 525, 20);
    UnlistedFoldersNotice notice(status);
    window.show();
    notice.add({{FolderItem::fromPath("/t/<b>x</b>"), EACCES}});
    QVERIFY(notice.toolTip().contains(QLatin1String("&lt;b&gt;x&lt;/b&gt;")));

    for (int width : {525, 800, 300}) {
        status->resize(width, 20);
        QCOMPARE(notice.geometry().right(), status->width() - 1);
        QCOMPARE(notice.height(), status->height());
        QVERIFY(status->contentsRect().right() < notice.geometry().left());
    }
    notice.clear();
    QCOMPARE(status->contentsRect(), status->rect());
}

void TestUnlistedNotice::clickOpensTheListWhichFollowsTheRun()
{
    QWidget window;
    auto *status = new QLabel(&window);
    UnlistedFoldersNotice notice(status);
    window.show();
    notice.add(unlisted(2));
    QVERIFY(!notice.listWindow());

    QTest::mouseClick(&notice, Qt::LeftButton);
    QVERIFY(notice.listWindow() && notice.listWindow()->isVisible());
    QTreeWidget *view = listView(notice);
    QVERIFY(view);
    QCOMPARE(view->headerItem()->text(0), QStringLiteral("Folder"));
    QCOMPARE(view->headerItem()->text(1), QStringLiteral("Reason"));
    QCOMPARE(view->topLevelItemCount(), 2);
    QCOMPARE(view->topLevelItem(1)->text(0), QStringLiteral("/t/F1"));
    QCOMPARE(view->topLevelItem(1)->text(1), UnlistedFoldersNotice::reason(EIO));

    // Folders met later join the open list; a second click brings the same
    // window forward instead of opening another.
    notice.add(unlisted(1, "/t/G"));
    QCOMPARE(view->topLevelItemCount(), 3);
    QCOMPARE(view->topLevelItem(2)->text(0), QStringLiteral("/t/G0"));
    QDialog *list = notice.listWindow();
    QTest::mouseClick(&notice, Qt::LeftButton);
    QCOMPARE(notice.listWindow(), list);

    // A new run empties it.
    notice.clear();
    QCOMPARE(view->topLevelItemCount(), 0);

    list->close(); // it goes when closed; the next click makes a new one
    QTRY_VERIFY(!notice.listWindow());
    notice.add(unlisted(1));
    notice.showList();
    QCOMPARE(listView(notice)->topLevelItemCount(), 1);
    notice.listWindow()->close();
}

// A run over a tree with a folder nobody may read: the status text stays
// as always (the run's folder and its count), the notice names the folder, and the next run of a
// readable tree takes the notice away. (The suite runs without root's
// privileges, so the permission bits hold.)
void TestUnlistedNotice::windowTellsWhatCouldNotBeSearched()
{
    MainWindow &w = S::window();
    TreeFixture tree({"Empty/.DS_Store", "Outer/Locked/"});
    const QByteArray locked = tree.path("Outer/Locked");
    QVERIFY(::chmod(locked.constData(), 0) == 0);

    QVERIFY(w.Search(FolderItem::fromPath(tree.root())));
    QTRY_VERIFY(S::finished());
    const QString status = QStringLiteral("Searched ") + QString::fromUtf8(tree.root());
    QCOMPARE(w.statusLbl()->text(), status + QStringLiteral(": 1 empty folder"));
    QCOMPARE(S::rows(), QStringList{"Empty"});
    UnlistedFoldersNotice *notice = w.unlistedNotice();
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->folders().size(), 1);
    QCOMPARE(notice->folders()[0].folder.nativePath(), locked);
    QCOMPARE(notice->folders()[0].error, EACCES);
    QVERIFY(w.statusLbl()->toolTip().contains(QString::fromUtf8(locked)));

    QVERIFY(::chmod(locked.constData(), 0755) == 0);
    w.againOrStopBut()->click();
    QTRY_VERIFY(S::finished());
    QCOMPARE(w.statusLbl()->text(), status + QStringLiteral(": 4 empty folders"));
    QVERIFY(notice->isHidden());
    QVERIFY(w.statusLbl()->toolTip().isEmpty());
    QCOMPARE(S::rows().size(), 4); // Empty, Locked, Outer and the tree itself, now found
}

int main(int argc, char **argv)
{
    // Permission bits bind only without root: drop to "nobody" before
    // anything else runs, so that the fixtures' locked folders are locked.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::perror("cannot drop privileges");
        return 1;
    }
    QApplication app(argc, argv);
    TestUnlistedNotice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unlistednotice.moc"
