#include "settings/ini_file.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace quibran {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    return TrimIniBlanks(s);
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

std::string LowerName(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// One line of the text: its bytes without the line end, then endLength bytes of line end.
struct LineRef {
    size_t begin = 0;
    size_t length = 0;
    size_t endLength = 0;

    size_t textEnd() const { return begin + length; }
    size_t next() const { return begin + length + endLength; }
};

// Walks the lines of a text; every byte belongs to exactly one line. A hand loop rather than
// memchr: a file with lone CR line ends has no LF to search for.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool next(LineRef& line) {
        if (pos_ >= text_.size()) return false;
        size_t i = pos_;
        while (i < text_.size() && text_[i] != '\n' && text_[i] != '\r')
            ++i;
        line.begin = pos_;
        line.length = i - pos_;
        line.endLength = 0;
        if (i < text_.size())
            line.endLength =
                text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n' ? 2 : 1;
        pos_ = line.next();
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

enum class LineKind { Other, Section, Key };

// What a line means. name and value point into the text; for a key, equals is the offset of
// its '=' in the text.
struct LineMeaning {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
    size_t equals = 0;
};

LineMeaning Classify(std::string_view text, const LineRef& line) {
    std::string_view s = text.substr(line.begin, line.length);
    if (line.begin == 0 && s.starts_with(kUtf8Bom)) s.remove_prefix(kUtf8Bom.size());
    const std::string_view trimmed = Trim(s);
    LineMeaning m;
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return m;
    if (trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        if (close == std::string_view::npos) return m;
        m.kind = LineKind::Section;
        m.name = Trim(trimmed.substr(1, close - 1));
        return m;
    }
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return m;
    m.kind = LineKind::Key;
    m.name = Trim(trimmed.substr(0, eq));
    m.value = Unquote(Trim(trimmed.substr(eq + 1)));
    m.equals = static_cast<size_t>(trimmed.data() + eq - text.data());
    return m;
}

// Where a key is, or would go, in a text.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    LineRef keyLine;   ///< the key's line, when found
    size_t equals = 0; ///< offset of its '='
    LineRef anchor;    ///< the section's last key line, or its header when it has no keys
};

KeyPlace Locate(std::string_view text, std::string_view section, std::string_view key) {
    KeyPlace place;
    LineCursor cursor(text);
    LineRef line;
    while (cursor.next(line)) {
        const LineMeaning m = Classify(text, line);
        if (m.kind == LineKind::Section) {
            if (place.sectionFound) break; // the first section of the name has ended
            if (SameName(m.name, section)) {
                place.sectionFound = true;
                place.anchor = line;
            }
        } else if (m.kind == LineKind::Key && place.sectionFound) {
            place.anchor = line;
            if (SameName(m.name, key)) {
                place.keyFound = true;
                place.keyLine = line;
                place.equals = m.equals;
                break;
            }
        }
    }
    return place;
}

