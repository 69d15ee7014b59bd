// The wrapper base: ownership of the reference, the type check, the factory,
// identity and equality, and the neutral results of an empty wrapper.

#include "CFArray.h"
#include "CFBoolean.h"
#include "CFData.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFMutableArray.h"
#include "CFMutableData.h"
#include "CFMutableDictionary.h"
#include "CFMutableString.h"
#include "CFNull.h"
#include "CFNumber.h"
#include "CFRange.h"
#include "CFString.h"
#include "CFStringRetain.h"
#include "FrameworkErrors.h"
#include "LiveObjects.h"

#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace CoreFoundation;

namespace {

// A new object of the named kind, owned by the caller.
CFTypeRef makeObject(const QString &kind)
{
    // Each branch hands back one retain, so callers can release whatever they get without knowing
    // the kind.
    if (kind == QLatin1String("string"))
        return CFStringCreateWithCString(nullptr, "text", kCFStringEncodingUTF8);
    if (kind == QLatin1String("array"))
        return CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    if (kind == QLatin1String("mutable array"))
        return CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // A capacity of 0 means no limit, not an object that can hold nothing.
    if (kind == QLatin1String("mutable data"))
        return CFDataCreateMutable(nullptr, 0);
    if (kind == QLatin1String("mutable dictionary"))
        return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (kind == QLatin1String("mutable string"))
        return CFStringCreateMutable(nullptr, 0);
    if (kind == QLatin1String("data"))
        return CFDataCreate(nullptr, nullptr, 0);
    if (kind == QLatin1String("dictionary"))
        return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks);
    if (kind == QLatin1String("number")) {
        const qint32 five = 5;
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &five);
    }
    if (kind == QLatin1String("date"))
        return CFDateCreate(nullptr, 0.0);
    // The null object is a shared constant and not created here. The extra retain makes it fit the
    // rule that the caller releases the result.
    if (kind == QLatin1String("null"))
        return CFRetain(kCFNull);
    if (kind == QLatin1String("error"))
        return CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr);
    if (kind == QLatin1String("locale"))
        return CFLocaleCopyCurrent();
    // A kind misspelled in a data row ends here; factoryPicksTheClass stops on the null before it
    // uses the object.
    return nullptr;
}

QString wrapperClass(const CFType *wrapper)
{
    // Most derived first.
    if (dynamic_cast<const CFMutableArray *>(wrapper))
        return QStringLiteral("CFMutableArray");
    // A CFMutableArray passes this cast as well, so asking for it first is what keeps it from
    // being reported as CFArray. The same holds for data, dictionary and string below.
    if (dynamic_cast<const CFArray *>(wrapper))
        return QStringLiteral("CFArray");
    if (dynamic_cast<const CFMutableData *>(wrapper))
        return QStringLiteral("CFMutableData");
    if (dynamic_cast<const CFData *>(wrapper))
        return QStringLiteral("CFData");
    if (dynamic_cast<const CFMutableDictionary *>(wrapper))
        return QStringLiteral("CFMutableDictionary");
    if (dynamic_cast<const CFDictionary *>(wrapper))
        return QStringLiteral("CFDictionary");
    if (dynamic_cast<const CFMutableString *>(wrapper))
        return QStringLiteral("CFMutableString");
    if (dynamic_cast<const CFString *>(wrapper))
        return QStringLiteral("CFString");
    if (dynamic_cast<const CFNumber *>(wrapper))
        return QStringLiteral("CFNumber");
    if (dynamic_cast<const CFDate *>(wrapper))
        return QStringLiteral("CFDate");
    if (dynamic_cast<const CFNull *>(wrapper))
        return QStringLiteral("CFNull");
    if (dynamic_cast<const CFBoolean *>(wrapper))
        return QStringLiteral("CFBoolean");
    // Reached by a plain base wrapper and also by a null pointer, for which each dynamic_cast
    // gives null.
    return QStringLiteral("CFType");
}

