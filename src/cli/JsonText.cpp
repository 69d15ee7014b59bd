/*
 * Appends byte strings to a buffer as JSON; appendBytes picks between appendString, which expects
 * valid UTF-8, and a base64 object.
 */
#include "JsonText.h"

#include "ByteText.h"

namespace JsonText {

void appendString(QByteArray &out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendBytes(QByteArray &out, QByteArrayView bytes)
{
    if (ByteText::isValidUtf8(bytes)) {
        appendString(out, bytes);
        return;
    }
    out += "{\"bytes\":\"";
    out += bytes.toByteArray().toBase64();
    out += "\"}";
}

} // namespace JsonText
