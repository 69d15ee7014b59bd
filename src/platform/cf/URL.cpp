#include "StringObject.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

using namespace cfstandin;

namespace cfstandin {
extern const RuntimeClass kURLClass;
}

// The parser is our own rather than QUrl's: QUrl normalises what it parses
// (case of scheme and host, escapes of unreserved characters, tolerant
// repairs), while a URL here must give back its text exactly as stored and
// refuse what is not a URL.

struct CFOpaqueURL : Object
{
    CFOpaqueURL(const RuntimeClass *cls, QByteArray urlText, CFURLRef baseURL)
        : Object(cls, false), text(std::move(urlText)),
          string(createString(QString::fromLatin1(text))), base(baseURL)
    {
    }
    ~CFOpaqueURL()
    {
        CFRelease(string);
        if (base)
            CFRelease(base);
    }
    CFOpaqueURL(const CFOpaqueURL &) = delete;
    CFOpaqueURL &operator=(const CFOpaqueURL &) = delete;

    QByteArray text;   // ASCII, as given
    CFStringRef string; // the same text as a string object, for CFURLGetString
    CFURLRef base;      // owned, may be NULL
};

namespace {

// The five components of RFC 3986; "has" tells an absent component from an
// empty one.
struct Parts
{
    bool hasScheme = false;
    QByteArray scheme;
    bool hasAuthority = false;
    QByteArray authority;
    QByteArray path;
    bool hasQuery = false;
    QByteArray query;
    bool hasFragment = false;
    QByteArray fragment;
};

struct Authority
{
    bool hasUserInfo = false;
    QByteArray user;
    bool hasPassword = false;
    QByteArray password;
    QByteArray host; // without the brackets of an IP literal
    bool hasPort = false;
    int32_t port = -1;
};

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c)
{
    return std::strchr("!$&'()*+,;=", c) != nullptr && c != '\0';
}

// Characters a URL may hold anywhere; '[' and ']' are checked where they
// may stand (an IP literal host).
bool isUrlCharacter(char c)
{
    return isUnreserved(c) || isSubDelim(c) || (c != '\0' && std::strchr(":/?#[]@%", c) != nullptr);
}

bool validEscapes(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isUrlCharacter(c))
            return false;
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        }
    }
    return true;
}

std::optional<Authority> splitAuthority(const QByteArray &authority)
{
    Authority result;
    QByteArray rest = authority;
    const qsizetype at = rest.indexOf('@');
    if (at >= 0) {
        if (rest.indexOf('@', at + 1) >= 0)
            return std::nullopt;
        const QByteArray userInfo = rest.left(at);
        rest = rest.mid(at + 1);
        result.hasUserInfo = true;
        const qsizetype colon = userInfo.indexOf(':');
        result.user = colon >= 0 ? userInfo.left(colon) : userInfo;
        if (colon >= 0) {
            result.hasPassword = true;
            result.password = userInfo.mid(colon + 1);
        }
        if (userInfo.contains('[') || userInfo.contains(']'))
            return std::nullopt;
    }
    QByteArray portText;
    bool hasPort = false;
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0)
            return std::nullopt;
        result.host = rest.mid(1, close - 1);
        if (result.host.isEmpty() || result.host.contains('['))
            return std::nullopt;
        const QByteArray after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(':'))
                return std::nullopt;
            hasPort = true;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = rest.indexOf(':');
        result.host = colon >= 0 ? rest.left(colon) : rest;
        if (colon >= 0) {
            hasPort = true;
            portText = rest.mid(colon + 1);
        }
        if (result.host.contains('[') || result.host.contains(']'))
            return std::nullopt;
    }
    if (hasPort && !portText.isEmpty()) {
        qint64 port = 0;
        for (const char c : portText) {
            if (!isDigit(c))
                return std::nullopt;
            port = port * 10 + (c - '0');
            if (port > INT32_MAX)
                return std::nullopt;
        }
        result.hasPort = true;
        result.port = static_cast<int32_t>(port);
    }
    return result;
}

