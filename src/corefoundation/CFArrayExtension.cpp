/*
 * Wraps an array element by its type, with a retain, since Value only lends it.
 */
#include "CFArrayExtension.h"

namespace CoreFoundation::CFArrayExtension {

std::shared_ptr<CFType> CFValue(const CFArray &array, qint64 index)
{
    return CFType::NewObject(array.Value(index), false, 0);
}

} // namespace CoreFoundation::CFArrayExtension
