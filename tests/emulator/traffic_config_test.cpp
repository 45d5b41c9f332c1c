/*
 * Checks how a traffic configuration is built from two inputs: the setup, which gives protocols,
 * bit rates, LIN schedule and recording function, and a scenario, which gives loads, error rates,
 * signals and trigger. MakeTrafficConfig merges them, taking LIN frames from an optional table;
 * ParseScenario and LoadScenarioFile make the scenario from INI text. A bad entry adds a message
 * to the list of problems and leaves the default value in the scenario. The tests start from
 * defaults or short texts and change just the fields they look at.
 */
#include "emulator/scenario.h"
#include "emulator/traffic_config.h"

#include "setup/setup_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quibran::emu {
namespace {

// ---------------------------------------------------------------- from the setup

TEST(TrafficConfigFromSetup, DefaultSetupIsTwoCanChannelsAt125k) {
    const TrafficConfig c = MakeTrafficConfig(DefaultSetupMain());
    EXPECT_EQ(c.function, kFunctionOnline);
    EXPECT_FALSE(c.recordsSamples());
    // Mode 0 is what the editor stores back as 3: time of day with tenths.
    EXPECT_EQ(c.timeStampMode, 0);
    EXPECT_TRUE(c.clockTimeStamps());
    EXPECT_EQ(c.counterUnitMicros(), 0u);
    for (const ChannelConfig& ch : c.channels) {
        EXPECT_EQ(ch.protocol, BusProtocol::Can);
        // Rates are in tenths of a bit per second, so this is 125 kbit/s.
        EXPECT_EQ(ch.bitRate, 1250000u);
        EXPECT_TRUE(ch.linSchedule.empty());
    }
}

// Choices 1, 7 and 8 are presets; choice 0 takes the custom timing, with the clock in tenths of a
// hertz. A bit has 1 + pts + pbs1 + pbs2 quanta: 160000000 / (1 + 5 + 4 + 6) = 10000000, or 1
// Mbit/s. With 0, 0 and -1 the sum is 0, which cannot divide the clock, so the rate falls back to
// 125 kbit/s.
TEST(TrafficConfigFromSetup, BitRatesOfPresetsCustomTimingAndLin) {
    struct Case {
        uint8_t choice;
        uint32_t baseClock;
        int8_t pts, pbs1, pbs2;
        uint32_t rate;
    } cases[] = {
        {1, 0, 0, 0, 0, 333333},           // 33.3k
        {7, 0, 0, 0, 0, 5000000},          // 500k
        {8, 0, 0, 0, 0, 10000000},         // 1M
        {0, 160000000, 5, 4, 6, 10000000}, // 16 MHz / 16 quanta
        {0, 80000000, 3, 2, 2, 10000000},  // 8 MHz / 8 quanta
        {0, 15000000, 0, 0, -1, 1250000},  // no valid timing: 125k
    };
    for (const Case& k : cases) {
        SetupMain setup = DefaultSetupMain();
        CanChannelSetup& can = setup.channels.can.channel[1];
        can.baudChoice = k.choice;
        // A zero in the table leaves the default clock in place; the presets are expected to give
        // their rate from the choice.
        if (k.baseClock) can.baseClock = k.baseClock;
        can.pts = k.pts, can.pbs1 = k.pbs1, can.pbs2 = k.pbs2;
        EXPECT_EQ(MakeTrafficConfig(setup).channels[1].bitRate, k.rate) << int(k.choice);
    }
    SetupMain setup = DefaultSetupMain();
    setup.protocol.protocol.protocol[0] = kProtocolLin;
    setup.channels.lin.channel[0].baud = 192000;
    setup.protocol.protocol.protocol[1] = kProtocolLin;
    setup.channels.lin.channel[1].baud = 999999; // out of range: 9600 bit/s
    const TrafficConfig c = MakeTrafficConfig(setup);
    EXPECT_EQ(c.channels[0].protocol, BusProtocol::Lin);
    EXPECT_EQ(c.channels[0].bitRate, 192000u);
    EXPECT_EQ(c.channels[1].bitRate, 96000u);
}

// Slots name entries of the frame table, and those name an identifier. The schedule keeps slot
// order and drops slots that are off or hold 0xFF, so slots 0, 2, 4 and 5 give frames 3, 5, 4 and
// 6. A frame's own length wins; if it is 0 the identifier table's applies, and if that is 0 too,
// 2. The first three lengths are therefore 5, 2 and 3.
TEST(TrafficConfigFromSetup, LinScheduleFromTheFrameTable) {
    SetupMain setup = DefaultSetupMain();
    setup.protocol.protocol.protocol[1] = kProtocolLin;
    LinChannelSetup& lin = setup.channels.lin.channel[1];
    lin.frameEndMode = 1;
    lin.idTable[0x21] = {3, 1, {}};
    lin.idTable[0x05] = {0, 0, {}}; // no length anywhere: 2
    lin.idTable[0x3C] = {8, 1, {}}; // diagnostics stay classic
    LinFrameTable frames = Defaulted<LinFrameTable>();
    frames.entries[3].linId = 0x21;
    frames.entries[3].dataCount = 5;
    frames.entries[3].data[0] = 0xA5;
    frames.entries[4].linId = 0x21;
    frames.entries[4].dataCount = 0; // the identifier table's length
    frames.entries[5].linId = 0x05;
    frames.entries[6].linId = 0x3C;
    frames.entries[6].dataCount = 8;
    auto slot = [&](int i, uint8_t frame, uint8_t on) {
        setup.linSchedule.slots[i].frameNumber = frame;
        setup.linSchedule.slots[i].slotOn = on;
    };
    slot(0, 3, 1);
    slot(1, 9, 0); // off
    slot(2, 5, 1);
    slot(3, 0xFF, 1); // empty
    slot(4, 4, 1);
    slot(5, 6, 1);

    const TrafficConfig c = MakeTrafficConfig(setup, {}, &frames);
    const std::vector<LinSlot>& s = c.channels[1].linSchedule;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(c.channels[1].linFrameEndMode, 1);
    EXPECT_EQ(s[0].id, 0x21);
    EXPECT_EQ(s[0].length, 5);
    EXPECT_TRUE(s[0].enhanced);
    EXPECT_EQ(s[0].data[0], 0xA5);
    EXPECT_EQ(s[1].id, 0x05);
    EXPECT_EQ(s[1].length, 2);
    EXPECT_FALSE(s[1].enhanced);
    EXPECT_EQ(s[2].length, 3);
    EXPECT_EQ(s[3].id, 0x3C);
    EXPECT_FALSE(s[3].enhanced);

    // Without the frame table (or with no slot on) the channel gets the default schedule,
    // its lengths from the identifier table.
    const TrafficConfig d = MakeTrafficConfig(setup);
    // An empty schedule would let the loop below pass without checking anything, so the test stops
    // here. `lin` refers into `setup`, so the lengths read in the loop are those the call was
    // given.
    ASSERT_FALSE(d.channels[1].linSchedule.empty());
    for (const LinSlot& x : d.channels[1].linSchedule) {
        const uint8_t table = lin.idTable[x.id].dataLength;
        // Identifiers from 0x3C up have 8 bytes whatever the table says; below that the table's
        // length applies, with 2 in place of 0.
        EXPECT_EQ(x.length, x.id >= 0x3C ? 8 : (table ? table : 2)) << int(x.id);
    }
}

TEST(TrafficConfigFromSetup, SampleIntervalAndScenarioSettings) {
    SetupMain setup = DefaultSetupMain();
    setup.functionSelect.function = kFunctionAnalog;
    setup.functionParams.analog.intervalChoice = 3;
    Scenario scenario;
    scenario.channels[0].busLoad = 1.7;
    scenario.channels[1].errorRate = -1;
    scenario.seed = 99;
    // Shares are clamped to the range 0 to 1 here: 1.7 becomes 1.0 and -1 becomes 0.0. A scenario
    // filled in by code has not been through the parser's range checks.
    TrafficConfig c = MakeTrafficConfig(setup, scenario);
    EXPECT_TRUE(c.recordsSamples());
    EXPECT_EQ(c.sampleIntervalMicros, 10000u);
    EXPECT_EQ(c.channels[0].traffic.busLoad, 1.0);
    EXPECT_EQ(c.channels[1].traffic.errorRate, 0.0);
    EXPECT_EQ(c.seed, 99u);
    // An interval set in the scenario overrides the setup's, where choice 3 stands for 10 ms.
    scenario.sampleIntervalMicros = 250;
    EXPECT_EQ(MakeTrafficConfig(setup, scenario).sampleIntervalMicros, 250u);
    EXPECT_EQ(AnalogIntervalMicros(0), 1000u);
    EXPECT_EQ(AnalogIntervalMicros(9), 1000000u);
    EXPECT_EQ(AnalogIntervalMicros(12), 10000000u);
    EXPECT_EQ(AnalogIntervalMicros(13), 1000000u);
}

// ---------------------------------------------------------------- scenario files

TEST(ScenarioParse, EveryKey) {
    // [traffic] sets both channels and [channel2] replaces its own load, so the loads end at 0.4
    // and 0.9. Volts are stored in hundredths (2.5 becomes 250, -1.5 becomes -150), shares may be
    // fractions or percentages, a comma may separate waveform fields, and shape names ignore case.
    // What the text leaves out, such as i2 or the ramp's amplitude, keeps its default.
    const ScenarioParse p = ParseScenario(R"(; a scenario
[general]
seed = 1234
sample_interval_us = 2000

[traffic]
load = 40%
errors = 0.01

[channel1]
obd = yes
extended = on
remote = 0.05

[channel2]
load = 0.9
lin_faults = 10%

[analog]
ai1 = square 20 2.5 1.25
ai2 = off
ai3 = ramp, 300
ai4 = Sine 1000 -1.5

[digital]
i1 = 0
i4 = 40

[trigger]
every_ms = 500
can_id = 0x7E8
on_error = true
)");
    // Calling front() on an empty vector would be undefined, but the streamed message is evaluated
    // only when the check fails, and then there is at least one problem.
    EXPECT_TRUE(p.problems.empty()) << p.problems.front();
    const Scenario& s = p.scenario;
    EXPECT_EQ(s.seed, 1234u);
    EXPECT_EQ(s.sampleIntervalMicros, 2000u);
    EXPECT_DOUBLE_EQ(s.channels[0].busLoad, 0.4);
    EXPECT_DOUBLE_EQ(s.channels[1].busLoad, 0.9);
    EXPECT_DOUBLE_EQ(s.channels[0].errorRate, 0.01);
    EXPECT_DOUBLE_EQ(s.channels[1].errorRate, 0.01);
    EXPECT_TRUE(s.channels[0].obd);
    EXPECT_FALSE(s.channels[1].obd);
    EXPECT_TRUE(s.channels[0].extended);
    EXPECT_DOUBLE_EQ(s.channels[0].remoteShare, 0.05);
    EXPECT_DOUBLE_EQ(s.channels[1].linFaultRate, 0.1);
    EXPECT_EQ(s.analog[0].shape, Waveform::Square);
    EXPECT_EQ(s.analog[0].periodMillis, 20u);
    EXPECT_EQ(s.analog[0].amplitude, 250);
    EXPECT_EQ(s.analog[0].offset, 125);
    EXPECT_EQ(s.analog[1].shape, Waveform::Off);
    EXPECT_EQ(s.analog[2].shape, Waveform::Ramp);
    EXPECT_EQ(s.analog[2].periodMillis, 300u);
    EXPECT_EQ(s.analog[2].amplitude, Scenario{}.analog[2].amplitude); // kept
    EXPECT_EQ(s.analog[3].shape, Waveform::Sine);
    EXPECT_EQ(s.analog[3].amplitude, -150);
    EXPECT_EQ(s.digitalToggleMillis[0], 0u);
    EXPECT_EQ(s.digitalToggleMillis[1], Scenario{}.digitalToggleMillis[1]);
    EXPECT_EQ(s.digitalToggleMillis[3], 40u);
    EXPECT_EQ(s.trigger.everyMillis, 500u);
    // The identifier is optional, so it must hold a value before the next line dereferences it.
    ASSERT_TRUE(s.trigger.onCanId);
    EXPECT_EQ(*s.trigger.onCanId, 0x7E8u);
    EXPECT_TRUE(s.trigger.onError);
}

// Each text holds one mistake and must give exactly one message, compared word for word. The
// identifier is read as hexadecimal even without 0x, so 20000000 is one above the 29-bit limit
// 1FFFFFFF.
TEST(ScenarioParse, ProblemsNameTheKeyAndKeepTheDefault) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"[traffic]\nload = 1.5\n",
         "[traffic] load: expected a share from 0 to 1 or 0% to 100%, got \"1.5\""},
        {"[traffic]\nload = 120%\n",
         "[traffic] load: expected a share from 0 to 1 or 0% to 100%, got \"120%\""},
        {"[channel1]\nobd = maybe\n", "[channel1] obd: expected yes or no, got \"maybe\""},
        {"[general]\nseed = -4\n",
         "[general] seed: expected a whole number from 0 to 18446744073709551615, got \"-4\""},
        {"[general]\nsample_interval_us = 50\n", "[general] sample_interval_us: expected 0 or a "
                                                 "whole number from 100 to 60000000, got \"50\""},
        {"[analog]\nai1 = triangle\n",
         "[analog] ai1: expected off, sine, ramp or square first, got \"triangle\""},
        {"[analog]\nai2 = sine 0\n",
         "[analog] ai2: expected a period from 1 to 3600000 ms, got \"sine 0\""},
        {"[analog]\nai3 = sine 10 400\n",
         "[analog] ai3: expected volts from -327 to 327, got \"sine 10 400\""},
        {"[analog]\nai4 = sine 10 1 2 3\n", "[analog] ai4: expected at most: shape, period in ms, "
                                            "amplitude in V, offset in V, got \"sine 10 1 2 3\""},
        {"[trigger]\ncan_id = 20000000\n",
         "[trigger] can_id: expected a hexadecimal identifier up to 1FFFFFFF, got \"20000000\""},
        {"[trigger]\nevery = 5\n", "[trigger] every: unknown key"},
        {"[Channel3]\nload = 0\n", "[Channel3]: unknown section"},
    };
    const Scenario defaults;
    for (const Case& c : cases) {
        const ScenarioParse p = ParseScenario(c.text);
        ASSERT_EQ(p.problems.size(), 1u) << c.text;
        EXPECT_EQ(p.problems[0], c.problem);
        EXPECT_EQ(p.scenario.channels[0].busLoad, defaults.channels[0].busLoad);
        EXPECT_EQ(p.scenario.channels[0].obd, defaults.channels[0].obd);
        EXPECT_EQ(p.scenario.sampleIntervalMicros, defaults.sampleIntervalMicros);
        EXPECT_EQ(p.scenario.analog[1].periodMillis, defaults.analog[1].periodMillis);
        EXPECT_FALSE(p.scenario.trigger.onCanId);
    }
    // Names are found whatever their case, as everywhere in INI files.
    const ScenarioParse p = ParseScenario("[TRAFFIC]\nLoad = 0.25\n");
    EXPECT_TRUE(p.problems.empty());
    EXPECT_DOUBLE_EQ(p.scenario.channels[1].busLoad, 0.25);
}

TEST(ScenarioParse, FromAFile) {
    const std::filesystem::path dir = ::testing::TempDir();
    const std::filesystem::path file = dir / "traffic_scenario_test.ini";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. The carriage returns must not become part of the section name or
    // the value.
    std::ofstream(file) << "[channel2]\r\nlin_faults = 0.5\r\n";
    const ScenarioParse p = LoadScenarioFile(file);
    EXPECT_TRUE(p.problems.empty());
    EXPECT_DOUBLE_EQ(p.scenario.channels[1].linFaultRate, 0.5);
    std::filesystem::remove(file);

    const ScenarioParse missing = LoadScenarioFile(dir / "no_such_scenario.ini");
    // A file that cannot be opened is reported in the same list as a bad key, with the defaults
    // left in the scenario.
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(missing.problems[0], "cannot open the file: No such file or directory");
    EXPECT_EQ(missing.scenario.seed, Scenario{}.seed);
}

} // namespace
} // namespace quibran::emu