// Splits text into its components; nothing when it is not a URL.
std::optional<Parts> parse(const QByteArray &text)
{
    if (!validEscapes(text))
        return std::nullopt;
    Parts parts;
    QByteArray rest = text;

    qsizetype schemeEnd = 0;
    if (!rest.isEmpty() && isAlpha(rest[0])) {
        schemeEnd = 1;
        while (schemeEnd < rest.size() &&
               (isAlpha(rest[schemeEnd]) || isDigit(rest[schemeEnd]) || rest[schemeEnd] == '+' ||
                rest[schemeEnd] == '-' || rest[schemeEnd] == '.'))
            ++schemeEnd;
        if (schemeEnd < rest.size() && rest[schemeEnd] == ':') {
            parts.hasScheme = true;
            parts.scheme = rest.left(schemeEnd);
            rest = rest.mid(schemeEnd + 1);
        }
    }

    const qsizetype hash = rest.indexOf('#');
    if (hash >= 0) {
        parts.hasFragment = true;
        parts.fragment = rest.mid(hash + 1);
        rest.truncate(hash);
        if (parts.fragment.contains('#'))
            return std::nullopt;
    }
    const qsizetype question = rest.indexOf('?');
    if (question >= 0) {
        parts.hasQuery = true;
        parts.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith("//")) {
        parts.hasAuthority = true;
        const qsizetype slash = rest.indexOf('/', 2);
        parts.authority = rest.mid(2, slash < 0 ? -1 : slash - 2);
        rest = slash < 0 ? QByteArray() : rest.mid(slash);
        if (!splitAuthority(parts.authority))
            return std::nullopt;
    }
    parts.path = rest;
    if (parts.path.contains('[') || parts.path.contains(']') || parts.query.contains('[') ||
        parts.query.contains(']') || parts.fragment.contains('[') || parts.fragment.contains(']'))
        return std::nullopt;
    // A relative path whose first segment holds a colon would read as a scheme.
    if (!parts.hasScheme && !parts.hasAuthority) {
        const qsizetype slash = parts.path.indexOf('/');
        if (parts.path.left(slash < 0 ? parts.path.size() : slash).contains(':'))
            return std::nullopt;
    }
    return parts;
}

QByteArray compose(const Parts &parts)
{
    QByteArray text;
    if (parts.hasScheme)
        text += parts.scheme + ':';
    if (parts.hasAuthority) {
        text += "//" + parts.authority;
    } else if (parts.path.startsWith("//")) {
        text += "/."; // else the path would read as an authority
    } else if (!parts.hasScheme) {
        const qsizetype slash = parts.path.indexOf('/');
        if (parts.path.left(slash < 0 ? parts.path.size() : slash).contains(':'))
            text += "./"; // else the first segment would read as a scheme
    }
    text += parts.path;
    if (parts.hasQuery)
        text += '?' + parts.query;
    if (parts.hasFragment)
        text += '#' + parts.fragment;
    return text;
}

// RFC 3986, 5.2.4, carried on from a state: output holds what the
// algorithm has written so far and input what it has still to read. Reads
// the input front to back and writes each byte at most once, so the time is
// linear (removing a segment scans back only over what it removes).
void continueDotRemoval(QByteArray &output, QByteArrayView input)
{
    const auto dropLastSegment = [&output] {
        const qsizetype last = output.lastIndexOf('/');
        output.truncate(last < 0 ? 0 : last);
    };
    while (!input.isEmpty()) {
        if (input.startsWith("../")) {
            input = input.sliced(3);
        } else if (input.startsWith("./") || input.startsWith("/./")) {
            input = input.sliced(2);
        } else if (input == "/.") {
            output += '/';
            return;
        } else if (input.startsWith("/../")) {
            input = input.sliced(3);
            dropLastSegment();
        } else if (input == "/..") {
            dropLastSegment();
            output += '/';
            return;
        } else if (input == "." || input == "..") {
            return;
        } else {
            const qsizetype next = input.indexOf('/', input.startsWith('/') ? 1 : 0);
            const qsizetype end = next < 0 ? input.size() : next;
            output += input.first(end);
            input = input.sliced(end);
        }
    }
}

QByteArray removeDotSegments(QByteArrayView input)
{
    QByteArray output;
    output.reserve(input.size());
    continueDotRemoval(output, input);
    return output;
}

