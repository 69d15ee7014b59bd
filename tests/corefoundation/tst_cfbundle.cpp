// Bundles: the system bundles, bundles found by identifier, URL and folder,
// their information dictionary (XML property lists), loading their code and
// finding its functions and data by name.

#include "CFArray.h"
#include "CFArrayExtension.h"
#include "CFBundle.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "CFURL.h"
#include "Carbon.h"
#include "FrameworkErrors.h"
#include "LiveObjects.h"
#include "TreeFixture.h"
#include "VariantDictionary.h"

#include <QDateTime>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace CoreFoundation;

namespace {

// The build passes in the folder that holds Test.bundle and App.bundle.
const QString kBundles = QStringLiteral(BW_TEST_BUNDLES);

// Has no slash at its end, because the tests compare it with paths that come back without one.
QString testBundlePath()
{
    return kBundles + QStringLiteral("/Test.bundle");
}

// A bundle folder with the given Info.plist text (none when null).
void addBundle(TreeFixture &tree, const QByteArray &name, const QByteArray &infoPlist)
{
    // The code folder is made in every case, so a test can put a library or a link into it
    // straight away.
    tree.add(name + "/Contents/Linux/");
    // Null and empty differ here: null writes no file, while an empty text would write an empty
    // one.
    if (!infoPlist.isNull())
        tree.write(name + "/Contents/Info.plist", infoPlist);
}

// Needs a path with a slash in it and leaves that slash out, so /a/b.so gives /a.
QByteArray parentFolder(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/'));
}

// Wraps one value in the outer element. The body starts on the third line of the text.
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// The property list parsed by the stand-in, as a variant; the error's
// description when it is refused.
QVariant parse(const QByteArray &xml, QString *problem)
{
    // Owns the bytes during the call, so it has to live until the list has been made.
    const CFData data(xml);
    // Must start as null: on failure the call stores an error here, which then belongs to this
    // function.
    CFErrorRef error = nullptr;
    const CFPropertyListRef list =
        CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(data.Reference()), 0, nullptr, &error);
    if (!list) {
        if (error) {
            *problem = CFString(CFErrorCopyDescription(error), true).StringValue();
            if (CFErrorGetCode(error) != 3840)
                *problem += QStringLiteral(" (unexpected code)");
            // The error was handed over with one reference. Without this release the count in
            // cleanup() would be one too high.
            CFRelease(error);
        }
        // An invalid variant tells the caller that the list was refused, and problem says why.
        return {};
    }
    // The true hands the list's reference to the wrapper, which lets go of it at the end of this
    // statement, after the variant has been made.
    return CFType::NewObject(list, true, 0)->VariantValue();
}

} // namespace

class TestCFBundle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row, and cleanup() after it, so a leak shows up at the row that caused
    // it. Wrappers made in a test must be gone when it returns.
    void init() { mLive.start(); }
    void cleanup() { mLive.check(); }

    void emptyBundle();
    void systemBundles();
    void application();
    void mainBundleOfABundledProgram();
    void testBundleByURLAndByID();
    void testBundleInfoValues_data();
    void testBundleInfoValues();
    void testBundleCode();
    void stringSymbols_data();
    void stringSymbols();
    void bundlesFromFolder_data();
    void bundlesFromFolder();
    void loadFailures_data();
    void loadFailures();
    void executableStaysInsideTheBundle_data();
    void executableStaysInsideTheBundle();
    void propertyLists_data();
    void propertyLists();
    void badPropertyLists_data();
    void badPropertyLists();
    void resourceAlwaysThrows();

private:
    LiveObjects mLive;
};

