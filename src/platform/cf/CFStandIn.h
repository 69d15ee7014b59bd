#pragma once

// The Core Foundation calls the program makes, implemented for Linux in the
// shared library bw_cfstandin. Names and shapes follow the system API so that
// code written against it builds unchanged; behaviour is our own.
//
// Objects are reference counted (thread-safe), carry a type ID from a
// run-time type registry and answer equality, hashing and descriptions.
// Mutable and immutable objects of a kind share one type ID.
//
// Only the default allocator exists: every CFAllocatorRef argument must be
// kCFAllocatorDefault (NULL). Strings take and give UTF-8 only.
//
// Misuse that the system would trap on (NULL objects, wrong types, ranges
// outside an object, changing an immutable object, exceeding a capacity) is
// refused: the call writes one line to standard error, changes nothing and
// returns a neutral result.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CF_EXPORT __attribute__((visibility("default")))

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

typedef const void *CFTypeRef;
typedef CFTypeRef CFPropertyListRef;

typedef const struct CFOpaqueAllocator *CFAllocatorRef;
typedef const struct CFOpaqueBoolean *CFBooleanRef;
typedef const struct CFOpaqueNull *CFNullRef;
typedef const struct CFOpaqueNumber *CFNumberRef;
typedef const struct CFOpaqueDate *CFDateRef;
typedef const struct CFOpaqueData *CFDataRef;
typedef struct CFOpaqueData *CFMutableDataRef;
typedef const struct CFOpaqueString *CFStringRef;
typedef struct CFOpaqueString *CFMutableStringRef;
typedef const struct CFOpaqueLocale *CFLocaleRef;
typedef const struct CFOpaqueArray *CFArrayRef;
typedef struct CFOpaqueArray *CFMutableArrayRef;
typedef const struct CFOpaqueDictionary *CFDictionaryRef;
typedef struct CFOpaqueDictionary *CFMutableDictionaryRef;
typedef struct CFOpaqueError *CFErrorRef;
typedef const struct CFOpaqueURL *CFURLRef;
typedef struct CFOpaqueBundle *CFBundleRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    CFRange range = {location, length};
    return range;
}

CF_EXPORT extern const CFAllocatorRef kCFAllocatorDefault;

// --- Every object ---------------------------------------------------------
CF_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
CF_EXPORT void CFRelease(CFTypeRef cf);
CF_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);
CF_EXPORT CFTypeID CFGetTypeID(CFTypeRef cf);
// The name of a registered type ("CFString", ...); NULL for an unknown ID.
CF_EXPORT CFStringRef CFCopyTypeIDDescription(CFTypeID typeID);
CF_EXPORT CFStringRef CFCopyDescription(CFTypeRef cf);
CF_EXPORT Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CF_EXPORT CFHashCode CFHash(CFTypeRef cf);
// Writes the object's description (a string's own text) and a newline to
// standard error.
CF_EXPORT void CFShow(CFTypeRef obj);

// Number of objects alive that were created at run time (the constants are
// not counted). For leak checks in tests.
CF_EXPORT CFIndex CFStandInLiveObjectCount(void);

// Whether an array, data, dictionary or string object is of the mutable
// kind (false for everything else), and the most it may hold (0: no limit;
// elements, bytes, entries or UTF-16 units). Our own calls, for wrappers that
// must not treat an immutable or full object as one they can change.
CF_EXPORT Boolean CFStandInIsMutable(CFTypeRef cf);
CF_EXPORT CFIndex CFStandInGetCapacity(CFTypeRef cf);

// --- Booleans and null ----------------------------------------------------
CF_EXPORT extern const CFBooleanRef kCFBooleanTrue;
CF_EXPORT extern const CFBooleanRef kCFBooleanFalse;
CF_EXPORT CFTypeID CFBooleanGetTypeID(void);
CF_EXPORT Boolean CFBooleanGetValue(CFBooleanRef boolean);

CF_EXPORT extern const CFNullRef kCFNull;
CF_EXPORT CFTypeID CFNullGetTypeID(void);

// --- Numbers --------------------------------------------------------------
typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberNSIntegerType = 15,
    kCFNumberCGFloatType = 16,
    kCFNumberMaxType = 16
};

