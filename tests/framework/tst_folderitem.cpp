/*
 * Checks FolderItem against real files: what kind an entry is and whether it is visible, listing,
 * child lookup through links, and the way between paths and URLs, along with how ByteText shows
 * bytes that are not UTF-8. Most cases build a small tree in a temporary folder and compare the
 * item's answers with it. Two of them build folders deeper than PATH_MAX, working through
 * descriptors because a full path would be refused.
 */
#include "ByteText.h"
#include "FolderItem.h"
#include "TreeFixture.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

class TestFolderItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindAndVisibility_data();
    void kindAndVisibility();
    void listingIsOneBasedAndCarriesTypes();
    void childLookupAndAliasResolution();
    void namesAndParents();
    void urlsRoundTripBytes_data();
    void urlsRoundTripBytes();
    void foreignUrlsGiveNoItem();
    void pathsBeyondPathMax();
    void relativePathsFromTheRealCurrentFolder();
    void displayTextKeepsBadBytesApart();
    void copiesShareOneItem();
};

void TestFolderItem::kindAndVisibility_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("isAlias");
    QTest::addColumn<bool>("isVisible");

    QTest::newRow("plain file") << QByteArray("file.txt") << true << false << false << true;
    QTest::newRow("folder") << QByteArray("Folder") << true << true << false << true;
    QTest::newRow("dot file") << QByteArray(".DS_Store") << true << false << false << false;
    QTest::newRow("folder icon file") << QByteArray("Icon\r") << true << false << false << false;
    QTest::newRow("Icon without CR") << QByteArray("Icon") << true << false << false << true;
    QTest::newRow("listed in .hidden") << QByteArray("listed") << true << false << false << false;
    // The .hidden file lists "spaced" without the space, and names are compared byte for byte, so
    // this file stays visible.
    QTest::newRow("listed with a trailing space is another name") << QByteArray("spaced ") << true << false << false << true;
    QTest::newRow("link to a folder") << QByteArray("link") << true << false << true << true;
    // A link exists by itself, even if its target does not.
    QTest::newRow("dangling link") << QByteArray("dangling") << true << false << true << true;
    // An item that does not exist still counts as visible; only its name could hide it.
    QTest::newRow("missing") << QByteArray("missing") << false << false << false << true;
}

void TestFolderItem::kindAndVisibility()
{
    QFETCH(QByteArray, entry);
    TreeFixture fixture({"file.txt", "Folder/", ".DS_Store", "Icon\r", "Icon", "listed", "spaced ",
                         "link -> Folder", "dangling -> nowhere"});
    fixture.write(".hidden", "listed\nspaced\n");

    // Asked of a new item (the disk) and of the same entry from a listing.
    const FolderItem root = FolderItem::fromPath(fixture.root());
    QList<FolderItem> items{FolderItem::fromPath(fixture.path(entry))};
    // Looks the entry up in the listing as well, because a listed item may carry its type along
    // and must give the same answers as a fresh one.
    for (int n = 1; n <= root.count(); ++n)
        if (root.item(n).name() == entry)
            items << root.item(n);
    // Two items are expected, one from the path and one from the listing. The missing entry is in
    // no listing, which leaves one.
    QCOMPARE(items.size(), QTest::currentDataTag() == QByteArray("missing") ? 1 : 2);
    for (const FolderItem &item : items) {
        QTEST(item.exists(), "exists");
        QTEST(item.isDirectory(), "isDirectory");
        QTEST(item.isAlias(), "isAlias");
        QTEST(item.isVisible(), "isVisible");
    }
}

void TestFolderItem::listingIsOneBasedAndCarriesTypes()
{
    TreeFixture fixture({"a/", "b", ".c"});
    const FolderItem root = FolderItem::fromPath(fixture.root());
    // Invisible entries are counted too: a, b and .c make 3.
    QCOMPARE(root.count(), 3);
    QCOMPARE(root.listError(), 0);
    // Numbers run from 1 to count(), and one step outside at either end gives the null item.
    QVERIFY(root.item(0).isNull());
    QVERIFY(root.item(4).isNull());
    // Collected in a set, since the order of a listing is not fixed.
    QSet<QByteArray> names;
    for (int n = 1; n <= 3; ++n) {
        const FolderItem entry = root.item(n);
        names.insert(entry.name());
        QCOMPARE(entry.parent(), root);
        QCOMPARE(entry.isDirectory(), entry.name() == "a");
    }
    QCOMPARE(names, (QSet<QByteArray>{"a", "b", ".c"}));

    // A folder that cannot be listed has no entries and says why.
    const FolderItem file = FolderItem::fromPath(fixture.path("b"));
    QCOMPARE(file.count(), 0);
    QCOMPARE(file.listError(), ENOTDIR);
    QVERIFY(file.item(1).isNull());
}

