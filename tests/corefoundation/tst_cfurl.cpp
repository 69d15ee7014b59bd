// URLs: parsing and resolution against a base, components, file URLs from
// file items and paths, the file-system path with its growing buffer.

#include "CFString.h"
#include "CFURL.h"
#include "FolderItem.h"
#include "FrameworkErrors.h"
#include "LiveObjects.h"
#include "Carbon.h"
#include "TreeFixture.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

using namespace CoreFoundation;

class TestCFURL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { mLive.start(); }
    void cleanup() { mLive.check(); }

    void resolution_data();
    void resolution();
    void components_data();
    void components();
    void notURLs_data();
    void notURLs();
    void emptyWrapper();
    void fromFolderItem();
    void nonUtf8NameKeepsItsBytes();
    void fromPaths_data();
    void fromPaths();
    void relativePathHasCurrentFolderAsBase();
    void longChains_data();
    void longChains();
    void longPaths_data();
    void longPaths();
    void filePathOfOtherURLs_data();
    void filePathOfOtherURLs();
    void appendComponent_data();
    void appendComponent();
    void queryEscapes_data();
    void queryEscapes();
    void factoryAndIdentity();
    void missingPathFunctionIsNamed();

private:
    LiveObjects mLive;
};

void TestCFURL::resolution_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("absolute");

    // The reference resolutions of RFC 3986, 5.4, against its base.
    const char *const cases[][2] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto &row : cases)
        QTest::newRow(row[0][0] ? row[0] : "(empty)") << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    // 10 MB of dot segments: removing them one at a time from the front of
    // the text would take many minutes.
    QTest::newRow("2,000,000 steps down and up")
        << QString(QStringLiteral("x/../").repeated(2000000) + QLatin1Char('g')) << "http://a/b/c/g";
}

void TestCFURL::resolution()
{
    QFETCH(QString, relative);
    QFETCH(QString, absolute);
    const CFURL base(QStringLiteral("http://a/b/c/d;p?q"));
    const CFURL url(&base, relative);
    QVERIFY(!url.IsNULL());
    QCOMPARE(url.RelativeURL(), relative);
    QCOMPARE(url.StringValue(), absolute);
    QCOMPARE(url.AbsoluteURL()->RelativeURL(), absolute);
    QVERIFY(url.AbsoluteURL()->BaseURL() == nullptr);
    // A text with a scheme stands alone: the base is dropped.
    if (relative.contains(QLatin1Char(':')))
        QVERIFY(url.BaseURL() == nullptr);
    else
        QVERIFY(url.BaseURL()->Equals(&base));
}

void TestCFURL::components_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts"); // scheme, net location, host, user, password, query
    QTest::addColumn<qint64>("port");
    QTest::addColumn<bool>("decomposable");

    QTest::newRow("everything") << "ftp://me:s%40cret@Example.org:2121/a/b?x=1&y=%41#top"
                                << QStringList{"ftp", "me:s%40cret@Example.org:2121", "Example.org", "me", "s@cret",
                                               "x=1&y=%41"}
                                << qint64(2121) << true;
    QTest::newRow("file URL, no host") << "file:///tmp/a%20b/"
                                       << QStringList{"file", "", "", "", "", ""} << qint64(-1) << true;
    QTest::newRow("user without password") << "http://bob@h/"
                                           << QStringList{"http", "bob@h", "h", "bob", "", ""} << qint64(-1) << true;
    QTest::newRow("empty port") << "http://h:/" << QStringList{"http", "h:", "h", "", "", ""} << qint64(-1) << true;
    QTest::newRow("IPv6 literal") << "http://[::1]:8080/"
                                  << QStringList{"http", "[::1]:8080", "::1", "", "", ""} << qint64(8080) << true;
    QTest::newRow("not hierarchical") << "mailto:someone@example.org?subject=hi"
                                      << QStringList{"mailto", "", "", "", "", "subject=hi"} << qint64(-1) << false;
    QTest::newRow("relative, no base") << "a/b?q" << QStringList{"", "", "", "", "", "q"} << qint64(-1) << true;
    QTest::newRow("empty query") << "http://h/?" << QStringList{"http", "h", "h", "", "", ""} << qint64(-1) << true;
}

