// The value wrappers: booleans, numbers, dates, byte data, strings, null and
// errors, with their conversions to the framework's own types.

#include "CFBoolean.h"
#include "CFData.h"
#include "CFDate.h"
#include "CFError.h"
#include "CFMutableData.h"
#include "CFMutableString.h"
#include "CFNull.h"
#include "CFNumber.h"
#include "CFString.h"
#include "FrameworkErrors.h"
#include "LiveObjects.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <cstring>

using namespace CoreFoundation;

// Checks the value wrappers by building each from a Qt value or a raw reference, then comparing
// the type, value and QVariant that come back. A slot whose name has a _data twin runs once for
// each row of that table, with the columns fetched by name. The other slots run once and cover
// shared constants, copies, reference counts and empty wrappers. The slots share nothing but
// mLive, which init() starts and cleanup() checks around each run, so they can run in any order.
class TestCFValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() and cleanup() around each data row, not once per function. The wrappers
    // local to a test function are destroyed before cleanup() runs, so the check sees the state
    // after they are gone.
    void init() { mLive.start(); }
    void cleanup() { mLive.check(); }

    void booleans();
    void numbersFromVariants_data();
    void numbersFromVariants();
    void unsupportedVariantIsATypeMismatch_data();
    void unsupportedVariantIsATypeMismatch();
    void numberValueByTypeCode_data();
    void numberValueByTypeCode();
    void specialNumbersAreShared();
    void datesRoundTrip_data();
    void datesRoundTrip();
    void datesOfTheSystem();
    void datesBeyondTheCalendar_data();
    void datesBeyondTheCalendar();
    void dataHoldsBytes();
    void mutableData_data();
    void mutableData();
    void mutableDataCopies();
    void stringsRoundTrip_data();
    void stringsRoundTrip();
    void mutableStrings();
    void nullIsOneObject();
    void errors();

private:
    LiveObjects mLive;
};

void TestCFValues::booleans()
{
    // The dereference matters: without it the cast would test whether the shared_ptr is set, and
    // the check on GetFalse() would fail.
    QVERIFY(static_cast<bool>(*CFBoolean::GetTrue()));
    QVERIFY(!static_cast<bool>(*CFBoolean::GetFalse()));
    // Compares the two shared pointers, so this asks for one and the same wrapper from both calls
    // and not just for equal values.
    QCOMPARE(CFBoolean::GetTrue(), CFBoolean::GetTrue());
    QCOMPARE(CFBoolean::GetTrue()->VariantValue(), QVariant(true));
    QCOMPARE(CFBoolean::GetFalse()->VariantValue(), QVariant(false));

    // Get makes a new wrapper of the same constant every time.
    const std::shared_ptr<CFBoolean> made = CFBoolean::Get(true);
    // The first check compares pointers and the second compares what the wrappers hold: different
    // wrappers, equal content.
    QVERIFY(made != CFBoolean::GetTrue());
    QVERIFY(*made == *CFBoolean::GetTrue());
    // A wrapper around no object at all reads as false.
    QVERIFY(!static_cast<bool>(CFBoolean(nullptr, false)));
}