// What action writes to standard error.
QByteArray standardErrorOf(const std::function<void()> &action)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture";
    // Text still buffered from before must go to the real standard error, or it would end up in
    // the captured output.
    std::fflush(stderr);
    // Redirecting the descriptor instead of the C stream also catches output that bypasses stdio.
    // The duplicate keeps the original target reachable until it is put back.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    action();
    // Flushed once more before the descriptor is switched back, so that what action left in the
    // buffer lands in the file and not on the real standard error.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    // The descriptor number has its old target again; without this close each call would leak one
    // descriptor.
    close(saved);
    // The duplicated descriptor shares its offset with the file, which stands at the end after
    // writing. Reading without the seek would find nothing.
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestCFType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Start and check bracket each data row by itself, so an object left over is reported against
    // the row that made it. Wrappers local to the test are already destroyed when cleanup runs.
    void init() { mLive.start(); }
    void cleanup() { mLive.check(); }

    void wrapperOwnsOneRetain_data();
    void wrapperOwnsOneRetain();
    void extraRetainAndRelease();
    void factoryPicksTheClass_data();
    void factoryPicksTheClass();
    void factoryGivesSharedBooleans();
    void typeMismatch_data();
    void typeMismatch();
    void identityAndValueEquality();
    void emptyWrapperIsNeutral();
    void descriptions();
    void showWritesToStandardError();
    void rangesAndStringRetain();

private:
    LiveObjects mLive;
};

void TestCFType::wrapperOwnsOneRetain_data()
{
    // The four rows cross borrowed and owned references with direct construction and the factory,
    // since both ways must follow the same ownership rule.
    QTest::addColumn<bool>("hasOwnership");
    QTest::addColumn<bool>("viaFactory");

    QTest::newRow("borrowed") << false << false;
    QTest::newRow("owned") << true << false;
    QTest::newRow("borrowed, factory") << false << true;
    QTest::newRow("owned, factory") << true << true;
}

void TestCFType::wrapperOwnsOneRetain()
{
    QFETCH(bool, hasOwnership);
    QFETCH(bool, viaFactory);

    const CFTypeRef ref = makeObject(QStringLiteral("string"));
    if (hasOwnership)
        CFRetain(ref); // the retain handed over to the wrapper
    // The count is 1 for a borrowed reference and 2 for an owned one, whose second retain is meant
    // for the wrapper.
    const CFIndex before = CFGetRetainCount(ref);
    {
        std::shared_ptr<CFType> wrapper =
            viaFactory ? CFType::NewObject(ref, hasOwnership, 0) : std::make_shared<CFString>(ref, hasOwnership);
        QCOMPARE(wrapper->Reference(), ref);
        // A borrowed reference is retained by the wrapper, 1 + 1 = 2; an owned one is adopted as
        // it is, 2 + 0 = 2. Either way the wrapper ends up holding one retain.
        QCOMPARE(wrapper->RefCount(), before + (hasOwnership ? 0 : 1));
        QCOMPARE(wrapper->debugRefCount(), wrapper->RefCount());
        QCOMPARE(CFType::RefCount(ref), wrapper->RefCount());
    }
    // Destroying the wrapper gives up its one retain in both cases: back to 1 when borrowed, 2 - 1
    // = 1 when owned. The test then releases the retain from makeObject.
    QCOMPARE(CFGetRetainCount(ref), before - (hasOwnership ? 1 : 0));
    CFRelease(ref);
}

void TestCFType::extraRetainAndRelease()
{
    CFString text(QStringLiteral("kept"));
    // Read rather than assumed to be 1, so the checks below depend on the differences and not on
    // how the wrapper made its string.
    const qint64 own = text.RefCount();
    text.Retain();
    QCOMPARE(text.RefCount(), own + 1);
    text.Release();
    QCOMPARE(text.RefCount(), own);
    // The wrapper's own retain is still there after a balanced pair, so the text can still be
    // read.
    QCOMPARE(text.StringValue(), QStringLiteral("kept"));

    // The static functions take a bare reference but act on the same object, so the wrapper sees
    // the count change.
    CFType::Retain(text.Reference());
    QCOMPARE(text.RefCount(), own + 1);
    CFType::Release(text.Reference());
    QCOMPARE(text.RefCount(), own);
    // nil is ignored.
    CFType::Retain(nullptr);
    CFType::Release(nullptr);
    QCOMPARE(CFType::RefCount(nullptr), 0);
}