void TestCFBundle::emptyBundle()
{
    // An identifier that nobody has still gives a wrapper, one that holds NULL, so callers test
    // IsNULL() and not the pointer.
    const std::shared_ptr<CFBundle> unknown = CFBundle::NewCFBundleFromID(QStringLiteral("org.example.nobody"));
    QVERIFY(unknown);
    const CFBundle none(nullptr, false);
    // The cast gives both entries one type, without which the list in braces would not compile.
    // The two empty wrappers, one from a failed lookup and one made from NULL, must behave alike.
    for (const CFBundle *bundle : {static_cast<const CFBundle *>(unknown.get()), &none}) {
        QVERIFY(bundle->IsNULL());
        // The accessors have to see for themselves that there is no bundle. The names asked for
        // are no reason to fail: systemBundles finds CFRetain and kCFErrorDomainPOSIX.
        QVERIFY(!bundle->DataPointerNotRetained(QStringLiteral("kCFNull")));
        QVERIFY(!bundle->FunctionPointerForName(QStringLiteral("CFRetain")));
        QVERIFY(!bundle->StringPointerRetained(QStringLiteral("kCFErrorDomainPOSIX")));
        QCOMPARE(bundle->Identifier(), QString());
        QVERIFY(!bundle->InfoDictionary());
        QVERIFY(!bundle->InfoDictionaryValue(QStringLiteral("CFBundleIdentifier")));
        QVERIFY(!bundle->URL());
        QVERIFY(!bundle->ExecutableFile());
        QVERIFY(!bundle->FrameworksDirectory());
        QVERIFY(!bundle->ResourcesDirectory());
        QVERIFY(!bundle->SupportFilesDirectory());
    }
    QVERIFY(!unknown->Load());
    // No URL at all gives a null pointer, whereas a URL that leads to no bundle gives an empty
    // wrapper, as testBundleByURLAndByID shows.
    QVERIFY(!CFBundle::NewCFBundleFromURL(nullptr));
    QVERIFY(!CFBundle::NewCFBundlesFromFolder(nullptr));
    QVERIFY(!CFBundle::MakeCFURL(nullptr, false));
}

void TestCFBundle::systemBundles()
{
    const std::shared_ptr<CFBundle> first = Carbon::Bundle();
    const std::shared_ptr<CFBundle> second = Carbon::Bundle();
    // Two calls give two wrappers around one bundle. Equality looks at the bundle, not at the
    // wrapper's address.
    QVERIFY(first.get() != second.get());
    QVERIFY(*first == *second);
    QCOMPARE(first->Identifier(), QStringLiteral("com.apple.Carbon"));
    const std::shared_ptr<CFBundle> coreFoundation = CFBundle::NewCFBundleFromID(kCoreFoundationBundleID);
    QCOMPARE(coreFoundation->Identifier(), kCoreFoundationBundleID);

    // Both are the library that holds the Core Foundation calls.
    for (const auto &bundle : {first, coreFoundation}) {
        // The address must be the one this program is linked to, which shows that the library in
        // use was found and not a second copy of it.
        QCOMPARE(bundle->FunctionPointerForName(QStringLiteral("CFRetain")), reinterpret_cast<void *>(&CFRetain));
        // The result is the address of the variable, not its value, so it has to be read through
        // once to get the object.
        const void *symbol = bundle->DataPointerNotRetained(QStringLiteral("kCFBooleanTrue"));
        QVERIFY(symbol);
        QCOMPARE(*static_cast<const CFBooleanRef *>(symbol), kCFBooleanTrue);
        QVERIFY(bundle->Load());
        QVERIFY(bundle->ExecutableFile()->Path(false).contains(QStringLiteral("bw_cfstandin")));
        QVERIFY(!bundle->FunctionPointerForName(QStringLiteral("NoSuchFunction")));
    }
    // The string comes with a reference for the caller, which CFString takes over because of the
    // true.
    const CFStringRef domain = first->StringPointerRetained(QStringLiteral("kCFErrorDomainPOSIX"));
    QCOMPARE(CFString(domain, true).StringValue(), QStringLiteral("NSPOSIXErrorDomain"));
    // From a bare reference NewObject must choose the wrapper class by the object's type. The
    // false says that no reference is handed over, as first keeps its own.
    QVERIFY(std::dynamic_pointer_cast<CFBundle>(CFType::NewObject(first->Reference(), false, 0)));
}

void TestCFBundle::application()
{
    // The test program is no bundle: the main bundle is an empty wrapper.
    const std::shared_ptr<CFBundle> application = CFBundle::Application();
    QVERIFY(application->IsNULL());
    // Unlike Carbon::Bundle(), this gives the same wrapper on repeated calls.
    QCOMPARE(CFBundle::Application().get(), application.get());
    QVERIFY(CFBundle().IsNULL());
}

// The main bundle follows from the running executable, so this needs a program that lies inside a
// bundle and cannot be checked in the test process.
void TestCFBundle::mainBundleOfABundledProgram()
{
    QProcess program;
    program.start(kBundles + QStringLiteral("/App.bundle/Contents/Linux/BundledApp"), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    // The program prints three lines: identifier, path of the executable, and whether two calls
    // gave the same wrapper. Reading them with value() gives an empty text for a missing line
    // instead of stopping the test.
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("org.brindlewick.tests.app"));
    QVERIFY(lines.value(1).endsWith(QStringLiteral("/App.bundle/Contents/Linux/BundledApp")));
    QCOMPARE(lines.value(2), QStringLiteral("1")); // Application gives the same wrapper twice
}

