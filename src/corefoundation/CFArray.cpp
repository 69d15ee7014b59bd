/*
 * Wraps an immutable system array, built from wrappers or texts and read back as borrowed
 * references or Qt values. The list constructors collect raw references and let the system array
 * retain them through the callbacks from DefaultCallbacks. Reading recurses: VariantValue asks
 * each element's wrapper for its value, and StringValues converts that result to text.
 */
#include "CFArray.h"

#include "CFArrayExtension.h"
#include "CFString.h"
#include "FrameworkErrors.h"
#include "CycleGuard.h"
#include "CFBundle.h"
#include "Carbon.h"

namespace CoreFoundation {

CFArray::CFArray(CFTypeRef ref, bool hasOwnership)
{
    AdoptChecked(ref, hasOwnership);
}

CFArray::CFArray(const CFTypeList &values)
{
    const std::vector<CFTypeRef> references = GetValuesAsCArray(values);
    // The references are only borrowed from the wrappers; the new array retains them itself, so
    // the wrappers may go afterwards. The array comes with one retain, which true hands to this
    // object.
    AdoptNoVerify(CFArrayCreate(nullptr, const_cast<const void **>(references.data()),
                                static_cast<CFIndex>(references.size()), DefaultCallbacks()),
                  true);
}

namespace {

CFTypeList stringWrappers(const QStringList &texts)
{
    CFTypeList wrappers;
    wrappers.reserve(texts.size());
    for (const QString &text : texts)
        wrappers.append(std::make_shared<CFString>(text));
    return wrappers;
}

} // namespace

CFArray::CFArray(const QStringList &values) : CFArray(stringWrappers(values))
{
}

quint32 CFArray::ClassID() const
{
    static const auto typeID = static_cast<quint32>(CFArrayGetTypeID());
    return typeID;
}

const CFArrayCallBacks *CFArray::DefaultCallbacks()
{
    // The symbol is the callbacks structure itself, so its address is used without reading a
    // pointer from it.
    static const auto *callbacks = static_cast<const CFArrayCallBacks *>(
        CFBundle::NewCFBundleFromID(kCoreFoundationBundleID)->DataPointerNotRetained(QStringLiteral("kCFTypeArrayCallBacks")));
    return callbacks;
}

std::vector<CFTypeRef> CFArray::GetValuesAsCArray(const CFTypeList &values)
{
    std::vector<CFTypeRef> references;
    references.reserve(values.size());
    for (const auto &value : values) {
        // An array of objects can't hold nil; an empty wrapper has nothing to add.
        if (!value || !value->Reference())
            throw NilObjectException();
        references.push_back(value->Reference());
    }
    return references;
}

std::shared_ptr<CFArray> CFArray::Clone() const
{
    if (!mRef)
        return std::shared_ptr<CFArray>(new CFArray());
    return std::make_shared<CFArray>(CFArrayCreateCopy(nullptr, static_cast<CFArrayRef>(mRef)), true);
}

qint64 CFArray::Count() const
{
    return mRef ? CFArrayGetCount(static_cast<CFArrayRef>(mRef)) : 0;
}

CFTypeRef CFArray::Value(qint64 index) const
{
    if (!mRef)
        return nullptr;
    // Checked here because the system call does not report a bad index.
    if (index < 0 || index >= Count())
        throw OutOfBoundsException();
    return CFArrayGetValueAtIndex(static_cast<CFArrayRef>(mRef), index);
}

QStringList CFArray::StringValues() const
{
    QStringList texts;
    // An element without a text form, such as a nested array, gives an empty string, so positions
    // still match.
    const QVariantList values = VariantValue().toList();
    texts.reserve(values.size());
    for (const QVariant &value : values)
        texts.append(value.toString());
    return texts;
}

QVariant CFArray::VariantValue() const
{
    // An array met again inside itself has no value of its own to give.
    const CycleGuard guard(mRef);
    // The guard goes by mRef since each element gets a new wrapper. An array of 1 and itself gives
    // a list of 1 and an invalid QVariant.
    if (guard.entered())
        return {};
    QVariantList values;
    const qint64 count = Count();
    values.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        values.append(CFArrayExtension::CFValue(*this, i)->VariantValue());
    return values;
}

} // namespace CoreFoundation
