// Edit ▸ Undo Move to Trash: the folders of the last Trash command go back
// where they were, through the records their move made; a place taken
// meanwhile is left alone and named; a record that no longer matches is
// never used.
#include "Application.h"
#include "FreedesktopTrash.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "TreeFixture.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

using S = WindowTestSupport;

// Every entry below root as "path type mode content", sorted: names as
// bytes, files with their bytes, links with their targets.
void snapshotInto(const QByteArray &root, const QByteArray &relative, QByteArrayList &out)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray full = root + '/' + rel;
        struct stat st;
        if (::lstat(full.constData(), &st) != 0)
            continue;
        QByteArray line = rel + ' ' + QByteArray::number(st.st_mode, 8) + ' ';
        if (S_ISREG(st.st_mode)) {
            QFile file(QFile::decodeName(full));
            if (file.open(QIODevice::ReadOnly))
                line += file.readAll();
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(full.constData(), target, sizeof target);
            line += QByteArray(target, n > 0 ? n : 0);
        }
        out << line;
        if (S_ISDIR(st.st_mode))
            snapshotInto(root, rel, out);
    }
    ::closedir(dir);
}

QByteArrayList snapshot(const QByteArray &root)
{
    QByteArrayList lines;
    snapshotInto(root, {}, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

HierarchicalListBox *list()
{
    return S::window().resultsList();
}

void searchAndWait(const QByteArray &folder)
{
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    QVERIFY(w.Search(FolderItem::fromPath(folder)));
    QTRY_VERIFY(w.statusLbl()->text().startsWith(QLatin1String("Searched ")) && S::finished());
}

// Selects the found-folder rows of these names.
void selectNamed(const QStringList &names)
{
    list()->selectionModel()->clearSelection();
    for (int row = 0; row < list()->listCount(); ++row) {
        if (list()->rows()->rowDepth(row) == 0 && names.contains(list()->cell(row, 0)))
            list()->selectionModel()->select(list()->rows()->indexOfRow(row),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

bool onDisk(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QAction *undoItem()
{
    return MenuBar1::instance().item(QStringLiteral("EditUndo"));
}

} // namespace

class TestUndoTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The suite's own home Trash, on the volume of the fixtures.
        qputenv("XDG_DATA_HOME", QFile::encodeName(mDataHome.path()));
        MainWindow &w = S::window();
        w.beepWhenFinishedChk()->setChecked(false);
        QApplication::setActiveWindow(&w);
        QTRY_COMPARE(QApplication::activeWindow(), &w);
    }
    void init() { S::messages.clear(); }

    // Delete trashes the selected folders; Ctrl+Z puts every one back, and
    // the tree is as it was, to the byte; the Trash keeps nothing of them.
    void undoPutsTheTreeBack()
    {
        TreeFixture tree({"A/.DS_Store", "B/Inner/.hidden", "B/Inner/x", "with space/", "Icon\r/", "keep.txt",
                          "D/keep"});
        tree.add("n\xff/.config/");
        tree.write("A/.DS_Store", QByteArray("\x00\x01 binary \xff", 12));
        tree.write("B/Inner/.hidden", "x\n");
        tree.add("B/Inner/.link -> ../../keep.txt");
        QVERIFY(::chmod(tree.path("with space").constData(), 0750) == 0);
        const QByteArrayList before = snapshot(tree.root());
        const QByteArrayList trashedBefore = trashed();

        MainWindow &w = S::window();
        QVERIFY(!w.canUndoTrash());
        undoItem()->setEnabled(true);
        Application::current()->updateEditItems();
        QVERIFY(!undoItem()->isEnabled());
        QCOMPARE(undoItem()->text(), QStringLiteral("&Undo"));

        searchAndWait(tree.root());
        selectNamed({"A", "B", "with space", "n\\xFF", QStringLiteral("Icon\r")});
        QVERIFY2(list()->selectedRows().size() == 5, qPrintable(S::rows().join(QLatin1Char('|'))));
        QTest::keyClick(&w, Qt::Key_Delete);
        QTRY_VERIFY(!w.isCleaningUp());
        QCOMPARE(S::messages, QStringList());
        for (const char *name : {"A", "B", "with space", "n\xff", "Icon\r"})
            QVERIFY2(!onDisk(tree.path(name)), name);
        QCOMPARE(trashed().size(), trashedBefore.size() + 5);

        QVERIFY(w.canUndoTrash());
        QCOMPARE(undoItem()->text(), QStringLiteral("&Undo Move to Trash"));
        Application::current()->updateEditItems();
        QVERIFY(undoItem()->isEnabled());
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(!w.isUndoing());
        QCOMPARE(S::messages, QStringList());
        QCOMPARE(snapshot(tree.root()), before);
        QCOMPARE(trashed(), trashedBefore);
        QCOMPARE(infos().size(), trashedBefore.size());
        // Once: nothing is left to undo.
        QVERIFY(!w.canUndoTrash());
        QCOMPARE(undoItem()->text(), QStringLiteral("&Undo"));
        // The folders are listed again.
        QTRY_VERIFY(list()->listCount() >= 5);
    }

    // A folder whose place was taken after the move stays in the Trash and
    // is named; the others go back.
    void aTakenPlaceIsLeftAndNamed()
    {
        TreeFixture tree({"A/", "B/", "keep"});
        MainWindow &w = S::window();
        searchAndWait(tree.root());
        selectNamed({"A", "B"});
        w.deleteBut()->click();
        QTRY_VERIFY(!w.isCleaningUp());
        QVERIFY(!onDisk(tree.path("A")));
        tree.add("A/new content");
        QVERIFY(S::window().undoTrash());
        QTRY_VERIFY(!w.isUndoing());
        QVERIFY(onDisk(tree.path("B")));
        QVERIFY(onDisk(tree.path("A/new content"))); // untouched
        QCOMPARE(S::messages.size(), 1);
        const QString message = S::messages.constFirst();
        QVERIFY2(message.startsWith(QStringLiteral("These items could not be put back from the Trash:\n\n")
                                    + QFile::decodeName(tree.path("A"))
                                    + QStringLiteral(": its place was taken meanwhile, so it stays in the Trash as ")),
                 qPrintable(message));
    }

    void restoreUsesOnlyItsOwnRecord_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("back");
        QTest::newRow("nothing changed") << "" << FreedesktopTrash::kMoved << true;
        QTest::newRow("emptied from the Trash") << "gone" << FreedesktopTrash::kNotFound << false;
        QTest::newRow("its record names another place") << "other path" << FreedesktopTrash::kIoError << false;
        QTest::newRow("its record is from another time") << "other time" << FreedesktopTrash::kIoError << false;
        QTest::newRow("its record is gone") << "no record" << FreedesktopTrash::kNotFound << false;
        QTest::newRow("its folder is gone") << "no parent" << FreedesktopTrash::kNotFound << false;
        QTest::newRow("its folder is now a link") << "parent link" << FreedesktopTrash::kIoError << false;
    }

    // Putting back checks, at that moment, that the Trash still holds the
    // item under the record its move made, and reaches its place without
    // following a link.
    void restoreUsesOnlyItsOwnRecord()
    {
        QFETCH(QString, change);
        QFETCH(int, code);
        QFETCH(bool, back);
        TreeFixture tree({"P/X/.DS_Store", "elsewhere/"});
        const QByteArray original = tree.path("P/X");
        const QDateTime start = QDateTime::currentDateTime();
        QByteArray trashedPath;
        QVERIFY(FreedesktopTrash::moveToTrash(original, &trashedPath).ok());
        const QDateTime end = QDateTime::currentDateTime();
        QVERIFY(trashedPath.startsWith(QFile::encodeName(mDataHome.path()) + "/Trash/files/"));
        const QByteArray name = trashedPath.mid(trashedPath.lastIndexOf('/') + 1);
        const QByteArray info = QFile::encodeName(mDataHome.path()) + "/Trash/info/" + name + ".trashinfo";
        QVERIFY(onDisk(info));

        const auto rewrite = [&](const QByteArray &from, const QByteArray &to) {
            QFile file(QFile::decodeName(info));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray text = file.readAll();
            file.close();
            text.replace(from, to);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        if (change == QLatin1String("gone"))
            removeTree(trashedPath);
        else if (change == QLatin1String("other path"))
            rewrite("/P/X", "/P/Y");
        else if (change == QLatin1String("other time"))
            rewrite("DeletionDate=", "DeletionDate=1999-01-01T00:00:00\nOld=");
        else if (change == QLatin1String("no record"))
            QVERIFY(::unlink(info.constData()) == 0);
        else if (change == QLatin1String("no parent"))
            QVERIFY(::rmdir(tree.path("P").constData()) == 0);
        else if (change == QLatin1String("parent link")) {
            QVERIFY(::rmdir(tree.path("P").constData()) == 0);
            QVERIFY(::symlink(tree.path("elsewhere").constData(), tree.path("P").constData()) == 0);
        }

        const FreedesktopTrash::Status status = FreedesktopTrash::restore({original, trashedPath}, start, end);
        QCOMPARE(status.code, code);
        QCOMPARE(onDisk(tree.path("P/X/.DS_Store")), back);
        QVERIFY(!onDisk(tree.path("elsewhere/X"))); // never through the link
        if (back) {
            QVERIFY(!onDisk(trashedPath));
            QVERIFY(!onDisk(info));
        } else {
            QVERIFY(!status.why.isEmpty());
            removeTree(trashedPath);
            (void)::unlink(info.constData());
        }
    }

private:
    [[nodiscard]] QByteArrayList trashed() const { return entries("/Trash/files"); }
    [[nodiscard]] QByteArrayList infos() const { return entries("/Trash/info"); }
    // The names in a folder of the Trash, as bytes, sorted.
    [[nodiscard]] QByteArrayList entries(const char *sub) const
    {
        QByteArrayList names;
        DIR *dir = ::opendir((QFile::encodeName(mDataHome.path()) + sub).constData());
        if (!dir)
            return names;
        while (const dirent *entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    QTemporaryDir mDataHome;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application object, whose menu bar holds Edit ▸ Undo and whose
    // shortcuts reach the window, as at start-up.
    Application application;
    application.setMenuBar(&MenuBar1::instance());
    TestUndoTrash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_undotrash.moc"
