#include "LocalizedText.h"

#include <QCoreApplication>

QString LocalizedText::text() const
{
    // translate() hands back the key itself when no translation exists.
    const QString translated = QCoreApplication::translate(LocalizedTextCatalog::kContext, key);
    if (translated == QLatin1String(key))
        return QString::fromUtf8(english);
    return translated;
}