void TestCFBundle::testBundleByURLAndByID()
{
    const CFURL url{FolderItem::fromPath(QFile::encodeName(testBundlePath()))};
    const std::shared_ptr<CFBundle> bundle = CFBundle::NewCFBundleFromURL(&url);
    QVERIFY(!bundle->IsNULL());
    QCOMPARE(bundle->Identifier(), QStringLiteral("org.brindlewick.tests.bundle"));
    QCOMPARE(bundle->URL()->Path(false), testBundlePath());
    // The executable is looked for in Contents/Linux, while the other folders lie directly in
    // Contents. The support files folder is Contents itself.
    QCOMPARE(bundle->ExecutableFile()->Path(false), testBundlePath() + QStringLiteral("/Contents/Linux/TestBundle.so"));
    QCOMPARE(bundle->ResourcesDirectory()->Path(false), testBundlePath() + QStringLiteral("/Contents/Resources"));
    QCOMPARE(bundle->FrameworksDirectory()->Path(false), testBundlePath() + QStringLiteral("/Contents/Frameworks"));
    QCOMPARE(bundle->SupportFilesDirectory()->Path(false), testBundlePath() + QStringLiteral("/Contents"));

    // While it lives it is the one bundle of its folder and identifier.
    const std::shared_ptr<CFBundle> again = CFBundle::NewCFBundleFromURL(CFURL::CreateFromPOSIXPath(testBundlePath() + QStringLiteral("/"), true).get());
    // The second path has a slash at its end. The spelling differs, but it must lead to the bundle
    // that is already open.
    QVERIFY(*again == *bundle);
    QVERIFY(*CFBundle::NewCFBundleFromID(QStringLiteral("org.brindlewick.tests.bundle")) == *bundle);

    // This folder exists and holds bundles without being one, so existence alone is not enough.
    const CFURL notABundle{FolderItem::fromPath(QFile::encodeName(kBundles))};
    QVERIFY(CFBundle::NewCFBundleFromURL(&notABundle)->IsNULL());
    // The path looks like a bundle, but the URL is not one of a file. The result is an empty
    // wrapper and not a failure.
    const CFURL web(QStringLiteral("http://example.org/Test.bundle"));
    QVERIFY(CFBundle::NewCFBundleFromURL(&web)->IsNULL());
}

void TestCFBundle::testBundleInfoValues_data()
{
    // The expected values carry exact types, because variants are compared with their type: the
    // integer is a qint64 and not an int.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("string with an entity") << "CFBundleName" << QVariant(QStringLiteral("Test & Bundle"));
    QTest::newRow("integer") << "CFBundleVersion" << QVariant(qint64(7));
    QTest::newRow("real") << "Ratio" << QVariant(0.5);
    QTest::newRow("true") << "Enabled" << QVariant(true);
    QTest::newRow("array") << "Types" << QVariant(QVariantList{QStringLiteral("one"), QStringLiteral("two")});
    // This is one minute past midnight UTC. Dates are compared as points in time, so the row holds
    // in any time zone.
    QTest::newRow("date") << "Built"
                          << QVariant(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC).toLocalTime());
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("data") << "Blob" << QVariant(QByteArray("\x00\x01\x02", 3));
    // An invalid variant stands for a key that is not there.
    QTest::newRow("absent") << "NoSuchKey" << QVariant();
}

void TestCFBundle::testBundleInfoValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    const std::shared_ptr<CFURL> url = CFURL::CreateFromPOSIXPath(testBundlePath(), true);
    const std::shared_ptr<CFBundle> bundle = CFBundle::NewCFBundleFromURL(url.get());
    // A missing key gives a null pointer, which the next line turns into the invalid variant of
    // the row.
    const std::shared_ptr<CFType> found = bundle->InfoDictionaryValue(key);
    QCOMPARE(found ? found->VariantValue() : QVariant(), value);
    // The same value must come out when the whole dictionary is converted at once, so the two ways
    // are held against each other.
    const auto info = bundle->InfoDictionary()->VariantValue().value<VariantDictionary>();
    QCOMPARE(info.value(key), value);
}

