#include "emulator/device_model.h"

#include "capture/record_format.h"
#include "emulator/traffic_config.h"
#include "setup/device_info_codec.h"
#include "setup/setup_blocks.h"
#include "setup/setup_derived.h"
#include "setup/setup_value_text.h"

#include <cstring>
#include <ctime>
#include <fmt/format.h>

namespace quibran::emu {

namespace {

constexpr uint32_t kRefusedModel = 0x12345;
constexpr uint32_t kOldFirmware = 0x100000;

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

std::string FunctionName(uint8_t f) {
    switch (f) {
    case 0:
        return "ONLINE";
    case 4:
        return "MANUAL";
    case 16:
        return "ANALOG";
    default:
        return fmt::format("function {}", f);
    }
}

} // namespace

VirtualAnalyzer::VirtualAnalyzer(DeviceIdentity identity, Scenario scenario, FaultSwitches faults)
    : identity_(std::move(identity)), scenario_(std::move(scenario)), faults_(faults),
      setup_(DefaultBlockImages(identity_.model)) {}

uint32_t VirtualAnalyzer::reportedModel() const {
    return faults_.refuseModel ? kRefusedModel : identity_.model;
}

uint32_t VirtualAnalyzer::reportedFirmware() const {
    return faults_.oldFirmware ? kOldFirmware : identity_.firmware;
}

std::vector<uint8_t> VirtualAnalyzer::setupBlock(uint32_t kind) const {
    std::vector<uint8_t> out;
    switch (kind) {
    case 0x2000:
        AppendBlock(out, setup_.main.body);
        break;
    case 0x6000:
        AppendBlock(out, setup_.canFrames.body);
        break;
    case 0x6100:
        AppendBlock(out, setup_.linFrames.body);
        break;
    default:
        break;
    }
    return out;
}

bool VirtualAnalyzer::acceptSetupBlock(uint32_t kind, std::span<const uint8_t> block) {
    const ByteSpan in{block.data(), block.size()};
    switch (kind) {
    case 0x2000: {
        SetupMain main = setup_.main.body;
        if (ReadSetupMainBlock(main, in) != block.size()) return false;
        setup_.main.body = main;
        return true;
    }
    case 0x6000: {
        CanFrameTable t = setup_.canFrames.body;
        if (ReadCanFrameTableBlock(t, in) != block.size()) return false;
        setup_.canFrames.body = t;
        return true;
    }
    case 0x6100: {
        LinFrameTable t = setup_.linFrames.body;
        if (ReadLinFrameTableBlock(t, in) != block.size()) return false;
        setup_.linFrames.body = t;
        return true;
    }
    default:
        return false;
    }
}

uint32_t VirtualAnalyzer::statusFlags() const {
    return measuring_ ? 0x100u : 0u;
}

void VirtualAnalyzer::startMeasurement(Clock::time_point now) {
    if (measuring_) return;
    TrafficConfig config = MakeTrafficConfig(setup_.main.body, scenario_, &setup_.linFrames.body);
    traffic_.emplace(config);
    const auto wall = clockNow();
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() %
        1000;
    traffic_->setClock({static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                        static_cast<uint8_t>(local.tm_sec), static_cast<uint16_t>(ms)});
    memory_.clear();
    memoryCounts_ = {};
    startTime_ = captureTimeAt(wall);
    stopTime_ = {};
    lostPackets_ = 0;
    nextOverrunSecond_ = faults_.overrunEverySeconds;
    startedAt_ = now;
    measuring_ = true;
}

void VirtualAnalyzer::stopMeasurement(Clock::time_point now) {
    if (!measuring_) return;
    std::vector<CAPTURE_RECORD> last;
    produce(now, last);
    measuring_ = false;
    stopTime_ = captureTimeAt(clockNow());
}

void VirtualAnalyzer::produce(Clock::time_point now, std::vector<CAPTURE_RECORD>& out) {
    if (!measuring_ || !traffic_) return;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now - startedAt_).count();
    const uint64_t until = micros > 0 ? static_cast<uint64_t>(micros) : 0;
    if (faults_.overrunEverySeconds != 0 && until / 1000000 >= nextOverrunSecond_) {
        traffic_->requestOverrun(nextOverrunSecond_ * 1000000);
        nextOverrunSecond_ += faults_.overrunEverySeconds;
    }
    const size_t first = out.size();
    traffic_->produce(until, out);
    const size_t room = kCaptureMemoryRecords - memory_.size();
    const size_t n = std::min(room, out.size() - first);
    memory_.insert(memory_.end(), out.begin() + static_cast<ptrdiff_t>(first),
                   out.begin() + static_cast<ptrdiff_t>(first + n));
    for (size_t i = first; i < first + n; ++i)
        memoryCounts_.count(out[i]);
}

void VirtualAnalyzer::loadMemory(std::vector<CAPTURE_RECORD> records) {
    if (records.size() > kCaptureMemoryRecords) records.resize(kCaptureMemoryRecords);
    memory_ = std::move(records);
    memoryCounts_ = {};
    for (const CAPTURE_RECORD& r : memory_)
        memoryCounts_.count(r);
}

void VirtualAnalyzer::MemoryCounts::count(const CAPTURE_RECORD& r) {
    const uint8_t k = NormalizeKind(r.bKind);
    const int ch = (k == KIND_CAN1 || k == KIND_LIN1)   ? 0
                   : (k == KIND_CAN2 || k == KIND_LIN2) ? 1
                                                        : -1;
    if (ch < 0) return;
    ++frames[ch];
    if ((r.wStatus & 0x03FF) != 0) ++errors[ch];
}

