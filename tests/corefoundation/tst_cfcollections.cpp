// Arrays and dictionaries: construction from wrappers, bounds, nil
// elements, lookups, and conversion to the framework's variants.

#include "CFArray.h"
#include "CFArrayExtension.h"
#include "CFBoolean.h"
#include "CFDictionary.h"
#include "CFMutableArray.h"
#include "CFMutableData.h"
#include "CFMutableDictionary.h"
#include "CFMutableString.h"
#include "CFNumber.h"
#include "CFString.h"
#include "FrameworkErrors.h"
#include "LiveObjects.h"
#include "VariantDictionary.h"

#include <QTest>

#include <algorithm>

using namespace CoreFoundation;

namespace {

// Hands back the base type, so the result goes into a CFTypeList or, through get(), into a setter.
// Tests often pass text("x").get() from a temporary that dies at the end of the statement, so the
// collection has to take its own retain during the call.
std::shared_ptr<CFType> text(const char *value)
{
    return std::make_shared<CFString>(QString::fromUtf8(value));
}

// Goes through QVariant, so the wrapped number converts back to a variant that compares equal to
// the same int, as in QVariant(42) for number(42).
std::shared_ptr<CFType> number(int value)
{
    return std::make_shared<CFNumber>(QVariant(value));
}

} // namespace

// Each slot builds its own collections, so the tests don't depend on one another's order. A slot
// whose name ends in _data fills the table for the slot of the same name without it, and Qt Test
// runs that slot once per row. Most checks go through the wrapper classes; raw Core Foundation
// calls are used where a test needs a structure the wrappers refuse to build, or exact control
// over who holds which reference.
class TestCFCollections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so the live
    // object check covers one row at a time. Everything a test creates must therefore be released
    // by the time its slot returns.
    void init() { mLive.start(); }
    void cleanup() { mLive.check(); }

    void arraysFromLists();
    void arrayBounds_data();
    void arrayBounds();
    void arrayRefusesNilElements();
    void arrayElementsAsWrappersAndVariants();
    void mutableArrayKeepsWhatItIsGiven();
    void mutableArrayAssignment();
    void dictionaryFromLists_data();
    void dictionaryFromLists();
    void dictionaryLookups();
    void mutableDictionary();
    void variantValueOfKeysLookupCannotFind_data();
    void variantValueOfKeysLookupCannotFind();
    void collectionsRefuseThemselves();
    void cyclesEndWalks_data();
    void cyclesEndWalks();
    void deepNesting_data();
    void deepNesting();
    void descriptionOfNestedCollections();
    void capacityIsKept();

private:
    LiveObjects mLive;
};

void TestCFCollections::arraysFromLists()
{
    // The last string is null and must still take a place, which gives the count of 3. QString
    // compares null and empty as equal, so the StringValues check below accepts either for it.
    const CFArray strings(QStringList{QStringLiteral("a"), QStringLiteral("\u00e9"), QString()});
    QCOMPARE(strings.Count(), 3);
    QCOMPARE(strings.StringValues(), (QStringList{QStringLiteral("a"), QStringLiteral("\u00e9"), QString()}));

    // An empty list makes an empty array, not an empty wrapper.
    const CFArray noWrappers(CFTypeList{});
    QVERIFY(!noWrappers.IsNULL());
    QCOMPARE(noWrappers.Count(), 0);
    const CFArray noStrings(QStringList{});
    QVERIFY(!noStrings.IsNULL());
    QCOMPARE(noStrings.Count(), 0);

    const std::shared_ptr<CFArray> clone = strings.Clone();
    // Equals and == answer different questions: a clone matches its source by Equals, while ==
    // still tells the two apart.
    QVERIFY(clone->Equals(&strings));
    QVERIFY(!(*clone == strings));
    // Cloning an empty wrapper gives another empty wrapper rather than a null pointer, so the
    // result can be used without a check.
    QVERIFY(CFArray(nullptr, false).Clone()->IsNULL());
}

void TestCFCollections::arrayBounds_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("outOfBounds");
    // The rows are written for the two-element array that arrayBounds builds, where 0 and 1 are
    // the valid indexes. Changing the number of elements there means changing the rows here.
    QTest::newRow("-1") << qint64(-1) << true;
    QTest::newRow("0") << qint64(0) << false;
    QTest::newRow("Count - 1") << qint64(1) << false;
    QTest::newRow("Count") << qint64(2) << true;
    // The low 32 bits of 1 << 40 are all zero, so an index cut down to 32 bits would turn into 0
    // and wrongly pass as valid.
    QTest::newRow("far beyond") << (qint64(1) << 40) << true;
}

