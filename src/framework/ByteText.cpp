/*
 * Turns raw bytes into text that can be drawn, and control characters into visible symbols. One
 * scanner measures the valid UTF-8 sequence at a position; the validity test and the display
 * conversion both step through the bytes with it, and a length of 0 marks a bad byte.
 */
#include "ByteText.h"

namespace ByteText {

namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0.
qsizetype validSequenceLength(QByteArrayView bytes, qsizetype i)
{
    const auto b = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    qsizetype length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so they all
    // end in the 0 below.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which would pass the end on a sequence cut short.
    if (i + length > bytes.size())
        return 0;
    if (b(i + 1) < low || b(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k)
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = validSequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

QString toDisplayText(QByteArrayView bytes)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size() + 8);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = validSequenceLength(bytes, i);
        if (n > 0) {
            i += n;
            continue;
        }
        // For the bytes 61 FF 62 this adds "a", then \xFF follows, and the last run adds "b".
        text += QString::fromUtf8(bytes.sliced(runStart, i - runStart));
        text += QLatin1String("\\x") + QString::number(static_cast<unsigned char>(bytes[i]), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        ++i;
        runStart = i;
    }
    text += QString::fromUtf8(bytes.sliced(runStart));
    return text;
}

QString withVisibleControls(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        // A tab, 09, becomes U+2409.
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    return shown;
}

} // namespace ByteText
