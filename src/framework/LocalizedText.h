#pragma once

#include <QString>

// A named, translatable text with its English default. The key is the
// constant's full name ("Tr.Reveal"); reading the text looks the key up in
// the application's translations for the current language every time, so a
// translator installed later is honoured.
struct LocalizedText
{
    const char *key;
    const char *english;

    [[nodiscard]] QString text() const;
    operator QString() const { return text(); } // NOLINT: reads like the constant itself
};

namespace LocalizedTextCatalog {
// The translation context under which every key is stored.
inline constexpr char kContext[] = "Brindlewick";
} // namespace LocalizedTextCatalog