uint64_t VirtualAnalyzer::recordsProduced() const {
    return traffic_ ? traffic_->recordsProduced() : 0;
}

DeviceInfoBlock VirtualAnalyzer::deviceInformation() const {
    DeviceInfoBlock block = BuildDeviceInfoBlock(&setup_.main.body);
    block.device.start = startTime_;
    block.device.stop = stopTime_;
    block.device.modelType = identity_.model;
    std::memset(block.device.serialNumber, 0, sizeof block.device.serialNumber);
    std::memcpy(block.device.serialNumber, identity_.serialNumber.data(),
                std::min(identity_.serialNumber.size(), sizeof block.device.serialNumber - 1));
    block.device.firmwareVersion = reportedFirmware();
    return block;
}

std::vector<uint8_t> VirtualAnalyzer::uploadPart(uint32_t kind) const {
    std::vector<uint8_t> out;
    switch (kind) {
    case 0x8100:
        AppendBlock(out, deviceInformation());
        break;
    case 0x8102: { // the records chunk's header
        out.insert(out.end(), {'M', 'D', 'C', 'L'});
        const uint32_t bytes = static_cast<uint32_t>(memory_.size() * sizeof(CAPTURE_RECORD));
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
        break;
    }
    case 0x8101:
        out.resize(memory_.size() * sizeof(CAPTURE_RECORD));
        if (!memory_.empty()) std::memcpy(out.data(), memory_.data(), out.size());
        break;
    default:
        break;
    }
    return out;
}

std::vector<std::pair<uint16_t, uint32_t>>
VirtualAnalyzer::deviceValues(Clock::time_point now) const {
    // Counts per channel and for the whole measurement, as the information grid shows them.
    const uint32_t* perChannel = memoryCounts_.frames;
    const uint32_t* errors = memoryCounts_.errors;
    const auto elapsed =
        measuring_ ? std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt_).count()
                   : 0;
    std::vector<std::pair<uint16_t, uint32_t>> v;
    v.push_back({0x5200, perChannel[0]});
    v.push_back({0x5201, perChannel[1]});
    v.push_back({0x5202, errors[0]});
    v.push_back({0x5203, errors[1]});
    v.push_back({0x5300, static_cast<uint32_t>(recordsProduced())});
    v.push_back({0x5301, static_cast<uint32_t>(lostPackets_)});
    v.push_back({0x5302, static_cast<uint32_t>(memory_.size())});
    v.push_back({0x5303, static_cast<uint32_t>(kCaptureMemoryRecords)});
    v.push_back({0xE100, static_cast<uint32_t>(elapsed)});
    v.push_back({0xE101, measuring_ ? 1u : 0u});
    for (uint16_t i = 0; i < 4; ++i) {
        v.push_back({static_cast<uint16_t>(0xE200 + i), 0});
        v.push_back({static_cast<uint16_t>(0xE300 + i), 0});
    }
    return v;
}

bool VirtualAnalyzer::setClock(const uint32_t (&words)[4], Clock::time_point /*now*/) {
    const int year = static_cast<int>(words[0] & 0xFFFF), month = static_cast<int>(words[0] >> 16);
    const int day = static_cast<int>(words[1] >> 16);
    const int hour = static_cast<int>(words[2] & 0xFFFF), minute = static_cast<int>(words[2] >> 16);
    const int second = static_cast<int>(words[3] & 0xFFFF);
    const int millis = static_cast<int>(words[3] >> 16);
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59 || millis > 999)
        return false;
    std::tm want{};
    want.tm_year = year - 1900;
    want.tm_mon = month - 1;
    want.tm_mday = day;
    want.tm_hour = hour;
    want.tm_min = minute;
    want.tm_sec = second;
    want.tm_isdst = -1;
    const std::time_t t = std::mktime(&want);
    if (t == static_cast<std::time_t>(-1)) return false;
    const auto target =
        std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(millis);
    clockOffset_ = target - std::chrono::system_clock::now();
    return true;
}

std::chrono::system_clock::time_point VirtualAnalyzer::clockNow() const {
    return std::chrono::system_clock::now() + clockOffset_;
}

CaptureTime VirtualAnalyzer::captureTimeAt(std::chrono::system_clock::time_point t) const {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    CaptureTime c{};
    c.second = static_cast<uint8_t>(local.tm_sec);
    c.minute = static_cast<uint8_t>(local.tm_min);
    c.hour = static_cast<uint8_t>(local.tm_hour);
    c.day = static_cast<uint8_t>(local.tm_mday);
    c.month = static_cast<uint8_t>(local.tm_mon + 1);
    c.year = static_cast<uint16_t>(local.tm_year + 1900);
    return c;
}

void VirtualAnalyzer::refreshPanel(bool linkConnected, Clock::time_point /*now*/) {
    PanelStatus s;
    s.model = std::string(ModelText(identity_.model));
    s.serialNumber = identity_.serialNumber;
    s.firmware = FirmwareVersionText(reportedFirmware());
    s.measuring = measuring_;
    s.function = FunctionName(setup_.main.body.functionSelect.function);
    for (int ch = 0; ch < 2; ++ch) {
        const uint8_t p = setup_.main.body.protocol.protocol.protocol[ch];
        s.channels[ch].protocol = p == 2 ? "LIN" : p == 1 ? "CAN high speed" : "CAN low speed";
    }
    s.recordsProduced = recordsProduced();
    s.lostPackets = lostPackets_;
    const std::time_t t = std::chrono::system_clock::to_time_t(clockNow());
    std::tm local{};
    localtime_r(&t, &local);
    s.clock =
        fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    s.linkConnected = linkConnected;
    panel_.setStatus(s);
}

} // namespace quibran::emu
