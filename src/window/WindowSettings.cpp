/*
 * Keeps a small set of preferences in one QSettings store. Getters convert the stored variant on
 * each call and hold no copy of their own; setters all pass through setValue, which syncs at once.
 * Both lists are filtered as they are read, so a file edited by hand brings in no empty patterns,
 * relative paths or duplicates.
 */
#include "WindowSettings.h"

#include <QVariantList>

namespace {

constexpr char kGeometry[] = "window/geometry";
constexpr char kColumns[] = "window/columns";
constexpr char kIgnoreHidden[] = "search/ignoreInvisibleFolders";
constexpr char kBeep[] = "search/beepWhenFinished";
constexpr char kRecent[] = "recent/folders";
constexpr char kOneVolume[] = "search/stayOnThisVolume";
constexpr char kExcluded[] = "search/excludedFolders";

} // namespace

WindowSettings::WindowSettings()
    : mStore(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brindlewick"), QStringLiteral("brindlewick"))
{
}

QByteArray WindowSettings::geometry() const
{
    return mStore.value(QLatin1String(kGeometry)).toByteArray();
}

void WindowSettings::setGeometry(const QByteArray &geometry)
{
    setValue(kGeometry, geometry);
}

QByteArray WindowSettings::columns() const
{
    return mStore.value(QLatin1String(kColumns)).toByteArray();
}

void WindowSettings::setColumns(const QByteArray &state)
{
    setValue(kColumns, state);
}

std::optional<bool> WindowSettings::flag(const char *key) const
{
    // An invalid variant means the key is absent. This keeps "never set" apart from a stored
    // false, so the caller can choose its own default.
    const QVariant value = mStore.value(QLatin1String(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toBool();
}

std::optional<bool> WindowSettings::ignoreHidden() const
{
    return flag(kIgnoreHidden);
}

void WindowSettings::setIgnoreHidden(bool on)
{
    setValue(kIgnoreHidden, on);
}

std::optional<bool> WindowSettings::beepWhenFinished() const
{
    return flag(kBeep);
}

void WindowSettings::setBeepWhenFinished(bool on)
{
    setValue(kBeep, on);
}

bool WindowSettings::stayOnThisVolume() const
{
    // A key that was never set counts as off.
    return flag(kOneVolume).value_or(false);
}

void WindowSettings::setStayOnThisVolume(bool on)
{
    setValue(kOneVolume, on);
}

QByteArrayList WindowSettings::excludedFolders() const
{
    QByteArrayList patterns;
    for (const QVariant &value : mStore.value(QLatin1String(kExcluded)).toList()) {
        const QByteArray pattern = value.toByteArray();
        if (!pattern.isEmpty() && !patterns.contains(pattern))
            patterns.append(pattern);
    }
    return patterns;
}

void WindowSettings::setExcludedFolders(const QByteArrayList &patterns)
{
    QVariantList stored;
    for (const QByteArray &pattern : patterns) {
        if (!pattern.isEmpty())
            stored.append(pattern);
    }
    setValue(kExcluded, stored);
}

QByteArrayList WindowSettings::recentFolders() const
{
    // Stored as byte arrays: a path need not be UTF-8.
    QByteArrayList folders;
    for (const QVariant &value : mStore.value(QLatin1String(kRecent)).toList()) {
        const QByteArray path = value.toByteArray();
        // The leading slash test also drops empty entries. The size test keeps the first ten,
        // which are the latest.
        if (path.startsWith('/') && !folders.contains(path) && folders.size() < kRecentFolders)
            folders.append(path);
    }
    return folders;
}

void WindowSettings::addRecentFolders(const QByteArrayList &folders)
{
    QByteArrayList recent = recentFolders();
    // The first folder of a run ends up on top.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        // Removing before prepending moves a known folder up instead of listing it twice. With
        // recent C, A and a run of A, B, the loop takes B first, giving B, C, A, and then A,
        // giving A, B, C.
        recent.removeAll(*it);
        recent.prepend(*it);
    }
    QVariantList stored;
    // Cutting after the merge lets the oldest folders fall off the end.
    for (qsizetype i = 0; i < recent.size() && i < kRecentFolders; ++i)
        stored.append(recent.at(i));
    setValue(kRecent, stored);
}

void WindowSettings::clearRecentFolders()
{
    mStore.remove(QLatin1String(kRecent));
    // The removal bypasses setValue, so it needs its own sync.
    mStore.sync();
}

void WindowSettings::setValue(const char *key, const QVariant &value)
{
    mStore.setValue(QLatin1String(key), value);
    mStore.sync();
}
