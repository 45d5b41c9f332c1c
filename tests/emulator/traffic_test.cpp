#include "emulator/traffic.h"

#include "capture/record_cell.h"
#include "capture/record_format.h"
#include "setup/setup_defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quibran::emu {
namespace {

constexpr uint8_t kCan = kProtocolCanHighSpeed;
constexpr uint8_t kLin = kProtocolLin;
constexpr uint64_t kSecond = 1000000;

struct Bus {
    uint8_t protocol = kCan;
    uint8_t canBaudChoice = 7; ///< 500k
    uint32_t linBaud = 192000; ///< 19200 bit/s
    bool linEnhanced = false;
    ChannelScenario traffic{};
};

/// A configuration through the same path zxemu takes: a main setup and a scenario.
TrafficConfig Config(Bus ch1, Bus ch2, uint8_t function = kFunctionOnline,
                     uint8_t timeMode = kTimeModeCounter1, uint64_t seed = 7) {
    SetupMain setup = DefaultSetupMain();
    setup.functionSelect.function = function;
    setup.idEntries.timeStampMode = timeMode;
    Scenario scenario;
    scenario.seed = seed;
    scenario.sampleIntervalMicros = 1000;
    const Bus buses[2] = {ch1, ch2};
    for (int i = 0; i < 2; ++i) {
        setup.protocol.protocol.protocol[i] = buses[i].protocol;
        setup.channels.can.channel[i].baudChoice = buses[i].canBaudChoice;
        setup.channels.lin.channel[i].baud = buses[i].linBaud;
        setup.channels.lin.channel[i].checksum = buses[i].linEnhanced ? 1 : 0;
        scenario.channels[static_cast<size_t>(i)] = buses[i].traffic;
    }
    return MakeTrafficConfig(setup, scenario);
}

Bus Can(double load, uint8_t baudChoice = 7) {
    Bus b;
    b.canBaudChoice = baudChoice;
    b.traffic.busLoad = load;
    return b;
}
Bus Lin(double load, uint32_t baud = 192000) {
    Bus b;
    b.protocol = kLin;
    b.linBaud = baud;
    b.traffic.busLoad = load;
    return b;
}
Bus Silent() {
    return Can(0.0);
}

std::vector<CAPTURE_RECORD> Generate(const TrafficConfig& config, uint64_t micros) {
    TrafficGenerator g(config);
    std::vector<CAPTURE_RECORD> out;
    g.produce(micros, out);
    EXPECT_EQ(g.recordsProduced(), out.size());
    return out;
}

/// The 1 µs counter of a record (mode 6).
uint32_t Micros(const CAPTURE_RECORD& r) {
    return uint32_t(r.dwTime) & 0x7FFFFFFF;
}

bool IsErrorFrame(const CAPTURE_RECORD& r) {
    return (r.bFrame & 0x30) == 0x30;
}

std::string Cell(int column, const CAPTURE_RECORD& r, const CAPTURE_FORMAT_CONTEXT& ctx) {
    char out[kCellTextSize];
    const size_t n = FormatRecordCell(out, column, r, kNoPreviousTime, ctx);
    return std::string(out, n);
}

CAPTURE_FORMAT_CONTEXT Context(const TrafficConfig& config) {
    CAPTURE_FORMAT_CONTEXT ctx;
    ctx.timeMode = config.timeStampMode;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MDCL");
    for (size_t ch = 0; ch < 2; ++ch) {
        ctx.lin[ch].frameEndMode = config.channels[ch].linFrameEndMode;
        for (const LinSlot& s : config.channels[ch].linSchedule)
            ctx.lin[ch].dataLength[s.id] = static_cast<int8_t>(s.length);
    }
    return ctx;
}

// The LIN rules written out once more, apart from the generator's.
uint8_t ParityId(uint8_t id) {
    const auto b = [id](int n) { return (id >> n) & 1; };
    const int p0 = b(0) ^ b(1) ^ b(2) ^ b(4);
    const int p1 = !(b(1) ^ b(3) ^ b(4) ^ b(5));
    return static_cast<uint8_t>((id & 0x3F) | p0 << 6 | p1 << 7);
}
uint8_t Checksum(const uint8_t* data, int n, uint8_t pid, bool enhanced) {
    unsigned sum = enhanced ? pid : 0;
    for (int i = 0; i < n; ++i) {
        sum += data[i];
        if (sum >= 256) sum = (sum & 0xFF) + 1;
    }
    return static_cast<uint8_t>(0xFF - sum);
}

// ---------------------------------------------------------------- frame lengths

TEST(FrameBits, CanFramesCarryStuffBitsAndIntermission) {
    struct Case {
        bool extended;
        uint8_t bytes;
        bool remote;
        uint32_t bits;
    } cases[] = {
        {false, 8, false, 120}, // 8333 frames/s at 1 Mbit/s
        {true, 8, false, 142},   {false, 0, false, 50},
        {false, 8, true, 50}, // a remote frame carries no data whatever its DLC
        {false, 15, false, 120}, {true, 0, false, 72},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanFrameBits(c.extended, c.bytes, c.remote), c.bits)
            << c.extended << " " << int(c.bytes) << " " << c.remote;
    EXPECT_EQ(LinFrameBits(8), 34u + 126u);
    EXPECT_EQ(LinFrameBits(1), 34u + 28u);
}

TEST(FrameBits, LinIdentifierParityAndChecksums) {
    // Known protected identifiers of the LIN rules.
    EXPECT_EQ(LinProtectedId(0x00), 0x80);
    EXPECT_EQ(LinProtectedId(0x3C), 0x3C);
    EXPECT_EQ(LinProtectedId(0x3D), 0x7D);
    EXPECT_EQ(LinProtectedId(0x10), 0x50);
    for (uint8_t id = 0; id < 64; ++id)
        EXPECT_EQ(LinProtectedId(id), ParityId(id)) << int(id);
    const uint8_t data[] = {0x4A, 0x55, 0x93, 0xE5};
    // 4A + 55 = 9F, + 93 = 132 -> 33, + E5 = 118 -> 19; inverted E6.
    EXPECT_EQ(LinChecksum(data, 4, 0x00, false), 0xE6);
    EXPECT_EQ(LinChecksum(data, 4, 0x50, true), Checksum(data, 4, 0x50, true));
    const uint8_t ff[] = {0xFF, 0xFF};
    EXPECT_EQ(LinChecksum(ff, 2, 0, false), Checksum(ff, 2, 0, false));
}

// ---------------------------------------------------------------- well-formed records

class MixedTraffic : public ::testing::Test {
protected:
    void SetUp() override {
        Bus can = Can(0.6);
        can.traffic.obd = true;
        can.traffic.extended = true;
        can.traffic.remoteShare = 0.05;
        can.traffic.errorRate = 0.05;
        Bus lin = Lin(0.8);
        lin.linEnhanced = true;
        lin.traffic.linFaultRate = 0.2;
        config = Config(can, lin, kFunctionAnalog, kTimeModeCounter1);
        records = Generate(config, 4 * kSecond);
    }
    TrafficConfig config;
    std::vector<CAPTURE_RECORD> records;
};

TEST_F(MixedTraffic, EveryCellFormatsAsPlainText) {
    const CAPTURE_FORMAT_CONTEXT ctx = Context(config);
    ASSERT_GT(records.size(), 10000u);
    for (const CAPTURE_RECORD& r : records) {
        for (int col = 0; col <= 22; ++col) {
            const std::string cell = Cell(col, r, ctx);
            for (char c : cell)
                ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "column " << col << ": " << cell;
        }
        const uint8_t kind = NormalizeKind(r.bKind);
        ASSERT_TRUE(kind == KIND_CAN1 || kind == KIND_LIN2 || kind == KIND_SAMPLE) << int(kind);
        const std::string ch = Cell(kColCh, r, ctx);
        EXPECT_EQ(ch, kind == KIND_SAMPLE ? "" : (kind == KIND_CAN1 ? "1" : "2"));
    }
}

TEST_F(MixedTraffic, CanFramesHaveValidIdentifiersLengthsAndStatus) {
    const CAPTURE_FORMAT_CONTEXT ctx = Context(config);
    std::set<std::string> st;
    std::set<std::string> types;
    int blankIds = 0;
    for (const CAPTURE_RECORD& r : records) {
        if (NormalizeKind(r.bKind) != KIND_CAN1) continue;
        const uint32_t id = r.dwId;
        const bool ext = (r.bFrame & 0x80) != 0;
        const uint16_t status = r.wStatus;
        EXPECT_LE(id, 0x1FFFFFFFu);
        if (!ext) {
            EXPECT_EQ(id & 0x3FFFF, 0u) << std::hex << id;
        }
        EXPECT_LE(r.bFrame & 0x0F, 8);
        EXPECT_GE(r.cCount, 0);
        EXPECT_LE(r.cCount, r.bFrame & 0x0F);
        st.insert(Cell(kColSt, r, ctx));
        types.insert(Cell(kColType, r, ctx));

        if (IsErrorFrame(r)) {
            // What was received before the error, each part only after the one before it.
            if (status & 0x4000) {
                EXPECT_TRUE(status & 0x2000);
            }
            if (status & 0x2000) {
                EXPECT_TRUE(status & 0x1000);
            }
            if (status & 0x1000) {
                EXPECT_TRUE(status & (ext ? 0x0800 : 0x0400));
            }
            if (!(status & 0x2000)) {
                EXPECT_EQ(Cell(kColD0, r, ctx), "");
            }
            if (!(status & (ext ? 0x0800 : 0x0400))) {
                EXPECT_EQ(Cell(kColId, r, ctx), " ");
                ++blankIds;
            }
            EXPECT_EQ(status & 0x0380, 0);
        } else if (r.bFrame & 0x20) {
            // A frame with an error: exactly one of form, CRC and ACK error, and its CRC.
            const uint16_t errors = status & 0x0380;
            EXPECT_TRUE(errors == 0x0080 || errors == 0x0100 || errors == 0x0200) << errors;
            EXPECT_EQ(Cell(kColFc, r, ctx).size(), 5u);
            EXPECT_EQ(r.cCount, (r.bFrame & 0x40) ? 0 : r.bFrame & 0x0F);
        } else {
            EXPECT_EQ(status, 0);
            if (r.bFrame & 0x40) {
                EXPECT_EQ(r.cCount, 0);
            } else {
                EXPECT_EQ(r.cCount, r.bFrame & 0x0F);
            }
        }
    }
    EXPECT_EQ(st, (std::set<std::string>{"G", "E", "C", "A", "F"}));
    EXPECT_EQ(types, (std::set<std::string>{"DATA", "REMOTE", "ERROR"}));
    EXPECT_GT(blankIds, 0);
}

TEST_F(MixedTraffic, FaultyFramesAreSentAgain) {
    // After a CAN frame with an error (not an error frame, whose content is cut) the same frame
    // follows on the channel as soon as the bus is free.
    const CAPTURE_RECORD* previous = nullptr;
    int checked = 0;
    for (const CAPTURE_RECORD& r : records) {
        if (NormalizeKind(r.bKind) != KIND_CAN1) continue;
        if (IsErrorFrame(r)) { // the second try failed too, and cut the frame short
            previous = &r;
            continue;
        }
        if (previous && (previous->bFrame & 0x30) == 0x20) {
            EXPECT_EQ(uint32_t(r.dwId), uint32_t(previous->dwId));
            EXPECT_EQ(r.bFrame & 0xCF, previous->bFrame & 0xCF);
            EXPECT_EQ(0, std::memcmp(r.abData, previous->abData, 8));
            ++checked;
        }
        previous = &r;
    }
    EXPECT_GT(checked, 50);
}

TEST_F(MixedTraffic, LinFramesCarryValidIdentifiersAndChecksums) {
    const CAPTURE_FORMAT_CONTEXT ctx = Context(config);
    std::map<uint8_t, const LinSlot*> slots;
    for (const LinSlot& s : config.channels[1].linSchedule)
        slots[s.id] = &s;
    std::set<std::string> st;
    int verified = 0, enhanced = 0, classic = 0;
    for (const CAPTURE_RECORD& r : records) {
        if (NormalizeKind(r.bKind) != KIND_LIN2) continue;
        const uint16_t status = r.wStatus;
        st.insert(Cell(kColSt, r, ctx));
        if (r.bFrame == 2) { // a run of bytes without a header
            EXPECT_EQ(Cell(kColId, r, ctx), "");
            EXPECT_GE(r.cCount, 1);
            continue;
        }
        EXPECT_EQ(r.bFrame, 0);
        EXPECT_GE(r.cCount, -3);
        EXPECT_LE(r.cCount, 9);
        const uint8_t pid = static_cast<uint8_t>(uint32_t(r.dwId) >> 8);
        const uint8_t sync = static_cast<uint8_t>(uint32_t(r.dwId) >> 16);
        if (r.cCount >= -2) {
            EXPECT_EQ(sync == 0x55, !(status & 0x0001));
        }
        if (r.cCount < -1) continue;
        EXPECT_EQ(pid == ParityId(pid & 0x3F), !(status & 0x0002)) << std::hex << int(pid);
        if (status & 0x0002) continue;
        ASSERT_TRUE(slots.count(pid & 0x3F)) << std::hex << int(pid);
        const LinSlot& slot = *slots[pid & 0x3F];
        if (r.cCount != slot.length + 1) {
            EXPECT_TRUE(r.cCount == -1 || (status & 0x8000)) << int(r.cCount);
            continue;
        }
        // The diagnostic frames keep the classic checksum on a channel set to enhanced.
        EXPECT_EQ(slot.enhanced, (pid & 0x3F) < 0x3C);
        (slot.enhanced ? enhanced : classic)++;
        const uint8_t sum = Checksum(r.abData, slot.length, pid, slot.enhanced);
        EXPECT_EQ(r.abData[slot.length] == sum, !(status & 0x4000));
        ++verified;
    }
    EXPECT_GT(verified, 100);
    EXPECT_GT(enhanced, 0);
    EXPECT_GT(classic, 0);
    EXPECT_EQ(st, (std::set<std::string>{"G", "R", "B", "S", "P", "C", ""}));
}

TEST_F(MixedTraffic, TimeStampsRiseAndStayBelowTheBound) {
    uint32_t last = 0;
    for (const CAPTURE_RECORD& r : records) {
        ASSERT_TRUE(uint32_t(r.dwTime) & 0x80000000u);
        EXPECT_GE(Micros(r), last);
        last = Micros(r);
    }
    EXPECT_LT(last, 4 * kSecond);
    EXPECT_GT(last, 4 * kSecond - 20000);
}

// ---------------------------------------------------------------- bus load

struct LoadCase {
    const char* name;
    Bus bus;
    bool obd;
    double low, high; ///< bounds of the measured share of the bus
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class BusLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(BusLoad, FramesFitTheBusAndTheShareIsKept) {
    const LoadCase& c = GetParam();
    Bus bus = c.bus;
    bus.traffic.obd = c.obd;
    const TrafficConfig config = Config(bus, Silent());
    const uint64_t span = 3 * kSecond;
    const std::vector<CAPTURE_RECORD> records = Generate(config, span);
    const double usPerBit = 1e7 / config.channels[0].bitRate;
    const bool lin = config.channels[0].protocol == BusProtocol::Lin;

    std::map<uint8_t, uint8_t> linLength;
    for (const LinSlot& s : config.channels[0].linSchedule)
        linLength[s.id] = s.length;
    double busy = 0;
    double previousEnd = 0;
    for (const CAPTURE_RECORD& r : records) {
        const double bits = lin ? LinFrameBits(linLength[uint32_t(r.dwId) >> 8 & 0x3F])
                                : CanFrameBits(r.bFrame & 0x80, r.bFrame & 0x0F, r.bFrame & 0x40);
        const double duration = bits * usPerBit;
        // A frame ends no earlier than its own length after the previous one: no overlap.
        EXPECT_GE(Micros(r) + 1.0, previousEnd + duration) << "frame at " << Micros(r);
        previousEnd = Micros(r);
        busy += duration;
    }
    const double share = busy / static_cast<double>(span);
    EXPECT_LE(share, 1.0);
    EXPECT_GE(share, c.low) << c.name;
    EXPECT_LE(share, c.high) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Channels, BusLoad,
    ::testing::Values(LoadCase{"can125k_half", Can(0.5, 5), false, 0.45, 0.55},
                      LoadCase{"can500k_half_obd", Can(0.5, 7), true, 0.45, 0.55},
                      LoadCase{"can1M_half", Can(0.5, 8), false, 0.45, 0.55},
                      LoadCase{"can33k_tenth_obd", Can(0.1, 1), true, 0.09, 0.11},
                      LoadCase{"can1M_full_obd", Can(1.0, 8), true, 0.97, 1.0},
                      LoadCase{"lin19200_half", Lin(0.5), false, 0.45, 0.55},
                      LoadCase{"lin9600_full", Lin(1.0, 96000), false, 0.97, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusLoadRate, FullyLoadedMegabitBusCarriesWhatSuchABusCan) {
    const TrafficConfig config = Config(Can(1.0, 8), Can(1.0, 8));
    const std::vector<CAPTURE_RECORD> records = Generate(config, kSecond);
    size_t perChannel[3] = {};
    for (const CAPTURE_RECORD& r : records)
        ++perChannel[NormalizeKind(r.bKind)];
    // Mostly 8-byte frames (8333 a second) with some shorter ones in between.
    for (int ch = 1; ch <= 2; ++ch) {
        EXPECT_GT(perChannel[ch], 8300u);
        EXPECT_LT(perChannel[ch], 11000u);
    }
}

TEST(BusLoadRate, SilentChannelsGiveNothing) {
    EXPECT_TRUE(Generate(Config(Silent(), Lin(0.0)), kSecond).empty());
}

// ---------------------------------------------------------------- time stamps

TEST(TimeStamps, CountersCountInTheModesUnit) {
    struct Case {
        uint8_t mode;
        uint32_t unit;
        const char* pattern; // of FormatTimeStamp: digits and points
    } cases[] = {
        {kTimeModeCounter100, 100, "#####.###.#"},
        {kTimeModeCounter10, 10, "####.###.##"},
        {kTimeModeCounter1, 1, "###.###.###"},
    };
    for (const Case& c : cases) {
        const TrafficConfig config = Config(Can(0.3), Silent(), kFunctionOnline, c.mode);
        TrafficGenerator g(config);
        std::vector<CAPTURE_RECORD> out;
        uint32_t last = 0;
        for (uint64_t until = 50000; until <= 2 * kSecond; until += 50000) {
            out.clear();
            g.produce(until, out);
            ASSERT_FALSE(out.empty());
            for (const CAPTURE_RECORD& r : out) {
                const uint32_t count = uint32_t(r.dwTime) & 0x7FFFFFFF;
                ASSERT_TRUE(uint32_t(r.dwTime) & 0x80000000u);
                EXPECT_GE(count, last);
                EXPECT_LT(uint64_t(count) * c.unit, until);
                EXPECT_GE(uint64_t(count + 1) * c.unit, until - 50000);
                last = count;
            }
        }
        char text[kCellTextSize];
        FormatTimeStamp(text, out.back().dwTime, c.mode);
        std::string shape(text);
        for (char& ch : shape)
            if (ch >= '0' && ch <= '9') ch = '#';
        EXPECT_EQ(shape, c.pattern);
        EXPECT_EQ(g.timeStampAt(1234567), 0x80000000u | (1234567 / c.unit));
    }
}

struct DayTime {
    uint32_t h, m, s, sub;
};
DayTime Decode(uint32_t t) {
    return {t >> 24, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF};
}

TEST(TimeStamps, ClockTimeRunsFromTheClockSetting) {
    for (uint8_t mode : {kTimeModeClock, kTimeModeClockTenths}) {
        const TrafficConfig config = Config(Can(0.3), Silent(), kFunctionOnline, mode);
        TrafficGenerator g(config);
        g.setClock({23, 59, 59, 500});
        std::vector<CAPTURE_RECORD> out;
        g.produce(2 * kSecond, out);
        ASSERT_FALSE(out.empty());
        uint32_t lastTenths = 0;
        bool wrapped = false;
        for (const CAPTURE_RECORD& r : out) {
            ASSERT_FALSE(uint32_t(r.dwTime) & 0x80000000u);
            const DayTime t = Decode(r.dwTime);
            ASSERT_LT(t.sub, 50u);
            const uint32_t tenths = ((t.h * 60 + t.m) * 60 + t.s) * 10 + t.sub / 5;
            if (tenths < lastTenths) {
                EXPECT_FALSE(wrapped);
                wrapped = true;
                EXPECT_EQ(t.h, 0u); // past midnight
            }
            lastTenths = tenths;
        }
        EXPECT_TRUE(wrapped);
        const DayTime end = Decode(out.back().dwTime);
        EXPECT_EQ(end.h * 3600 + end.m * 60 + end.s, 1u); // 00:00:01.x

        // Setting the clock again while running: records from then on follow it.
        g.setClock({12, 0, 0, 0}, 2 * kSecond);
        out.clear();
        g.produce(3 * kSecond, out);
        ASSERT_FALSE(out.empty());
        const DayTime first = Decode(out.front().dwTime);
        EXPECT_EQ(first.h, 12u);
        EXPECT_EQ(first.m * 60 + first.s, 0u);
        char text[kCellTextSize];
        FormatTimeStamp(text, g.timeStampAt(2 * kSecond + 3456789), mode);
        EXPECT_STREQ(text, mode == kTimeModeClock ? "12:00:03" : "12:00:034");
    }
}

// ---------------------------------------------------------------- inputs and samples

TEST(Samples, OnlyTheAnalogFunctionRecordsThem) {
    for (uint8_t function : {kFunctionOnline, kFunctionManual, kFunctionAnalog}) {
        const std::vector<CAPTURE_RECORD> records =
            Generate(Config(Can(0.2), Lin(0.5), function), kSecond);
        const bool analog = function == kFunctionAnalog;
        size_t sampleOnly = 0;
        for (const CAPTURE_RECORD& r : records) {
            EXPECT_EQ((r.bKind & kSampleFlag) != 0, analog) << int(r.bKind);
            if (r.bKind == KIND_SAMPLE) ++sampleOnly;
            if (!analog) {
                EXPECT_EQ(r.bInputs, 0);
                EXPECT_EQ(int16_t(r.sAnalog1) | int16_t(r.sAnalog2) | int16_t(r.sAnalog3) |
                              int16_t(r.sAnalog4),
                          0);
            }
        }
        // One sample record per millisecond (the interval of these tests).
        EXPECT_EQ(sampleOnly, analog ? 999u : 0u) << int(function);
    }
}

TEST(Samples, WaveformsAndInputsFollowTheScenario) {
    SetupMain setup = DefaultSetupMain();
    setup.functionSelect.function = kFunctionAnalog;
    setup.idEntries.timeStampMode = kTimeModeCounter1;
    Scenario scenario;
    scenario.channels[0].busLoad = 0.3;
    scenario.channels[1].busLoad = 0;
    scenario.sampleIntervalMicros = 500;
    scenario.analog = {{{Waveform::Sine, 100, 500, 0},
                        {Waveform::Ramp, 200, 1000, 100},
                        {Waveform::Square, 50, 250, 250},
                        {Waveform::Off, 100, 999, -300}}};
    scenario.digitalToggleMillis = {10, 0, 25, 100};
    const std::vector<CAPTURE_RECORD> records =
        Generate(MakeTrafficConfig(setup, scenario), kSecond);

    int16_t lo[4] = {32767, 32767, 32767, 32767}, hi[4] = {-32768, -32768, -32768, -32768};
    for (const CAPTURE_RECORD& r : records) {
        const int16_t v[4] = {r.sAnalog1, r.sAnalog2, r.sAnalog3, r.sAnalog4};
        for (int i = 0; i < 4; ++i)
            lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
        const uint32_t us = Micros(r);
        EXPECT_TRUE(v[2] == 0 || v[2] == 500) << v[2];
        EXPECT_EQ(v[2] == 500, us % 50000 < 25000) << us;
        // The ramp rises through its period from offset - amplitude.
        const double ramp = 100 - 1000 + 2000.0 * (us % 200000) / 200000.0;
        EXPECT_NEAR(v[1], ramp, 2.0) << us;
        // I1 toggles every 10 ms, I2 stays low, I3 every 25 ms, I4 every 100 ms.
        const uint8_t in = r.bInputs;
        EXPECT_EQ((in >> 4) & 1, (us / 10000) & 1) << us;
        EXPECT_EQ((in >> 3) & 1, 0);
        EXPECT_EQ((in >> 2) & 1, (us / 25000) & 1) << us;
        EXPECT_EQ((in >> 1) & 1, (us / 100000) & 1) << us;
    }
    EXPECT_NEAR(lo[0], -500, 5);
    EXPECT_NEAR(hi[0], 500, 5);
    EXPECT_EQ(lo[3], -300);
    EXPECT_EQ(hi[3], -300);
}

// ---------------------------------------------------------------- determinism

TEST(Determinism, SameSeedSameRecordsWhateverTheCallBounds) {
    Bus can = Can(0.7);
    can.traffic.obd = true;
    can.traffic.errorRate = 0.02;
    can.traffic.remoteShare = 0.02;
    Bus lin = Lin(0.9);
    lin.traffic.linFaultRate = 0.1;
    const TrafficConfig config = Config(can, lin, kFunctionAnalog, kTimeModeCounter10, 42);

    const std::vector<CAPTURE_RECORD> whole = Generate(config, 2 * kSecond);
    TrafficGenerator g(config);
    std::vector<CAPTURE_RECORD> pieces;
    uint64_t until = 0;
    for (uint64_t step = 1; until < 2 * kSecond; step = step * 7 % 9973 + 1)
        g.produce(until = std::min<uint64_t>(until + step, 2 * kSecond), pieces);
    g.produce(until / 2, pieces); // an earlier bound adds nothing
    ASSERT_EQ(whole.size(), pieces.size());
    EXPECT_EQ(0, std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof whole[0]));

    const std::vector<CAPTURE_RECORD> other =
        Generate(Config(can, lin, kFunctionAnalog, kTimeModeCounter10, 43), 2 * kSecond);
    EXPECT_TRUE(other.size() != whole.size() ||
                std::memcmp(whole.data(), other.data(), whole.size() * sizeof whole[0]) != 0);
}

// ---------------------------------------------------------------- overrun and trigger marks

TEST(Requests, OverrunRecordAtThePosition) {
    for (uint8_t function : {kFunctionOnline, kFunctionAnalog}) {
        const TrafficConfig config = Config(Can(0.5), Lin(0.5), function);
        TrafficGenerator g(config);
        std::vector<CAPTURE_RECORD> out;
        g.produce(300000, out);
        const size_t before = out.size();
        g.requestOverrun();
        g.requestOverrun(350000);
        g.produce(400000, out);
        std::vector<uint32_t> at;
        for (size_t i = 0; i < out.size(); ++i) {
            if (NormalizeKind(out[i].bKind) != KIND_OVERRUN) continue;
            EXPECT_GE(i, before);
            at.push_back(Micros(out[i]));
            EXPECT_EQ(out[i].bKind, function == kFunctionAnalog ? 0x50 : KIND_OVERRUN);
            const CAPTURE_FORMAT_CONTEXT ctx = Context(config);
            EXPECT_EQ(Cell(kColCh, out[i], ctx), "OVERRUN");
            EXPECT_EQ(Cell(kColTime, out[i], ctx).empty(), function != kFunctionAnalog);
        }
        EXPECT_EQ(at, (std::vector<uint32_t>{300000, 350000}));
    }
}

TEST(Requests, TriggerMarks) {
    SetupMain setup = DefaultSetupMain();
    setup.idEntries.timeStampMode = kTimeModeCounter1;
    setup.channels.can.channel[0].baudChoice = 7;
    Scenario scenario;
    scenario.channels[0].busLoad = 0.4;
    scenario.channels[0].obd = true;
    scenario.channels[0].errorRate = 0.01;
    scenario.channels[1].busLoad = 0;
    scenario.trigger.everyMillis = 250;
    scenario.trigger.onCanId = 0x7E8;
    scenario.trigger.onError = true;
    const TrafficConfig config = MakeTrafficConfig(setup, scenario);
    TrafficGenerator g(config);
    std::vector<CAPTURE_RECORD> out;
    g.produce(1100000, out);
    g.requestTriggerMark(1200000);
    g.produce(2 * kSecond, out);

    CAPTURE_FORMAT_CONTEXT ctx = Context(config);
    std::vector<uint32_t> periodic;
    int idMarks = 0, errorMarks = 0;
    bool requested = false;
    uint32_t next = 250000;
    for (const CAPTURE_RECORD& r : out) {
        const uint32_t us = Micros(r);
        const bool marked = (r.bInputs & 0x80) != 0;
        EXPECT_EQ(Cell(kColTrg, r, ctx), marked ? "T" : "");
        const bool faulty = (r.bFrame & 0x20) != 0;
        const bool onId = !IsErrorFrame(r) && !(r.bFrame & 0x80) && (r.dwId >> 18) == 0x7E8;
        bool expected = faulty || onId;
        idMarks += onId;
        errorMarks += faulty;
        if (us >= next) { // the first record of each period
            expected = true;
            periodic.push_back(us);
            next += 250000;
        }
        if (!requested && us >= 1200000) {
            expected = requested = true;
        }
        EXPECT_EQ(marked, expected) << us;
    }
    EXPECT_EQ(periodic.size(), 7u);
    EXPECT_GT(idMarks, 20);
    EXPECT_GT(errorMarks, 5);
    EXPECT_TRUE(requested);
}

} // namespace
} // namespace quibran::emu