// A URL being resolved: its components, and whether its path came out of
// dot-segment removal (then it holds no "." or ".." segment, and merging a
// reference onto it can carry on from it instead of starting over).
struct Resolved
{
    Parts parts;
    bool pathIsClean = false;
};

// RFC 3986, 5.2.2: target (the resolved base) becomes the reference
// resolved against it. Costs the length of the reference, not of the base,
// once the base path is clean.
void resolveOnto(Resolved &target, const Parts &reference)
{
    Parts &parts = target.parts;
    if (reference.hasScheme) {
        parts = reference;
        parts.path = removeDotSegments(reference.path);
        target.pathIsClean = true;
        return;
    }
    if (reference.hasAuthority) {
        parts.hasAuthority = true;
        parts.authority = reference.authority;
        parts.path = removeDotSegments(reference.path);
        target.pathIsClean = true;
        parts.hasQuery = reference.hasQuery;
        parts.query = reference.query;
    } else if (reference.path.isEmpty()) {
        // The base path stays as it is.
        if (reference.hasQuery) {
            parts.hasQuery = true;
            parts.query = reference.query;
        }
    } else {
        if (reference.path.startsWith('/')) {
            parts.path = removeDotSegments(reference.path);
        } else if (parts.hasAuthority && parts.path.isEmpty()) {
            parts.path = removeDotSegments('/' + reference.path);
        } else if (!target.pathIsClean) {
            const qsizetype last = parts.path.lastIndexOf('/');
            parts.path = removeDotSegments(parts.path.left(last + 1) + reference.path);
        } else {
            // The merged path is the base's up to its last "/", then the
            // reference. Removal would copy the clean part up to that "/"
            // unchanged and then read "/" + reference: it goes on from there.
            const qsizetype last = parts.path.lastIndexOf('/');
            if (last < 0) {
                parts.path.clear();
                continueDotRemoval(parts.path, reference.path);
            } else {
                parts.path.truncate(last);
                continueDotRemoval(parts.path, QByteArray('/' + reference.path));
            }
        }
        target.pathIsClean = true;
        parts.hasQuery = reference.hasQuery;
        parts.query = reference.query;
    }
    parts.hasFragment = reference.hasFragment;
    parts.fragment = reference.fragment;
}

// Only valid text is ever stored, and composing keeps text valid.
Parts partsOf(const CFOpaqueURL *url)
{
    return parse(url->text).value_or(Parts());
}

// The URL resolved against its base (and the base against its own): from
// the outermost base inwards, in a loop, so that a long chain of relative
// URLs needs neither a deep stack nor time beyond the length of its texts.
QByteArray absoluteText(const CFOpaqueURL *url)
{
    if (!url->base)
        return url->text;
    std::vector<const CFOpaqueURL *> chain;
    for (const CFOpaqueURL *link = url; link; link = static_cast<const CFOpaqueURL *>(link->base))
        chain.push_back(link);
    Resolved resolved{partsOf(chain.back()), false};
    for (auto link = chain.rbegin() + 1; link != chain.rend(); ++link)
        resolveOnto(resolved, partsOf(*link));
    return compose(resolved.parts);
}

Parts absoluteParts(const CFOpaqueURL *url)
{
    return parse(absoluteText(url)).value_or(Parts());
}

// Bytes of a path segment that go into a URL as they are; the rest is
// percent-escaped. ':' is escaped so that a relative path never reads as a
// scheme.
QByteArray escapePath(const QByteArray &bytes, bool keepSlash)
{
    QByteArray text;
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        if (isUnreserved(c) || (isSubDelim(c)) || c == '@' || (keepSlash && c == '/')) {
            text += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            text += '%';
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    return text;
}

// Percent-decoded bytes; escapes of the characters in keep stay as written.
QByteArray unescape(const QByteArray &text, const QByteArray &keep = {})
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const char decoded = static_cast<char>(QByteArray::fromHex(text.mid(i + 1, 2)).at(0));
            if (static_cast<unsigned char>(decoded) < 0x80 && decoded != '\0' && keep.contains(decoded)) {
                bytes += text.mid(i, 3);
            } else {
                bytes += decoded;
            }
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// A string of the bytes when they are UTF-8, else NULL.
CFStringRef createUtf8String(const QByteArray &bytes)
{
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size(),
                                   kCFStringEncodingUTF8, false);
}

