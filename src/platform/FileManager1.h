#pragma once

#include <QStringList>

// The desktop's file manager through the org.freedesktop.FileManager1
// interface on the session bus.
namespace FileManager1 {

inline constexpr char kServiceName[] = "org.freedesktop.FileManager1";
inline constexpr char kObjectPath[] = "/org/freedesktop/FileManager1";

// Whether a file manager answers org.freedesktop.FileManager1 on the session
// bus: one owns the name now, or the bus starts one on the first call.
[[nodiscard]] bool isOwned();

// Asks the file manager to show the items of fileUrls ("file://" URLs)
// selected in their folders (ShowItems). Waits for its answer; true when it
// took the request.
[[nodiscard]] bool showItems(const QStringList &fileUrls);

} // namespace FileManager1