// The type column holds CFNumberType codes: 3 and 4 are the 32-bit and 64-bit integers, 5 and 6
// the 32-bit and 64-bit floats. The value column is kept apart from the input because the type may
// change on the way: a float goes in and a double comes out.
void TestCFValues::numbersFromVariants_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<qint64>("type");
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("int64Value");
    QTest::addColumn<qint64>("integerValue");
    QTest::addColumn<double>("doubleValue");

    QTest::newRow("qlonglong -1") << QVariant(-1LL) << qint64(4) << false << QVariant(-1LL) << qint64(-1) << qint64(-1)
                                  << -1.0;
    // Int64Value keeps the whole number while IntegerValue is expected to be 0, which is what the
    // low 32 bits of 2^40 hold.
    QTest::newRow("qlonglong 2^40") << QVariant(1LL << 40) << qint64(4) << false << QVariant(1LL << 40)
                                    << qint64(1LL << 40) << qint64(0) << 0x1p40;
    QTest::newRow("int 7") << QVariant(7) << qint64(3) << false << QVariant(7) << qint64(7) << qint64(7) << 7.0;
    QTest::newRow("double 0.5") << QVariant(0.5) << qint64(6) << true << QVariant(0.5) << qint64(0) << qint64(0)
                                << 0.5;
    // The conversion to an integer cuts towards zero, giving -2 where rounding down would give -3.
    // The number -2.25 is exact as a float, so widening it to double changes nothing and the
    // comparison can be exact.
    QTest::newRow("float -2.25") << QVariant(-2.25f) << qint64(5) << true << QVariant(-2.25) << qint64(-2)
                                 << qint64(-2) << -2.25;
}

void TestCFValues::numbersFromVariants()
{
    QFETCH(QVariant, input);
    QFETCH(qint64, type);
    QFETCH(bool, isFloat);
    QFETCH(QVariant, value);
    QFETCH(qint64, int64Value);
    QFETCH(qint64, integerValue);
    QFETCH(double, doubleValue);

    const CFNumber number(input);
    QCOMPARE(number.Type(), type);
    QCOMPARE(number.IsFloat(), isFloat);
    // The type is compared on its own because QVariant's comparison converts between number types:
    // an int 7 and a qlonglong 7 count as equal.
    QCOMPARE(number.Value().typeId(), value.typeId());
    QCOMPARE(number.Value(), value);
    QCOMPARE(number.VariantValue(), value);
    QCOMPARE(number.Int64Value(), int64Value);
    QCOMPARE(number.IntegerValue(), integerValue);
    QCOMPARE(number.DoubleValue(), doubleValue);
}

// QVariant itself could turn "12", true and 12u into a number. The rows require the constructor to
// go by the stored type and refuse them, along with the invalid variant.
void TestCFValues::unsupportedVariantIsATypeMismatch_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::newRow("string") << QVariant(QStringLiteral("12"));
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("unsigned") << QVariant(12u);
    QTest::newRow("nil") << QVariant();
}

void TestCFValues::unsupportedVariantIsATypeMismatch()
{
    QFETCH(QVariant, input);
    // The exception is caught by hand because its message is examined too; it has to be empty.
    // Without a throw, QFAIL records the failure and returns from the function.
    try {
        const CFNumber number(input);
        QFAIL("no type-mismatch error");
    } catch (const TypeMismatchException &error) {
        QCOMPARE(error.message(), QString());
    }
}

// A row fills either stored or real, depending on its type code, and leaves the other at zero. An
// invalid QVariant in the value column means that Value() gives nothing back.
void TestCFValues::numberValueByTypeCode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("stored"); // integer types
    QTest::addColumn<double>("real");   // float types
    QTest::addColumn<QVariant>("value");

    QTest::newRow("SInt8") << 1 << qint64(-3) << 0.0 << QVariant(-3);
    QTest::newRow("CFIndex") << 14 << qint64(5) << 0.0 << QVariant(5);
    // The type code decides here, not the number alone: 2^40 stored as a long gives no value, yet
    // the same 2^40 stored as a long long below comes back whole.
    QTest::newRow("long beyond 32 bits is lossy") << 10 << (qint64(1) << 40) << 0.0 << QVariant();
    QTest::newRow("NSInteger beyond 32 bits is lossy") << 15 << qint64(-(qint64(1) << 33)) << 0.0 << QVariant();
    QTest::newRow("long long") << 11 << (qint64(1) << 40) << 0.0 << QVariant(1LL << 40);
    // The float nearest to 0.1 is not the double nearest to 0.1, so the expected value takes the
    // same detour through float.
    QTest::newRow("float") << 12 << qint64(0) << double(0.1f) << QVariant(double(0.1f));
    QTest::newRow("double") << 13 << qint64(0) << 2.25 << QVariant(2.25);
    QTest::newRow("CGFloat") << 16 << qint64(0) << -0.75 << QVariant(-0.75);
}

