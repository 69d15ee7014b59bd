// Aliases, the display path and the Trash test, and the Objective-C calls
// they go through.
#include "AbsolutePath.h"
#include "Files.h"
#include "ObjcRuntime.h"
#include "TreeFixture.h"

#include <QTest>

// Checks path tests, alias resolution, canonical and display paths, and Objective-C style
// messaging against fixed expectations. Where a slot has a partner ending in _data, Qt Test runs
// it once per row of that table, and QFETCH reads the row's columns by name and type. Cases that
// need real folders or links build a TreeFixture of their own, so they share no files; the others
// work on literal paths or strings. Environment variables belong to the whole process, so a change
// made in one slot is seen by the slots that run after it.
class TstFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insideTrash_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("inside");
        // The user's data folder is /home/u/.local/share.
        QTest::newRow("per-user Trash") << QByteArray("/Users/u/.Trash/a") << true;
        QTest::newRow("volume Trashes") << QByteArray("/Volumes/V/.Trashes/501/a") << true;
        // Only what lies below a Trash counts as inside it, not the Trash folder itself.
        QTest::newRow("per-user Trash itself") << QByteArray("/Users/u/.Trash") << false;
        QTest::newRow("volume Trashes itself") << QByteArray("/Volumes/V/.Trashes") << false;
        QTest::newRow("lookalike name") << QByteArray("/Volumes/V/.TrashX/a") << false;
        QTest::newRow("case matters") << QByteArray("/Users/u/.trash/a") << false;
        QTest::newRow("freedesktop home Trash") << QByteArray("/home/u/.local/share/Trash/files/a") << true;
        QTest::newRow("home Trash deep") << QByteArray("/home/u/.local/share/Trash/files/a/b") << true;
        QTest::newRow("home Trash files folder itself") << QByteArray("/home/u/.local/share/Trash/files") << false;
        // In the freedesktop layout, files/ holds the trashed items and info/ their records, so a
        // path below info/ is not a trashed item.
        QTest::newRow("home Trash info") << QByteArray("/home/u/.local/share/Trash/info/a.trashinfo") << false;
        // The layout matches, but the path is not below the data folder passed in.
        QTest::newRow("other user's data Trash") << QByteArray("/home/v/.local/share/Trash/files/a") << false;
        QTest::newRow("volume Trash-UID") << QByteArray("/media/usb/.Trash-1000/files/a") << true;
        QTest::newRow("volume Trash-UID files itself") << QByteArray("/media/usb/.Trash-1000/files") << false;
        // The part after ".Trash-" must be a number: "1000" passes, while nothing at all and "me"
        // fail.
        QTest::newRow("volume Trash-UID without uid") << QByteArray("/media/usb/.Trash-/files/a") << false;
        QTest::newRow("volume Trash-UID not a number") << QByteArray("/media/usb/.Trash-me/files/a") << false;
        QTest::newRow("volume Trash/UID") << QByteArray("/media/usb/.Trash/1000/files/a") << true;
        QTest::newRow("plain folder") << QByteArray("/home/u/Trash/files/a") << false;
    }

    void insideTrash()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, inside);
        QCOMPARE(Files::IsInsideTrashPath(path, "/home/u/.local/share"), inside);
    }

    void insideTrashFollowsXdgDataHome()
    {
        TreeFixture tree({"data/Trash/files/x/"});
        qputenv("XDG_DATA_HOME", tree.path("data"));
        QVERIFY(Files::IsInsideTrash(FolderItem::fromPath(tree.path("data/Trash/files/x"))));
        // The XDG rules accept absolute paths only, so this value counts as unset and dataHome()
        // falls back to .local/share below HOME.
        qputenv("XDG_DATA_HOME", "relative/ignored");
        qputenv("HOME", tree.root());
        QCOMPARE(Files::dataHome(), tree.root() + "/.local/share");
        qunsetenv("XDG_DATA_HOME");
    }

    void followAlias_data()
    {
        // Selects one of two ways to resolve an alias; both must give the same results for every
        // check below.
        QTest::addColumn<bool>("useNSURL");
        QTest::newRow("parent lookup") << false;
        QTest::newRow("NSURL") << true;
    }

    void followAlias()
    {
        QFETCH(bool, useNSURL);
        TreeFixture tree({"real folder/", "link -> real folder", "dangling -> nowhere", "chain -> link"});
        // The byte 0xFF never occurs in valid UTF-8, so a name holding it is lost if the path
        // passes through decoded text on the way.
        tree.add("n\xff/");
        tree.add("to n -> n\xff");

        const FolderItem plain = FolderItem::fromPath(tree.path("real folder"));
        // An item that is not an alias comes back unchanged.
        QCOMPARE(Files::FollowAlias(plain, useNSURL), plain);

        const FolderItem viaLink = Files::FollowAlias(FolderItem::fromPath(tree.path("link")), useNSURL);
        QCOMPARE(viaLink.nativePath(), tree.path("real folder"));
        QVERIFY(viaLink.isDirectory());

        // Links are followed to the end: chain leads to link, which leads to the real folder.
        QCOMPARE(Files::FollowAlias(FolderItem::fromPath(tree.path("chain")), useNSURL).nativePath(),
                 tree.path("real folder"));
        QCOMPARE(Files::FollowAlias(FolderItem::fromPath(tree.path("to n")), useNSURL).nativePath(), tree.path("n\xff"));

        // A missing target gives a null item, not the link itself.
        QVERIFY(Files::FollowAlias(FolderItem::fromPath(tree.path("dangling")), useNSURL).isNull());

        const FolderItem root = FolderItem::fromPath("/");
        // The root has no parent folder to be looked up in, yet must resolve to itself.
        QCOMPARE(Files::FollowAlias(root, useNSURL), root);

        // A relative link leads through its own folder: the target is given
        // by its canonical path.
        tree.add("links/toA -> ../real folder/a");
        // The link above was made before its target; a symbolic link stores only text, which is
        // resolved when followed.
        tree.add("real folder/a/");
        QCOMPARE(Files::FollowAlias(FolderItem::fromPath(tree.path("links/toA")), useNSURL).nativePath(),
                 tree.path("real folder/a"));
    }

    void canonicalPaths_data()
    {
        QTest::addColumn<QByteArray>("path"); // below the fixture's root
        QTest::addColumn<QByteArray>("canonical");
        QTest::newRow("plain") << QByteArray("t/a") << QByteArray("t/a");
        QTest::newRow("dot") << QByteArray("t/./a/.") << QByteArray("t/a");
        QTest::newRow("dot dot") << QByteArray("t/a/..") << QByteArray("t");
        QTest::newRow("repeated separators") << QByteArray("t//a///") << QByteArray("t/a");
        QTest::newRow("through a link") << QByteArray("links/toA") << QByteArray("t/a");
        // The link is resolved before "..": links/toA becomes t/a, whose parent is t. Shortening
        // the text alone would give links.
        QTest::newRow("dot dot after a link") << QByteArray("links/toA/..") << QByteArray("t");
        // As t/nothing does not exist, the path cannot be resolved, and it is not shortened to t/a
        // either.
        QTest::newRow("missing: kept as given") << QByteArray("t/nothing/../a") << QByteArray("t/nothing/../a");
    }

    void canonicalPaths()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, canonical);
        TreeFixture tree({"t/a/", "links/toA -> ../t/a"});
        // Links are resolved in the whole path, so the expected value matches only if the
        // fixture's root is itself free of links.
        QCOMPARE(Files::Canonical(FolderItem::fromPath(tree.root() + '/' + path)).nativePath(), tree.path(canonical));
    }

    void absolutePathHasNoTrailingSeparator()
    {
        QCOMPARE(AbsolutePath(FolderItem::fromPath("/tmp/a/")), QStringLiteral("/tmp/a"));
        // For the root the separator is the whole path and must stay.
        QCOMPARE(AbsolutePath(FolderItem::fromPath("/")), QStringLiteral("/"));
        // The undecodable byte is shown as four plain characters, a backslash and xFF, so this
        // text is for display and does not lead back to the file.
        QCOMPARE(AbsolutePath(FolderItem::fromPath("/tmp/n\xff")), QStringLiteral("/tmp/n\\xFF"));
    }

    void objcClassesAndSelectors()
    {
        const Class window = NSClassFromString("NSWindow");
        QVERIFY(window);
        QVERIFY(!NSClassFromString("NSNoSuchClass"));
        // Both calls give the same selector for one name, so selectors can be compared directly.
        QCOMPARE(sel_registerName("absoluteString"), NSSelectorFromString("absoluteString"));

        // NSWindow has no window tabbing here: asking first is safe, sending
        // anyway is an error, as in Objective-C.
        const SEL tabbing = sel_registerName("setAllowsAutomaticWindowTabbing:");
        QVERIFY(!objc_msgSend<bool>(window, sel_registerName("respondsToSelector:"), tabbing));
        QVERIFY_THROWS_EXCEPTION(ObjcException, objc_msgSend<void>(window, tabbing, false));

        // A message to nil does nothing and gives nil.
        QVERIFY(!objc_msgSend<id>(nil, sel_registerName("absoluteString")));
    }

    void nsurlFromStrings()
    {
        const Class nsurl = NSClassFromString("NSURL");
        const SEL make = sel_registerName("URLWithString:");
        // Spaces are not allowed in a URL, so the result is nil rather than an exception.
        QVERIFY(!objc_msgSend<id>(nsurl, make, NSStringFromUtf8("not a url")));
        QVERIFY(!objc_msgSend<id>(nsurl, make, NSStringFromUtf8("")));
        const id url = objc_msgSend<id>(nsurl, make, NSStringFromUtf8("file:///tmp/a%20b"));
        QVERIFY(url);
        // The escape survives unchanged: %20 is neither decoded to a space nor escaped again to
        // %2520.
        QCOMPARE(NSStringUtf8(objc_msgSend<id>(url, sel_registerName("absoluteString"))), std::string("file:///tmp/a%20b"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"