void TestCFCollections::arrayBounds()
{
    QFETCH(qint64, index);
    QFETCH(bool, outOfBounds);

    CFMutableArray array(0);
    array.Append(text("x").get());
    array.Append(text("y").get());
    bool thrown = false;
    // Whether an exception is right depends on the row, so it is caught and recorded in a flag
    // instead of being demanded by a macro.
    try {
        QVERIFY(array.Value(index));
    } catch (const OutOfBoundsException &) {
        thrown = true;
    }
    QCOMPARE(thrown, outOfBounds);
    // The getter may have set the flag already; without this reset its result would hide what the
    // setter does.
    thrown = false;
    try {
        array.Value(index, text("z").get());
    } catch (const OutOfBoundsException &) {
        thrown = true;
    }
    QCOMPARE(thrown, outOfBounds);
    // CFArraySetValueAtIndex appends when the index equals the count. The wrapper must refuse that
    // case, so the row with index 2 has to leave two elements, not three.
    QCOMPARE(array.Count(), 2);

    // An empty wrapper has no elements to be out of bounds of.
    CFMutableArray empty(nullptr, false);
    // Every row's index, -1 included, gives null here and no exception; the setter below likewise
    // does nothing.
    QVERIFY(!empty.Value(index));
    empty.Value(index, text("z").get());
    QCOMPARE(empty.Count(), 0);
}

void TestCFCollections::arrayRefusesNilElements()
{
    // Nil comes in two forms: a null pointer, and a wrapper object whose handle is null. Both have
    // to be refused, so both are tried on the constructor and on Append.
    const std::shared_ptr<CFType> emptyWrapper = CFType::NewObject(nullptr, false, 0);
    // The nil element stands second, so a check of the first element alone would not be enough.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, CFArray(CFTypeList{text("a"), nullptr}));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, CFArray(CFTypeList{emptyWrapper}));

    CFMutableArray array(0);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, array.Append(nullptr));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, array.Append(emptyWrapper.get()));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, array.AppendPtr(nullptr));
    // kCFNull is a real object and is accepted. It also makes index 0 valid, so the exception on
    // the next line can only come from the nil value and not from the bounds.
    array.AppendPtr(kCFNull);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, array.Value(0, nullptr));
    // Only kCFNull is in the array: the refused calls added nothing, and the refused replacement
    // removed nothing.
    QCOMPARE(array.Count(), 1);
}

void TestCFCollections::arrayElementsAsWrappersAndVariants()
{
    const auto inner = std::make_shared<CFArray>(QStringList{QStringLiteral("in")});
    const CFArray array(CFTypeList{text("s"), number(3), CFBoolean::GetTrue(), inner});

    // The wrapper is created to match the element's type, which is why the casts to CFNumber and
    // CFArray work on a pointer to the base class.
    const std::shared_ptr<CFType> element = CFArrayExtension::CFValue(array, 1);
    QVERIFY(dynamic_cast<const CFNumber *>(element.get()));
    QCOMPARE(element->RefCount(), 2); // the array and this wrapper
    // Comparing shared pointers compares addresses, so this asks for the very wrapper that GetTrue
    // returns, not merely for an equal boolean.
    QCOMPARE(CFArrayExtension::CFValue(array, 2), std::shared_ptr<CFType>(CFBoolean::GetTrue()));
    QVERIFY(dynamic_cast<const CFArray *>(CFArrayExtension::CFValue(array, 3).get()));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, (void)CFArrayExtension::CFValue(array, 4));

    // The conversion goes down into nested collections: the inner array becomes a list inside the
    // list.
    const QVariantList expected{QStringLiteral("s"), 3, true, QVariantList{QStringLiteral("in")}};
    QCOMPARE(array.VariantValue().toList(), expected);
    // An element without a string form, here the inner array, yields an empty string instead of
    // being skipped, so positions in the result still match positions in the array.
    QCOMPARE(array.StringValues(), (QStringList{QStringLiteral("s"), QStringLiteral("3"), QStringLiteral("true"),
                                                QString()}));
}