void TestFolderItem::childLookupAndAliasResolution()
{
    TreeFixture fixture({"Target/inside", "rel -> Target", "chain -> rel", "dangling -> nowhere", "loop -> loop"});
    const FolderItem root = FolderItem::fromPath(fixture.root());
    // Starts at a value that is no result, so a later 0 shows that the call has written it.
    int error = -1;

    const FolderItem unresolved = root.child("chain", false, &error);
    QCOMPARE(error, 0);
    QVERIFY(unresolved.isAlias());
    QCOMPARE(unresolved.nativePath(), fixture.path("chain"));

    // Follows the whole chain, from chain over rel to Target, and gives the path of the final
    // target rather than that of a link.
    const FolderItem resolved = root.child("chain", true, &error);
    QCOMPARE(error, 0);
    QVERIFY(resolved.isDirectory());
    QCOMPARE(resolved.nativePath(), fixture.path("Target"));

    // Without resolving, a missing child gives ENOENT together with an item that names the place,
    // so the caller still has its path.
    const FolderItem missing = root.child("absent", false, &error);
    QCOMPARE(error, ENOENT);
    QVERIFY(!missing.isNull());
    QVERIFY(!missing.exists());

    // When resolving fails there is no place to name, so the item is null and the error tells why:
    // ENOENT for a missing target, ELOOP for a link to itself.
    QVERIFY(root.child("dangling", true, &error).isNull());
    QCOMPARE(error, ENOENT);
    QVERIFY(root.child("loop", true, &error).isNull());
    QCOMPARE(error, ELOOP);
    // A child is a single name, so a slash in it is refused before anything is looked up.
    QVERIFY(root.child("a/b", false, &error).isNull());
    QCOMPARE(error, EINVAL);
    QVERIFY(root.child("", false, &error).isNull());
}

void TestFolderItem::namesAndParents()
{
    const FolderItem rootFolder = FolderItem::fromPath("/");
    // The root folder is its own special case: its name is the slash, and it has no parent.
    QCOMPARE(rootFolder.name(), QByteArray("/"));
    QVERIFY(rootFolder.parent().isNull());
    QVERIFY(rootFolder.isVisible());
    // Closing slashes are dropped, otherwise the name would come out empty.
    const FolderItem item = FolderItem::fromPath("/tmp/x/y//");
    QCOMPARE(item.nativePath(), QByteArray("/tmp/x/y"));
    QCOMPARE(item.name(), QByteArray("y"));
    QCOMPARE(item.parent().nativePath(), QByteArray("/tmp/x"));
    QCOMPARE(FolderItem::fromPath("/tmp").parent(), rootFolder);
    QVERIFY(FolderItem::fromPath("").isNull());
    QVERIFY(FolderItem::fromPath("relative").nativePath().startsWith('/'));
}

void TestFolderItem::urlsRoundTripBytes_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << QByteArray("/tmp/a") << QStringLiteral("file:///tmp/a");
    // The percent sign must itself become %25, or the text after it could be read as an escape on
    // the way back.
    QTest::newRow("space, hash, percent") << QByteArray("/tmp/a b#c%d") << QStringLiteral("file:///tmp/a%20b%23c%25d");
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xc3\xa9") << QStringLiteral("file:///tmp/caf%C3%A9");
    // The lone byte E9 stays %E9 and is not turned into the UTF-8 form %C3%A9, which would name
    // another file.
    QTest::newRow("Latin-1 byte") << QByteArray("/tmp/caf\xe9") << QStringLiteral("file:///tmp/caf%E9");
    QTest::newRow("carriage return") << QByteArray("/tmp/Icon\r") << QStringLiteral("file:///tmp/Icon%0D");
}

void TestFolderItem::urlsRoundTripBytes()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, url);
    QCOMPARE(FolderItem::fromPath(path).urlString(), url);
    QCOMPARE(FolderItem::fromUrl(url).nativePath(), path);
    // The host "localhost" means the same as no host. replace() changes url in place, so this
    // check has to be the last.
    QCOMPARE(FolderItem::fromUrl(url.replace(QLatin1String("file://"), QLatin1String("file://localhost"))).nativePath(), path);
}

void TestFolderItem::foreignUrlsGiveNoItem()
{
    // In turn: another scheme, another host, a relative path, no scheme at all, and an encoded
    // zero byte, which no path can hold.
    for (const char *url : {"http://example.com/tmp", "file://otherhost/tmp", "file:relative", "/tmp", "file:///a%00b"})
        QVERIFY2(FolderItem::fromUrl(QString::fromLatin1(url)).isNull(), url);
}

