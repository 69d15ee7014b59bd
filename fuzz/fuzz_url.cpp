// Fuzzes URL parsing and everything asked of a URL. The input is a URL text,
// optionally "base\nrelative". Checks, besides memory safety: the absolute
// form of a URL is itself a URL and stays as it is, and nothing leaks.

#include "CFStandIn.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

CFStringRef text(const uint8_t *data, size_t size)
{
    return CFStringCreateWithBytes(nullptr, data, static_cast<CFIndex>(size), kCFStringEncodingUTF8, false);
}

void release(CFTypeRef ref)
{
    if (ref)
        CFRelease(ref);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void exercise(CFURLRef url)
{
    release(CFURLCopyScheme(url));
    release(CFURLCopyNetLocation(url));
    release(CFURLCopyHostName(url));
    release(CFURLCopyUserName(url));
    release(CFURLCopyPassword(url));
    release(CFURLCopyPath(url));
    release(CFURLCopyQueryString(url, nullptr));
    const CFStringRef keep = CFStringCreateWithCString(nullptr, "&=", kCFStringEncodingUTF8);
    release(CFURLCopyQueryString(url, keep));
    (void)CFURLGetPortNumber(url);
    (void)CFURLCanBeDecomposed(url);
    (void)CFURLHasDirectoryPath(url);
    release(CFCopyDescription(url));
    (void)CFHash(url);

    static UInt8 small[16];
    static UInt8 large[4096];
    for (const Boolean resolve : {Boolean(false), Boolean(true)}) {
        (void)CFURLGetFileSystemRepresentation(url, resolve, small, sizeof small);
        if (CFURLGetFileSystemRepresentation(url, resolve, large, sizeof large))
            check(std::memchr(large, 0, sizeof large) != nullptr);
    }

    const CFURLRef appended = CFURLCreateCopyAppendingPathComponent(nullptr, url, keep, true);
    release(appended);
    release(keep);

    // The absolute form is a URL of its own, and resolving it changes nothing.
    const CFURLRef absolute = CFURLCopyAbsoluteURL(url);
    check(absolute != nullptr);
    const CFURLRef reparsed = CFURLCreateWithString(nullptr, CFURLGetString(absolute), nullptr);
    check(reparsed != nullptr);
    check(CFEqual(CFURLGetString(reparsed), CFURLGetString(absolute)));
    release(reparsed);
    release(absolute);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CFIndex before = CFStandInLiveObjectCount();
    const auto *newline = static_cast<const uint8_t *>(std::memchr(data, '\n', size));
    const size_t firstSize = newline ? static_cast<size_t>(newline - data) : size;
    const CFStringRef first = text(data, firstSize);
    if (first) {
        const CFURLRef url = CFURLCreateWithString(nullptr, first, nullptr);
        if (url)
            exercise(url);
        if (newline) {
            const CFStringRef second = text(newline + 1, size - firstSize - 1);
            if (second) {
                const CFURLRef relative = CFURLCreateWithString(nullptr, second, url);
                if (relative)
                    exercise(relative);
                release(relative);
                release(second);
            }
        }
        release(url);
        // The same text as a path in both styles.
        for (const CFURLPathStyle style : {kCFURLPOSIXPathStyle, kCFURLHFSPathStyle}) {
            const CFURLRef file = CFURLCreateWithFileSystemPath(nullptr, first, style, size % 2);
            if (file)
                exercise(file);
            release(file);
        }
        release(first);
    }
    check(CFStandInLiveObjectCount() == before);
    return 0;
}