void TestCFURL::components()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(qint64, port);
    QFETCH(bool, decomposable);
    const CFURL url(text);
    QVERIFY(!url.IsNULL());
    QCOMPARE(url.RelativeURL(), text);
    QCOMPARE(url.StringValue(), text);
    const QStringList actual{url.Scheme(),   url.NetLocation(), url.HostName(),
                             url.UserName(), url.Password(),    url.StringValue(CFURL::CopyQueryString)};
    QCOMPARE(actual, parts);
    QCOMPARE(url.Port(), port);
    QCOMPARE(url.IsDecomposable(), decomposable);
}

void TestCFURL::notURLs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("space") << "http://h/a b";
    QTest::newRow("bad escape") << "http://h/%zz";
    QTest::newRow("cut escape") << "http://h/%4";
    QTest::newRow("non-ASCII") << QString::fromUtf8("http://h/\u00e9");
    QTest::newRow("control character") << "http://h/\t";
    QTest::newRow("open IP literal") << "http://[::1/";
    QTest::newRow("bracket in path") << "http://h/[x]";
    QTest::newRow("port not a number") << "http://h:8x/";
    QTest::newRow("port too large") << "http://h:99999999999/";
    QTest::newRow("two @") << "http://a@b@c/";
    QTest::newRow("two #") << "http://h/#a#b";
    QTest::newRow("colon in first relative segment") << "1a:b";
    QTest::newRow("quote") << "http://h/\"";
}

void TestCFURL::notURLs()
{
    QFETCH(QString, text);
    const CFURL url(text);
    QVERIFY(url.IsNULL());
    const CFURL base(QStringLiteral("http://a/"));
    QVERIFY(CFURL(&base, text).IsNULL());
}

void TestCFURL::emptyWrapper()
{
    const CFURL fromNoItem{FolderItem()};
    const CFURL fromRef(nullptr, false);
    for (const CFURL *url : {&fromNoItem, &fromRef}) {
        QVERIFY(url->IsNULL());
        QCOMPARE(url->StringValue(), QString());
        QCOMPARE(url->RelativeURL(), QString());
        QCOMPARE(url->Path(false), QString());
        QCOMPARE(url->Port(), qint64(-1));
        QVERIFY(!url->IsDecomposable());
        QVERIFY(url->Item().isNull());
        QVERIFY(url->BaseURL() == nullptr);
        QVERIFY(url->AbsoluteURL()->IsNULL());
        QVERIFY(url->AppendComponent(QStringLiteral("x"), false)->IsNULL());
        QCOMPARE(url->HostName(), QString());
        QCOMPARE(url->QueryString(QString()), QString());
        bool called = false;
        QCOMPARE(url->StringValue([&called](const CFURL &) -> CFStringRef {
            called = true;
            return nullptr;
        }),
                 QString());
        QVERIFY(!called);
        QVERIFY(url->VariantValue().toString().isEmpty());
    }
}

void TestCFURL::fromFolderItem()
{
    TreeFixture tree({QStringLiteral("with space #1/"), QStringLiteral("plain/")});
    for (const QByteArray &name : {QByteArray("with space #1"), QByteArray("plain")}) {
        const FolderItem folder = FolderItem::fromPath(tree.path(name));
        const CFURL url(folder);
        QVERIFY(!url.IsNULL());
        QCOMPARE(url.StringValue(), folder.urlString());
        QCOMPARE(url.Path(false), QString::fromUtf8(tree.path(name)));
        QCOMPARE(url.Scheme(), QStringLiteral("file"));
        QCOMPARE(url.HostName(), QString());
        QVERIFY(url.Item() == folder);
        QVERIFY(url.Item().isDirectory());
    }
}