// CFNumberCreate reads its number through an untyped pointer and trusts the type code for the
// width. The buffer therefore has to be filled in the exact format that the code announces.
void TestCFValues::numberValueByTypeCode()
{
    QFETCH(int, type);
    QFETCH(qint64, stored);
    QFETCH(double, real);
    QFETCH(QVariant, value);

    unsigned char buffer[8] = {};
    if (type == 12) {
        // The column holds a double, whose first four bytes are not the same number as a float. It
        // has to be converted before its bytes are copied.
        const float f = float(real);
        std::memcpy(buffer, &f, sizeof f);
    } else if (type == 13 || type == 16) {
        std::memcpy(buffer, &real, sizeof real);
    } else if (type == 1) {
        // One byte holds the whole number: -3 becomes 0xFD.
        buffer[0] = static_cast<unsigned char>(qint8(stored));
    } else {
        // Codes 10, 11, 14 and 15 end up here and are all given as eight-byte integers.
        std::memcpy(buffer, &stored, sizeof stored);
    }
    // The reference comes from a Create call, so it is ours to give away and true goes with it.
    // The tests that wrap constants such as kCFNull pass false.
    const std::shared_ptr<CFType> wrapper = CFType::NewObject(CFNumberCreate(nullptr, type, buffer), true, 0);
    // The factory returns the base type, so the cast shows that it chose CFNumber for this object.
    // A null result stops at QVERIFY before it is dereferenced.
    const auto *number = dynamic_cast<const CFNumber *>(wrapper.get());
    QVERIFY(number);
    QCOMPARE(number->Type(), qint64(type));
    QCOMPARE(number->Value().typeId(), value.typeId());
    QCOMPARE(number->Value(), value);
}

void TestCFValues::specialNumbersAreShared()
{
    // This compares shared pointers. Comparing the numbers would fail, because NaN is not equal to
    // itself; the next line uses isnan for the same reason.
    QCOMPARE(CFNumber::NaN(), CFNumber::NaN());
    QVERIFY(std::isnan(CFNumber::NaN()->DoubleValue()));
    QCOMPARE(CFNumber::NegativeInfinity()->DoubleValue(), -INFINITY);
    QCOMPARE(CFNumber::PositiveInfinity()->DoubleValue(), double(INFINITY));
    QCOMPARE(CFNumber::PositiveInfinity(), CFNumber::PositiveInfinity());
    QVERIFY(CFNumber::NaN()->IsFloat());
    // The factory wraps the same constant object, in a wrapper of its own.
    const std::shared_ptr<CFType> wrapped = CFType::NewObject(kCFNumberNaN, false, 0);
    QVERIFY(*wrapped == *CFNumber::NaN());
    // The conversion gives both sides the same pointer type, so the comparison is between the
    // addresses of the two wrappers.
    QVERIFY(wrapped != std::shared_ptr<CFType>(CFNumber::NaN()));
}

