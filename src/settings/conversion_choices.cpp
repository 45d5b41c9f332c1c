#include "settings/conversion_choices.h"

#include <charconv>
#include <fmt/format.h>
#include <string>

namespace quibran {

namespace {

constexpr const char* kSection = "CVT";

uint32_t Index(const IniFile& file, const char* key, uint32_t count) {
    const std::string text = file.read(kSection, key);
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v >= count) return 0;
    return v;
}

} // namespace

ConversionChoices ReadConversionChoices(const IniFile& file,
                                        const std::filesystem::path& programFolder) {
    ConversionChoices c;
    c.channel = Index(file, "CH", 3);
    c.hex = Index(file, "HEX", 2);
    const std::string path = file.read(kSection, "PATH", {}, 260);
    c.folder = path.empty() ? programFolder : std::filesystem::path(path);
    return c;
}

void WriteConversionChannelAndHex(IniFile& file, uint32_t channel, uint32_t hex) {
    file.write(kSection, "CH", fmt::format("{}", channel));
    file.write(kSection, "HEX", fmt::format("{}", hex));
}

void WriteConversionFolder(IniFile& file, const std::filesystem::path& folder) {
    file.write(kSection, "PATH", folder.string());
}

} // namespace quibran
