#include "emulator/scenario.h"

#include "platform/file_io.h"
#include "settings/ini_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace quibran::emu {

namespace {

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view Trim(std::string_view s) {
    return TrimIniBlanks(s);
}

/// The fields of a value separated by commas or blanks.
std::vector<std::string_view> Fields(std::string_view s) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ','))
            ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',')
            ++i;
        if (i > start) fields.push_back(s.substr(start, i - start));
    }
    return fields;
}

std::optional<double> ParseNumber(std::string_view s) {
    s = Trim(s);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<uint64_t> ParseUnsigned(std::string_view s, int base = 10) {
    s = Trim(s);
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || s.empty() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

/// Reads the keys of a document, recording what was wrong with them.
class Reader {
public:
    Reader(const IniDocument& doc, std::vector<std::string>& problems)
        : doc_(doc), problems_(problems) {}

    std::optional<std::string> get(std::string_view section, std::string_view key) const {
        return doc_.get(section, key);
    }

    void problem(std::string_view section, std::string_view key, std::string_view expected,
                 std::string_view got) {
        problems_.push_back(
            fmt::format("[{}] {}: expected {}, got \"{}\"", section, key, expected, got));
    }

    /// A share 0 .. 1, also written as a percentage ("30%").
    void share(std::string_view section, std::string_view key, double& out) {
        const auto text = get(section, key);
        if (!text) return;
        std::string_view s = Trim(*text);
        double scale = 1.0;
        if (!s.empty() && s.back() == '%') {
            s.remove_suffix(1);
            scale = 0.01;
        }
        const auto v = ParseNumber(s);
        if (!v || *v * scale < 0.0 || *v * scale > 1.0) {
            problem(section, key, "a share from 0 to 1 or 0% to 100%", *text);
            return;
        }
        out = *v * scale;
    }

    void flag(std::string_view section, std::string_view key, bool& out) {
        const auto text = get(section, key);
        if (!text) return;
        const std::string v = Lower(Trim(*text));
        if (v == "1" || v == "yes" || v == "on" || v == "true") {
            out = true;
        } else if (v == "0" || v == "no" || v == "off" || v == "false") {
            out = false;
        } else {
            problem(section, key, "yes or no", *text);
        }
    }

    template <typename T>
    void whole(std::string_view section, std::string_view key, T& out, uint64_t min, uint64_t max) {
        const auto text = get(section, key);
        if (!text) return;
        const auto v = ParseUnsigned(*text);
        if (!v || *v < min || *v > max) {
            problem(section, key, fmt::format("a whole number from {} to {}", min, max), *text);
            return;
        }
        out = static_cast<T>(*v);
    }

private:
    const IniDocument& doc_;
    std::vector<std::string>& problems_;
};

void ReadChannel(Reader& r, std::string_view section, ChannelScenario& c) {
    r.share(section, "load", c.busLoad);
    r.flag(section, "obd", c.obd);
    r.flag(section, "extended", c.extended);
    r.share(section, "remote", c.remoteShare);
    r.share(section, "errors", c.errorRate);
    r.share(section, "lin_faults", c.linFaultRate);
}

/// "shape period_ms amplitude_volts offset_volts", trailing fields optional; "off".
void ReadWave(Reader& r, std::string_view key, AnalogWave& wave) {
    const auto text = r.get("analog", key);
    if (!text) return;
    const std::vector<std::string_view> f = Fields(*text);
    AnalogWave w = wave;
    const std::string shape = f.empty() ? std::string() : Lower(f[0]);
    if (shape == "off") {
        w.shape = Waveform::Off;
    } else if (shape == "sine") {
        w.shape = Waveform::Sine;
    } else if (shape == "ramp") {
        w.shape = Waveform::Ramp;
    } else if (shape == "square") {
        w.shape = Waveform::Square;
    } else {
        r.problem("analog", key, "off, sine, ramp or square first", *text);
        return;
    }
    if (f.size() > 4) {
        r.problem("analog", key, "at most: shape, period in ms, amplitude in V, offset in V",
                  *text);
        return;
    }
    if (f.size() > 1) {
        const auto period = ParseUnsigned(f[1]);
        if (!period || *period < 1 || *period > 3600000) {
            r.problem("analog", key, "a period from 1 to 3600000 ms", *text);
            return;
        }
        w.periodMillis = static_cast<uint32_t>(*period);
    }
    for (size_t i = 2; i < f.size(); ++i) {
        const auto volts = ParseNumber(f[i]);
        if (!volts || std::fabs(*volts) > 327.0) {
            r.problem("analog", key, "volts from -327 to 327", *text);
            return;
        }
        (i == 2 ? w.amplitude : w.offset) = static_cast<int16_t>(std::lround(*volts * 100.0));
    }
    wave = w;
}

} // namespace

ScenarioParse ParseScenario(std::string_view text) {
    ScenarioParse result;
    const IniDocument doc = IniDocument::Parse(text);
    Reader r(doc, result.problems);
    Scenario& s = result.scenario;

    static constexpr std::string_view kKnown[][8] = {
        {"general", "seed", "sample_interval_us"},
        {"traffic", "load", "obd", "extended", "remote", "errors", "lin_faults"},
        {"channel1", "load", "obd", "extended", "remote", "errors", "lin_faults"},
        {"channel2", "load", "obd", "extended", "remote", "errors", "lin_faults"},
        {"analog", "ai1", "ai2", "ai3", "ai4"},
        {"digital", "i1", "i2", "i3", "i4"},
        {"trigger", "every_ms", "can_id", "on_error"},
    };
    for (const std::string& section : doc.sections()) {
        const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                        [&](auto& k) { return Lower(k[0]) == Lower(section); });
        if (known == std::end(kKnown)) {
            result.problems.push_back(fmt::format("[{}]: unknown section", section));
            continue;
        }
        for (const std::string& key : doc.keys(section)) {
            const bool found =
                std::any_of(std::begin(*known) + 1, std::end(*known), [&](std::string_view k) {
                    return !k.empty() && k == Lower(Trim(key));
                });
            if (!found)
                result.problems.push_back(fmt::format("[{}] {}: unknown key", section, key));
        }
    }

    r.whole("general", "seed", s.seed, 0, UINT64_MAX);
    r.whole("general", "sample_interval_us", s.sampleIntervalMicros, 0, 60000000);
    if (s.sampleIntervalMicros != 0 && s.sampleIntervalMicros < 100) {
        r.problem("general", "sample_interval_us", "0 or a whole number from 100 to 60000000",
                  *r.get("general", "sample_interval_us"));
        s.sampleIntervalMicros = 0;
    }

    ReadChannel(r, "traffic", s.channels[0]);
    s.channels[1] = s.channels[0];
    ReadChannel(r, "channel1", s.channels[0]);
    ReadChannel(r, "channel2", s.channels[1]);

    static constexpr std::string_view kWaves[] = {"ai1", "ai2", "ai3", "ai4"};
    static constexpr std::string_view kInputs[] = {"i1", "i2", "i3", "i4"};
    for (size_t i = 0; i < 4; ++i) {
        ReadWave(r, kWaves[i], s.analog[i]);
        r.whole("digital", kInputs[i], s.digitalToggleMillis[i], 0, 3600000);
    }

    r.whole("trigger", "every_ms", s.trigger.everyMillis, 0, 86400000);
    if (const auto id = r.get("trigger", "can_id")) {
        const auto v = ParseUnsigned(*id, 16);
        if (!v || *v > 0x1FFFFFFF) {
            r.problem("trigger", "can_id", "a hexadecimal identifier up to 1FFFFFFF", *id);
        } else {
            s.trigger.onCanId = static_cast<uint32_t>(*v);
        }
    }
    r.flag("trigger", "on_error", s.trigger.onError);
    return result;
}

ScenarioParse LoadScenarioFile(const std::filesystem::path& path) {
    auto read = ReadWholeFile(path);
    if (const OsError* error = std::get_if<OsError>(&read)) {
        ScenarioParse result;
        result.problems.push_back(
            fmt::format("cannot {} the file: {}", error->operation, error->text()));
        return result;
    }
    const FileBytes& bytes = std::get<FileBytes>(read);
    return ParseScenario(
        std::string_view(reinterpret_cast<const char*>(bytes.data.get()), bytes.size));
}

} // namespace quibran::emu