void TestCFValues::datesRoundTrip_data()
{
    // The rows vary the offset from UTC, including ones that are not whole hours. The milliseconds
    // show that fractions of a second survive.
    QTest::addColumn<QDateTime>("date");

    const QDate day(2024, 2, 29);
    const QTime time(23, 59, 59, 123);
    QTest::newRow("UTC") << QDateTime(day, time, QTimeZone::utc());
    QTest::newRow("-12:00") << QDateTime(day, time, QTimeZone(-12 * 3600));
    // The minus sign covers the half hour as well: -(3 * 3600 + 1800) is -12600 seconds, while -3
    // * 3600 + 1800 would mean -02:30.
    QTest::newRow("-03:30") << QDateTime(day, time, QTimeZone(-(3 * 3600 + 1800)));
    QTest::newRow("+05:45") << QDateTime(day, time, QTimeZone(5 * 3600 + 45 * 60));
    QTest::newRow("+14:00") << QDateTime(day, time, QTimeZone(14 * 3600));
    // In UTC this is 22:59:59.999, or -3600001 milliseconds from 1970, so a negative count with a
    // fraction has to survive.
    QTest::newRow("before 1970, +01:00") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone(3600));
    // Nine o'clock at +09:00 is midnight UTC, which puts this date one millisecond after the start
    // of 1904.
    QTest::newRow("1904, +09:00") << QDateTime(QDate(1904, 1, 1), QTime(9, 0, 0, 1), QTimeZone(9 * 3600));
    QTest::newRow("local") << QDateTime(QDate(2031, 7, 4), QTime(6, 30), Qt::LocalTime);
}

