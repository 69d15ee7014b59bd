#pragma once

#include <QByteArray>
#include <QString>

// "file://" URLs of byte paths, both ways, without passing the path through
// text: every byte outside the URL's unreserved set is percent-escaped, and
// escapes decode to the exact bytes, valid UTF-8 or not.
namespace FileUrl {

// The URL of an absolute path.
[[nodiscard]] QString fromPath(const QByteArray &path);

// The path of a "file://" URL whose host is empty or "localhost"; a query or
// fragment is dropped, and so are trailing separators. Empty for any other URL, and for a path that would
// hold a NUL byte.
[[nodiscard]] QByteArray toPath(const QString &url);

} // namespace FileUrl