void TestCFBundle::testBundleCode()
{
    const std::shared_ptr<CFURL> url = CFURL::CreateFromPOSIXPath(testBundlePath(), true);
    const std::shared_ptr<CFBundle> bundle = CFBundle::NewCFBundleFromURL(url.get());
    QVERIFY(bundle->Load());
    QVERIFY(bundle->Load()); // loading twice is fine
    // The pointer comes without a type, so the signature has to be written out here and must match
    // the function in TestBundle.cpp. The compiler cannot check it.
    const auto twice =
        reinterpret_cast<int (*)(int)>(bundle->FunctionPointerForName(QStringLiteral("BWTestBundleTwice")));
    QVERIFY(twice);
    QCOMPARE(twice(21), 42);
    // A data symbol gives the address of the constant, so it is read as a pointer to int.
    const void *answer = bundle->DataPointerNotRetained(QStringLiteral("BWTestBundleAnswer"));
    QVERIFY(answer);
    QCOMPARE(*static_cast<const int *>(answer), 42);
    QVERIFY(!bundle->FunctionPointerForName(QStringLiteral("BWTestBundleThrice")));
    // A null name must be turned down like an unknown one, not looked up.
    QVERIFY(!bundle->DataPointerNotRetained(QString()));
}

void TestCFBundle::stringSymbols_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("string"); // null: no string
    QTest::newRow("string") << "kCFErrorDomainPOSIX" << "NSPOSIXErrorDomain";
    // This symbol exists, but what it holds is not a string. Its type must be checked before it is
    // returned as one.
    QTest::newRow("another kind of object") << "kCFBooleanTrue" << QString();
    // Here the symbol exists and its value is NULL, so there is no object whose type could be
    // asked for.
    QTest::newRow("NULL") << "kCFAllocatorDefault" << QString();
    QTest::newRow("absent") << "NoSuchSymbol" << QString();
}

void TestCFBundle::stringSymbols()
{
    QFETCH(QString, symbol);
    QFETCH(QString, string);
    // The wrapper from Carbon::Bundle() is gone at the end of this line. The string stays valid
    // because it was retained for the caller.
    const CFStringRef found = Carbon::Bundle()->StringPointerRetained(symbol);
    // The row says "no string" with a null QString, so the test is for null and not for empty.
    QCOMPARE(found != nullptr, !string.isNull());
    if (found)
        QCOMPARE(CFString(found, true).StringValue(), string);
}

void TestCFBundle::bundlesFromFolder_data()
{
    QTest::addColumn<QByteArray>("folder"); // holds the bundles
    QTest::addColumn<QByteArray>("extra");  // one more bundle, named so, with identifier "c"
    QTest::addColumn<bool>("infoIsAPipe");  // the extra bundle's Info.plist is a named pipe
    QTest::addColumn<QStringList>("identifiers");
    // The result has to come in the order A.plugin, B.bundle, although the test makes B first.
    QTest::newRow("plain") << QByteArray("Plug-ins") << QByteArray() << false << QStringList{"a", "b"};
    // The bytes e9 and ff are not valid UTF-8 here. The path must be kept as bytes on its way
    // through the URL, or the folder would not be found.
    QTest::newRow("folder name not UTF-8") << QByteArray("Plug-ins caf\xe9 \xff") << QByteArray() << false
                                           << QStringList{"a", "b"};
    // Just the bundle's own name is affected, and its identifier is plain text, so it must appear
    // in the list like the others.
    QTest::newRow("bundle name not UTF-8") << QByteArray("Plug-ins") << QByteArray("C\xff.bundle") << false
                                           << QStringList{"a", "b", "c"};
    // Reading a pipe would wait for a writer forever.
    QTest::newRow("Info.plist a named pipe") << QByteArray("Plug-ins") << QByteArray("Pipe.bundle") << true
                                             << QStringList{"a", "b"};
}