void TestCFURL::nonUtf8NameKeepsItsBytes()
{
    TreeFixture tree;
    const QByteArray name("caf\xe9 \xff");
    tree.add(name + '/');
    const FolderItem folder = FolderItem::fromPath(tree.path(name));
    const CFURL url(folder);
    QCOMPARE(url.PathBytes(false), tree.path(name));
    QCOMPARE(url.Item().nativePath(), tree.path(name));
    const auto fromBytes = std::make_shared<CFURL>(
        CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(tree.path(name).constData()),
                                                tree.path(name).size(), true),
        true);
    QCOMPARE(fromBytes->PathBytes(false), tree.path(name));
    // QTemporaryDir can't remove a name that is not UTF-8.
    QCOMPARE(::rmdir(tree.path(name).constData()), 0);
}

void TestCFURL::fromPaths_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("filePath");

    QTest::newRow("POSIX folder") << 0 << "/tmp/a b" << true << "file:///tmp/a%20b/" << "/tmp/a b";
    QTest::newRow("POSIX file") << 0 << "/tmp/a b/" << false << "file:///tmp/a%20b" << "/tmp/a b";
    QTest::newRow("POSIX root") << 0 << "/" << true << "file:///" << "/";
    QTest::newRow("POSIX escapes") << 0 << "/x/100%?#:" << false << "file:///x/100%25%3F%23%3A" << "/x/100%?#:";
    QTest::newRow("POSIX UTF-8") << 0 << QString::fromUtf8("/\u00e9") << false << "file:///%C3%A9"
                                 << QString::fromUtf8("/\u00e9");
    QTest::newRow("HFS folder") << 1 << "No Such Volume HD:tmp:a b" << true << "file:///tmp/a%20b/"
                                << "/tmp/a b";
    QTest::newRow("HFS slash in a name") << 1 << "No Such Volume HD:tmp:a/b" << false << "file:///tmp/a%3Ab"
                                         << "/tmp/a:b";
    QTest::newRow("HFS trailing colon") << 1 << "No Such Volume HD:tmp:" << true << "file:///tmp/" << "/tmp";
    QTest::newRow("HFS volume alone") << 1 << "No Such Volume HD:" << true << "file:///" << "/";
    // Relative: no URL given, the path is resolved against the current folder.
    QTest::newRow("HFS current folder") << 1 << ":" << true << "" << ".";
    QTest::newRow("HFS parent folder") << 1 << "::" << true << "" << "..";
    QTest::newRow("HFS name in the current folder") << 1 << ":a:" << true << "" << "a";
}

void TestCFURL::fromPaths()
{
    QFETCH(int, style);
    QFETCH(QString, path);
    QFETCH(bool, isFolder);
    QFETCH(QString, url);
    QFETCH(QString, filePath);
    const std::shared_ptr<CFURL> made = style == 0 ? CFURL::CreateFromPOSIXPath(path, isFolder)
                                                   : CFURL::CreateFromHFSPath(path, isFolder);
    QCOMPARE(made->Path(false), filePath);
    if (url.isEmpty()) {
        QVERIFY(made->BaseURL());
        QCOMPARE(made->Path(true), QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + filePath));
        return;
    }
    QCOMPARE(made->StringValue(), url);
    QCOMPARE(CFURL::CreateFromFilesystemPath(path, style, isFolder)->StringValue(), url);
}

void TestCFURL::relativePathHasCurrentFolderAsBase()
{
    const QString current = QDir::currentPath();
    const std::shared_ptr<CFURL> posix = CFURL::CreateFromPOSIXPath(QStringLiteral("sub/file"), false);
    QCOMPARE(posix->RelativeURL(), QStringLiteral("sub/file"));
    QCOMPARE(posix->Path(false), QStringLiteral("sub/file"));
    QCOMPARE(posix->Path(true), current + QStringLiteral("/sub/file"));
    QCOMPARE(posix->BaseURL()->Path(false), current);

    // ":a::b" is a, one folder up, then b.
    const std::shared_ptr<CFURL> hfs = CFURL::CreateFromHFSPath(QStringLiteral(":a::b"), false);
    QCOMPARE(hfs->Path(false), QStringLiteral("a/../b"));
    QCOMPARE(hfs->Path(true), current + QStringLiteral("/b"));

    QVERIFY(CFURL::CreateFromPOSIXPath(QString(), false)->IsNULL());
}

