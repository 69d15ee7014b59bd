// Folders the system or the desktop needs are found and listed, but a
// clean-up never moves or deletes them, nor a folder that holds one.
#include "EmptyFolderRemoval.h"
#include "EmptyFolderSearch.h"
#include "LoopVolume.h"
#include "Mounts.h"
#include "ProtectedFolders.h"
#include "TreeFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using EmptyFolderRemoval::Outcome;

namespace {

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test, and for each data row. A row that
// moves or deletes something therefore can't spoil the next one.
class TestProtected : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A home of the tests' own, with the desktop's user folders.
        mTree = std::make_unique<TreeFixture>(QStringList{"home/u/Templates/", "home/u/Public/", "home/u/Work/Old/",
                                                          "config/", "data/Trash/files/", "data/Trash/info/",
                                                          "mnt/backup/", "vol/lost+found/", "vol/keep/"});
        // The desktop entry names the home itself, yet reasons() expects "home folder" for home/u,
        // not "user folder".
        mTree->write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                      "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
                                                      "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/\"\n");
        // mnt/backup is noauto and is not added to the mountinfo copy below, so fstab is what
        // makes it a mount point. The swap line has "none" where a path would stand.
        mTree->write("fstab", "# <fs> <mount point> <type>\nUUID=1 / ext4 defaults 0 1\n"
                              "/dev/sdb1 " + mTree->path("mnt/backup") + " ext4 noauto 0 2\n"
                              "/dev/sda2 none swap sw 0 0\n");
        Mounts::setFstabForTesting(mTree->path("fstab"));
        // vol is the top of a file system of its own.
        QFile real(QStringLiteral("/proc/self/mountinfo"));
        QVERIFY(real.open(QIODevice::ReadOnly));
        // Nothing is mounted, so this needs no root. The line follows the mountinfo layout: mount
        // ID, parent ID, device, root within the file system, mount point. The machine's real
        // mounts stay in the table beside it.
        mTree->write("mountinfo", real.readAll() + "9999 1 0:999 / " + mTree->path("vol") + " rw - ext4 /dev/x rw\n");
        Mounts::setMountInfoForTesting(mTree->path("mountinfo"));
        // These change the environment of the whole process, and the command that
        // commandReportsThem() starts inherits them.
        qputenv("HOME", mTree->path("home/u"));
        qputenv("XDG_CONFIG_HOME", mTree->path("config"));
        qputenv("XDG_DATA_HOME", mTree->path("data"));
    }
    void cleanup()
    {
        // Both overrides name files inside the tree, so they are cleared before the tree is
        // deleted.
        Mounts::setFstabForTesting({});
        Mounts::setMountInfoForTesting({});
        mTree.reset();
    }

    // Folders are relative to the tree's root. An empty reason means that the folder is not
    // protected.
    void reasons_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("user folder from user-dirs.dirs") << QByteArray("home/u/Templates") << QStringLiteral("user folder");
        QTest::newRow("another user folder") << QByteArray("home/u/Public") << QStringLiteral("user folder");
        QTest::newRow("the home") << QByteArray("home/u") << QStringLiteral("home folder");
        QTest::newRow("mount point named in fstab") << QByteArray("mnt/backup") << QStringLiteral("mount point");
        QTest::newRow("mounted now") << QByteArray("vol") << QStringLiteral("mount point");
        QTest::newRow("lost+found at a volume's top") << QByteArray("vol/lost+found") << QStringLiteral("lost+found");
        QTest::newRow("a searched folder") << QByteArray("home/u/Work") << QStringLiteral("searched folder");
        QTest::newRow("an ordinary folder") << QByteArray("home/u/Work/Old") << QString();
        // init() doesn't create this folder, so the question is about a path alone. Its parent is
        // home/u, an ordinary folder within a file system, whereas vol is a mount point.
        QTest::newRow("lost+found elsewhere") << QByteArray("home/u/lost+found") << QString();
    }

    void reasons()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QString, reason);
        // Work is protected because it is handed over here as a searched folder. Work/Old below it
        // stays ordinary, as its row expects.
        const ProtectedFolders protection({mTree->path("home/u/Work")});
        QCOMPARE(protection.reasonFor(mTree->path(folder)), reason);
    }

    // Empty, found by the search, and still never moved or deleted; nor is
    // a folder that holds one.
    void neverMovedOrDeleted_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("why");
        // Four folders, each tried both ways, make eight rows.
        for (bool trash : {true, false}) {
            const char *how = trash ? "trash" : "delete";
            QTest::addRow("%s, Templates", how) << trash << QByteArray("home/u/Templates")
                                                << QStringLiteral("protected: user folder");
            QTest::addRow("%s, fstab mount point", how) << trash << QByteArray("mnt/backup")
                                                        << QStringLiteral("protected: mount point");
            QTest::addRow("%s, lost+found", how) << trash << QByteArray("vol/lost+found")
                                                 << QStringLiteral("protected: lost+found");
            // home is not protected itself but contains home/u, so its message lacks the
            // "protected: " prefix.
            QTest::addRow("%s, the folder that holds the home", how)
                << trash << QByteArray("home") << QStringLiteral("it holds a protected folder");
        }
    }

    void neverMovedOrDeleted()
    {
        QFETCH(bool, trash);
        QFETCH(QByteArray, folder);
        QFETCH(QString, why);
        // The search still finds them.
        EmptyFolderSearch search;
        bool isEmpty = false;
        (void)search.traverse(FolderItem::fromPath(mTree->root()), isEmpty);
        QByteArrayList found;
        // Finding the folder first shows that protection doesn't hide it from the search. Without
        // this check, a folder the search overlooks would go unnoticed.
        for (const FoundItem &item : search.takeFoundItems())
            found << item.folder.nativePath();
        QVERIFY(found.contains(mTree->path(folder)));

        const EmptyFolderRemoval::Target target{mTree->path(folder), mTree->root(), {}, false};
        // The target goes straight to the removal functions, so the refusal has to come from them
        // and not from a caller that filters the list beforehand.
        const EmptyFolderRemoval::Action action =
            trash ? EmptyFolderRemoval::moveToTrash(target) : EmptyFolderRemoval::deleteForGood(target);
        QCOMPARE(int(action.outcome), int(Outcome::Kept));
        // Only the beginning is compared, so the message may go on with details. A mismatch prints
        // the whole text.
        QVERIFY2(action.why.startsWith(why), qPrintable(action.why));
        QVERIFY(exists(mTree->path(folder)));
        // This matters for the row that removes home: the folder could still be there while
        // something inside it had gone.
        QVERIFY(exists(mTree->path("home/u/Templates")));
    }

    // The command says so: "kept", "protected: REASON", and in JSON the
    // reason on its own.
    void commandReportsThem()
    {
        QProcess cli;
        cli.start(QStringLiteral(BRINDLEWICK_CLI), {QStringLiteral("--trash"), QStringLiteral("--json"),
                                                    QFile::decodeName(mTree->path("home/u"))});
        QVERIFY(cli.waitForFinished(60000));
        // The run is expected to end with 1 although Work is removed, because Templates and Public
        // are kept.
        QCOMPARE(cli.exitCode(), 1);
        const QByteArrayList lines = cli.readAllStandardOutput().split('\n');
        bool templates = false;
        // Each line is parsed as a JSON object of its own. The empty piece after the last newline
        // gives an empty object, whose path doesn't match, so it is skipped.
        for (const QByteArray &line : lines) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.value(QLatin1String("path")).toString() != QFile::decodeName(mTree->path("home/u/Templates")))
                continue;
            // Without this flag the test would pass when no record names Templates, since the
            // comparisons below would never run.
            templates = true;
            QCOMPARE(record.value(QLatin1String("result")).toString(), QStringLiteral("kept"));
            QCOMPARE(record.value(QLatin1String("error")).toString(), QStringLiteral("protected: user folder"));
            QCOMPARE(record.value(QLatin1String("protected")).toString(), QStringLiteral("user folder"));
        }
        QVERIFY(templates);
        QVERIFY(exists(mTree->path("home/u/Templates")) && exists(mTree->path("home/u/Public")));
        // Work holds just the empty Old, so it counts as empty too. Here home/u is the searched
        // folder, so Work doesn't have the protection it gets in reasons().
        QVERIFY(!exists(mTree->path("home/u/Work"))); // the rest goes
    }

    // A real volume: its lost+found is empty and stays.
    void lostAndFoundOfARealVolume()
    {
        // init() copied the mount table before this volume existed, so the copy can't list it and
        // has to be dropped.
        Mounts::setMountInfoForTesting({});
        LoopVolume volume;
        // Mounting needs root and loop devices, so a machine without them skips the test instead
        // of failing it.
        if (!volume.isMounted())
            QSKIP(qPrintable(QStringLiteral("no loop-mounted volume here: ") + volume.error()));
        QVERIFY(QDir().mkpath(QFile::decodeName(volume.root() + "/keep/me")));
        // mkfs.ext4 made lost+found when it formatted the volume. protectedReason carries the bare
        // reason, without the "protected: " that why begins with.
        const EmptyFolderRemoval::Action action =
            EmptyFolderRemoval::deleteForGood({volume.root() + "/lost+found", volume.root(), {}, false});
        QCOMPARE(action.protectedReason, QStringLiteral("lost+found"));
        QVERIFY(exists(volume.root() + "/lost+found"));
    }

private:
    // Made by init() and reset by cleanup(), so it is null between tests.
    std::unique_ptr<TreeFixture> mTree;
};

// The guiless main makes a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestProtected)
#include "tst_protected.moc"