void TestCFCollections::mutableArrayKeepsWhatItIsGiven()
{
    CFMutableArray array(0);
    QVERIFY(!array.IsNULL());
    // Holds a bare handle without a retain of its own, so that it doesn't disturb the count
    // checked below. It stays valid only because the array keeps the string.
    CFTypeRef kept = nullptr;
    {
        const std::shared_ptr<CFType> items[] = {text("/one"), text("/two"), text("/three")};
        for (const auto &item : items)
            array.Append(item.get());
        kept = items[0]->Reference();
    }
    // The callers' wrappers are gone; the array holds the only retains.
    QCOMPARE(array.Count(), 3);
    QCOMPARE(CFGetRetainCount(kept), CFIndex(1));
    const auto raw = static_cast<CFArrayRef>(array.Operator_Convert());
    QCOMPARE(CFArrayGetCount(raw), CFIndex(3));
    QCOMPARE(CFGetTypeID(CFArrayGetValueAtIndex(raw, 2)), CFStringGetTypeID());
    QCOMPARE(array.StringValues(), (QStringList{QStringLiteral("/one"), QStringLiteral("/two"),
                                                QStringLiteral("/three")}));

    // Mutability 1 gives a mutable array wrapper that can grow.
    const std::shared_ptr<CFType> again = CFType::NewObject(raw, false, 1);
    // The second wrapper is built on the same underlying array, not on a copy. Appending through
    // it therefore raises the count seen through the first one from 3 to 4.
    auto *mutableAgain = dynamic_cast<CFMutableArray *>(again.get());
    QVERIFY(mutableAgain);
    mutableAgain->Append(number(4).get());
    QCOMPARE(array.Count(), 4);
}

void TestCFCollections::mutableArrayAssignment()
{
    CFMutableArray array(0);
    array.Append(text("old").get());
    const auto replacement = text("new");
    array.Value(0, replacement.get());
    // The one-argument Value returns the raw handle, so this checks that the same object was
    // stored and not an equal copy.
    QCOMPARE(array.Value(0), replacement->Reference());
    // One retain belongs to the array and one to the wrapper held here.
    QCOMPARE(replacement->RefCount(), 2);
}

void TestCFCollections::dictionaryFromLists_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("nilAt"); // -1: no nil element
    QTest::addColumn<QString>("error");

    QTest::newRow("2 and 2") << 2 << 2 << -1 << "";
    QTest::newRow("0 and 0") << 0 << 0 << -1 << "";
    QTest::newRow("2 and 3") << 2 << 3 << -1 << "OutOfBounds";
    QTest::newRow("1 and 0") << 1 << 0 << -1 << "OutOfBounds";
    // nilAt counts through the keys first and then the values. With 2 keys, 1 is the second key
    // and 3 is the second value (2 + 1).
    QTest::newRow("nil key") << 2 << 2 << 1 << "NilObject";
    QTest::newRow("nil value") << 2 << 2 << 3 << "NilObject";
}

void TestCFCollections::dictionaryFromLists()
{
    QFETCH(int, keys);
    QFETCH(int, values);
    QFETCH(int, nilAt);
    QFETCH(QString, error);

    CFTypeList keyList;
    CFTypeList valueList;
    for (int i = 0; i < keys; ++i)
        keyList.append(nilAt == i ? nullptr : number(i));
    for (int i = 0; i < values; ++i)
        valueList.append(nilAt == keys + i ? nullptr : text("value"));
    // Each way out checks the expected error: a constructor that succeeds needs an empty one, and
    // each exception type needs its own name. A row can't pass by throwing the wrong kind.
    try {
        const CFDictionary dictionary(keyList, valueList);
        QCOMPARE(error, QString());
        QVERIFY(!dictionary.IsNULL());
        QCOMPARE(dictionary.Count(), qint64(keys));
    } catch (const OutOfBoundsException &) {
        QCOMPARE(error, QStringLiteral("OutOfBounds"));
    } catch (const NilObjectException &) {
        QCOMPARE(error, QStringLiteral("NilObject"));
    }
}