CF_EXPORT extern const CFNumberRef kCFNumberNaN;
CF_EXPORT extern const CFNumberRef kCFNumberNegativeInfinity;
CF_EXPORT extern const CFNumberRef kCFNumberPositiveInfinity;
CF_EXPORT CFTypeID CFNumberGetTypeID(void);
// A number keeps the type it was created with: CFNumberGetType answers it.
// NULL for a type outside 1...16 or a NULL value pointer.
CF_EXPORT CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void *valuePtr);
CF_EXPORT CFNumberType CFNumberGetType(CFNumberRef number);
CF_EXPORT CFIndex CFNumberGetByteSize(CFNumberRef number);
CF_EXPORT Boolean CFNumberIsFloatType(CFNumberRef number);
// Stores the number converted to theType at valuePtr. Returns false when the
// conversion loses information (out of range, a fraction dropped, precision
// lost); the converted value is stored all the same.
CF_EXPORT Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void *valuePtr);

// --- Dates ----------------------------------------------------------------
// Absolute time: seconds since 2001-01-01 00:00:00 UTC.
CF_EXPORT extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
CF_EXPORT extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1904;
CF_EXPORT CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);
CF_EXPORT CFTypeID CFDateGetTypeID(void);
CF_EXPORT CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);
CF_EXPORT CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);

// --- Byte data ------------------------------------------------------------
CF_EXPORT CFTypeID CFDataGetTypeID(void);
CF_EXPORT CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8 *bytes, CFIndex length);
CF_EXPORT CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef theData);
// capacity 0: no limit on the length.
CF_EXPORT CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
CF_EXPORT CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFDataRef theData);
CF_EXPORT CFIndex CFDataGetLength(CFDataRef theData);
CF_EXPORT const UInt8 *CFDataGetBytePtr(CFDataRef theData);
CF_EXPORT UInt8 *CFDataGetMutableBytePtr(CFMutableDataRef theData);
CF_EXPORT void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8 *buffer);
CF_EXPORT void CFDataSetLength(CFMutableDataRef theData, CFIndex length);
CF_EXPORT void CFDataAppendBytes(CFMutableDataRef theData, const UInt8 *bytes, CFIndex length);
CF_EXPORT void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8 *newBytes, CFIndex newLength);
CF_EXPORT void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range);

// --- Strings and locales --------------------------------------------------
typedef uint32_t CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };

CF_EXPORT CFTypeID CFStringGetTypeID(void);
// NULL when the bytes are not valid UTF-8 or the encoding is not UTF-8.
CF_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding);
CF_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                              CFStringEncoding encoding, Boolean isExternalRepresentation);
CF_EXPORT CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
// maxLength 0: no limit; otherwise the most UTF-16 code units it may hold.
CF_EXPORT CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CF_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);
// Length in UTF-16 code units.
CF_EXPORT CFIndex CFStringGetLength(CFStringRef theString);
CF_EXPORT CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// Copies the text and a terminating NUL into buffer; false when it doesn't fit.
CF_EXPORT Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Converts the UTF-16 units of range to UTF-8 into buffer (at most maxBufLen
// bytes, whole characters only; a NULL buffer only measures). Returns the
// number of units converted and stores the bytes used in *usedBufLen.
CF_EXPORT CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                                   Boolean isExternalRepresentation, UInt8 *buffer, CFIndex maxBufLen,
                                   CFIndex *usedBufLen);
CF_EXPORT void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
CF_EXPORT void CFStringAppendCString(CFMutableStringRef theString, const char *cStr, CFStringEncoding encoding);
CF_EXPORT void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef locale);
CF_EXPORT void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef locale);

CF_EXPORT CFTypeID CFLocaleGetTypeID(void);
// The locale of the process's environment (LC_ALL, LC_CTYPE, LANG).
CF_EXPORT CFLocaleRef CFLocaleCopyCurrent(void);
CF_EXPORT CFStringRef CFLocaleGetIdentifier(CFLocaleRef locale);

// --- Arrays ---------------------------------------------------------------
typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFArrayEqualCallBack)(const void *value1, const void *value2);
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;

// Callbacks for arrays of objects: retain, release, describe and compare them.
CF_EXPORT extern const CFArrayCallBacks kCFTypeArrayCallBacks;
CF_EXPORT CFTypeID CFArrayGetTypeID(void);
// NULL callBacks: the values are plain pointers, neither retained nor released.
CF_EXPORT CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void **values, CFIndex numValues,
                                   const CFArrayCallBacks *callBacks);
CF_EXPORT CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray);
// capacity 0: no limit on the count.
CF_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFArrayCallBacks *callBacks);
CF_EXPORT CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFArrayRef theArray);
CF_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);
// NULL for an index outside the array.
CF_EXPORT const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
CF_EXPORT void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void **values);
CF_EXPORT Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void *value);
CF_EXPORT void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value);
CF_EXPORT void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);
CF_EXPORT void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);
CF_EXPORT void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
CF_EXPORT void CFArrayRemoveAllValues(CFMutableArrayRef theArray);

