// INI files: the input as a file's bytes is parsed, queried and written one key at a time. Each
// write must change nothing but its own key's line (or add its lines), must read back as the
// value written, and must leave every other key's value as it was.
#include "settings/ini_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using quibran::IniDocument;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Line {
    std::string_view text;
    std::string_view end;
    bool operator==(const Line&) const = default;
};

// Split at LF, CR LF and lone CR, written apart from the parser on purpose.
std::vector<Line> SplitLines(std::string_view s) {
    std::vector<Line> lines;
    size_t begin = 0;
    while (begin < s.size()) {
        size_t i = begin;
        while (i < s.size() && s[i] != '\n' && s[i] != '\r')
            ++i;
        size_t endLength = 0;
        if (i < s.size()) endLength = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
        lines.push_back({s.substr(begin, i - begin), s.substr(i, endLength)});
        begin = i + endLength;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Flipped(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What a written value reads back as: one line, trimmed, one pair of quotes removed.
std::string ReadBack(std::string_view value) {
    value = Trim(value.substr(0, std::min(value.find_first_of("\r\n"), value.size())));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool Refused(std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    const auto hasEnd = [](std::string_view s) {
        return s.find_first_of("\r\n") != std::string_view::npos;
    };
    if (hasEnd(section) || section.find(']') != std::string_view::npos) return true;
    if (hasEnd(key) || key.find('=') != std::string_view::npos) return true;
    return !key.empty() && (key.front() == ';' || key.front() == '#' || key.front() == '[');
}

using Values = std::vector<std::pair<std::pair<std::string, std::string>, std::string>>;

// The values of (at most) the first keys of the first sections.
Values Snapshot(const IniDocument& doc) {
    Values values;
    size_t sections = 0;
    for (const std::string& s : doc.sections()) {
        if (++sections > 8) break;
        size_t keys = 0;
        for (const std::string& k : doc.keys(s)) {
            if (++keys > 16) break;
            const std::optional<std::string> v = doc.get(s, k);
            Check(v.has_value()); // every listed key is found
            values.push_back({{s, k}, *v});
        }
    }
    return values;
}

void CheckSet(std::string_view original, std::string_view section, std::string_view key,
              std::string_view value) {
    IniDocument doc = IniDocument::Parse(original);
    const Values before = Snapshot(doc);
    doc.set(section, key, value);
    const std::string text = doc.text();
    if (Refused(section, key)) {
        Check(text == original);
        return;
    }
    Check(doc.get(section, key) == ReadBack(value));
    for (const auto& [names, v] : before)
        if (!(SameName(names.first, section) && SameName(names.second, key)))
            Check(doc.get(names.first, names.second) == v);

    // Lines: a common head (where the old last line may have gained a line end), a common
    // tail, and between them either one line changed after its '=' or one or two lines added.
    const std::vector<Line> a = SplitLines(original);
    const std::vector<Line> b = SplitLines(text);
    size_t head = 0;
    while (head < a.size() && head < b.size() &&
           (a[head] == b[head] ||
            (head + 1 == a.size() && a[head].end.empty() && a[head].text == b[head].text)))
        ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const size_t removed = a.size() - head - tail;
    const size_t added = b.size() - head - tail;
    if (removed == 0) {
        Check(added <= 2);
    } else {
        Check(removed == 1 && added == 1);
        const Line& was = a[head];
        const Line& now = b[head];
        const size_t eq = was.text.find('=');
        Check(eq != std::string_view::npos);
        Check(now.end == was.end && now.text.substr(0, eq + 1) == was.text.substr(0, eq + 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const IniDocument doc = IniDocument::Parse(input);
    Check(doc.text() == input);

    // Lookups ignore ASCII case and blanks around the names asked for.
    static const std::pair<const char*, const char*> kProfileKeys[] = {
        {"remote", "model"},       {"connection", "method"},
        {"connection", "host"},    {"buffer", "block"},
        {"keyEmulation", "path"},  {"WatchDataFuctor", "No0id"},
        {"miscellaneous", "sync"}, {"", ""},
    };
    for (const auto& [s, k] : kProfileKeys)
        Check(doc.get(s, k) == doc.get(" " + Flipped(s) + "\t", Flipped(k) + " "));
    (void)Snapshot(doc);

    // Writes: the first key of the first section, a new key there, a new section, and names
    // and a value taken from the input.
    const std::vector<std::string> sections = doc.sections();
    if (!sections.empty()) {
        const std::vector<std::string> keys = doc.keys(sections.front());
        if (!keys.empty()) CheckSet(input, Flipped(sections.front()), keys.front(), "fuzz value");
        CheckSet(input, sections.front(), "quibranNewKey", " \"quoted\" ");
    }
    CheckSet(input, "quibranNewSection", "k", "v");
    FuzzedDataProvider fdp(data, size);
    const std::string section = fdp.ConsumeRandomLengthString(32);
    const std::string key = fdp.ConsumeRandomLengthString(32);
    const std::string value = fdp.ConsumeRandomLengthString(64);
    CheckSet(input, section, key, value);
    return 0;
}