void TestCFCollections::dictionaryLookups()
{
    const CFDictionary dictionary(CFTypeList{text("name"), number(7)}, CFTypeList{number(42), CFBoolean::GetTrue()});
    QCOMPARE(dictionary.Count(), 2);

    // Keys come back in the wrapper class of their type.
    QStringList keyKinds;
    for (const auto &key : dictionary.Keys())
        keyKinds.append(dynamic_cast<const CFString *>(key.get()) ? QStringLiteral("string")
                        : dynamic_cast<const CFNumber *>(key.get()) ? QStringLiteral("number")
                                                                     : QStringLiteral("other"));
    // A dictionary promises no order for its keys, so the kinds are sorted before they are
    // compared.
    std::sort(keyKinds.begin(), keyKinds.end());
    QCOMPARE(keyKinds, (QStringList{QStringLiteral("number"), QStringLiteral("string")}));

    // Keys are found by value: a distinct but equal key works.
    const auto equalKey = text("name");
    const std::shared_ptr<CFType> value = dictionary.Value(equalKey.get());
    QVERIFY(dynamic_cast<const CFNumber *>(value.get()));
    QCOMPARE(value->VariantValue(), QVariant(42));
    QCOMPARE(dictionary.Value(number(7).get()), std::shared_ptr<CFType>(CFBoolean::GetTrue()));
    QVERIFY(dictionary.HasKey(equalKey.get()));
    QVERIFY(dictionary.HasValue(number(42).get()));
    // 7 is present as a key only; HasValue must not look among the keys.
    QVERIFY(!dictionary.HasValue(number(7).get()));

    const auto missing = text("missing");
    QVERIFY(!dictionary.Value(missing.get()));
    // Looking up a null key counts as not found and doesn't throw, unlike adding a nil element to
    // an array.
    QVERIFY(!dictionary.Value(nullptr));
    QVERIFY(!dictionary.HasKey(nullptr));
    const auto fallback = text("fallback");
    // The fallback comes back as the same wrapper, and only when the key is missing; the next line
    // shows that a stored value wins over it.
    QCOMPARE(dictionary.Lookup(missing.get(), fallback), fallback);
    QCOMPARE(dictionary.Lookup(equalKey.get(), fallback)->VariantValue(), QVariant(42));

    // The converted dictionary is keyed by variants, so a key keeps its type: the number 7 is
    // looked up as 7 and not as a string.
    const auto variants = dictionary.VariantValue().value<VariantDictionary>();
    QCOMPARE(variants.count(), 2);
    QCOMPARE(variants.value(QStringLiteral("name")), QVariant(42));
    QCOMPARE(variants.value(7), QVariant(true));

    const CFDictionary copy(&dictionary);
    QVERIFY(copy.Equals(&dictionary));
    QVERIFY(CFDictionary(nullptr).IsNULL());
    const CFDictionary empty(nullptr, false);
    QCOMPARE(empty.Count(), 0);
    QVERIFY(empty.Keys().isEmpty());
    QVERIFY(!empty.Value(equalKey.get()));
}

void TestCFCollections::mutableDictionary()
{
    CFMutableDictionary dictionary;
    QCOMPARE(dictionary.Count(), 0);
    const auto key = text("k");
    // With two arguments Value stores an entry; with one it looks a key up.
    dictionary.Value(key.get(), number(1).get());
    dictionary.Value(text("k").get(), number(2).get()); // an equal key replaces the value
    QCOMPARE(dictionary.Count(), 1);
    QCOMPARE(dictionary.Value(key.get())->VariantValue(), QVariant(2));

    dictionary.Value(key.get(), nullptr); // does nothing
    // A null key is ignored just like a null value, so the entry for "k" must still be 2
    // afterwards.
    dictionary.Value(nullptr, number(3).get());
    QCOMPARE(dictionary.Value(key.get())->VariantValue(), QVariant(2));

    // The copy has its own storage: the entry added to it brings it to 2 while the source stays at
    // 1.
    CFMutableDictionary copy(&dictionary);
    copy.Value(text("other").get(), number(4).get());
    QCOMPARE(copy.Count(), 2);
    QCOMPARE(dictionary.Count(), 1);

    copy.Remove(key.get());
    copy.Remove(nullptr);
    QCOMPARE(copy.Count(), 1);
    QVERIFY(!copy.HasKey(key.get()));
    copy.Clear();
    QCOMPARE(copy.Count(), 0);

    // Mutability 2 selects the mutable dictionary wrapper, as 1 selects the mutable array wrapper.
    const std::shared_ptr<CFType> mutableView = CFType::NewObject(dictionary.Reference(), false, 2);
    QVERIFY(dynamic_cast<CFMutableDictionary *>(mutableView.get()));

    CFMutableDictionary empty(nullptr);
    QVERIFY(empty.IsNULL());
    // Changes to an empty wrapper do nothing; they neither throw nor create a dictionary behind
    // it.
    empty.Value(key.get(), number(1).get());
    empty.Remove(key.get());
    empty.Clear();
    QCOMPARE(empty.Count(), 0);
}