void TestCFValues::datesRoundTrip()
{
    QFETCH(QDateTime, date);

    const CFDate cfDate(date);
    // Qt counts milliseconds from 1970 and CFDate counts seconds from 2001, so the sum is divided
    // by 1000 and then shifted by the 978307200 seconds between the two. At this size doubles lie
    // up to about half a microsecond apart, hence the tolerance of 1e-6.
    const double expected = double(date.toMSecsSinceEpoch()) / 1000.0 - kCFAbsoluteTimeIntervalSince1970;
    QVERIFY2(std::abs(cfDate.AbsoluteTime() - expected) < 1e-6, qPrintable(QString::number(cfDate.AbsoluteTime())));

    const auto back = static_cast<QDateTime>(cfDate);
    QCOMPARE(back, date); // the same instant
    QCOMPARE(back.toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
    // The offset that went in is not kept: the date comes back in local time for each row.
    QCOMPARE(back.timeSpec(), Qt::LocalTime);
    QCOMPARE(cfDate.VariantValue().toDateTime(), date);
}

void TestCFValues::datesOfTheSystem()
{
    // From 1904 to 2001 there are 97 years with 25 leap days, which is 35430 days of 86400
    // seconds.
    QCOMPARE(CFDate::AbsoluteTimeIntervalSince1904(), 3061152000.0);
    QCOMPARE(static_cast<QDateTime>(CFDate(0.0)), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    QCOMPARE(CFDate(QDateTime(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc())).AbsoluteTime(), -3061152000.0);

    // No date, or an invalid one, means now.
    const double now = CFDate::CurrentAbsoluteTime();
    // The clock moves on between the calls, so a few seconds of difference are allowed.
    QVERIFY(std::abs(CFDate().AbsoluteTime() - now) < 5);
    QVERIFY(std::abs(CFDate(QDateTime()).AbsoluteTime() - now) < 5);
    QVERIFY(std::abs(double(QDateTime::currentMSecsSinceEpoch()) / 1000 - kCFAbsoluteTimeIntervalSince1970 - now) < 5);

    const CFDate empty(nullptr, false);
    // An empty wrapper reports 0.0, which is also the time of a real date, 1 January 2001. The
    // invalid QDateTime on the next line is what tells them apart.
    QCOMPARE(empty.AbsoluteTime(), 0.0);
    QVERIFY(!static_cast<QDateTime>(empty).isValid());
}

// Seconds have to fit a signed 64-bit count of milliseconds to become a QDateTime. The value 1e16
// still fits as seconds but not as 1e19 milliseconds, while 3.2e13 seconds, about a million years,
// gives 3.2e16 and fits.
void TestCFValues::datesBeyondTheCalendar_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("valid");
    QTest::newRow("NaN") << std::nan("") << false;
    QTest::newRow("+infinity") << HUGE_VAL << false;
    QTest::newRow("-infinity") << -HUGE_VAL << false;
    QTest::newRow("2^63") << 0x1p63 << false;
    QTest::newRow("-2^63") << -0x1p63 << false;
    QTest::newRow("1e300") << 1e300 << false;
    QTest::newRow("millis past 2^63") << 1e16 << false;
    QTest::newRow("a million years ahead") << 3.2e13 << true;
    QTest::newRow("a million years back") << -3.2e13 << true;
}

void TestCFValues::datesBeyondTheCalendar()
{
    QFETCH(double, time);
    QFETCH(bool, valid);
    const CFDate date(time);
    (void)date.Hash(); // no float-to-integer overflow (checked by the sanitizer build)
    QVERIFY(!date.Description().isEmpty());
    const auto converted = static_cast<QDateTime>(date);
    QCOMPARE(converted.isValid(), valid);
    QCOMPARE(date.VariantValue().toDateTime().isValid(), valid);
    // The way back makes sense for valid dates alone, since a CFDate made from an invalid
    // QDateTime holds the current time.
    if (valid)
        QCOMPARE(CFDate(converted).AbsoluteTime(), time);

    // Equal dates hash alike; the sign of zero doesn't count.
    QCOMPARE(CFDate(0.0).Hash(), CFDate(-0.0).Hash());
}

void TestCFValues::dataHoldsBytes()
{
    // The length is given because the first byte is NUL, where a plain C string would end. The
    // byte 0xff is not valid UTF-8, so the data cannot have passed through text.
    const QByteArray bytes("\0\x01\xff zero", 8);
    const CFData data(bytes);
    QCOMPARE(data.Data(), bytes);
    QCOMPARE(data.VariantValue(), QVariant(bytes));

    // The braces keep this a variable; with round brackets the line would declare a function.
    const CFData none(QByteArray{});
    QVERIFY(!none.IsNULL());
    QCOMPARE(none.Data().size(), 0);

    // No bytes and no object are different: Data() is empty in both cases, and IsNULL() alone
    // tells them apart.
    const CFData missing(std::nullopt);
    QVERIFY(missing.IsNULL());
    QCOMPARE(missing.Data().size(), 0);
}

// Each row starts from "abcdef" and applies one operation. Columns that the operation does not use
// are zero or null.
void TestCFValues::mutableData_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("bytes"); // a null QByteArray stands for a nil pointer
    QTest::addColumn<qint64>("newLength");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("outOfBounds");

    // A default QByteArray is null, while QByteArray("") is empty but not null. The test passes a
    // nil pointer for the first and a real one for the second.
    const QByteArray none;
    QTest::newRow("append bytes") << "append" << qint64(0) << qint64(0) << QByteArray("gh") << qint64(2)
                                  << QByteArray("abcdefgh") << false;
    // With a nil pointer the length of 3 counts for nothing and the data stays as it is.
    QTest::newRow("append nil pointer") << "append" << qint64(0) << qint64(0) << none << qint64(3)
                                        << QByteArray("abcdef") << false;
    QTest::newRow("append empty text") << "text" << qint64(0) << qint64(0) << QByteArray("") << qint64(0)
                                       << QByteArray("abcdef") << false;
    // The explicit lengths carry the NUL in the middle. The four bytes are appended as they stand,
    // with no terminator, so six bytes become ten.
    QTest::newRow("append text") << "text" << qint64(0) << qint64(0) << QByteArray("\xc3\xa9\x00x", 4) << qint64(0)
                                 << QByteArray("abcdef\xc3\xa9\x00x", 10) << false;
    QTest::newRow("delete middle") << "delete" << qint64(1) << qint64(2) << none << qint64(0) << QByteArray("adef")
                                   << false;
    QTest::newRow("delete to end") << "delete" << qint64(4) << qint64(2) << none << qint64(0) << QByteArray("abcd")
                                   << false;
    QTest::newRow("replace longer") << "replace" << qint64(1) << qint64(2) << QByteArray("XYZ") << qint64(3)
                                    << QByteArray("aXYZdef") << false;
    QTest::newRow("replace with nothing") << "replace" << qint64(0) << qint64(6) << QByteArray("") << qint64(0)
                                          << QByteArray("") << false;
    // Three bytes from offset 2 are "cde", which leaves "abf". The new length of 9 is ignored
    // because there is nothing to copy from.
    QTest::newRow("replace, nil pointer deletes") << "replace" << qint64(2) << qint64(3) << none << qint64(9)
                                                  << QByteArray("abf") << false;
    // The range would end at 5 + 2 = 7, one byte past the six there are. It is refused as a whole
    // and not cut to fit.
    QTest::newRow("delete past the end") << "delete" << qint64(5) << qint64(2) << none << qint64(0)
                                         << QByteArray("abcdef") << true;
    QTest::newRow("delete before the start") << "delete" << qint64(-1) << qint64(1) << none << qint64(0)
                                             << QByteArray("abcdef") << true;
    QTest::newRow("replace past the end") << "replace" << qint64(6) << qint64(1) << QByteArray("x") << qint64(1)
                                          << QByteArray("abcdef") << true;
    QTest::newRow("append negative length") << "append" << qint64(0) << qint64(0) << QByteArray("x") << qint64(-1)
                                            << QByteArray("abcdef") << true;
}