void TestFolderItem::pathsBeyondPathMax()
{
    TreeFixture fixture;
    QByteArray relative;
    // The tree is built one level at a time relative to an open descriptor, since mkdir with the
    // full path would fail with ENAMETOOLONG.
    int fd = ::open(fixture.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray name(200, 'x');
    for (int i = 0; i < 30; ++i) { // 6,030 bytes below the root
        QVERIFY(::mkdirat(fd, name.constData(), 0755) == 0);
        // The next folder is opened before the current one is closed, because its name is looked
        // up relative to the current one.
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        relative += (relative.isEmpty() ? "" : "/") + name;
    }
    QVERIFY(::symlinkat("..", fd, ".up") == 0);
    ::close(::openat(fd, ".DS_Store", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::close(fd);

    const FolderItem deep = FolderItem::fromPath(fixture.path(relative));
    QVERIFY(deep.nativePath().size() > 6000);
    QVERIFY(deep.exists());
    QVERIFY(deep.isDirectory());
    // The link .up and the .DS_Store file made above.
    QCOMPARE(deep.count(), 2);
    QCOMPARE(deep.listError(), 0);
    int error = -1;
    // The link holds "..", so resolving it must lead to the folder one level up, itself still
    // beyond PATH_MAX.
    const FolderItem up = deep.child(".up", true, &error);
    QCOMPARE(error, 0);
    QVERIFY(up.isDirectory());
    QVERIFY(!deep.child(".DS_Store", false).isVisible());
}

void TestFolderItem::relativePathsFromTheRealCurrentFolder()
{
    // A current folder deeper than PATH_MAX, then one that was removed:
    // relative paths are taken from the first and give no item in the
    // second, never an item below "/".
    TreeFixture fixture({"gone/"});
    // Keeps the current folder as a descriptor, so it can be restored at the end without going
    // through a path.
    const int saved = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(saved >= 0);
    int fd = ::open(fixture.root().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray name(200, 'c');
    QByteArray deepPath = fixture.root();
    // 25 levels of 201 bytes each add 5,025 bytes, more than the 4,096 of PATH_MAX on Linux.
    for (int i = 0; i < 25; ++i) {
        QVERIFY(::mkdirat(fd, name.constData(), 0755) == 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        deepPath += '/' + name;
    }
    QVERIFY(::fchdir(fd) == 0);
    ::close(fd);
    // The result is only stored here. A failed check returns from the function at once and would
    // leave the later cases in this folder, so the comparison waits until the old one is restored.
    const QByteArray deepChild = FolderItem::fromPath("opt").nativePath();

    QVERIFY(::chdir(fixture.path("gone").constData()) == 0);
    // The process stays in the removed folder, which no longer has a path to which a relative one
    // could be joined.
    QVERIFY(::rmdir(fixture.path("gone").constData()) == 0);
    const bool goneGivesNoItem = FolderItem::fromPath(".").isNull() && FolderItem::fromPath("etc").isNull();
    QVERIFY(::fchdir(saved) == 0);
    ::close(saved);

    QCOMPARE(deepChild, deepPath + "/opt");
    QVERIFY(goneGivesNoItem);
}

void TestFolderItem::displayTextKeepsBadBytesApart()
{
    QCOMPARE(ByteText::toDisplayText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    // A byte that is not part of valid UTF-8 is written out as text, here a backslash followed by
    // xE9.
    QCOMPARE(ByteText::toDisplayText("caf\xe9"), QStringLiteral("caf\\xE9"));
    // Both bytes of the overlong form are written out one by one, while the valid "!" after them
    // stays as it is.
    QCOMPARE(ByteText::toDisplayText("\xc0\xaf!"), QStringLiteral("\\xC0\\xAF!")); // overlong "/"
    QVERIFY(!ByteText::isValidUtf8("\xed\xa0\x80")); // a surrogate
    QVERIFY(!ByteText::isValidUtf8("\xf4\x90\x80\x80")); // above U+10FFFF
    // A proper four-byte character, U+1F4C1, to show that the limits above do not shut out the
    // whole range.
    QVERIFY(ByteText::isValidUtf8("\xf0\x9f\x93\x81"));
}

void TestFolderItem::copiesShareOneItem()
{
    TreeFixture fixture({"a", "b"});
    const FolderItem root = FolderItem::fromPath(fixture.root());
    const FolderItem copy = root;
    // Makes the listing with two entries that the original, sharing the item, will then answer
    // from.
    QCOMPARE(copy.count(), 2);
    fixture.add("c");
    // The copy's listing is the item's listing; a new count lists afresh.
    QCOMPARE(root.item(3), FolderItem());
    QCOMPARE(root.count(), 3);
    // The new count was asked of root, yet the copy sees the third entry as well.
    QVERIFY(!copy.item(3).isNull());
}

QTEST_GUILESS_MAIN(TestFolderItem)
#include "tst_folderitem.moc"