void TestCFBundle::bundlesFromFolder()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, extra);
    QFETCH(bool, infoIsAPipe);
    QFETCH(QStringList, identifiers);
    TreeFixture tree;
    tree.add(folder + '/');
    addBundle(tree, folder + "/B.bundle", plist("<dict><key>CFBundleIdentifier</key><string>b</string></dict>"));
    addBundle(tree, folder + "/A.plugin", plist("<dict><key>CFBundleIdentifier</key><string>a</string></dict>"));
    // This bundle has no information dictionary and the next has a broken one. Neither may appear
    // in the list or keep the others out.
    addBundle(tree, folder + "/NoInfo.bundle", QByteArray());
    addBundle(tree, folder + "/Broken.bundle", plist("<dict><key>CFBundleIdentifier</key>"));
    // The ending fits, but this is a file and not a folder.
    tree.add(folder + "/file.bundle");
    if (infoIsAPipe) {
        // Null leaves the place of Info.plist free, which mkfifo needs, as it fails on an existing
        // name.
        addBundle(tree, folder + '/' + extra, QByteArray());
        QCOMPARE(::mkfifo(tree.path(folder + '/' + extra + "/Contents/Info.plist").constData(), 0600), 0);
    } else if (!extra.isEmpty()) {
        addBundle(tree, folder + '/' + extra,
                  plist("<dict><key>CFBundleIdentifier</key><string>c</string></dict>"));
    }
    const CFURL url{FolderItem::fromPath(tree.path(folder))};
    const std::shared_ptr<CFArray> bundles = CFBundle::NewCFBundlesFromFolder(&url);
    QVERIFY(bundles);
    QStringList found;
    // The array holds plain Core Foundation values, so each is brought back to its bundle wrapper
    // before its identifier is asked for.
    for (qint64 i = 0; i < bundles->Count(); ++i)
        found.append(std::dynamic_pointer_cast<CFBundle>(CFArrayExtension::CFValue(*bundles, i))->Identifier());
    QCOMPARE(found, identifiers);
    if (!extra.isEmpty()) {
        const CFURL extraURL{FolderItem::fromPath(tree.path(folder + '/' + extra))};
        // Opening the bundle directly must not wait on the pipe either. It comes back without an
        // identifier.
        QCOMPARE(CFBundle::NewCFBundleFromURL(&extraURL)->Identifier(), infoIsAPipe ? QString() : QStringLiteral("c"));
    }

    // A folder that does not exist gives a null pointer, which is different from an array with no
    // bundles in it. A URL that holds NULL is treated the same way.
    const CFURL missing{FolderItem::fromPath(tree.path("missing"))};
    QVERIFY(!CFBundle::NewCFBundlesFromFolder(&missing));
    const CFURL empty(nullptr, false);
    QVERIFY(!CFBundle::NewCFBundlesFromFolder(&empty));
}

void TestCFBundle::loadFailures_data()
{
    QTest::addColumn<QByteArray>("executable"); // written into Contents/Linux, unless null
    QTest::addColumn<QString>("infoExecutable");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("hasFile"); // ExecutableFile is not nil
    // The bundle itself is fine and just its code is not there. Code 4 covers both a name that was
    // not given and a file that does not exist.
    QTest::newRow("no executable named") << QByteArray() << QString() << 4 << false;
    QTest::newRow("executable missing") << QByteArray() << "Code.so" << 4 << false;
    // The file exists, so ExecutableFile finds it, and the failure comes from loading it. This is
    // why the code differs.
    QTest::newRow("executable not a library") << QByteArray("not ELF") << "Code.so" << 3587 << true;
}

void TestCFBundle::loadFailures()
{
    QFETCH(QByteArray, executable);
    QFETCH(QString, infoExecutable);
    QFETCH(int, code);
    QFETCH(bool, hasFile);
    TreeFixture tree;
    QByteArray body = "<dict><key>CFBundleIdentifier</key><string>org.example.broken</string>";
    // An empty name leaves the key out altogether. An empty value for the key is a case of
    // executableStaysInsideTheBundle.
    if (!infoExecutable.isEmpty())
        body += "<key>CFBundleExecutable</key><string>" + infoExecutable.toUtf8() + "</string>";
    addBundle(tree, "Broken.bundle", plist(body + "</dict>"));
    // Null means that no file is written, which gives the row where the dictionary names a file
    // that is missing.
    if (!executable.isNull())
        tree.write("Broken.bundle/Contents/Linux/" + infoExecutable.toUtf8(), executable);
    const CFURL url{FolderItem::fromPath(tree.path("Broken.bundle"))};
    const std::shared_ptr<CFBundle> bundle = CFBundle::NewCFBundleFromURL(&url);
    QVERIFY(!bundle->IsNULL());
    // ExecutableFile answers by whether the file is there and does not look at its content.
    QCOMPARE(bundle->ExecutableFile() != nullptr, hasFile);
    QVERIFY(!bundle->Load()); // the reason is dropped, and nothing leaks
    QVERIFY(!bundle->FunctionPointerForName(QStringLiteral("anything")));

    // Load() just says yes or no, so the C call is made directly to see the reason behind it.
    CFErrorRef error = nullptr;
    // Reference() gives a pointer to const, which the C type does not have, so the const is cast
    // away.
    QVERIFY(!CFBundleLoadExecutableAndReturnError(static_cast<CFBundleRef>(const_cast<void *>(bundle->Reference())),
                                                  &error));
    QVERIFY(error);
    QCOMPARE(CFErrorGetCode(error), CFIndex(code));
    // The message must name the bundle, so that a user can tell which one failed.
    QVERIFY(CFString(CFErrorCopyDescription(error), true).StringValue().contains(QStringLiteral("Broken.bundle")));
    // The caller owns the error, and cleanup() would count it as left alive.
    CFRelease(error);
}

