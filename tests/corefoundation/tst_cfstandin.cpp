// The Core Foundation stand-in's C API: the object model, the exported
// constants and the conversions the wrappers rely on.

#include "CFStandIn.h"
#include "LiveObjects.h"

#include <QTest>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Releases what a Create call returned when the scope ends.
class Owned
{
public:
    // Takes over the reference without retaining it, so the object passed in must carry a retain
    // the caller is ready to give up. Wrapping a borrowed reference such as kCFNull would release
    // a count nobody here took.
    explicit Owned(CFTypeRef ref) : mRef(ref) {}
    ~Owned()
    {
        // A Create or Copy call that refuses its input returns null, and CFRelease must not be
        // handed null, so an Owned around a failed call ends without releasing.
        if (mRef)
            CFRelease(mRef);
    }
    // A copy would hold the same pointer and release it a second time at its own scope end, so one
    // Owned stands for exactly one retain.
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    // The result is borrowed: it carries no extra retain and is valid while this Owned lives.
    // CFTypeRef points to const, so the const has to be cast away before the pointer can become a
    // mutable reference type. Nothing checks that T fits the object; the caller picks it.
    template <class T = CFTypeRef>
    [[nodiscard]] T get() const
    {
        return static_cast<T>(const_cast<void *>(mRef));
    }

private:
    CFTypeRef mRef;
};

// The caller owns the result, which is why the tests wrap it in Owned at once.
CFStringRef makeString(const char *utf8)
{
    return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
}

QByteArray utf8Of(CFStringRef string)
{
    // The length counts UTF-16 units, not bytes, so it can't size the buffer. "gr\xc3\xbc\xc3\x9f"
    // has 4 units but 6 bytes.
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    CFIndex size = 0;
    // With a null buffer the call just measures, leaving the needed byte count in size; the second
    // call then writes into a buffer of exactly that size. The array has an explicit length, so an
    // embedded NUL survives.
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &size);
    QByteArray bytes(size, '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8 *>(bytes.data()), size,
                     &size);
    return bytes;
}

} // namespace

class TestCFStandIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after each data row, not just once per test function.
    // By the time cleanup checks, the test function has returned and its Owned locals have
    // released their objects, even when a failed QVERIFY returned early.
    void init() { mLive.start(); }
    void cleanup() { mLive.check(); }

    void constantsAreExportedDataSymbols_data();
    void constantsAreExportedDataSymbols();
    void retainAndReleaseFromTwoThreads();
    void typeRegistry();
    void numberConversions_data();
    void numberConversions();
    void numbersEqualByValue();
    void stringsAreStrictUtf8();
    void stringBytesKeepEveryCharacter();
    void collectionsRetainWhatTheyHold();
    void dictionaryFindsKeysByValue();
    void misuseChangesNothing();
    void errorDescriptions();

private:
    // Carries the state from init to cleanup, so it has to be a member rather than a local of
    // either.
    LiveObjects mLive;
};

void TestCFStandIn::constantsAreExportedDataSymbols_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qulonglong>("objectType"); // 0: not an object reference

    QTest::newRow("true") << QByteArray("kCFBooleanTrue") << qulonglong(CFBooleanGetTypeID());
    QTest::newRow("false") << QByteArray("kCFBooleanFalse") << qulonglong(CFBooleanGetTypeID());
    QTest::newRow("NaN") << QByteArray("kCFNumberNaN") << qulonglong(CFNumberGetTypeID());
    QTest::newRow("-inf") << QByteArray("kCFNumberNegativeInfinity") << qulonglong(CFNumberGetTypeID());
    QTest::newRow("+inf") << QByteArray("kCFNumberPositiveInfinity") << qulonglong(CFNumberGetTypeID());
    QTest::newRow("null") << QByteArray("kCFNull") << qulonglong(CFNullGetTypeID());
    // This constant is a plain floating-point number and the callback rows below are structs. Type
    // 0 keeps the test from reading their first bytes as an object pointer.
    QTest::newRow("1904") << QByteArray("kCFAbsoluteTimeIntervalSince1904") << qulonglong(0);
    QTest::newRow("array callbacks") << QByteArray("kCFTypeArrayCallBacks") << qulonglong(0);
    QTest::newRow("key callbacks") << QByteArray("kCFTypeDictionaryKeyCallBacks") << qulonglong(0);
    QTest::newRow("value callbacks") << QByteArray("kCFTypeDictionaryValueCallBacks") << qulonglong(0);
}