void TestCFValues::mutableData()
{
    QFETCH(QString, operation);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, newLength);
    QFETCH(QByteArray, expected);
    QFETCH(bool, outOfBounds);

    CFMutableData data;
    data.Append("abcdef", 6);
    const void *pointer = bytes.isNull() ? nullptr : bytes.constData();
    try {
        if (operation == QLatin1String("append"))
            data.Append(pointer, newLength);
        else if (operation == QLatin1String("text"))
            data.Append(QString::fromUtf8(bytes));
        else if (operation == QLatin1String("delete"))
            data.Delete(start, length);
        else
            data.Replace(start, length, pointer, newLength);
        // Reached when nothing was thrown, so a row that expects an error fails here; the catch
        // block covers the opposite case.
        QVERIFY(!outOfBounds);
    } catch (const OutOfBoundsException &) {
        QVERIFY(outOfBounds);
    }
    // Checked after an error too: a refused operation must leave "abcdef" untouched.
    QCOMPARE(data.Data(), expected);
}

void TestCFValues::mutableDataCopies()
{
    const CFData original(QByteArray("base"));
    CFMutableData copy(&original);
    copy.Append("+", 1);
    QCOMPARE(copy.Data(), QByteArray("base+"));
    QCOMPARE(original.Data(), QByteArray("base"));

    // A null source still makes a real, empty buffer that can be appended to. The two-argument
    // form further down wraps no object at all.
    CFMutableData fromNothing(nullptr);
    QVERIFY(!fromNothing.IsNULL());
    fromNothing.Append(QStringLiteral("x"));
    QCOMPARE(fromNothing.Data(), QByteArray("x"));

    // An empty wrapper ignores every change.
    CFMutableData empty(nullptr, false);
    empty.Append("x", 1);
    // With a buffer behind it, a range past the end throws; here there is none and the call does
    // nothing.
    empty.Delete(0, 5);
    empty.Replace(0, 5, "y", 1);
    QVERIFY(empty.IsNULL());
}

void TestCFValues::stringsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("plain text");
    QTest::newRow("accents") << QStringLiteral("gr\u00fc\u00dfe \u00e9t\u00e9");
    // This character takes two UTF-16 units, so a conversion that works unit by unit would break
    // it.
    QTest::newRow("outside the BMP") << QStringLiteral("emoji \U0001F600 end");
    QTest::newRow("embedded NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("long") << QString(5000, QChar(0x4e2d));
}

