/*
 * Copies a name byte by byte and puts visible escapes in place of control characters. A backslash
 * in the name stays as it is, so the result is for reading, not for decoding back.
 */
#include "TerminalText.h"

namespace TerminalText {

namespace {

void appendHex(QByteArray &out, unsigned char c)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
}

} // namespace

QByteArray escaped(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned, because a negative char would pass the test for c < 0x20 and UTF-8 names would
        // be escaped.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            appendHex(out, c);
        } else if (c == 0xc2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80
                   && static_cast<unsigned char>(bytes[i + 1]) <= 0x9f) {
            // U+0080..U+009F: C1 controls, which terminals act on too.
            appendHex(out, c);
            // ++i consumes the second byte: C2 9B becomes \xc2\x9b, while C2 A9 is copied as text.
            appendHex(out, static_cast<unsigned char>(bytes[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace TerminalText