void TestCFStandIn::constantsAreExportedDataSymbols()
{
    QFETCH(QByteArray, name);
    QFETCH(qulonglong, objectType);

    // Looked up by name in the library, as a bundle's data symbols are.
    Dl_info info{};
    // The address of a function known to be in the library leads to the path of the file it was
    // loaded from, so no path is fixed in the test.
    QVERIFY(dladdr(reinterpret_cast<void *>(&CFRetain), &info) != 0);
    // RTLD_NOLOAD gives a handle to the copy that is already mapped and fails if there is none, so
    // the lookup can't bring in a second copy with constants of its own.
    void *library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    QVERIFY(library);
    void *symbol = dlsym(library, name.constData());
    // This drops just the reference dlopen added. The test itself still uses the library, so it
    // stays mapped and symbol can be read afterwards.
    dlclose(library);
    QVERIFY2(symbol, name.constData());
    if (objectType != 0) {
        // dlsym gives the address of the variable, not its value. One dereference is needed to
        // reach the object that the constant refers to.
        const CFTypeRef object = *static_cast<const CFTypeRef *>(symbol);
        QVERIFY(object);
        QCOMPARE(CFGetTypeID(object), objectType);
    }
}

void TestCFStandIn::retainAndReleaseFromTwoThreads()
{
    const Owned string(makeString("shared"));
    constexpr int kRounds = 200000;
    // The lambda captures string by reference, which holds because both threads are joined before
    // string leaves scope. Each round takes one retain and gives it back, so the count of the
    // shared object must end where it began, whatever the interleaving.
    auto churn = [&] {
        for (int i = 0; i < kRounds; ++i) {
            CFRetain(string.get());
            // Objects made and dropped beside the shared one exercise the
            // final release on both threads at once.
            const void *values[] = {kCFBooleanTrue};
            // The array callbacks retain kCFBooleanTrue and release it again when the array goes,
            // so the count of that shared constant is contended by both threads as well.
            CFArrayRef array = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
            CFRelease(array);
            CFRelease(string.get());
        }
    };
    std::thread first(churn);
    std::thread second(churn);
    // Both joins must come before the count is read. Until then a thread may still be between its
    // retain and its release, and the count could be above 1.
    first.join();
    second.join();
    // The one left is the retain held by string. A lost update among the 400000 retain and release
    // pairs would show up as another number.
    QCOMPARE(CFGetRetainCount(string.get()), CFIndex(1));
}

void TestCFStandIn::typeRegistry()
{
    // Pairs each type ID with the name the registry has to report for it. The loop below checks
    // that the IDs are non-zero, differ from one another and lead back to these names.
    const struct
    {
        CFTypeID id;
        const char *name;
    } types[] = {
        {CFNullGetTypeID(), "CFNull"},         {CFBooleanGetTypeID(), "CFBoolean"},
        {CFNumberGetTypeID(), "CFNumber"},     {CFDateGetTypeID(), "CFDate"},
        {CFDataGetTypeID(), "CFData"},         {CFStringGetTypeID(), "CFString"},
        {CFLocaleGetTypeID(), "CFLocale"},     {CFArrayGetTypeID(), "CFArray"},
        {CFDictionaryGetTypeID(), "CFDictionary"}, {CFErrorGetTypeID(), "CFError"},
    };
    QSet<CFTypeID> seen;
    for (const auto &type : types) {
        // Zero is kept free as the ID of no type: CFGetTypeID gives it for null, and the data rows
        // above use it to mean "not an object".
        QVERIFY(type.id != 0);
        QVERIFY2(!seen.contains(type.id), type.name);
        seen.insert(type.id);
        // A Copy function hands over a retain, so the description needs an Owned just like a
        // created object.
        const Owned name(CFCopyTypeIDDescription(type.id));
        QCOMPARE(utf8Of(name.get<CFStringRef>()), QByteArray(type.name));
    }
    // ID 0 and an ID far beyond the registered ones must give null rather than a placeholder text.
    // With nothing returned there is nothing to release.
    QVERIFY(!CFCopyTypeIDDescription(0));
    QVERIFY(!CFCopyTypeIDDescription(100000));
}

