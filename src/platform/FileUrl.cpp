#include "FileUrl.h"

namespace FileUrl {

QString fromPath(const QByteArray &path)
{
    return QLatin1String("file://") + QString::fromLatin1(path.toPercentEncoding("/"));
}

QByteArray toPath(const QString &url)
{
    // Decoded by hand: QUrl would turn escapes of non-UTF-8 bytes into U+FFFD.
    const QByteArray raw = url.toUtf8();
    if (!raw.left(7).toLower().startsWith("file://"))
        return {};
    QByteArray rest = raw.mid(7);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return {};
    const QByteArray host = rest.left(slash).toLower();
    if (!host.isEmpty() && host != "localhost")
        return {};
    rest = rest.mid(slash);
    const qsizetype query = rest.indexOf('?');
    const qsizetype fragment = rest.indexOf('#');
    const qsizetype end = query < 0 ? fragment : (fragment < 0 ? query : std::min(query, fragment));
    if (end >= 0)
        rest.truncate(end);
    QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (path.contains('\0'))
        return {};
    // A folder's URL may end in "/"; the item is the same without it, and a
    // link stays a link only without it.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace FileUrl
