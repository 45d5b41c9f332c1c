// User-interface texts by number, read from a language file "quibran<LCID>.lang".
//
// The file is UTF-8 text, one string per line: the decimal number, "=", the text. Blank lines
// and lines starting with "#" are ignored; spaces around the number and the "=" are ignored,
// the text runs to the end of the line. Inside the text "\n", "\r", "\t" and "\\" stand for a
// line feed, a carriage return, a tab and a backslash. Texts that take arguments hold {fmt}
// replacement fields ("{}", "{0}") and are filled by FormatResource, never by printf.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quibran {

/// A language file that could not be used: where and why.
struct LangFileError {
    std::string file;
    size_t line = 0; ///< 1-based; 0 when the file as a whole failed
    std::string reason;

    std::string describe() const;
};

class ResourceStrings {
public:
    /// Parses a language file's bytes; a malformed line fails the whole file.
    [[nodiscard]] static std::variant<ResourceStrings, LangFileError>
    Parse(std::span<const uint8_t> bytes, std::string_view fileName);

    /// The text of string id; a missing id gives "[string <id>]" so a gap in a translation
    /// shows instead of vanishing.
    std::string get(uint32_t id) const;
    bool has(uint32_t id) const { return texts_.count(id) != 0; }
    size_t size() const { return texts_.size(); }
    uint32_t localeId() const { return localeId_; }
    void setLocaleId(uint32_t lcid) { localeId_ = lcid; }

private:
    std::unordered_map<uint32_t, std::string> texts_;
    uint32_t localeId_ = 1033;
};

/// The folders searched for language files, in order: $QUIBRAN_LANG_DIR, then
/// <program folder>/../share/quibran/lang, <program folder>/lang.
std::vector<std::filesystem::path> LanguageSearchPath();

/// Loads "quibran<lcid>.lang" from the first folder that has it, falling back to 1033 when the
/// locale has no file. Fails with a message that names what was looked for.
[[nodiscard]] std::variant<ResourceStrings, LangFileError>
LoadLanguage(uint32_t lcid, const std::vector<std::filesystem::path>& searchPath);

} // namespace quibran