void TestCFURL::longChains_data()
{
    // Each URL is relative to the one before. Resolving, comparing,
    // describing and freeing such a chain must neither recurse once per link
    // nor take time growing faster than the chain.
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("absolute"); // of the last URL; null: only freed
    QTest::newRow("20,000 folders down") << 20000 << "s/"
                                         << QString(QStringLiteral("http://a/") + QStringLiteral("s/").repeated(20000));
    QTest::newRow("20,000 times the same file") << 20000 << "g?q" << "http://a/g?q";
    QTest::newRow("20,000 folders down and up") << 20000 << "s/../" << "http://a/";
    QTest::newRow("1,000,000 freed") << 1000000 << "g" << QString();
}

void TestCFURL::longChains()
{
    QFETCH(int, links);
    QFETCH(QString, link);
    QFETCH(QString, absolute);
    const CFString first(QStringLiteral("http://a/"));
    const CFString text(link);
    const auto chain = [&]() {
        CFURLRef url = CFURLCreateWithString(nullptr, static_cast<CFStringRef>(first.Reference()), nullptr);
        for (int i = 0; i < links; ++i) {
            const CFURLRef next = CFURLCreateWithString(nullptr, static_cast<CFStringRef>(text.Reference()), url);
            CFRelease(url);
            url = next;
        }
        return CFURL(url, true);
    };
    const CFURL last = chain();
    QVERIFY(!last.IsNULL());
    if (absolute.isNull())
        return; // freeing the chain is the test
    QCOMPARE(last.StringValue(), absolute);
    QCOMPARE(last.AbsoluteURL()->RelativeURL(), absolute);
    const CFURL again = chain();
    QVERIFY(last.Equals(&again));
    QVERIFY(last.Description().endsWith(QStringLiteral(" -- http://a/")));
}

void TestCFURL::longPaths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");
    // The buffer holds the path and its terminating NUL: 65,536 bytes at most.
    QTest::newRow("1,023 bytes") << 1023 << true;
    QTest::newRow("1,024 bytes") << 1024 << true;
    QTest::newRow("5,000 bytes") << 5000 << true;
    QTest::newRow("65,535 bytes") << 65535 << true;
    QTest::newRow("65,536 bytes") << 65536 << false;
    QTest::newRow("100,000 bytes") << 100000 << false;
}

void TestCFURL::longPaths()
{
    QFETCH(int, length);
    QFETCH(bool, fits);
    QByteArray path("/");
    while (path.size() < length)
        path += QByteArray(std::min<qsizetype>(200, length - path.size() - 1), 'n') + '/';
    path.truncate(length);
    if (path.endsWith('/'))
        path[path.size() - 1] = 'n';
    const CFURL url(QStringLiteral("file://") + QString::fromLatin1(path));
    QVERIFY(!url.IsNULL());
    QCOMPARE(url.Path(false), fits ? QString::fromLatin1(path) : QString());
}

void TestCFURL::filePathOfOtherURLs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::newRow("web URL") << "http://h/a" << "";
    QTest::newRow("file URL of another host") << "file://elsewhere/a" << "";
    QTest::newRow("localhost") << "file://localhost/a%2Fb" << "/a/b";
    QTest::newRow("escaped NUL") << "file:///a%00b" << "";
    QTest::newRow("no path") << "file://" << "";
}

void TestCFURL::filePathOfOtherURLs()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    const CFURL url(text);
    QVERIFY(!url.IsNULL());
    QCOMPARE(url.Path(true), path);
}