void TestCFBundle::executableStaysInsideTheBundle_data()
{
    // A name with a path in it, or a symbolic link, would load code from
    // elsewhere: the bundle then has no executable at all. Links that stay
    // inside the bundle are followed.
    QTest::addColumn<QByteArray>("name");   // CFBundleExecutable
    QTest::addColumn<QByteArray>("layout"); // of Contents/Linux
    QTest::addColumn<bool>("loads");
    // This is a library that does load, so the row with the absolute path fails because of where
    // the file lies and not because of what it is.
    const QByteArray outside = QFile::encodeName(testBundlePath()) + "/Contents/Linux/TestBundle.so";
    // Seen from Contents/Linux, three steps up lead through Contents and Sneaky.bundle to the
    // folder that holds the bundle.
    QTest::newRow("path up and out") << QByteArray("../../../Test.so") << QByteArray() << false;
    QTest::newRow("absolute path") << outside << QByteArray() << false;
    // Names the Contents folder, which is inside the bundle but is not a file in Linux.
    QTest::newRow("..") << QByteArray("..") << QByteArray() << false;
    // Added to the folder, an empty name would give the folder itself.
    QTest::newRow("empty name") << QByteArray("") << QByteArray() << false;
    QTest::newRow("link to a library outside") << QByteArray("Code.so") << QByteArray("link out") << false;
    // The name is harmless and the file exists in the folder behind the link, so looking at the
    // name alone or at the last part of the path would not be enough.
    QTest::newRow("Linux folder a link outside") << QByteArray("TestBundle.so") << QByteArray("folder link out")
                                                 << false;
    QTest::newRow("link that stays inside") << QByteArray("Code.so") << QByteArray("link in") << true;
}

void TestCFBundle::executableStaysInsideTheBundle()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, layout);
    QFETCH(bool, loads);
    const QByteArray library = QFile::encodeName(testBundlePath()) + "/Contents/Linux/TestBundle.so";
    TreeFixture tree;
    addBundle(tree, "Sneaky.bundle", plist("<dict><key>CFBundleExecutable</key><string>" + name + "</string></dict>"));
    const QByteArray codeFolder = tree.path("Sneaky.bundle/Contents/Linux");
    // The layouts without a branch here leave Linux empty, so their rows rest on the name alone.
    if (layout == "link out") {
        QCOMPARE(::symlink(library.constData(), (codeFolder + "/Code.so").constData()), 0);
    } else if (layout == "folder link out") {
        // A link cannot be made over an existing folder. Removing it works because addBundle left
        // it empty.
        QCOMPARE(::rmdir(codeFolder.constData()), 0);
        QCOMPARE(::symlink(parentFolder(library).constData(), codeFolder.constData()), 0);
    } else if (layout == "link in") {
        // The library is copied into the bundle, since a link to the original would lead outside
        // again.
        QFile source(QFile::decodeName(library));
        QVERIFY(source.open(QIODevice::ReadOnly));
        tree.write("Sneaky.bundle/Contents/Library/Code.so", source.readAll());
        // The target is read from the folder of the link, so ../Library means Contents/Library,
        // still inside the bundle.
        QCOMPARE(::symlink("../Library/Code.so", (codeFolder + "/Code.so").constData()), 0);
    }
    const CFURL url{FolderItem::fromPath(tree.path("Sneaky.bundle"))};
    const std::shared_ptr<CFBundle> bundle = CFBundle::NewCFBundleFromURL(&url);
    // The bundle opens in every row. It is its code that is refused, not the bundle.
    QVERIFY(!bundle->IsNULL());
    // The file, the loading and the symbol must agree, so no refused library can come in through
    // one of the other calls.
    QCOMPARE(bundle->ExecutableFile() != nullptr, loads);
    QCOMPARE(bundle->Load(), loads);
    const auto twice =
        reinterpret_cast<int (*)(int)>(bundle->FunctionPointerForName(QStringLiteral("BWTestBundleTwice")));
    QCOMPARE(twice != nullptr, loads);
    if (twice)
        QCOMPARE(twice(4), 8);
}