bool HasLineEnd(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool StorableSection(std::string_view name) {
    return !HasLineEnd(name) && name.find(']') == std::string_view::npos;
}

bool StorableKey(std::string_view name) {
    if (HasLineEnd(name) || name.find('=') != std::string_view::npos) return false;
    return name.empty() || (name.front() != ';' && name.front() != '#' && name.front() != '[');
}

std::string FirstLineEnd(std::string_view text) {
    const size_t i = text.find_first_of("\r\n");
    if (i == std::string_view::npos) return "\n";
    if (text[i] == '\n') return "\n";
    return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
}

// UTF-8 lead bytes and the length of the sequence they start; 0 for anything else.
size_t SequenceLength(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Cuts to capacity - 1 bytes. A well-formed UTF-8 sequence that the cut would split is left
// out whole; bytes that are no UTF-8 (text in an 8-bit code page) are cut where the limit falls.
std::string CutToCapacity(std::string s, size_t capacity) {
    if (capacity == 0) return {};
    size_t n = capacity - 1;
    if (s.size() <= n) return s;
    const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (n > 0) {
        size_t p = n - 1; // the start of the character the cut falls in, at most 3 bytes back
        for (int back = 0; back < 3 && p > 0 && IsContinuation(byte(p)); ++back)
            --p;
        const size_t len = SequenceLength(byte(p));
        bool split = len > 1 && p + len > n && p + len <= s.size();
        for (size_t i = p + 1; split && i < p + len; ++i)
            split = IsContinuation(byte(i));
        if (split) n = p;
    }
    s.resize(n);
    return s;
}

OsError Fail(const char* operation, int code = errno) {
    return OsError{code, operation};
}

struct LoadedText {
    std::string text;
    OsError error;
};

// Reads at most kMaxIniFileBytes of the file; a file that holds more is reported as EFBIG
// with the first kMaxIniFileBytes in hand. Not ReadWholeFile: that would allocate whatever
// size the file claims.
LoadedText LoadText(const std::filesystem::path& path) {
    LoadedText loaded;
    int fd;
    do {
        // O_NONBLOCK: a FIFO in the file's place must not hang the open.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOENT) loaded.error = Fail("open");
        return loaded;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        loaded.error = Fail("stat");
    } else if (S_ISDIR(st.st_mode)) {
        loaded.error = Fail("read", EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        loaded.error = Fail("open", EINVAL);
    }
    if (loaded.error) {
        ::close(fd);
        return loaded;
    }

    std::string& text = loaded.text;
    text.resize(std::min(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), kMaxIniFileBytes));
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() >= kMaxIniFileBytes) break;
            // The file grew since fstat: keep reading up to the limit.
            text.resize(std::min(kMaxIniFileBytes, std::max<size_t>(text.size() * 2, 4096)));
        }
        const ssize_t r = ::read(fd, text.data() + got, text.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            loaded.error = Fail("read");
            break;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    text.resize(got);
    if (!loaded.error && got == kMaxIniFileBytes) {
        char extra;
        ssize_t r;
        do {
            r = ::read(fd, &extra, 1);
        } while (r < 0 && errno == EINTR);
        if (r > 0)
            loaded.error = Fail("read", EFBIG);
        else if (r < 0)
            loaded.error = Fail("read");
    }
    ::close(fd);
    return loaded;
}

std::mutex& PathLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

std::string_view TrimIniBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

IniDocument::IniDocument(std::string text)
    : text_(std::move(text)), newline_(FirstLineEnd(text_)) {}

IniDocument IniDocument::Parse(std::string_view text) {
    return IniDocument(std::string(text));
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    LineCursor cursor(text_);
    LineRef line;
    while (cursor.next(line)) {
        const LineMeaning m = Classify(text_, line);
        if (m.kind == LineKind::Section) {
            if (inSection) return std::nullopt;
            inSection = SameName(m.name, section);
        } else if (m.kind == LineKind::Key && inSection && SameName(m.name, key)) {
            return std::string(m.value);
        }
    }
    return std::nullopt;
}

IniDocument::SetResult IniDocument::assign(std::string_view section, std::string_view key,
                                           std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (!StorableSection(section) || !StorableKey(key)) return SetResult::Refused;
    value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));

    const KeyPlace place = Locate(text_, section, key);
    if (place.keyFound) {
        size_t from = place.equals + 1;
        const size_t to = place.keyLine.textEnd();
        // A line that already reads as the value stays as it is (its quotes and blanks too).
        if (Unquote(Trim(std::string_view(text_).substr(from, to - from))) == value)
            return SetResult::Unchanged;
        if (!value.empty())
            while (from < to && IsBlank(text_[from]))
                ++from;
        text_.replace(from, to - from, value);
        return SetResult::Changed;
    }

    std::string added;
    if (place.sectionFound) {
        // After the anchor line; when it is the file's last line without a line end, it gets
        // one first.
        const size_t at = place.anchor.next();
        if (place.anchor.endLength == 0) added += newline_;
        added.append(key).append("=").append(value).append(newline_);
        // A lone CR put before an LF would join it into one CR LF and swallow that line.
        if (newline_ == "\r" && at < text_.size() && text_[at] == '\n') added += '\n';
        text_.insert(at, added);
        return SetResult::Changed;
    }
    if (!text_.empty() && text_.back() != '\n' && text_.back() != '\r') added += newline_;
    added.append("[").append(section).append("]").append(newline_);
    added.append(key).append("=").append(value).append(newline_);
    text_ += added;
    return SetResult::Changed;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    (void)assign(section, key, value);
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
    section = Trim(section);
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    bool inSection = false;
    LineCursor cursor(text_);
    LineRef line;
    while (cursor.next(line)) {
        const LineMeaning m = Classify(text_, line);
        if (m.kind == LineKind::Section) {
            if (inSection) break;
            inSection = SameName(m.name, section);
        } else if (m.kind == LineKind::Key && inSection && seen.insert(LowerName(m.name)).second) {
            names.emplace_back(m.name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::sections() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    LineCursor cursor(text_);
    LineRef line;
    while (cursor.next(line)) {
        const LineMeaning m = Classify(text_, line);
        if (m.kind == LineKind::Section && seen.insert(LowerName(m.name)).second)
            names.emplace_back(m.name);
    }
    return names;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    LoadedText loaded = LoadText(path_);
    doc_ = IniDocument(std::move(loaded.text));
    loadError_ = std::move(loaded.error);
}

std::string IniFile::read(std::string_view section, std::string_view key, std::string_view def,
                          size_t capacity) const {
    std::optional<std::string> value = doc_.get(section, key);
    return CutToCapacity(value ? std::move(*value) : std::string(def), capacity);
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
    switch (doc_.assign(section, key, value)) {
    case IniDocument::SetResult::Unchanged:
        break;
    case IniDocument::SetResult::Changed:
        dirty_ = true;
        break;
    case IniDocument::SetResult::Refused:
        if (!refused_) refused_ = OsError{EINVAL, "write"};
        dirty_ = true;
        break;
    }
}

OsError IniFile::flush() {
    if (!dirty_) return {};
    if (loadError_) return loadError_;
    if (refused_) return refused_;
    const std::string& text = doc_.text_;
    if (text.size() > kMaxIniFileBytes) return OsError{EFBIG, "write"};
    OsError e = WriteFileAtomically(
        path_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!e) dirty_ = false;
    return e;
}

std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def, size_t capacity) {
    std::lock_guard<std::mutex> hold(PathLock());
    return IniFile(file).read(section, key, def, capacity);
}

OsError WriteIniString(const std::filesystem::path& file, std::string_view section,
                       std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> hold(PathLock());
    IniFile ini(file);
    ini.write(section, key, value);
    return ini.flush();
}

} // namespace quibran