const CFOpaqueURL *checkedURL(CFURLRef url, const char *function)
{
    return checked<const CFOpaqueURL>(url, kURLTypeID, function);
}

CFURLRef createURL(QByteArray text, CFURLRef base)
{
    return create<CFOpaqueURL>(&kURLClass, std::move(text), base ? static_cast<CFURLRef>(CFRetain(base)) : nullptr);
}

QByteArray currentFolder()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1 << 24))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.constData());
}

// The mount point whose last name is volume; the root when none is.
QByteArray volumeRoot(const QByteArray &volume)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!volume.isEmpty() && mounts.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = mounts.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 2)
                continue;
            // The mount table writes space, tab, newline and backslash as \ooo.
            QByteArray point;
            const QByteArray &raw = fields[1];
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 3 < raw.size()) {
                    point += static_cast<char>(raw.mid(i + 1, 3).toInt(nullptr, 8));
                    i += 3;
                } else {
                    point += raw[i];
                }
            }
            if (point != "/" && point.mid(point.lastIndexOf('/') + 1) == volume)
                return point + '/';
        }
    }
    return "/";
}

// "Volume:folder:file" as a POSIX path.
QByteArray posixFromHfs(const QByteArray &hfs)
{
    QByteArray rest = hfs;
    QByteArray path;
    bool relative = !rest.contains(':') || rest.startsWith(':');
    if (rest.startsWith(':'))
        rest.remove(0, 1);
    // ":" alone is the current folder: no names at all.
    QList<QByteArray> names = rest.isEmpty() ? QList<QByteArray>() : rest.split(':');
    if (names.size() > 1 && names.last().isEmpty())
        names.removeLast(); // a trailing colon marks a folder
    if (!relative) {
        path = volumeRoot(names.takeFirst());
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        QByteArray name = names[i];
        // Each empty name after the first goes one folder up.
        if (name.isEmpty())
            name = "..";
        name.replace('/', ':');
        if (!path.isEmpty() && !path.endsWith('/'))
            path += '/';
        path += name;
    }
    if (path.isEmpty())
        path = relative ? QByteArray(".") : QByteArray("/");
    return path;
}

CFURLRef makeFileURL(QByteArray path, bool isDirectory)
{
    if (path.isEmpty() || path.contains('\0'))
        return nullptr;
    if (isDirectory) {
        if (!path.endsWith('/'))
            path += '/';
    } else {
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
    }
    if (path.startsWith('/'))
        return createURL("file://" + escapePath(path, true), nullptr);
    CFURLRef base = nullptr;
    const QByteArray folder = currentFolder();
    if (!folder.isEmpty())
        base = makeFileURL(folder, true);
    CFURLRef url = createURL(escapePath(path, true), base);
    if (base)
        CFRelease(base);
    return url;
}

bool isFileScheme(const Parts &parts)
{
    if (!parts.hasScheme)
        return true;
    if (parts.scheme.toLower() != "file")
        return false;
    const QByteArray host = parts.hasAuthority ? parts.authority.toLower() : QByteArray();
    return host.isEmpty() || host == "localhost";
}

// The decoded path of a file URL (or of one without scheme), without
// trailing "/" but for the root; nothing for other URLs and for a path that
// holds NUL.
std::optional<QByteArray> filePathOf(const CFOpaqueURL *url, bool resolveAgainstBase)
{
    const Parts parts = resolveAgainstBase ? absoluteParts(url) : partsOf(url);
    if (!isFileScheme(parts) || parts.path.isEmpty())
        return std::nullopt;
    QByteArray path = unescape(parts.path);
    if (path.contains('\0'))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// Equal texts all the way along the two chains of bases; a loop, as a
// chain can be long.
bool equalURLs(const Object *a, const Object *b)
{
    const auto *x = static_cast<const CFOpaqueURL *>(a);
    const auto *y = static_cast<const CFOpaqueURL *>(b);
    while (x != y) {
        if (!x || !y || x->text != y->text)
            return false;
        x = static_cast<const CFOpaqueURL *>(x->base);
        y = static_cast<const CFOpaqueURL *>(y->base);
    }
    return true;
}

// "text -- base text -- its base's text ...".
QString describeURL(const Object *object)
{
    const auto *url = static_cast<const CFOpaqueURL *>(object);
    QString text = QString::fromLatin1(url->text);
    for (url = static_cast<const CFOpaqueURL *>(url->base); url; url = static_cast<const CFOpaqueURL *>(url->base))
        text += QStringLiteral(" -- ") + QString::fromLatin1(url->text);
    return text;
}

} // namespace

