// The INI files the settings live in (profile.ini): read and written with the lookup rules
// users of such files expect, without ever losing what a file already holds.
//
// Lookup: section and key names compare without regard to ASCII case (bytes above 0x7F compare
// exactly); names and values are trimmed of blanks (spaces and tabs), the names asked for as
// well as the names in the file; a value enclosed in a pair of matching double or single quotes
// loses that one pair; the first section of a name and the first key of a name in it are the
// ones that count.
//
// Lines are split at LF, CR LF or a lone CR. Each line, trimmed, is one of:
//   "[name]..."  a section header: the name is what stands between '[' and the first ']'
//                (trimmed); text after the ']' is ignored. A line that starts with '[' but has
//                no ']' opens nothing and means nothing.
//   ";..." "#..." a comment.
//   "key=value"  a key: the name is what stands before the first '=', the value what follows.
//   anything else (blank lines, junk) is kept as it is and means nothing.
// Keys before the first section header belong to no section and are never found. A UTF-8 byte
// order mark at the start of the file is not part of the first line's meaning (it is kept).
//
// Writing one key keeps every other byte of the file: other sections, other keys, comments,
// blank lines, lines that mean nothing, their order and their line ends. An existing key (the
// first of its name in the first section of its name) gets its value replaced in place: the
// line keeps everything up to the '=' and the blanks after it. A new key goes right after the
// last key line of the section (before blank lines and comments that follow it), or right after
// the header when the section has no keys; a new section goes at the end of the file.
//
// Added lines end with the file's first line end ("\n" when the file has none); a lone CR that
// would run into an LF after it is written as CR LF, so that the two do not become one line
// end. A line that lines are added after and that has no line end (the file's last line) gets
// one. Files are written completely or not at all (a temporary file in the same folder renamed
// over the old one), so a crash or a full disk never leaves a truncated file.
//
// Damaged files are read as far as they make sense: bytes that are no text (NUL bytes included)
// are just bytes of some line, a missing newline at the end is a last line like any other, an
// endless line is one long line. A file larger than kMaxIniFileBytes is read only up to that
// size and is never written back (its end would be lost).
//
// Thread safety: an IniFile or IniDocument belongs to one thread. The path-based functions at
// the end take a process-wide lock for the time of one call, so that threads writing keys of
// the same file (the settings dialog, the device link) never lose each other's writes.
#pragma once

#include "platform/os_error.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quibran {

/// The text without its leading and trailing blanks (spaces and tabs), as names and values
/// are trimmed.
std::string_view TrimIniBlanks(std::string_view text);

/// The largest file read whole; beyond it reads see the first this many bytes and writes fail.
inline constexpr size_t kMaxIniFileBytes = 16u << 20;

/// The whole text of one INI file in memory.
class IniDocument {
public:
    IniDocument() = default;
    /// Parses any bytes; never fails.
    static IniDocument Parse(std::string_view text);

    /// The value of the first key of that name in the first section of that name, trimmed and
    /// unquoted; nullopt when the section or the key is missing. An empty value is "".
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    /// Sets the key's value (see the header comment for where it goes). Section and key are
    /// written trimmed, as given otherwise, when they are new. The value is written as it is,
    /// up to its first CR or LF (a value is one line): no quotes are added, so leading and
    /// trailing blanks, or a pair of enclosing quotes, are lost on the next read, as with any
    /// INI file. Names that could never be found again are not written (the document stays as
    /// it was): a section name holding ']', a key name holding '=' or starting with ';', '#'
    /// or '[', and either holding a CR or LF.
    void set(std::string_view section, std::string_view key, std::string_view value);

    /// The key names of the first section of that name, in file order and spelled as in the
    /// file, each name once (empty when the section is missing).
    std::vector<std::string> keys(std::string_view section) const;
    /// Every section name in file order, spelled as in the file, each name once.
    std::vector<std::string> sections() const;

    /// The document as text: every line that was not changed comes out byte for byte.
    std::string text() const { return text_; }

private:
    friend class IniFile;
    enum class SetResult { Unchanged, Changed, Refused };

    explicit IniDocument(std::string text);
    SetResult assign(std::string_view section, std::string_view key, std::string_view value);

    std::string text_;           ///< the file's bytes, edited in place
    std::string newline_ = "\n"; ///< line end for lines we add: the file's first one
};

/// An INI file on disk: loaded once, changed in memory, written back atomically by flush().
class IniFile {
public:
    /// A missing file is an empty document (flush() creates it). An unreadable file (no
    /// permission, a folder, no regular file) reads as empty and refuses to be written; a file
    /// larger than kMaxIniFileBytes reads as its first kMaxIniFileBytes and refuses to be
    /// written.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    const IniDocument& document() const { return doc_; }

    /// The value, or def when the key is missing (an empty value is ""). The result is cut to
    /// capacity − 1 bytes (the fixed buffers of the records the values go into), at a UTF-8
    /// character boundary: a character that would be cut is left out whole.
    std::string read(std::string_view section, std::string_view key, std::string_view def = {},
                     size_t capacity = 1025) const;
    /// Sets the value in memory (as IniDocument::set); flush() writes it.
    void write(std::string_view section, std::string_view key, std::string_view value);

    /// A write changed the document (or was refused) since it was loaded or last flushed.
    bool dirty() const { return dirty_; }
    /// Writes the document when it changed; does nothing and succeeds when it did not. Fails,
    /// and leaves the file as it was, when the file could not be read whole when loaded (the
    /// load's error; EFBIG for a file cut at kMaxIniFileBytes), when a write was refused for
    /// its names (EINVAL), when the text grew beyond kMaxIniFileBytes (EFBIG) or when the
    /// write fails. After a failure the document stays dirty.
    [[nodiscard]] OsError flush();

private:
    std::filesystem::path path_;
    IniDocument doc_;
    OsError loadError_{};
    OsError refused_{};
    bool dirty_ = false;
};

/// Reads one key of a file, as IniFile::read.
std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def = {}, size_t capacity = 1025);

/// Writes one key of a file: loads it, sets the key, writes it atomically (creating the file
/// when it is missing). On failure the file is left as it was.
[[nodiscard]] OsError WriteIniString(const std::filesystem::path& file, std::string_view section,
                                     std::string_view key, std::string_view value);

} // namespace quibran
