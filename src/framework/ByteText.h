#pragma once

#include <QByteArrayView>
#include <QString>

// File names are bytes. These helpers show them as text without losing which
// bytes they were.
namespace ByteText {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
[[nodiscard]] bool isValidUtf8(QByteArrayView bytes);

// The bytes as text: UTF-8 decoded; every byte that is not part of a valid
// UTF-8 sequence appears as "\xNN", so that different names stay different.
[[nodiscard]] QString toDisplayText(QByteArrayView bytes);

// The text with every control character (tab, newline, the C0 range and
// DEL) replaced by its visible picture (U+2400 and on, U+2421 for DEL), so
// that a name holding one is drawn as one line and shows what it holds.
[[nodiscard]] QString withVisibleControls(const QString &text);

} // namespace ByteText