namespace cfstandin {

extern const RuntimeClass kURLClass;
constinit const RuntimeClass kURLClass{
    kURLTypeID,
    "CFURL",
    destroyObject<CFOpaqueURL>,
    equalURLs,
    [](const Object *object) { return hashBytes(static_cast<const CFOpaqueURL *>(object)->text.constData(),
                                                static_cast<const CFOpaqueURL *>(object)->text.size()); },
    describeURL,
};

CFURLRef createFileURL(QByteArray path, bool isDirectory)
{
    return makeFileURL(std::move(path), isDirectory);
}

QByteArray fileSystemPath(CFURLRef url)
{
    const CFOpaqueURL *object = checkedURL(url, "fileSystemPath");
    return object ? filePathOf(object, true).value_or(QByteArray()) : QByteArray();
}

} // namespace cfstandin

extern "C" {

CFTypeID CFURLGetTypeID(void)
{
    return kURLTypeID;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL)
{
    if (!checkAllocator(allocator, "CFURLCreateWithString") ||
        !checked<const CFOpaqueString>(URLString, kStringTypeID, "CFURLCreateWithString") ||
        (baseURL && !checkedURL(baseURL, "CFURLCreateWithString")))
        return nullptr;
    const QString &text = stringText(URLString);
    for (const QChar c : text) {
        if (c.unicode() > 0x7E || c.unicode() < 0x21)
            return nullptr; // only printable ASCII is URL text
    }
    QByteArray ascii = text.toLatin1();
    const std::optional<Parts> parts = parse(ascii);
    if (!parts)
        return nullptr;
    return createURL(std::move(ascii), parts->hasScheme ? nullptr : baseURL);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    if (!checkAllocator(allocator, "CFURLCreateWithFileSystemPath") ||
        !checked<const CFOpaqueString>(filePath, kStringTypeID, "CFURLCreateWithFileSystemPath"))
        return nullptr;
    const QByteArray path = stringText(filePath).toUtf8();
    switch (pathStyle) {
    case kCFURLPOSIXPathStyle:
        return makeFileURL(path, isDirectory);
    case kCFURLHFSPathStyle:
        return path.isEmpty() ? nullptr : makeFileURL(posixFromHfs(path), isDirectory);
    default:
        reportMisuse("CFURLCreateWithFileSystemPath", "unknown path style");
        return nullptr;
    }
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8 *buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
    if (!checkAllocator(allocator, "CFURLCreateFromFileSystemRepresentation"))
        return nullptr;
    if (bufLen < 0 || (bufLen > 0 && !buffer)) {
        reportMisuse("CFURLCreateFromFileSystemRepresentation", bufLen < 0 ? "negative length" : "NULL buffer");
        return nullptr;
    }
    return makeFileURL(QByteArray(reinterpret_cast<const char *>(buffer), bufLen), isDirectory);
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL)
{
    const CFOpaqueURL *url = checkedURL(relativeURL, "CFURLCopyAbsoluteURL");
    if (!url)
        return nullptr;
    if (!url->base)
        return static_cast<CFURLRef>(CFRetain(url));
    return createURL(absoluteText(url), nullptr);
}

CFStringRef CFURLGetString(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLGetString");
    return url ? url->string : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLGetBaseURL");
    return url ? url->base : nullptr;
}

Boolean CFURLCanBeDecomposed(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCanBeDecomposed");
    if (!url)
        return false;
    const Parts parts = absoluteParts(url);
    return !parts.hasScheme || parts.hasAuthority || parts.path.startsWith('/');
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLHasDirectoryPath");
    return url && absoluteParts(url).path.endsWith('/');
}

CFStringRef CFURLCopyScheme(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyScheme");
    if (!url)
        return nullptr;
    const Parts parts = absoluteParts(url);
    return parts.hasScheme ? createUtf8String(parts.scheme) : nullptr;
}

CFStringRef CFURLCopyNetLocation(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyNetLocation");
    if (!url)
        return nullptr;
    const Parts parts = absoluteParts(url);
    return parts.hasAuthority && !parts.authority.isEmpty() ? createUtf8String(parts.authority) : nullptr;
}

CFStringRef CFURLCopyHostName(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyHostName");
    if (!url)
        return nullptr;
    const Parts parts = absoluteParts(url);
    if (!parts.hasAuthority)
        return nullptr;
    const Authority authority = splitAuthority(parts.authority).value_or(Authority());
    return authority.host.isEmpty() ? nullptr : createUtf8String(unescape(authority.host));
}

CFStringRef CFURLCopyUserName(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyUserName");
    if (!url)
        return nullptr;
    const Parts parts = absoluteParts(url);
    if (!parts.hasAuthority)
        return nullptr;
    const Authority authority = splitAuthority(parts.authority).value_or(Authority());
    return authority.hasUserInfo ? createUtf8String(unescape(authority.user)) : nullptr;
}

CFStringRef CFURLCopyPassword(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyPassword");
    if (!url)
        return nullptr;
    const Parts parts = absoluteParts(url);
    if (!parts.hasAuthority)
        return nullptr;
    const Authority authority = splitAuthority(parts.authority).value_or(Authority());
    return authority.hasPassword ? createUtf8String(unescape(authority.password)) : nullptr;
}

CFStringRef CFURLCopyPath(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyPath");
    return url ? createUtf8String(absoluteParts(url).path) : nullptr;
}

CFStringRef CFURLCopyQueryString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLCopyQueryString");
    if (!url || (charactersToLeaveEscaped &&
                 !checked<const CFOpaqueString>(charactersToLeaveEscaped, kStringTypeID, "CFURLCopyQueryString")))
        return nullptr;
    const Parts parts = absoluteParts(url);
    if (!parts.hasQuery)
        return nullptr;
    if (!charactersToLeaveEscaped)
        return createUtf8String(parts.query);
    return createUtf8String(unescape(parts.query, stringText(charactersToLeaveEscaped).toLatin1()));
}