// --- Dictionaries ---------------------------------------------------------
typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *value1, const void *value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;

CF_EXPORT extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
CF_EXPORT extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CF_EXPORT CFTypeID CFDictionaryGetTypeID(void);
// Later keys replace the values of equal earlier ones.
CF_EXPORT CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                             CFIndex numValues, const CFDictionaryKeyCallBacks *keyCallBacks,
                                             const CFDictionaryValueCallBacks *valueCallBacks);
CF_EXPORT CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict);
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                           const CFDictionaryKeyCallBacks *keyCallBacks,
                                                           const CFDictionaryValueCallBacks *valueCallBacks);
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                               CFDictionaryRef theDict);
CF_EXPORT CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
CF_EXPORT Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key);
CF_EXPORT Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void *value);
// NULL when the key is absent.
CF_EXPORT const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key);
CF_EXPORT Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value);
// Either array may be NULL; each must hold CFDictionaryGetCount entries.
CF_EXPORT void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values);
CF_EXPORT void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
CF_EXPORT void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
CF_EXPORT void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key);
CF_EXPORT void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);

// --- Errors ---------------------------------------------------------------
CF_EXPORT extern const CFStringRef kCFErrorDomainPOSIX;
CF_EXPORT extern const CFStringRef kCFErrorDomainOSStatus;
CF_EXPORT extern const CFStringRef kCFErrorDomainCocoa;
CF_EXPORT extern const CFStringRef kCFErrorLocalizedDescriptionKey;
CF_EXPORT CFTypeID CFErrorGetTypeID(void);
CF_EXPORT CFErrorRef CFErrorCreate(CFAllocatorRef allocator, CFStringRef domain, CFIndex code, CFDictionaryRef userInfo);
CF_EXPORT CFStringRef CFErrorGetDomain(CFErrorRef err);
CF_EXPORT CFIndex CFErrorGetCode(CFErrorRef err);
// A copy of the user-info dictionary (an empty one when there is none).
CF_EXPORT CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err);
// The user info's localized description when it has one; otherwise a
// sentence built from the domain and code.
CF_EXPORT CFStringRef CFErrorCopyDescription(CFErrorRef err);


// --- URLs -----------------------------------------------------------------
// A URL is its text exactly as given (RFC 3986 syntax, ASCII only) and an
// optional base that a relative text is resolved against (RFC 3986, 5.2).
// Text with characters outside the URL syntax, a bad percent escape, a
// malformed authority or port, or a colon in the first segment of a relative
// path is not a URL: the Create calls return NULL.
typedef CFIndex CFURLPathStyle;
enum {
    kCFURLPOSIXPathStyle = 0,
    // Colon-separated: "Volume:folder:file". The first name is a volume (a
    // mount point of that name, else the root); a leading colon makes the
    // path relative (":" alone is the current folder), and each further
    // empty name goes one folder up.
    kCFURLHFSPathStyle = 1
};

CF_EXPORT CFTypeID CFURLGetTypeID(void);
// With an absolute text (one with a scheme) the base is dropped.
CF_EXPORT CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// A file URL for a path; a relative path is relative to the current folder
// (which becomes the base). isDirectory gives the URL a trailing "/" and
// takes it away otherwise. NULL for an empty path or an unknown style.
CF_EXPORT CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                                 CFURLPathStyle pathStyle, Boolean isDirectory);
// The same for a POSIX path given as bytes (any bytes but NUL).
CF_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8 *buffer,
                                                           CFIndex bufLen, Boolean isDirectory);
