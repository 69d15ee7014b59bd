#pragma once

#include <QByteArray>

// Text for a terminal: control characters in a name (a newline, an escape
// sequence) are shown escaped rather than acted on, so that a name cannot
// fake lines or move the cursor.
namespace TerminalText {

// bytes with every C0 control, DEL and (in UTF-8) C1 control written as
// \n, \t, \r or \xHH; everything else unchanged.
[[nodiscard]] QByteArray escaped(const QByteArray &bytes);

} // namespace TerminalText