void TestCFStandIn::numberConversions_data()
{
    // The type and target columns hold raw CFNumberType codes, spelled out in the row names. Just
    // one of integer and real matters in a row, depending on whether the source type is a float;
    // the other stays 0.
    QTest::addColumn<int>("type");
    QTest::addColumn<qlonglong>("integer"); // the value of an integer type
    QTest::addColumn<double>("real");       // the value of a float type
    QTest::addColumn<int>("target");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("exact");

    QTest::newRow("SInt64 -1 to SInt32") << 4 << -1LL << 0.0 << 3 << -1.0 << true;
    // Narrowing an integer keeps the low bits and reports the loss. The low 32 bits of 2^40 are
    // all zero, which makes the expected value 0.
    QTest::newRow("long 2^40 to SInt32") << 10 << (1LL << 40) << 0.0 << 3 << 0.0 << false;
    // 300 is 256 + 44, so the low byte that remains is 44.
    QTest::newRow("SInt32 300 to SInt8") << 3 << 300LL << 0.0 << 1 << 44.0 << false;
    // 2^53 + 1 needs 54 significant bits and a double has 53, so it rounds to the even neighbour
    // 2^53 and counts as inexact.
    QTest::newRow("SInt64 2^53+1 to Float64") << 4 << (1LL << 53) + 1 << 0.0 << 6 << 0x1p53 << false;
    QTest::newRow("int 7 to Float32") << 9 << 7LL << 0.0 << 12 << 7.0 << true;
    // The fraction is cut off toward zero, which loses 0.5; 3.0 in the next row has no fraction
    // and converts exactly.
    QTest::newRow("double 0.5 to SInt32") << 6 << 0LL << 0.5 << 3 << 0.0 << false;
    QTest::newRow("double 3 to SInt8") << 6 << 0LL << 3.0 << 1 << 3.0 << true;
    // A float source outside the integer range stops at the nearest limit, here -32768, whereas an
    // integer source wraps to its low bits. NaN has no nearest limit and becomes 0.
    QTest::newRow("double -1e300 to SInt16") << 6 << 0LL << -1e300 << 2 << -32768.0 << false;
    QTest::newRow("double NaN to SInt64") << 6 << 0LL << double(NAN) << 4 << 0.0 << false;
    QTest::newRow("double 1e300 to Float32") << 6 << 0LL << 1e300 << 5 << double(INFINITY) << false;
    // Widening a float is exact, so the expected value is the double nearest to nothing but 0.1f
    // itself. Writing plain 0.1 would name a different number.
    QTest::newRow("Float32 0.1 to Float64") << 5 << 0LL << double(0.1f) << 6 << double(0.1f) << true;
}