void TestCFCollections::variantValueOfKeysLookupCannotFind_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("mutable string key changed") << "string";
    QTest::newRow("mutable array key grown") << "array";
}

// A key that changes after it was stored stays where its old hash put it, so looking it up fails
// even with the key object itself. The conversion to variants must therefore take keys and values
// from the entries directly; fetching each value by its key would lose this one.
void TestCFCollections::variantValueOfKeysLookupCannotFind()
{
    QFETCH(QString, key);
    CFMutableDictionary dictionary;
    const auto value = number(7);
    QVariant expectedKey;
    if (key == QLatin1String("string")) {
        // This wrapper goes away at the end of the block, but the dictionary still holds the
        // string, so the conversion further down sees its changed text.
        CFMutableString changing(QStringLiteral("k"));
        dictionary.Value(&changing, value.get());
        changing.Append(QStringLiteral(" changed")); // its hash changes with it
        QVERIFY(!dictionary.Value(&changing));
        expectedKey = QStringLiteral("k changed");
    } else {
        CFMutableArray changing(0);
        dictionary.Value(&changing, value.get());
        changing.Append(number(1).get());
        QVERIFY(!dictionary.Value(&changing));
        expectedKey = QVariantList{1};
    }
    const auto entries = dictionary.VariantValue().value<VariantDictionary>();
    // The entry must come through under the key's present contents, "k changed" or the list {1},
    // together with its value 7.
    QCOMPARE(entries.count(), 1);
    QCOMPARE(entries.value(expectedKey), QVariant(7));
}

void TestCFCollections::collectionsRefuseThemselves()
{
    CFMutableArray array(0);
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, array.Append(&array));
    // The same refusal applies to a raw handle, so the check has to compare the underlying objects
    // and not the wrappers.
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, array.AppendPtr(array.Reference()));
    // Gives the array a valid index 0, so that the call below is refused for its value and not for
    // its bounds.
    array.Append(number(1).get());
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, array.Value(0, &array));
    QCOMPARE(array.Count(), 1);

    CFMutableDictionary dictionary;
    const auto key = text("k");
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, dictionary.Value(key.get(), &dictionary));
    // A dictionary is refused as its own key as well as its own value.
    QVERIFY_THROWS_EXCEPTION(InvalidArgumentException, dictionary.Value(&dictionary, key.get()));
    QCOMPARE(dictionary.Count(), 0);
}

void TestCFCollections::cyclesEndWalks_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("array holds itself") << "array";
    QTest::newRow("dictionary value is itself") << "value";
    QTest::newRow("dictionary key is itself") << "key";
    QTest::newRow("two arrays hold each other") << "pair";
    QTest::newRow("array in a dictionary in the array") << "nested";
}