void TestCFType::factoryPicksTheClass_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mutability");
    QTest::addColumn<QString>("expected");

    QTest::newRow("array 0") << "array" << 0 << "CFArray";
    // Mutability 0 gives the immutable wrapper even though the object itself could be changed.
    QTest::newRow("mutable array 0") << "mutable array" << 0 << "CFArray";
    QTest::newRow("mutable array 1") << "mutable array" << 1 << "CFMutableArray";
    QTest::newRow("mutable array 2") << "mutable array" << 2 << "CFMutableArray";
    QTest::newRow("data 1") << "data" << 1 << "CFData";
    // For data, 1 still means the immutable wrapper and it takes 2 to get the mutable one, whereas
    // an array is already mutable at 1. That is also why "data 1" above is accepted for an
    // immutable object.
    QTest::newRow("mutable data 1") << "mutable data" << 1 << "CFData";
    QTest::newRow("mutable data 2") << "mutable data" << 2 << "CFMutableData";
    QTest::newRow("dictionary 1") << "dictionary" << 1 << "CFDictionary";
    QTest::newRow("mutable dictionary 2") << "mutable dictionary" << 2 << "CFMutableDictionary";
    QTest::newRow("string 1") << "string" << 1 << "CFString";
    QTest::newRow("mutable string 2") << "mutable string" << 2 << "CFMutableString";
    // A mutable wrapper of an immutable object would refuse every change.
    QTest::newRow("array 1") << "array" << 1 << "immutable";
    QTest::newRow("array 2") << "array" << 2 << "immutable";
    QTest::newRow("data 2") << "data" << 2 << "immutable";
    QTest::newRow("dictionary 2") << "dictionary" << 2 << "immutable";
    QTest::newRow("string 2") << "string" << 2 << "immutable";
    // Numbers have no mutable form, so the 2 has no influence on the class.
    QTest::newRow("number") << "number" << 2 << "CFNumber";
    QTest::newRow("date") << "date" << 0 << "CFDate";
    QTest::newRow("null") << "null" << 0 << "CFNull";
    // Errors and locales have no wrapper class of their own here and come back as the base class
    // instead of being refused.
    QTest::newRow("error") << "error" << 0 << "CFType";
    QTest::newRow("locale") << "locale" << 0 << "CFType";
}

void TestCFType::factoryPicksTheClass()
{
    QFETCH(QString, kind);
    QFETCH(int, mutability);
    QFETCH(QString, expected);

    const CFTypeRef ref = makeObject(kind);
    QVERIFY(ref);
    const CFIndex before = CFGetRetainCount(ref);
    // "immutable" is not a class name but marks the rows in which the factory has to throw.
    if (expected == QLatin1String("immutable")) {
        // With a borrowed reference the count must be unchanged after the throw, so a retain taken
        // on the way has to be undone.
        QVERIFY_THROWS_EXCEPTION(TypeMismatchException, (void)CFType::NewObject(ref, false, mutability));
        QCOMPARE(CFGetRetainCount(ref), before);
        QVERIFY_THROWS_EXCEPTION(TypeMismatchException, (void)CFType::NewObject(ref, true, mutability));
        QCOMPARE(CFGetRetainCount(ref), before); // refused: the caller still owns its retain
        // A refused call does not consume the retain it was offered, even with ownership set. This
        // is therefore the one release for the object.
        CFRelease(ref);
        return;
    }
    {
        const std::shared_ptr<CFType> wrapper = CFType::NewObject(ref, false, mutability);
        QCOMPARE(wrapperClass(wrapper.get()), expected);
        QCOMPARE(wrapper->Reference(), ref);
        QCOMPARE(wrapper->TypeID(), quint32(CFGetTypeID(ref)));
        QCOMPARE(wrapper->RefCount(), before + 1);
        // The object makes the round trip through an integer handle. The wrapper made here is a
        // temporary that is gone at the end of the statement, so it doesn't disturb the count
        // checked after the block.
        QCOMPARE(CFType::FromHandle(qint64(quintptr(ref)))->Reference(), ref);
        // The base class knows no conversion for its object, so it yields an invalid QVariant.
        if (expected == QLatin1String("CFType"))
            QVERIFY(!wrapper->VariantValue().isValid());
    }
    QCOMPARE(CFGetRetainCount(ref), before);
    CFRelease(ref);

    // Without an object there is no type to choose by, so the result is an empty base wrapper for
    // whatever mutability the row has.
    const std::shared_ptr<CFType> none = CFType::NewObject(nullptr, false, mutability);
    QCOMPARE(wrapperClass(none.get()), QStringLiteral("CFType"));
    QVERIFY(none->IsNULL());
}