void TestCFBundle::propertyLists_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("value");
    // Two named entities and a numbered one: 233 is the code of the letter e with an acute accent.
    QTest::newRow("string") << QByteArray("<string>a &lt;b&gt; &#233;</string>")
                            << QVariant(QString::fromUtf8("a <b> \u00e9"));
    QTest::newRow("empty string") << QByteArray("<string/>") << QVariant(QString(""));
    QTest::newRow("CDATA") << QByteArray("<string><![CDATA[<x>]]></string>") << QVariant(QStringLiteral("<x>"));
    // Spaces around the number are ignored, but not other text, as "integer with text" below
    // shows.
    QTest::newRow("negative integer") << QByteArray("<integer> -12 </integer>") << QVariant(qint64(-12));
    QTest::newRow("hex integer") << QByteArray("<integer>0x10</integer>") << QVariant(qint64(16));
    QTest::newRow("smallest integer") << QByteArray("<integer>-9223372036854775808</integer>")
                                      << QVariant(std::numeric_limits<qint64>::min());
    // Unsigned values keep their 64 bits in a signed number.
    QTest::newRow("2^63") << QByteArray("<integer>9223372036854775808</integer>")
                          << QVariant(std::numeric_limits<qint64>::min());
    // This is 2^64 - 1, all 64 bits set, which reads as -1.
    QTest::newRow("largest unsigned integer") << QByteArray("<integer>18446744073709551615</integer>")
                                              << QVariant(qint64(-1));
    // One less than all bits set, so -2. Hexadecimal numbers use the full 64 bits too.
    QTest::newRow("largest unsigned hex integer") << QByteArray("<integer>0xFFFFFFFFFFFFFFFE</integer>")
                                                  << QVariant(qint64(-2));
    QTest::newRow("real") << QByteArray("<real>-2.5e3</real>") << QVariant(-2500.0);
    QTest::newRow("false") << QByteArray("<false/>") << QVariant(false);
    QTest::newRow("nested") << QByteArray("<array><dict><key>k</key><array/></dict><true/></array>")
                            << QVariant(QVariantList{QVariant::fromValue(VariantDictionary()), true});
    QTest::newRow("empty data") << QByteArray("<data></data>") << QVariant(QByteArray(""));
}

void TestCFBundle::propertyLists()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariant, value);
    QString problem;
    const QVariant parsed = parse(plist(body), &problem);
    // Checked before the value, so a refused list shows its reason rather than a missing value.
    QCOMPARE(problem, QString());
    // Just the row "nested" starts like this. Its expected value holds an empty dictionary, so the
    // entry k is looked up here instead of comparing the whole.
    if (body.startsWith("<array><dict>")) {
        // A dictionary variant compares by entries: check the shape.
        const QVariantList list = parsed.toList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].value<VariantDictionary>().value(QStringLiteral("k")), QVariant(QVariantList()));
        QCOMPARE(list[1], QVariant(true));
    } else {
        QCOMPARE(parsed, value);
    }
}