void TestCFStandIn::numberConversions()
{
    QFETCH(int, type);
    QFETCH(qlonglong, integer);
    QFETCH(double, real);
    QFETCH(int, target);
    QFETCH(double, expected);
    QFETCH(bool, exact);

    // Eight bytes hold the widest type used in the rows. CFNumberCreate reads as many bytes as the
    // type code calls for, so the value must first be stored in the matching width.
    unsigned char in[8] = {};
    const bool isFloat = type == 5 || type == 6 || type == 12 || type == 13 || type == 16;
    if (type == 5 || type == 12) {
        const float v = float(real);
        std::memcpy(in, &v, sizeof v);
    } else if (isFloat) {
        std::memcpy(in, &real, sizeof real);
    } else if (type == 3 || type == 9) {
        const qint32 v = qint32(integer);
        std::memcpy(in, &v, sizeof v);
    } else {
        std::memcpy(in, &integer, sizeof integer);
    }
    const Owned number(CFNumberCreate(nullptr, type, in));
    QVERIFY(number.get());
    // The number has to remember the type code it was made with, so int (9) must not come back as
    // SInt32 (3) although both are 4 bytes wide.
    QCOMPARE(CFNumberGetType(number.get<CFNumberRef>()), CFNumberType(type));
    QCOMPARE(bool(CFNumberIsFloatType(number.get<CFNumberRef>())), isFloat);

    unsigned char out[8] = {};
    // The return value says whether the conversion was lossless. The buffer is expected to be
    // filled either way, which is why the value is checked below for inexact rows too.
    QCOMPARE(bool(CFNumberGetValue(number.get<CFNumberRef>(), target, out)), exact);
    double result = 0;
    switch (target) {
    case 1:
        // The byte is reinterpreted as signed, so that a negative SInt8 would not read as a value
        // above 127.
        result = qint8(out[0]);
        break;
    case 2: {
        qint16 v;
        std::memcpy(&v, out, sizeof v);
        result = v;
        break;
    }
    case 3: {
        qint32 v;
        std::memcpy(&v, out, sizeof v);
        result = v;
        break;
    }
    case 4: {
        qint64 v;
        std::memcpy(&v, out, sizeof v);
        result = double(v);
        break;
    }
    case 5:
    case 12: {
        float v;
        std::memcpy(&v, out, sizeof v);
        result = v;
        break;
    }
    default:
        std::memcpy(&result, out, sizeof result);
    }
    QCOMPARE(result, expected);
}

void TestCFStandIn::numbersEqualByValue()
{
    const qint32 one32 = 1;
    const double oneDouble = 1.0;
    const double half = 0.5;
    const Owned a(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one32));
    const Owned b(CFNumberCreate(nullptr, kCFNumberFloat64Type, &oneDouble));
    const Owned c(CFNumberCreate(nullptr, kCFNumberFloat64Type, &half));
    QVERIFY(CFEqual(a.get(), b.get()));
    // Objects that are equal must hash alike, or a dictionary would miss a key that was stored as
    // an integer and looked up as a double.
    QCOMPARE(CFHash(a.get()), CFHash(b.get()));
    QVERIFY(!CFEqual(a.get(), c.get()));
    // A number always equals itself, NaN included.
    const double nan = std::nan("");
    const Owned otherNaN(CFNumberCreate(nullptr, kCFNumberFloat64Type, &nan));
    QVERIFY(CFEqual(kCFNumberNaN, otherNaN.get()));
    QVERIFY(!CFEqual(kCFNumberPositiveInfinity, kCFNumberNegativeInfinity));
    // 17 lies past the last CFNumberType code, so no number may be made from it.
    QVERIFY(!CFNumberCreate(nullptr, 17, &one32));
}

void TestCFStandIn::stringsAreStrictUtf8()
{
    const char invalid[] = "ab\xff\xfe";
    // The length 4 is passed explicitly and leaves out the literal's terminating NUL. The bytes
    // 0xff and 0xfe can't occur in UTF-8, so the whole string is refused, valid "ab" included.
    QVERIFY(!CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(invalid), 4, kCFStringEncodingUTF8,
                                     false));
    const char truncated[] = "\xe2\x82"; // the first two bytes of a three-byte character
    QVERIFY(!CFStringCreateWithCString(nullptr, truncated, kCFStringEncodingUTF8));
    // The bytes are plain ASCII, so it is the encoding code alone that gets this string refused.
    QVERIFY(!CFStringCreateWithCString(nullptr, "latin", 0x0201));

    const Owned string(makeString("gr\xc3\xbc\xc3\x9f"));
    // The text takes 6 bytes and its terminating NUL a seventh. A buffer of 6 must therefore fail,
    // while 7 is just enough.
    char small[6];
    QVERIFY(!CFStringGetCString(string.get<CFStringRef>(), small, sizeof small, kCFStringEncodingUTF8));
    char exact[7];
    QVERIFY(CFStringGetCString(string.get<CFStringRef>(), exact, sizeof exact, kCFStringEncodingUTF8));
    QCOMPARE(QByteArray(exact), QByteArray("gr\xc3\xbc\xc3\x9f"));
}

