// The Windows locale identifier (LCID) that picks the language file, derived from the POSIX
// locale environment.
#pragma once

#include <cstdint>
#include <string_view>

namespace quibran {

constexpr uint32_t kDefaultLocaleId = 1033; // English (United States)

/// The LCID for a locale name such as "de_DE.UTF-8", "fr_CA", "ja" or "C"; 1033 for names
/// that are not known.
uint32_t LocaleIdFromName(std::string_view name);

/// LC_ALL, then LC_MESSAGES, then LANG (the first that is set and not empty).
uint32_t LocaleIdFromEnvironment();

} // namespace quibran