void TestCFURL::appendComponent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("result");
    QTest::newRow("to a folder") << "file:///tmp/" << "a b" << false << "file:///tmp/a%20b";
    QTest::newRow("to a file") << "file:///tmp/x" << "y" << true << "file:///tmp/x/y/";
    QTest::newRow("keeps the query") << "http://h/a?q#f" << "b" << false << "http://h/a/b?q#f";
    QTest::newRow("to a bare host") << "http://h" << "b" << false << "http://h/b";
    QTest::newRow("not hierarchical") << "mailto:x@y" << "b" << false << "";
}

void TestCFURL::appendComponent()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, isFolder);
    QFETCH(QString, result);
    const CFURL url(text);
    QCOMPARE(url.AppendComponent(name, isFolder)->StringValue(), result);

    // A relative URL keeps its base.
    const CFURL base(QStringLiteral("http://h/dir/"));
    const CFURL relative(&base, QStringLiteral("sub"));
    const std::shared_ptr<CFURL> appended = relative.AppendComponent(QStringLiteral("leaf"), false);
    QCOMPARE(appended->RelativeURL(), QStringLiteral("sub/leaf"));
    QCOMPARE(appended->StringValue(), QStringLiteral("http://h/dir/sub/leaf"));
}

void TestCFURL::queryEscapes_data()
{
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QString>("query");
    QTest::newRow("decode all") << "" << QString::fromUtf8("a=b&c=d e\u00e9");
    QTest::newRow("keep & and =") << "&=" << QString::fromUtf8("a=b%26c%3Dd e\u00e9");
}

void TestCFURL::queryEscapes()
{
    QFETCH(QString, keep);
    QFETCH(QString, query);
    const CFURL url(QStringLiteral("http://h/?a=b%26c%3Dd%20e%C3%A9"));
    QCOMPARE(url.QueryString(keep), query);
    QCOMPARE(url.StringValue(CFURL::CopyQueryString), QStringLiteral("a=b%26c%3Dd%20e%C3%A9"));
    // Escapes that decode to no UTF-8 give no query.
    QCOMPARE(CFURL(QStringLiteral("http://h/?%FF")).QueryString(QString()), QString());
}

void TestCFURL::factoryAndIdentity()
{
    const CFURL a(QStringLiteral("http://h/x"));
    const std::shared_ptr<CFType> wrapped = CFType::NewObject(a.Reference(), false, 0);
    QVERIFY(std::dynamic_pointer_cast<CFURL>(wrapped));
    QVERIFY(*wrapped == a);
    QCOMPARE(wrapped->VariantValue().toString(), QStringLiteral("http://h/x"));
    QCOMPARE(a.RefCount(), 2);

    // Equal text and base: equal values, distinct objects.
    const CFURL same(QStringLiteral("http://h/x"));
    QVERIFY(same.Equals(&a));
    QVERIFY(!(same == a));
    QCOMPARE(same.Hash(), a.Hash());
    const CFURL base(QStringLiteral("http://h/"));
    const CFURL relative(&base, QStringLiteral("x"));
    QVERIFY(!relative.Equals(&a)); // same place, different text
    QVERIFY(relative.Description().contains(QStringLiteral("http://h/")));

    const CFString notAURL(QStringLiteral("http://h/x"));
    QVERIFY_THROWS_EXCEPTION(TypeMismatchException, CFURL(notAURL.Reference(), false));
}

void TestCFURL::missingPathFunctionIsNamed()
{
    QVERIFY(Carbon::RequireFunction("CFURLCreateWithFileSystemPath"));
    try {
        (void)Carbon::RequireFunction("CFURLCreateWithNothing");
        QFAIL("no error");
    } catch (const FunctionNotFoundException &error) {
        QVERIFY(error.message().contains(QStringLiteral("CFURLCreateWithNothing")));
        QVERIFY(error.message().contains(QStringLiteral("Carbon.framework")));
    }
}

QTEST_GUILESS_MAIN(TestCFURL)
#include "tst_cfurl.moc"
