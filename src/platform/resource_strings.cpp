#include "platform/resource_strings.h"

#include "platform/file_io.h"

#include <cstdlib>
#include <fmt/format.h>
#include <unistd.h>

namespace quibran {

std::string LangFileError::describe() const {
    if (line == 0) return fmt::format("{}: {}", file, reason);
    return fmt::format("{}:{}: {}", file, line, reason);
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Lines longer than this are not texts of ours but damage.
constexpr size_t kMaxLine = 8192;

} // namespace

std::variant<ResourceStrings, LangFileError> ResourceStrings::Parse(std::span<const uint8_t> bytes,
                                                                    std::string_view fileName) {
    ResourceStrings strings;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t pos = 0;
    size_t lineNo = 0;
    auto fail = [&](std::string reason) {
        return LangFileError{std::string(fileName), lineNo, std::move(reason)};
    };
    // A UTF-8 byte order mark at the start is tolerated.
    if (all.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < all.size()) {
        ++lineNo;
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() > kMaxLine) return fail("line too long");
        if (line.find('\0') != std::string_view::npos) return fail("NUL byte in line");
        size_t i = 0;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size() || line[i] == '#') continue;
        uint64_t id = 0;
        const size_t digits = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            id = id * 10 + static_cast<uint64_t>(line[i] - '0');
            if (id > 0xFFFFFFFFu) return fail("string number out of range");
            ++i;
        }
        if (i == digits) return fail("expected a string number");
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size() || line[i] != '=') return fail("expected '=' after the number");
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::string_view raw = line.substr(i);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string text;
        text.reserve(raw.size());
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != '\\') {
                text += raw[k];
                continue;
            }
            if (++k == raw.size()) return fail("backslash at the end of the line");
            switch (raw[k]) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                return fail(fmt::format("unknown escape '\\{}'", raw[k]));
            }
        }
        const auto key = static_cast<uint32_t>(id);
        if (!strings.texts_.emplace(key, std::move(text)).second)
            return fail(fmt::format("string {} defined twice", key));
    }
    return strings;
}

std::string ResourceStrings::get(uint32_t id) const {
    const auto it = texts_.find(id);
    if (it != texts_.end()) return it->second;
    return fmt::format("[string {}]", id);
}

std::vector<std::filesystem::path> LanguageSearchPath() {
    std::vector<std::filesystem::path> path;
    if (const char* dir = std::getenv("QUIBRAN_LANG_DIR"); dir != nullptr && *dir != '\0')
        path.emplace_back(dir);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto bin = exe.parent_path();
        path.push_back(bin.parent_path() / "share" / "quibran" / "lang");
        path.push_back(bin / "lang");
    }
    return path;
}

std::variant<ResourceStrings, LangFileError>
LoadLanguage(uint32_t lcid, const std::vector<std::filesystem::path>& searchPath) {
    auto tryLoad =
        [&](uint32_t id) -> std::variant<ResourceStrings, LangFileError, std::monostate> {
        const std::string name = fmt::format("quibran{:04}.lang", id);
        for (const auto& dir : searchPath) {
            const auto file = dir / name;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            auto bytes = ReadWholeFile(file);
            if (auto* e = std::get_if<OsError>(&bytes))
                return LangFileError{file.string(), 0, e->text()};
            auto parsed = ResourceStrings::Parse(std::get<FileBytes>(bytes).bytes(), file.string());
            if (auto* e = std::get_if<LangFileError>(&parsed)) return *e;
            auto strings = std::get<ResourceStrings>(std::move(parsed));
            strings.setLocaleId(id);
            return strings;
        }
        return std::monostate{};
    };
    for (const uint32_t id : {lcid, 1033u}) {
        auto r = tryLoad(id);
        if (auto* s = std::get_if<ResourceStrings>(&r)) return std::move(*s);
        if (auto* e = std::get_if<LangFileError>(&r)) return *e;
        if (id == 1033) break;
    }
    std::string where;
    for (const auto& dir : searchPath)
        where += (where.empty() ? "" : ", ") + dir.string();
    return LangFileError{fmt::format("quibran{:04}.lang", lcid), 0,
                         fmt::format("no language file found (looked in: {}; set "
                                     "QUIBRAN_LANG_DIR to the folder that holds it)",
                                     where.empty() ? "nowhere" : where)};
}

} // namespace quibran