void TestCFStandIn::stringBytesKeepEveryCharacter()
{
    // An embedded NUL, a leading byte-order mark and a character outside
    // the BMP (a surrogate pair in UTF-16).
    const QByteArray text("\xef\xbb\xbf" "a\0b\xf0\x9f\x98\x80", 10);
    const Owned string(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.constData()),
                                               text.size(), kCFStringEncodingUTF8, false));
    QVERIFY(string.get());
    // The byte-order mark, "a", NUL and "b" are one unit each and the last character is two: 6
    // units from 10 bytes.
    QCOMPARE(CFStringGetLength(string.get<CFStringRef>()), CFIndex(6));
    QCOMPARE(utf8Of(string.get<CFStringRef>()), text);

    // A buffer that can't take the whole last character gets none of it.
    UInt8 buffer[8];
    CFIndex used = 0;
    const CFIndex converted = CFStringGetBytes(string.get<CFStringRef>(), CFRangeMake(0, 6), kCFStringEncodingUTF8, 0,
                                               false, buffer, sizeof buffer, &used);
    // The first four units take 3 + 1 + 1 + 1 = 6 bytes. The last character needs 4 more and 2 are
    // free, so the call stops before it and reports 4 units and 6 bytes.
    QCOMPARE(converted, CFIndex(4));
    QCOMPARE(used, CFIndex(6));
}

