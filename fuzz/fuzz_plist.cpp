// Fuzzes the XML property-list reader. Checks, besides memory safety: a list
// is either read or refused with an error, never both or neither, and
// nothing leaks.

#include "CFStandIn.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CFIndex before = CFStandInLiveObjectCount();
    const CFDataRef bytes = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
    CFErrorRef error = nullptr;
    const CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, nullptr, &error);
    if ((list == nullptr) == (error == nullptr))
        std::abort();
    if (list) {
        CFRelease(CFCopyDescription(list));
        (void)CFHash(list);
        CFRelease(list);
    } else {
        CFRelease(CFErrorCopyDescription(error));
        CFRelease(error);
    }
    CFRelease(bytes);
    if (CFStandInLiveObjectCount() != before)
        std::abort();
    return 0;
}
