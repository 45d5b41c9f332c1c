#include "settings/profile_groups.h"

#include "setup/setup_defaults.h"

#include <charconv>
#include <fmt/format.h>
#include <string>

namespace quibran {

namespace {

constexpr std::string_view kSizeTexts[8] = {"1M", "2M", "4M", "8M", "16M", "32M", "64M", "128M"};

const char* YesNo(bool on) {
    return on ? "yes" : "no";
}

// A decimal number at the start of the text (after blanks); nullopt when there is none or it
// does not fit.
std::optional<uint64_t> LeadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return v;
}

} // namespace

std::string_view BufferSizeText(uint32_t choice) {
    return choice < 8 ? kSizeTexts[choice] : std::string_view();
}

void ReadModel(const IniFile& file, DeviceModelInfo& model) {
    // The keys are read, as every key is, but they do not decide the model.
    (void)file.read("remote", "model");
    (void)file.read("remote", "exboard");
    model.modelCode = kModelZx7100;
    model.boardCode = kBoardCanLin;
}

void WriteModel(IniFile& file, const DeviceModelInfo& model) {
    file.write("remote", "model", IsServedModel(model.modelCode) ? "ZX-7100" : "");
    file.write("remote", "exboard", model.boardCode == kBoardCanLin ? "KB-54" : "");
}

void ReadConnectionMethod(const IniFile& file, ConnectionSettings& c) {
    const std::string method = file.read("connection", "method");
    if (method == "serial")
        c.method = kMethodSerial;
    else if (method == "NV-20")
        c.method = kMethodLanConverter;
    else if (method == "USB")
        c.method = kMethodUsb;
}

void WriteConnectionMethod(IniFile& file, const ConnectionSettings& c) {
    switch (c.method) {
    case kMethodSerial:
        file.write("connection", "method", "serial");
        break;
    case kMethodLanConverter:
        file.write("connection", "method", "NV-20");
        break;
    case kMethodUsb:
        file.write("connection", "method", "USB");
        break;
    default:
        break; // no text stands for it: the key keeps what it holds
    }
}

void ReadHostAndServices(const IniFile& file, ConnectionSettings& c) {
    SetField(c.host, file.read("connection", "host", {}, sizeof c.host));
    SetField(c.dataService, file.read("connection", "dService", {}, sizeof c.dataService));
    SetField(c.controlService, file.read("connection", "cService", {}, sizeof c.controlService));
}

void WriteHostAndServices(IniFile& file, const ConnectionSettings& c) {
    file.write("connection", "host", FieldText(c.host));
    file.write("connection", "dService", FieldText(c.dataService));
    file.write("connection", "cService", FieldText(c.controlService));
}

void ReadSerialLine(const IniFile& file, ConnectionSettings& c) {
    SetField(c.port, file.read("connection", "com", {}, sizeof c.port));
    if (const auto rate = LeadingNumber(file.read("connection", "baudrate"));
        rate && *rate <= UINT32_MAX)
        c.bitRate = static_cast<uint32_t>(*rate);
    const std::string parity = file.read("connection", "parity");
    c.parity = parity == "odd" ? kParityOdd : parity == "even" ? kParityEven : kParityNone;
    c.flowControl = file.read("connection", "xControl") == "yes" ? kFlowSoftware : kFlowNone;
}

void WriteSerialLine(IniFile& file, const ConnectionSettings& c) {
    file.write("connection", "com", FieldText(c.port));
    file.write("connection", "baudrate", fmt::format("{}", uint32_t{c.bitRate}));
    file.write("connection", "parity",
               c.parity == kParityOdd    ? "odd"
               : c.parity == kParityEven ? "even"
                                         : "none");
    file.write("connection", "xControl", c.flowControl == kFlowSoftware ? "yes" : "no");
}

void ReadSerialNumber(const IniFile& file, ConnectionSettings& c) {
    SetField(c.serialNumber, file.read("connection", "serialNumber", {}, sizeof c.serialNumber));
}

void WriteSerialNumber(IniFile& file, const ConnectionSettings& c) {
    file.write("connection", "serialNumber", FieldText(c.serialNumber));
}

void ReadBufferSettings(const IniFile& file, BufferSettings& b, ProfileFolders& folders) {
    std::string path = file.read("buffer", "path", {}, sizeof b.folder);
    if (path.empty()) {
        folders.setDocuments(folders.current);
        path = folders.defaultBuffer.string();
    }
    SetField(b.folder, path);

    const std::string block = file.read("buffer", "block");
    const size_t comma = block.find(',');
    const std::string_view size = std::string_view(block).substr(0, comma);
    for (uint32_t i = 0; i < 8; ++i)
        if (size == kSizeTexts[i]) b.sizeChoice = i;
    const auto count = comma == std::string::npos
                           ? std::nullopt
                           : LeadingNumber(std::string_view(block).substr(comma + 1));
    b.count = !count || *count < kBufferMinCount ? kBufferMinCount
              : *count > kBufferMaxCount         ? kBufferMaxCount
                                                 : static_cast<uint32_t>(*count);

    uint32_t flags = 0;
    if (file.read("buffer", "fullstop") == "yes") flags |= kBufferFullStop;
    if (file.read("buffer", "append") == "yes") flags |= kBufferAppend;
    if (file.read("buffer", "warning") == "yes") flags |= kBufferWarning;
    b.flags = flags;
}

void WriteBufferSettings(IniFile& file, const BufferSettings& b) {
    file.write("buffer", "path", FieldText(b.folder));
    file.write("buffer", "block",
               fmt::format("{},{}", BufferSizeText(b.sizeChoice), uint32_t{b.count}));
    file.write("buffer", "fullstop", YesNo(b.flags & kBufferFullStop));
    file.write("buffer", "append", YesNo(b.flags & kBufferAppend));
    file.write("buffer", "warning", YesNo(b.flags & kBufferWarning));
}

void ReadScreenFolder(const IniFile& file, char (&folder)[260], ProfileFolders& folders) {
    std::string path = file.read("keyEmulation", "path", {}, sizeof folder);
    if (path.empty()) {
        folders.setDocuments(folders.current);
        path = folders.defaultScreen.string();
    }
    SetField(folder, path);
}

void WriteScreenFolder(IniFile& file, std::string_view folder) {
    file.write("keyEmulation", "path", folder);
}

void ReadSyncSwitches(const IniFile& file, SyncSwitches& s) {
    s.syncSetup = file.read("miscellaneous", "syncSetup") == "yes" ? 1 : 0;
    s.syncSetupSendOnly = file.read("miscellaneous", "syncSetupSendOnly") == "yes" ? 1 : 0;
}

void WriteSyncSwitches(IniFile& file, const SyncSwitches& s) {
    file.write("miscellaneous", "syncSetup", YesNo(s.syncSetup == 1));
    file.write("miscellaneous", "syncSetupSendOnly", YesNo(s.syncSetupSendOnly == 1));
}

} // namespace quibran