void TestCFType::factoryGivesSharedBooleans()
{
    // Fetched before the counts are read, so that retains held by the shared wrappers are already
    // part of the baseline.
    const std::shared_ptr<CFBoolean> sharedTrue = CFBoolean::GetTrue();
    const std::shared_ptr<CFBoolean> sharedFalse = CFBoolean::GetFalse();
    QCOMPARE(sharedTrue->Reference(), kCFBooleanTrue);
    QCOMPARE(sharedFalse->Reference(), kCFBooleanFalse);
    const CFIndex trueCount = CFGetRetainCount(kCFBooleanTrue);
    const CFIndex falseCount = CFGetRetainCount(kCFBooleanFalse);
    for (int round = 0; round < 2; ++round) {
        // Comparing the shared pointers checks for the very same wrapper, not just for one around
        // the same constant. The second round shows that repeated calls don't add up.
        QCOMPARE(CFType::NewObject(kCFBooleanTrue, false, 0), sharedTrue);
        QCOMPARE(CFType::NewObject(kCFBooleanFalse, false, 0), sharedFalse);
        // The retain taken here is handed to the factory. The shared wrapper has no use for it, so
        // the factory must give it back or the count would grow by one per round.
        QCOMPARE(CFType::NewObject(CFRetain(kCFBooleanTrue), true, 0), sharedTrue);
    }
    // The retain the factory took or was handed is not kept by anyone.
    QCOMPARE(CFGetRetainCount(kCFBooleanTrue), trueCount);
    QCOMPARE(CFGetRetainCount(kCFBooleanFalse), falseCount);
}

void TestCFType::typeMismatch_data()
{
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hasOwnership");
    QTest::addColumn<quint32>("expectedType");

    QTest::newRow("array from string") << "CFArray" << "string" << false << quint32(CFArrayGetTypeID());
    QTest::newRow("owned string as number") << "CFNumber" << "string" << true << quint32(CFNumberGetTypeID());
    // The type ID is the same for mutable and immutable strings, so the error names the plain
    // string type.
    QTest::newRow("mutable string from array") << "CFMutableString" << "array" << false
                                               << quint32(CFStringGetTypeID());
    // A plain wrapper expects ID 0, which no object has, so constructing one directly around an
    // object is refused. Base wrappers for errors and locales come from the factory.
    QTest::newRow("plain wrapper") << "CFType" << "number" << false << quint32(0);
}

void TestCFType::typeMismatch()
{
    QFETCH(QString, wrapper);
    QFETCH(QString, kind);
    QFETCH(bool, hasOwnership);
    QFETCH(quint32, expectedType);

    const CFTypeRef ref = makeObject(kind);
    // Built from the live object, because its address differs from run to run. The address appears
    // as upper-case hexadecimal after "&h", the type IDs as decimals.
    const QString message = QStringLiteral("CFTypeRef &h%1 has CFTypeID %2; CFTypeID %3 was expected.")
                                .arg(QString::number(quintptr(ref), 16).toUpper())
                                .arg(CFGetTypeID(ref))
                                .arg(expectedType);
    try {
        std::unique_ptr<CFType> made;
        if (wrapper == QLatin1String("CFArray"))
            made = std::make_unique<CFArray>(ref, hasOwnership);
        else if (wrapper == QLatin1String("CFNumber"))
            made = std::make_unique<CFNumber>(ref, hasOwnership);
        else if (wrapper == QLatin1String("CFMutableString"))
            made = std::make_unique<CFMutableString>(ref, hasOwnership);
        else
            made = std::make_unique<CFType>(ref, hasOwnership);
        // Reached when the constructor accepts the wrong type; QFAIL records the failure and
        // returns from the test.
        QFAIL("no type-mismatch error");
    } catch (const TypeMismatchException &error) {
        QCOMPARE(error.message(), message);
    }
    // The wrapper adopted nothing: the caller still holds its one retain.
    QCOMPARE(CFGetRetainCount(ref), CFIndex(1));
    // Needed in the owned row too: the failed constructor must leave the offered retain with the
    // caller, otherwise this would release a dead object.
    CFRelease(ref);
}