// The URL resolved against its base, without base; the URL itself (retained)
// when it has none.
CF_EXPORT CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);
// The text as given, and the base: both borrowed from the URL.
CF_EXPORT CFStringRef CFURLGetString(CFURLRef anURL);
CF_EXPORT CFURLRef CFURLGetBaseURL(CFURLRef anURL);
// Whether the resolved URL is hierarchical: no scheme, or "scheme:/...".
CF_EXPORT Boolean CFURLCanBeDecomposed(CFURLRef anURL);
CF_EXPORT Boolean CFURLHasDirectoryPath(CFURLRef anURL);
// Components of the resolved URL; NULL when absent. The host (brackets of an
// IPv6 address removed), user name and password come percent-decoded (NULL
// when that isn't UTF-8); scheme, net location (the whole authority) and
// path come as written.
CF_EXPORT CFStringRef CFURLCopyScheme(CFURLRef anURL);
CF_EXPORT CFStringRef CFURLCopyNetLocation(CFURLRef anURL);
CF_EXPORT CFStringRef CFURLCopyHostName(CFURLRef anURL);
CF_EXPORT CFStringRef CFURLCopyUserName(CFURLRef anURL);
CF_EXPORT CFStringRef CFURLCopyPassword(CFURLRef anURL);
CF_EXPORT CFStringRef CFURLCopyPath(CFURLRef anURL);
// charactersToLeaveEscaped NULL: the query as written; otherwise decoded,
// except the escapes of the characters listed (ASCII).
CF_EXPORT CFStringRef CFURLCopyQueryString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped);
// -1 when the URL has no port.
CF_EXPORT int32_t CFURLGetPortNumber(CFURLRef anURL);
// The URL with one more path segment (percent-escaped as needed), and a
// trailing "/" when isDirectory; the base is kept. NULL for a URL that is not
// hierarchical.
CF_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                                         CFStringRef pathComponent, Boolean isDirectory);
// The path of a file URL (or of a URL without scheme) as percent-decoded
// bytes with a terminating NUL, without trailing "/" (except for "/"),
// resolved against the base when asked. False for other URLs, for a path
// holding NUL, and when it doesn't fit in maxBufLen bytes.
CF_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer,
                                                   CFIndex maxBufLen);

// --- Property lists -------------------------------------------------------
typedef CFIndex CFPropertyListFormat;
enum {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200
};
enum { kCFPropertyListImmutable = 0 };

// Reads an XML property list (dict, array, string, integer, real, true,
// false, date, data) into immutable objects. Options must be
// kCFPropertyListImmutable. Integers run from -2^63 to 2^64 - 1; one above
// 2^63 - 1 becomes a kCFNumberSInt64Type number with the same 64 bits (read
// it as SInt64 and cast it to unsigned). DTDs are not processed: a list
// whose DOCTYPE has an internal subset (declares entities or other markup),
// or that refers to an entity it doesn't declare, is refused. On failure
// NULL, and *error (when error is not NULL) an owned error of
// kCFErrorDomainCocoa, code 3840, whose description gives the line and the
// problem.
CF_EXPORT CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                                         CFOptionFlags options, CFPropertyListFormat *format,
                                                         CFErrorRef *error);

// --- Bundles --------------------------------------------------------------
// A bundle is a folder holding Contents/Info.plist (an XML property list
// whose root is a dictionary, read only when it is a regular file) and, when
// the list names one with CFBundleExecutable (a plain file name), the shared
// library Contents/Linux/<name>; it counts only as a regular file inside the
// bundle's folder once symbolic links are resolved. Bundles are unique per
// folder while they live.
//
// "com.apple.CoreFoundation" and "com.apple.Carbon" are this library. The
// main bundle is the application's: its program lies in <bundle>/Contents/<folder>/;
// there is none when the program is not inside such a folder.
CF_EXPORT CFTypeID CFBundleGetTypeID(void);
CF_EXPORT CFBundleRef CFBundleGetMainBundle(void);
// Among the bundles alive in the process (the main one, the two above and
// those created and not yet released); NULL when none has that identifier.
CF_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
// NULL when the URL is not a file URL of a bundle folder (a malformed
// Info.plist is also reported on standard error).
CF_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// The bundles among the folders directly inside directoryURL, by name; only
// names ending in "." + bundleType unless that is NULL. NULL when the folder
// can't be listed.
CF_EXPORT CFArrayRef CFBundleCreateBundlesFromDirectory(CFAllocatorRef allocator, CFURLRef directoryURL,
                                                        CFStringRef bundleType);
CF_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// NULL when the bundle has no executable or its file is missing (or lies
// outside the bundle).
CF_EXPORT CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle);
CF_EXPORT CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
CF_EXPORT CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CF_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CF_EXPORT Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
// Loads the executable (dlopen); true when it is loaded. A loaded executable
// stays loaded for the life of the process.
CF_EXPORT Boolean CFBundleLoadExecutable(CFBundleRef bundle);
// The same; on failure *error (when error is not NULL) is an owned error of
// kCFErrorDomainCocoa: code 4 when the bundle has no executable file, 3587
// when it can't be loaded, with the loader's message in the description.
CF_EXPORT Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef *error);
// Symbols of the executable (loaded first when it isn't); NULL when absent.
CF_EXPORT void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
CF_EXPORT void *CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

#ifdef __cplusplus
}
#endif