void TestCFCollections::cyclesEndWalks()
{
    QFETCH(QString, shape);
    // Made through the raw calls, which the wrappers' refusal doesn't cover,
    // twice over: two equal structures that are distinct objects.
    std::vector<CFTypeRef> made;
    // Returns the top of one structure as a borrowed reference; the reference from each create
    // call is recorded in made and released at the end of the test. Both containers are created
    // for every shape, even where only one is used, so both are recorded.
    auto build = [&shape, &made]() -> CFTypeRef {
        const CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        const CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        made.push_back(array);
        made.push_back(dictionary);
        const CFStringRef key = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingUTF8);
        CFTypeRef top = array;
        if (shape == QLatin1String("array")) {
            // The array retains itself here, taking its count from 1 to 2. Releasing the creating
            // reference alone would leave it at 1 for good.
            CFArrayAppendValue(array, array);
        } else if (shape == QLatin1String("value")) {
            CFDictionarySetValue(dictionary, key, dictionary);
            top = dictionary;
        } else if (shape == QLatin1String("key")) {
            CFDictionarySetValue(dictionary, dictionary, key);
            top = dictionary;
        } else if (shape == QLatin1String("pair")) {
            const CFMutableArrayRef other = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            made.push_back(other);
            CFArrayAppendValue(array, other);
            CFArrayAppendValue(other, array);
        } else {
            CFDictionarySetValue(dictionary, key, array);
            CFArrayAppendValue(array, dictionary);
        }
        // A dictionary that uses the key has its own retain on it; for the shapes that don't, this
        // frees it.
        CFRelease(key);
        return top;
    };
    const CFTypeRef first = build();
    // A second object of the same shape makes Equals walk both cycles, where comparing an object
    // with itself could stop at the address.
    const CFTypeRef second = build();
    {
        // The inner scope ends the wrappers, and the references they hold, before the cycles are
        // taken apart.
        const std::shared_ptr<CFType> a = CFType::NewObject(first, false, 0);
        const std::shared_ptr<CFType> b = CFType::NewObject(second, false, 0);
        // The dots mark the place where the description meets a collection it is already inside
        // and stops.
        QVERIFY(a->Description().contains(QStringLiteral("...")));
        // A dictionary that is its own key changed after the key went in, so
        // the key can't be looked up again: that comparison only has to end.
        const bool equal = a->Equals(b.get());
        QVERIFY(equal || shape == QLatin1String("key"));
        QVERIFY(a->VariantValue().isValid());
        // Only some shapes have an array on top. For those, an element that leads back into the
        // cycle must still get its place in the list.
        if (auto *array = dynamic_cast<CFArray *>(a.get()))
            QCOMPARE(array->StringValues().size(), array->Count());
    }
    // Cycles hold themselves alive: break them so that nothing leaks.
    for (const CFTypeRef ref : made) {
        if (CFGetTypeID(ref) == CFArrayGetTypeID())
            CFArrayRemoveAllValues(static_cast<CFMutableArrayRef>(const_cast<void *>(ref)));
        else
            CFDictionaryRemoveAllValues(static_cast<CFMutableDictionaryRef>(const_cast<void *>(ref)));
    }
    // The release waits for a second pass so that every container keeps its creating reference
    // while the first pass empties them. Otherwise emptying one could free another that is still
    // in the list.
    for (const CFTypeRef ref : made)
        CFRelease(ref);
}

void TestCFCollections::deepNesting_data()
{
    // Each collection holds the one made before it. Describing and freeing
    // must neither recurse once per level nor copy the inner text per level.
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("withDictionaries"); // every other level a dictionary
    QTest::addColumn<bool>("describe");
    QTest::newRow("1,000,000 arrays freed") << 1000000 << false << false;
    QTest::newRow("1,000,000 arrays and dictionaries freed") << 1000000 << true << false;
    QTest::newRow("20,000 arrays described") << 20000 << false << true;
    QTest::newRow("20,000 arrays and dictionaries described") << 20000 << true << true;
}

void TestCFCollections::deepNesting()
{
    QFETCH(int, levels);
    QFETCH(bool, withDictionaries);
    QFETCH(bool, describe);
    const CFStringRef key = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingUTF8);
    const void *keyValue = key;
    CFTypeRef inner = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    // The empty array made above is the first level, so 20,000 levels take 19,999 passes. With
    // dictionaries, odd passes make a dictionary and even ones an array.
    for (int level = 1; level < levels; ++level) {
        const void *value = inner;
        const CFTypeRef outer =
            withDictionaries && level % 2 == 1
                ? static_cast<CFTypeRef>(CFDictionaryCreate(nullptr, &keyValue, &value, 1,
                                                            &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks))
                : static_cast<CFTypeRef>(CFArrayCreate(nullptr, &value, 1, &kCFTypeArrayCallBacks));
        // The outer collection has retained the inner one, so dropping this reference leaves it as
        // the sole owner. The whole chain then hangs from the single reference in inner, and one
        // release at the end must take it all down.
        CFRelease(inner);
        inner = outer;
    }
    CFRelease(key);
    if (describe) {
        // CFCopyDescription returns a string the caller owns; passing true hands that reference to
        // the wrapper, which releases it.
        const QString text = CFString(CFCopyDescription(inner), true).StringValue();
        // Each collection writes its opening tag once, so the two counts together must equal the
        // number of levels: none skipped and none written twice.
        QCOMPARE(text.count(QStringLiteral("<CFArray ")) + text.count(QStringLiteral("<CFDictionary ")), levels);
        // This is the text of the empty array at the very bottom, which shows that the description
        // got all the way down.
        QVERIFY(text.contains(QStringLiteral("count = 0, values = (\n)}")));
        // The dots are for cycles; great depth alone must not bring them out.
        QVERIFY(!text.contains(QStringLiteral("...")));
    }
    CFRelease(inner); // frees every level
}