void TestCFType::identityAndValueEquality()
{
    // Two separate objects with equal text, next to firstAgain, a second wrapper around the first
    // object. Together they tell identity and value equality apart.
    const auto first = std::make_shared<CFString>(QStringLiteral("same"));
    const auto second = std::make_shared<CFString>(QStringLiteral("same"));
    const CFString different(QStringLiteral("different"));
    const std::shared_ptr<CFType> firstAgain = CFType::NewObject(first->Reference(), false, 0);

    QVERIFY(*first == *firstAgain);
    QVERIFY(first->Equals(firstAgain.get()));
    QCOMPARE(first->Operator_Compare(firstAgain.get()), 0);

    // The == operator asks for the same object, Equals for the same value, so this pair differs
    // under one and matches under the other. Equal values must also share a hash.
    QVERIFY(!(*first == *second));
    QVERIFY(first->Equals(second.get()));
    QCOMPARE(first->Hash(), second->Hash());
    QVERIFY(!first->Equals(&different));
    // The order is the order of the objects' addresses.
    const bool firstIsLower = quintptr(first->Reference()) < quintptr(second->Reference());
    // Which object lies lower in memory is up to the allocator, so the expected order is worked
    // out at run time instead of being written down.
    QCOMPARE(*first < *second, firstIsLower);
    QCOMPARE(first->Operator_Compare(second.get()) < 0, firstIsLower);

    const std::shared_ptr<CFType> empty = CFType::NewObject(nullptr, false, 0);
    const std::shared_ptr<CFType> otherEmpty = CFType::NewObject(nullptr, false, 0);
    QVERIFY(*empty == nullptr);
    QVERIFY(!(*first == nullptr));
    // A wrapper with an object sorts after nil, which gives a fixed 1 and needs no address.
    QCOMPARE(first->Operator_Compare(nullptr), 1);
    // An empty wrapper counts as equal to nil and to another empty wrapper, but not to one that
    // holds an object, whichever side it is on.
    QVERIFY(empty->Equals(nullptr));
    QVERIFY(!first->Equals(nullptr));
    QVERIFY(!empty->Equals(first.get()));
    QVERIFY(!first->Equals(empty.get()));
    QVERIFY(empty->Equals(otherEmpty.get()));
}

void TestCFType::emptyWrapperIsNeutral()
{
    // Ownership and mutability are both set on purpose: with no object there is nothing to adopt,
    // refuse or release later.
    const std::shared_ptr<CFType> empty = CFType::NewObject(nullptr, true, 2);
    QVERIFY(empty->IsNULL());
    QCOMPARE(empty->TypeID(), 0u);
    QCOMPARE(empty->Hash(), 0u);
    QCOMPARE(empty->RefCount(), 0);
    QCOMPARE(empty->Description(), QString());
    QVERIFY(!empty->VariantValue().isValid());
    QVERIFY(!empty->Operator_Convert());
    // With no object to count for, both calls have no effect; RefCount above reports 0 for the
    // same reason.
    empty->Retain();
    empty->Release();
    // Not even a line break may appear, although Show ends the text of a real object with one.
    QCOMPARE(standardErrorOf([&] { empty->Show(); }), QByteArray());
    // Only nil passes the check of a plain wrapper.
    const CFType plain(nullptr, false);
    QVERIFY(plain.IsNULL());
}

void TestCFType::descriptions()
{
    QCOMPARE(CFType::TypeDescription(quint32(CFStringGetTypeID())), QStringLiteral("CFString"));
    QCOMPARE(CFType::TypeDescription(quint32(CFDictionaryGetTypeID())), QStringLiteral("CFDictionary"));
    // ID 0 and an unregistered ID give an empty string, where the C function underneath returns
    // null.
    QCOMPARE(CFType::TypeDescription(0), QString());
    QCOMPARE(CFType::TypeDescription(99999), QString());

    const CFString text(QStringLiteral("described"));
    QCOMPARE(text.Description(), QStringLiteral("described"));
    const CFNumber number(QVariant(42));
    // Just the value part is looked for, so the rest of the description may vary.
    QVERIFY2(number.Description().contains(QLatin1String("value = 42")), qPrintable(number.Description()));
}

void TestCFType::showWritesToStandardError()
{
    const CFString text(QStringLiteral("shown \u00e9"));
    // The expected bytes show two things: U+00E9 is written as the UTF-8 pair c3 a9, whatever the
    // locale, and Show adds the line break itself.
    QCOMPARE(standardErrorOf([&] { text.Show(); }), QByteArray("shown \xc3\xa9\n"));
}

void TestCFType::rangesAndStringRetain()
{
    // A range is a plain pair of numbers: a negative location and the largest 32-bit length are
    // stored unchanged, with no check or clipping.
    const CFRange range = CFRangeMake(-1, 2147483647);
    QCOMPARE(range.location, CFIndex(-1));
    QCOMPARE(range.length, CFIndex(2147483647));

    QVERIFY(!CFStringRetain(nullptr));
    const CFString text(QStringLiteral("borrowed"));
    // The helper returns the pointer it was given after adding a retain, so the count is 2: one
    // for the wrapper and one for owned. Null passes through as null.
    const CFStringRef owned = CFStringRetain(static_cast<CFStringRef>(text.Reference()));
    QCOMPARE(static_cast<CFTypeRef>(owned), text.Reference());
    QCOMPARE(text.RefCount(), 2);
    // Gives back the helper's retain alone; text drops its own when it goes out of scope.
    CFRelease(owned);
}

QTEST_GUILESS_MAIN(TestCFType)
#include "tst_cftype.moc"