void TestCFStandIn::collectionsRetainWhatTheyHold()
{
    const Owned element(makeString("element"));
    {
        const void *values[] = {element.get(), element.get()};
        const Owned array(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
        // The same object sits in the array twice and is retained once per slot: 1 + 2 = 3.
        QCOMPARE(CFGetRetainCount(element.get()), CFIndex(3));
        const Owned copy(CFArrayCreateMutableCopy(nullptr, 0, array.get<CFArrayRef>()));
        // The copy shares the elements but retains them for itself, adding 2 more. Removing one
        // slot from it below gives one back, 5 to 4.
        QCOMPARE(CFGetRetainCount(element.get()), CFIndex(5));
        CFArrayRemoveValueAtIndex(copy.get<CFMutableArrayRef>(), 0);
        QCOMPARE(CFGetRetainCount(element.get()), CFIndex(4));
        QVERIFY(!CFEqual(array.get(), copy.get()));
        CFArrayAppendValue(copy.get<CFMutableArrayRef>(), element.get());
        // Arrays are equal by content, so a mutable copy equals the immutable original again once
        // both hold the same two elements.
        QVERIFY(CFEqual(array.get(), copy.get()));
    }
    QCOMPARE(CFGetRetainCount(element.get()), CFIndex(1));
    {
        const Owned dictionary(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(dictionary.get<CFMutableDictionaryRef>(), element.get(), element.get());
        // The object serves as key and as value, and each role holds a retain: 1 + 2 = 3.
        QCOMPARE(CFGetRetainCount(element.get()), CFIndex(3));
        CFDictionarySetValue(dictionary.get<CFMutableDictionaryRef>(), element.get(), kCFNull);
        // Setting an existing key swaps the value and releases the old one, while the key keeps
        // its single retain: 3 - 1 = 2.
        QCOMPARE(CFGetRetainCount(element.get()), CFIndex(2));
    }
    QCOMPARE(CFGetRetainCount(element.get()), CFIndex(1));
}

void TestCFStandIn::dictionaryFindsKeysByValue()
{
    const Owned key(makeString("key"));
    // A separate object with the same text, so finding the entry through it shows that keys are
    // matched by content, not by address.
    const Owned sameText(makeString("key"));
    const Owned other(makeString("other"));
    const void *keys[] = {key.get(), other.get(), sameText.get()};
    const void *values[] = {kCFBooleanFalse, kCFNull, kCFBooleanTrue};
    // The third entry's key equals the first's: it replaces that value.
    const Owned dictionary(CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks));
    QCOMPARE(CFDictionaryGetCount(dictionary.get<CFDictionaryRef>()), CFIndex(2));
    QCOMPARE(CFDictionaryGetValue(dictionary.get<CFDictionaryRef>(), sameText.get()), kCFBooleanTrue);
    QVERIFY(CFDictionaryContainsValue(dictionary.get<CFDictionaryRef>(), kCFNull));
    // kCFBooleanFalse belonged to the first entry and must be gone after the replacement, not
    // merely hidden behind the newer value.
    QVERIFY(!CFDictionaryContainsValue(dictionary.get<CFDictionaryRef>(), kCFBooleanFalse));

    const Owned copy(CFDictionaryCreateMutableCopy(nullptr, 0, dictionary.get<CFDictionaryRef>()));
    QVERIFY(CFEqual(dictionary.get(), copy.get()));
    CFDictionaryRemoveValue(copy.get<CFMutableDictionaryRef>(), key.get());
    QVERIFY(!CFDictionaryContainsKey(copy.get<CFDictionaryRef>(), key.get()));
    // The removal touched the copy alone, so the two now differ. A copy sharing its storage with
    // the original would still be equal.
    QVERIFY(!CFEqual(dictionary.get(), copy.get()));
}

void TestCFStandIn::misuseChangesNothing()
{
    const UInt8 bytes[] = {1, 2, 3};
    const Owned immutable(CFDataCreate(nullptr, bytes, 3));
    // The cast gets an immutable object past the compiler, so the refusal has to come from the
    // call itself at run time.
    CFDataAppendBytes(static_cast<CFMutableDataRef>(const_cast<void *>(immutable.get())), bytes, 3);
    QCOMPARE(CFDataGetLength(immutable.get<CFDataRef>()), CFIndex(3));

    const Owned data(CFDataCreateMutable(nullptr, 4));
    CFDataAppendBytes(data.get<CFMutableDataRef>(), bytes, 3);
    // The range covers offsets 2 and 3 but the data ends after offset 2. The call is ignored as a
    // whole; clipping it to the end would leave 2 bytes.
    CFDataDeleteBytes(data.get<CFMutableDataRef>(), CFRangeMake(2, 2)); // beyond the end
    // 3 + 3 = 6 bytes exceed the capacity of 4, and nothing is appended, not even the one byte
    // that would fit.
    CFDataAppendBytes(data.get<CFMutableDataRef>(), bytes, 3);          // beyond the capacity
    QCOMPARE(CFDataGetLength(data.get<CFDataRef>()), CFIndex(3));

    const Owned array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(array.get<CFMutableArrayRef>(), nullptr);
    // The null was not stored, so index 0 is out of range, and such a read gives null instead of
    // failing.
    QVERIFY(!CFArrayGetValueAtIndex(array.get<CFArrayRef>(), 0));
    QCOMPARE(CFArrayGetCount(array.get<CFArrayRef>()), CFIndex(0));
    QCOMPARE(CFGetTypeID(nullptr), CFTypeID(0));
}

void TestCFStandIn::errorDescriptions()
{
    const Owned posix(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr));
    const Owned description(CFErrorCopyDescription(posix.get<CFErrorRef>()));
    // Only the end is compared, which leaves the wording before the system's own error text open.
    QVERIFY(utf8Of(description.get<CFStringRef>()).endsWith(std::strerror(2)));

    const Owned text(makeString("Disk on fire"));
    // A description supplied in the user info is returned as it stands, in place of one built from
    // domain and code.
    const void *keys[] = {kCFErrorLocalizedDescriptionKey};
    const void *values[] = {text.get()};
    const Owned info(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                        &kCFTypeDictionaryValueCallBacks));
    const Owned domain(makeString("Example"));
    const Owned error(CFErrorCreate(nullptr, domain.get<CFStringRef>(), -36, info.get<CFDictionaryRef>()));
    const Owned localized(CFErrorCopyDescription(error.get<CFErrorRef>()));
    QCOMPARE(utf8Of(localized.get<CFStringRef>()), QByteArray("Disk on fire"));
    QCOMPARE(CFErrorGetCode(error.get<CFErrorRef>()), CFIndex(-36));
    QVERIFY(CFEqual(CFErrorGetDomain(error.get<CFErrorRef>()), domain.get()));
}

// Runs the tests with a QCoreApplication, so no display is needed. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCFStandIn)
#include "tst_cfstandin.moc"