void TestCFBundle::badPropertyLists_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << QByteArray() << "Premature end";
    // The old text form of property lists is not read. It fails as XML, with a message that gives
    // the line.
    QTest::newRow("not XML") << QByteArray("{ a = b; }") << "Line";
    // The XML is in order, but the outer plist element is missing.
    QTest::newRow("other root") << QByteArray("<dict/>") << "not a property list";
    QTest::newRow("no value") << plist("") << "holds no value";
    QTest::newRow("two values") << plist("<true/><false/>") << "more than one value";
    QTest::newRow("unknown element") << plist("<set/>") << "unknown element";
    QTest::newRow("key without value") << plist("<dict><key>k</key></dict>") << "has no value";
    QTest::newRow("value without key") << plist("<dict><string>v</string></dict>") << "without <key>";
    QTest::newRow("element in a string") << plist("<string>a<b/></string>") << "Line";
    // This is 2^64, one above the largest number that propertyLists accepts.
    QTest::newRow("integer too large") << plist("<integer>18446744073709551616</integer>") << "64-bit integer";
    // One below the smallest accepted number, -2^63.
    QTest::newRow("integer too small") << plist("<integer>-9223372036854775809</integer>") << "64-bit integer";
    // The digits at the start must not be taken for the whole value.
    QTest::newRow("integer with text") << plist("<integer>12abc</integer>") << "64-bit integer";
    QTest::newRow("real with text") << plist("<real>1.5x</real>") << "not a number";
    QTest::newRow("date without zone") << plist("<date>2001-01-01T00:00:00</date>") << "date";
    // Four characters would be a fitting length for Base64, so it is the characters themselves
    // that are refused.
    QTest::newRow("data not Base64") << plist("<data>!!!!</data>") << "Base64";
    QTest::newRow("text in true") << plist("<true>yes</true>") << "Boolean";
    QTest::newRow("unclosed") << QByteArray("<plist><array><true/>") << "Line";
    QTest::newRow("undeclared entity") << plist("<string>&nope;</string>") << "Line";
    // DTDs are not processed: declared entities are never expanded, and
    // references to entities of an external DTD are not read as "".
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The same reference to e is used with different DOCTYPE lines, so the rows differ in how e is
    // declared, or not declared.
    const QByteArray body = "<plist version=\"1.0\"><string>&e;</string></plist>\n";
    QTest::newRow("entity declared") << head + "<!DOCTYPE plist [<!ENTITY e \"xx\">]>\n" + body << "internal subset";
    QTest::newRow("entity declared in a DOCTYPE with an external DTD")
        << head + "<!DOCTYPE plist SYSTEM \"PropertyList.dtd\" [<!ENTITY e \"xx\">]>\n" + body << "internal subset";
    QTest::newRow("external entity declared")
        << head + "<!DOCTYPE plist [<!ENTITY e SYSTEM \"/etc/hostname\">]>\n" + body << "internal subset";
    // Nothing is declared that could be expanded, but the internal subset alone is enough for a
    // refusal.
    QTest::newRow("internal subset without entities")
        << head + "<!DOCTYPE plist [<!ELEMENT plist ANY>]>\n<plist><true/></plist>" << "internal subset";
    // Naming an external DTD is not refused as such. The message is about e, whose declaration
    // would be in a file that is not read.
    QTest::newRow("entity of an external DTD in a string")
        << head + "<!DOCTYPE plist SYSTEM \"PropertyList.dtd\">\n" + body << "\"e\" is not declared";
    // Between values the reference is no part of a string. It must not be skipped there, or the
    // array would seem to hold just true.
    QTest::newRow("entity of an external DTD between values")
        << head + "<!DOCTYPE plist SYSTEM \"PropertyList.dtd\">\n<plist><array>&e;<true/></array></plist>"
        << "\"e\" is not declared";
    // The arrays are not closed. The message is about the depth and not about the missing end, so
    // the limit has to act while the list is read, before its end is reached.
    QByteArray deep;
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    QTest::newRow("nested too deeply") << plist(deep) << "too deeply";
}

void TestCFBundle::badPropertyLists()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, problem);
    // Filled by parse() when the text is refused. A text that was accepted would leave it empty
    // and give a valid variant.
    QString told;
    QVERIFY(!parse(xml, &told).isValid());
    QVERIFY2(told.contains(problem), qPrintable(told));
    // Whatever the reason, the message must also say on which line the trouble was found.
    QVERIFY(told.contains(QStringLiteral("Line ")));
}

// Both a real bundle and an empty one throw, so the answer does not depend on whether there is a
// bundle or whether the resource exists.
void TestCFBundle::resourceAlwaysThrows()
{
    const std::shared_ptr<CFBundle> bundle = Carbon::Bundle();
    QVERIFY_THROWS_EXCEPTION(RuntimeException,
                             (void)bundle->Resource(QStringLiteral("x"), QStringLiteral("txt"), QString()));
    QVERIFY_THROWS_EXCEPTION(RuntimeException, (void)CFBundle(nullptr, false).Resource({}, {}, {}));
}

// Runs without a graphical session. The include below brings in the code that Qt generates for the
// class, which is needed because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestCFBundle)
#include "tst_cfbundle.moc"