void TestCFValues::stringsRoundTrip()
{
    QFETCH(QString, text);
    const CFString string(text);
    // Even a null QString makes a real string object, an empty one.
    QVERIFY(!string.IsNULL());
    QCOMPARE(string.StringValue(), text);
    QCOMPARE(string.VariantValue(), QVariant(text));

    // The cast hands out a reference of its own and the count rises to 2. The caller has to give
    // it back, which the CFRelease at the end does.
    const auto owned = static_cast<CFStringRef>(string);
    QCOMPARE(static_cast<CFTypeRef>(owned), string.Reference());
    QCOMPARE(string.RefCount(), 2);
    const CFString borrowed(owned); // retains
    QCOMPARE(string.RefCount(), 3);
    CFRelease(owned);
}

void TestCFValues::mutableStrings()
{
    CFMutableString string(QStringLiteral("Stra\u00dfe "));
    string.Append(QStringLiteral("\u00c0b"));
    QCOMPARE(string.StringValue(), QStringLiteral("Stra\u00dfe \u00c0b"));
    string.ToUppercase();
    QCOMPARE(string.StringValue(), QStringLiteral("STRASSE \u00c0B"));
    string.ToLowercase();
    QCOMPARE(string.StringValue(), QStringLiteral("strasse \u00e0b"));

    CFMutableString limited(4);
    limited.Append(QStringLiteral("abc"));
    // Three characters plus two would make five, over the limit of four. The append is refused
    // whole, so "d" does not slip in and there is still room for one more.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, limited.Append(QStringLiteral("de")));
    QCOMPARE(limited.StringValue(), QStringLiteral("abc"));
    limited.Append(QStringLiteral("d")); // up to the limit is fine
    QCOMPARE(limited.StringValue(), QStringLiteral("abcd"));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, CFMutableString(qint64{-1}));

    CFMutableString empty(nullptr, false);
    empty.Append(QStringLiteral("x"));
    empty.ToUppercase();
    QVERIFY(empty.IsNULL());
    // The cast gives a null reference here, so there is nothing to release.
    QVERIFY(!static_cast<CFStringRef>(empty));
    QCOMPARE(empty.StringValue(), QString());
}

void TestCFValues::nullIsOneObject()
{
    const std::shared_ptr<CFType> fromFactory = CFType::NewObject(kCFNull, false, 0);
    QVERIFY(dynamic_cast<const CFNull *>(fromFactory.get()));
    const CFNull empty(nullptr, false);
    // CFNull differs from the other wrappers: given no reference it stands for kCFNull, so it is
    // never null itself and equals the one from the factory.
    QCOMPARE(empty.Reference(), static_cast<CFTypeRef>(kCFNull));
    QCOMPARE(empty.Operator_Convert(), static_cast<CFTypeRef>(kCFNull));
    QVERIFY(*fromFactory == empty);
    QVERIFY(!empty.IsNULL());
    QVERIFY(empty.Description().startsWith(QLatin1String("<CFNull")));
    QVERIFY(!fromFactory->VariantValue().isValid());
}

void TestCFValues::errors()
{
    // As with other Create calls the new reference is ours, so the wrapper is told to take it
    // over.
    const CFError error(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr), true);
    QCOMPARE(error.Code(), 2);
    QCOMPARE(error.Domain(), QStringLiteral("NSPOSIXErrorDomain"));
    // The expected text is asked of the system because it varies between platforms, and only the
    // end is compared so that the description may begin with something else.
    QVERIFY2(error.Description().endsWith(QString::fromLocal8Bit(std::strerror(2))), qPrintable(error.Description()));
    QVERIFY(!error.VariantValue().isValid());

    const CFError empty(nullptr, false);
    QCOMPARE(empty.Code(), 0);
    QCOMPARE(empty.Domain(), QString());
    QCOMPARE(empty.Description(), QString());
}

// The value types need no window system, so the tests run on a core application without a GUI.
QTEST_GUILESS_MAIN(TestCFValues)
#include "tst_cfvalues.moc"