int32_t CFURLGetPortNumber(CFURLRef anURL)
{
    const CFOpaqueURL *url = checkedURL(anURL, "CFURLGetPortNumber");
    if (!url)
        return -1;
    const Parts parts = absoluteParts(url);
    if (!parts.hasAuthority)
        return -1;
    return splitAuthority(parts.authority).value_or(Authority()).port;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
    const CFOpaqueURL *object = checkedURL(url, "CFURLCreateCopyAppendingPathComponent");
    if (!object || !checkAllocator(allocator, "CFURLCreateCopyAppendingPathComponent") ||
        !checked<const CFOpaqueString>(pathComponent, kStringTypeID, "CFURLCreateCopyAppendingPathComponent"))
        return nullptr;
    Parts parts = partsOf(object);
    if (parts.hasScheme && !parts.hasAuthority && !parts.path.startsWith('/'))
        return nullptr; // not hierarchical: no path to append to
    if ((parts.hasAuthority && parts.path.isEmpty()) || (!parts.path.isEmpty() && !parts.path.endsWith('/')))
        parts.path += '/';
    parts.path += escapePath(stringText(pathComponent).toUtf8(), true);
    if (isDirectory && !parts.path.endsWith('/'))
        parts.path += '/';
    return createURL(compose(parts), object->base);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer, CFIndex maxBufLen)
{
    const CFOpaqueURL *object = checkedURL(url, "CFURLGetFileSystemRepresentation");
    if (!object)
        return false;
    if (!buffer || maxBufLen < 0) {
        reportMisuse("CFURLGetFileSystemRepresentation", !buffer ? "NULL buffer" : "negative length");
        return false;
    }
    const std::optional<QByteArray> found = filePathOf(object, resolveAgainstBase);
    if (!found)
        return false;
    const QByteArray &path = *found;
    if (path.size() + 1 > maxBufLen)
        return false;
    std::memcpy(buffer, path.constData(), path.size() + 1);
    return true;
}

} // extern "C"