void TestCFCollections::descriptionOfNestedCollections()
{
    // An array holding a dictionary holding an array: each nested value is
    // written in place, its lines as they come.
    const CFStringRef key = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingUTF8);
    const void *keyValue = key;
    const int one = 1;
    const CFNumberRef number = CFNumberCreate(nullptr, kCFNumberIntType, &one);
    const void *numberValue = number;
    // Every collection here has exactly one entry, so the order of a dictionary's entries can't
    // affect the expected text.
    const CFArrayRef innermost = CFArrayCreate(nullptr, &numberValue, 1, &kCFTypeArrayCallBacks);
    const void *innermostValue = innermost;
    const CFDictionaryRef dictionary =
        CFDictionaryCreate(nullptr, &keyValue, &innermostValue, 1,
                           &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const void *dictionaryValue = dictionary;
    const CFArrayRef outer = CFArrayCreate(nullptr, &dictionaryValue, 1, &kCFTypeArrayCallBacks);
    const auto describe = [](CFTypeRef ref) { return CFString(CFCopyDescription(ref), true).StringValue(); };
    // Gives hexadecimal digits without a prefix, because the template below already contains 0x.
    const auto address = [](const void *ref) { return QString::number(reinterpret_cast<quintptr>(ref), 16); };
    // The innermost element has a single tab although it sits three collections deep: nested lines
    // get no extra indentation. All five values go into one arg call, which fills the markers in
    // one pass, so a percent sign in an inserted description wouldn't be taken for a marker.
    const QString expected =
        QStringLiteral("<CFArray 0x%1>{type = immutable, count = 1, values = (\n"
                       "\t0 : <CFDictionary 0x%2>{type = immutable, count = 1, entries =>\n"
                       "\t%3 : <CFArray 0x%4>{type = immutable, count = 1, values = (\n"
                       "\t0 : %5\n"
                       ")}\n"
                       "}\n"
                       ")}")
            .arg(address(outer), address(dictionary), describe(key), address(innermost), describe(number));
    QCOMPARE(describe(outer), expected);
    // Each object still has its creating reference, so releasing the outer array first doesn't
    // free the ones further down the list early.
    for (const CFTypeRef ref : {static_cast<CFTypeRef>(outer), static_cast<CFTypeRef>(dictionary),
                                static_cast<CFTypeRef>(innermost), static_cast<CFTypeRef>(number),
                                static_cast<CFTypeRef>(key)})
        CFRelease(ref);
}

void TestCFCollections::capacityIsKept()
{
    // Capacity 0 is no limit; a negative one is refused.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, CFMutableArray(-1));

    CFMutableArray array(2);
    array.Append(number(1).get());
    array.Append(number(2).get());
    // The array already holds its 2 elements, so a third is refused and the contents stay as they
    // were.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, array.Append(number(3).get()));
    array.Value(1, number(4).get()); // replacing doesn't grow
    QCOMPARE(array.StringValues(), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));

    // Made with the raw call to set a capacity of 1; true hands the new reference over to the
    // wrapper.
    CFMutableDictionary dictionary(
        CFDictionaryCreateMutable(nullptr, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks),
        true);
    dictionary.Value(text("a").get(), number(1).get());
    dictionary.Value(text("a").get(), number(2).get()); // an existing key takes no room
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, dictionary.Value(text("b").get(), number(3).get()));
    QCOMPARE(dictionary.Count(), 1);

    CFMutableData data(CFDataCreateMutable(nullptr, 4), true);
    data.Append("abc", 3);
    // 3 bytes are stored and 2 more would make 5, over the capacity of 4.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, data.Append("de", 2));
    // What counts is the length after the replacement: 3 - 1 + 3 = 5 is refused, while 3 - 1 + 2 =
    // 4 on the next line just fits. Since both refused calls left "abc" alone, the result is "xy"
    // followed by "bc".
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, data.Replace(0, 1, "xyz", 3));
    data.Replace(0, 1, "xy", 2);
    QCOMPARE(data.Data(), QByteArray("xybc"));
}

// Supplies a main function with a core application and no GUI. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCFCollections)
#include "tst_cfcollections.moc"
