#include "setup/setup_summary.h"

#include "setup/setup_defaults.h"
#include "setup/setup_derived.h"
#include "setup/setup_value_text.h"

#include <array>
#include <fmt/format.h>

namespace quibran {

namespace {

// Every formatted piece of the text is at most 99 characters.
std::string Piece(std::string s) {
    if (s.size() > 99) s.resize(99);
    return s;
}

// Serial numbers are 8-bit text of at most 16 bytes; shown as UTF-8, with control bytes
// replaced so that a damaged block cannot break the text apart.
std::string SerialText(const char (&serial)[16]) {
    std::string out;
    for (char c : serial) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) break;
        if (b < 0x20 || b == 0x7F)
            out += '?';
        else if (b < 0x80)
            out += c;
        else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string TimeLine(std::string_view label, const CaptureTime& t, const std::string& none) {
    if (t.year == 0) return Piece(fmt::format("{}: {}", label, none));
    return Piece(fmt::format("{}: {:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}", label, t.year.value(),
                             t.month, t.day, t.hour, t.minute, t.second));
}

std::string PatternOf(const MaskValueGroup* groups, int count, int bits) {
    std::array<PatternGroup, 4> g{};
    for (int i = 0; i < count; ++i)
        g[i] = {groups[i].mask, groups[i].value};
    return BitPatternText(std::span(g.data(), static_cast<size_t>(count)), bits);
}

constexpr std::array<std::string_view, 8> kPresetNames{"33.3k", "50k",  "83.3k", "100k",
                                                       "125k",  "250k", "500k",  "1M"};

} // namespace

void AppendCanChannelLines(std::vector<std::string>& lines, int channel, uint8_t protocol,
                           const CanChannelSetup& r) {
    lines.push_back(Piece(fmt::format("Ch{} Protocol: CAN({} speed)", channel,
                                      protocol == kProtocolCanLowSpeed ? "Low" : "High")));
    if (r.baudChoice >= 1 && r.baudChoice <= 8) {
        lines.push_back(Piece(fmt::format("Baudrate: {:<6}", kPresetNames[r.baudChoice - 1])));
    } else if (r.baudChoice == 0) {
        // Custom timing: a timing without a bit rate shows the out-of-range form.
        const auto rate = CanCustomBitRate(r);
        const std::string rateText =
            (!rate || *rate > 10000000) ? std::string("------") : CanRateText(*rate);
        lines.push_back(Piece(fmt::format("Baudrate: {:<6}", rateText)));
        lines.push_back(
            Piece(fmt::format(" (Base clock: {:<6} ", RateAndClockText(r.baseClock))) +
            Piece(fmt::format("PTS: {} ", r.pts)) + Piece(fmt::format("PBS1: {} ", r.pbs1)) +
            Piece(fmt::format("PBS2: {} ", r.pbs2)) + Piece(fmt::format("SJW: {})", r.sjw)));
    } else {
        // A baud choice the editor never stores.
        lines.push_back("Baudrate: ------");
    }
    lines.push_back(r.sampling == 0 ? "Sampling: Once" : "Sampling: 3Times");

    const uint8_t mode = r.filterMode;
    const bool acceptance = r.acceptanceOn == 1;
    switch (mode) {
    case 0:
        lines.push_back(acceptance ? "ID Filter: Acceptance" : "ID Filter: Off");
        break;
    case 1:
        lines.push_back("ID Filter: Pass");
        break;
    case 2:
        lines.push_back("ID Filter: Cut");
        break;
    case 3:
        lines.push_back("ID Filter: Pass&Cut");
        break;
    case 4:
        lines.push_back("ID Filter: Acceptance");
        break;
    case 5:
        lines.push_back("ID Filter: Pass&Acceptance");
        break;
    case 6:
        lines.push_back("ID Filter: Cut&Acceptance");
        break;
    case 7:
        lines.push_back(acceptance ? "ID Filter: All filter on" : "ID Filter: Off");
        break;
    default:
        lines.push_back(fmt::format("ID Filter: Unknown ({})", mode));
        break;
    }
    if (acceptance) lines.push_back(Piece("Acceptance: ID28-0=" + PatternOf(r.acceptance, 4, 29)));
    auto entries = [&](std::string_view label, int first, bool pass) {
        std::string line(label);
        for (int n = first; n < first + 4; ++n) {
            const IdFilterEntry& e = pass ? r.filters[n].pass : r.filters[n].cut;
            line += IdFilterEntryText(e.format, e.mask, e.value);
        }
        lines.push_back(Piece(line));
    };
    if (mode & 1) {
        entries("Pass1-4: ", 0, true);
        entries("Pass5-8: ", 4, true);
    }
    if (mode & 2) {
        entries("Cut1-4 : ", 0, false);
        entries("Cut5-8 : ", 4, false);
    }
}

void AppendLinChannelLines(std::vector<std::string>& lines, int channel, const LinChannelSetup& r) {
    lines.push_back(Piece(fmt::format("Ch{} Protocol: LIN", channel)));
    lines.push_back(Piece(fmt::format("Baudrate: {:<6}", RateAndClockText(r.baud))));
    const MaskValueGroup filter{r.idFilterMask, r.idFilterValue, {0, 0}};
    lines.push_back(Piece("ID Filter: ID5-0=" + PatternOf(&filter, 1, 6)));
    if (r.frameEndMode == 1) {
        for (int k = 0; k < 4; ++k) {
            std::string line = fmt::format("ID{}0-{}F  DLC:", k, k);
            for (int id = 16 * k; id < 16 * k + 16; ++id)
                line += fmt::format("{}", r.idTable[id].dataLength);
            line += " Checksum: ";
            for (int id = 16 * k; id < 16 * k + 16; ++id)
                line += r.idTable[id].checksum != 0 ? 'E' : 'C';
            lines.push_back(Piece(line));
        }
        return;
    }
    lines.push_back(
        Piece(fmt::format("Frame End: Time({:<5}ms)", FixedWidthNumberText(r.frameEndTime, 5))));
    lines.push_back(r.checksum == 0 ? "Checksum: Classic" : "Checksum: Enhanced");
}

std::vector<std::string> SetupSummaryLines(const DeviceInfoBlock& info,
                                           const ResourceStrings& strings) {
    std::vector<std::string> lines;
    const std::string none = strings.get(kStrNone);
    const std::string unknown = strings.get(kStrUnknown);
    const DeviceInfo& dev = info.device;
    const uint32_t model = dev.modelType;

    std::string modelText;
    if (model == 0)
        modelText = none;
    else if (model == kModelZx7100)
        modelText = strings.get(kStrModelZx7100);
    else if (model == kModelZx7100A)
        modelText = strings.get(kStrModelZx7100A);
    else
        modelText = unknown;
    lines.push_back(Piece(fmt::format("Model: {}", modelText)));
    if (IsServedModel(model)) {
        const uint32_t version = dev.firmwareVersion;
        lines.push_back(
            Piece(fmt::format("Version: {}", version == 0 ? none : FirmwareVersionText(version))));
    }
    const std::string serial = SerialText(dev.serialNumber);
    lines.push_back(Piece(fmt::format("Serial number: {}", serial.empty() ? none : serial)));
    lines.push_back(TimeLine("Start time", dev.start, none));
    lines.push_back(TimeLine("Stop time", dev.stop, none));
    lines.push_back("---------------------------------------");

    const uint8_t function = info.setup.functionSelect.function;
    std::string functionText;
    switch (function) {
    case kFunctionOnline:
        functionText = "ONLINE";
        break;
    case kFunctionManual:
        functionText = "MANUAL";
        break;
    case kFunctionAnalog:
        functionText = "ANALOG";
        break;
    default:
        functionText = unknown;
        break;
    }
    lines.push_back(Piece(fmt::format("Function: {}", functionText)));

    for (int ch = 0; ch < 2; ++ch) {
        const uint8_t protocol = info.setup.protocol.protocol.protocol[ch];
        if (protocol == kProtocolCanLowSpeed || protocol == kProtocolCanHighSpeed)
            AppendCanChannelLines(lines, ch + 1, protocol, info.setup.channels.can.channel[ch]);
        else if (protocol == kProtocolLin)
            AppendLinChannelLines(lines, ch + 1, info.setup.channels.lin.channel[ch]);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view end) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += end;
    }
    return text;
}

} // namespace quibran
