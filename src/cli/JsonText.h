#pragma once

#include <QByteArray>
#include <QByteArrayView>

// JSON for byte strings: valid UTF-8 becomes a JSON string; anything else
// becomes {"bytes": "<standard base64 of the raw bytes>"}, so no name is lost
// or mangled.
namespace JsonText {

void appendBytes(QByteArray &out, QByteArrayView bytes);
void appendString(QByteArray &out, QByteArrayView utf8);

} // namespace JsonText
