// The diagnostic traffic of the virtual analyzer, read back by the OBD-II report's own
// assembler and row decoder.
#include "emulator/traffic.h"

#include "obd/obd_assembler.h"
#include "obd/obd_row_decoder.h"
#include "setup/setup_defaults.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quibran::emu {
namespace {

// Tally of one decoding run. `dtcs` keeps repeats so that codes can be compared by how often they
// came. `errors` stores a record's masked error bits as one value, so two bits reported together
// would show up as a separate member.
struct Decoded {
    std::vector<std::string> vins;
    std::multiset<std::string> dtcs;
    std::map<std::string, int> shortNames;
    std::set<int> slots;       ///< slots of complete messages
    std::set<uint32_t> errors; ///< error bits the assembler reported
    int messages = 0;
    int lengthErrors = 0;
    int displaced = 0;
    int multiFrame = 0;   ///< first frames seen
    int flowControls = 0; ///< flow-control frames seen
    int mismatches = 0;   ///< "ID-SID Mismatch" rows
};

// Feeds the records in order to the assembler and runs the row decoder over each message it hands
// out. First frames and flow controls are counted from the raw bytes, independently of the
// assembler.
Decoded Decode(const std::vector<CAPTURE_RECORD>& records) {
    Decoded d;
    ObdAssembler assembler;
    assembler.start();
    ObdRowDecoder decoder;
    decoder.resetRun();
    auto decode = [&](const ObdMessageSlot& slot) {
        ++d.messages;
        decoder.begin(slot);
        // The limit ends the loop even if the decoder does not report kObdFinished. A row is read
        // before clearRow, and the finish test comes last so that a row or length error from the
        // final step still counts.
        for (int i = 0; i < 1000; ++i) {
            const uint8_t r = decoder.step();
            if (r & kObdRowReady) {
                const ObdRow& row = decoder.row();
                ++d.shortNames[row.shortName];
                if (row.shortName == "VIN") d.vins.push_back(row.value);
                if (row.shortName == "DTC") d.dtcs.insert(row.value);
                if (row.sid.rfind("ID-SID Mismatch", 0) == 0) ++d.mismatches;
            }
            decoder.clearRow();
            if (r & kObdLengthError) ++d.lengthErrors;
            if (r & kObdFinished) break;
        }
    };
    for (const CAPTURE_RECORD& r : records) {
        if (NormalizeKind(r.bKind) != KIND_CAN1 || (r.bFrame & 0x40)) continue;
        const bool ext = (r.bFrame & 0x80) != 0;
        // A standard identifier occupies the top 11 of the 29 bits: 0x7E8 is stored as 0x1FA00000,
        // and the shift by 18 brings it back.
        const uint32_t id = ext ? uint32_t(r.dwId) : uint32_t(r.dwId) >> 18;
        if (!(r.bFrame & 0x20) && r.cCount == 8 && ObdSlotForIdentifier(id, ext)) {
            if ((r.abData[0] & 0xF0) == 0x10) ++d.multiFrame;
            if (r.abData[0] == 0x30) ++d.flowControls;
        }
        const ObdAssembler::Fed fed = assembler.feed(r);
        // One record may set both flags. The message in the hold slot is decoded before the one in
        // the record's own slot.
        if (fed.result & kObdHoldReady) {
            ++d.displaced;
            decode(assembler.slot(kObdHoldSlot));
        }
        if ((fed.result & kObdSlotReady) && fed.slot >= 0) {
            d.slots.insert(fed.slot);
            decode(assembler.slot(fed.slot));
        }
        if (fed.result & kObdErrorBits) d.errors.insert(fed.result & kObdErrorBits);
    }
    assembler.release();
    return d;
}

// Builds a configuration with diagnostics on both channels and returns the records of the given
// time span. `errorRate` also sets the share of remote frames, so a run with errors has both
// disturbances. The generator counts in microseconds: 20 seconds are 20000000.
std::vector<CAPTURE_RECORD> Traffic(bool extended, double errorRate, uint8_t baudChoice,
                                    double load, uint64_t seconds, uint64_t seed = 3) {
    SetupMain setup = DefaultSetupMain();
    setup.idEntries.timeStampMode = kTimeModeCounter1;
    setup.channels.can.channel[0].baudChoice = baudChoice;
    Scenario scenario;
    scenario.seed = seed;
    scenario.channels[0].busLoad = load;
    scenario.channels[0].obd = true;
    scenario.channels[0].extended = extended;
    scenario.channels[0].errorRate = errorRate;
    scenario.channels[0].remoteShare = errorRate;
    scenario.channels[1].busLoad = 0.5; // a busy second channel must not disturb the first
    scenario.channels[1].obd = true;
    TrafficGenerator g(MakeTrafficConfig(setup, scenario));
    std::vector<CAPTURE_RECORD> out;
    g.produce(seconds * 1000000, out);
    return out;
}

constexpr int kSlot7DF = 0;
constexpr int kSlot7E0 = 1;
constexpr int kSlot7E8 = 9;
constexpr int kSlot7E9 = 10;
constexpr int kSlot18DB33F1 = 17;
// The two 29-bit ranges start at 18 and 274, 256 slots apart, and the ECU's address byte is the
// offset within them: 0x10 gives slots 34 and 290, 0x18 gives 298.
constexpr int kSlot18DA10F1 = 18 + 0x10;
constexpr int kSlot18DAF110 = 274 + 0x10;
constexpr int kSlot18DAF118 = 274 + 0x18;

void ExpectCleanExchanges(const Decoded& d, const std::set<int>& slots) {
    EXPECT_EQ(d.slots, slots);
    EXPECT_EQ(d.lengthErrors, 0);
    EXPECT_EQ(d.displaced, 0);
    EXPECT_EQ(d.mismatches, 0);
    EXPECT_GT(d.messages, 100);
    // Every VIN is the one engine ECU's, 17 characters long.
    ASSERT_FALSE(d.vins.empty());
    for (const std::string& vin : d.vins) {
        EXPECT_EQ(vin.size(), 17u);
        EXPECT_EQ(vin, d.vins.front());
    }
    EXPECT_EQ(d.vins.front().substr(0, 11), "ZX7100KB54E");
    // The engine's three stored DTCs, as often each; the transmission answers with none.
    EXPECT_GT(d.dtcs.count("P0123"), 0u);
    EXPECT_EQ(d.dtcs.count("P0123"), d.dtcs.count("U0158"));
    EXPECT_EQ(d.dtcs.count("P0123"), d.dtcs.count("P0420"));
    // Three times the P0123 count leaves no room for a fourth code. The next check needs #OFDTC
    // rows from answers that do not list P0123. Its at() throws for a name that did not occur, so
    // missing rows fail the test.
    EXPECT_EQ(d.dtcs.size(), 3 * d.dtcs.count("P0123"));
    EXPECT_GT(d.shortNames.at("#OFDTC"), static_cast<int>(d.dtcs.count("P0123")));
    EXPECT_GT(d.shortNames.at("PID_SUP"), 0);
    EXPECT_GT(d.shortNames.at("ITID_SUP"), 0);
    EXPECT_GT(d.shortNames.at("RPM"), 0);
    EXPECT_GT(d.shortNames.at("VSS"), 0);
    // Multi-frame answers with the scan tool's flow control after each first frame.
    EXPECT_GT(d.multiFrame, 20);
    EXPECT_EQ(d.flowControls, d.multiFrame);
}

TEST(ObdTraffic, StandardIdentifiersDecodeWithoutTransportErrors) {
    const Decoded d = Decode(Traffic(false, 0.0, 7, 0.3, 20));
    EXPECT_TRUE(d.errors.empty());
    ExpectCleanExchanges(d, {kSlot7DF, kSlot7E0, kSlot7E8, kSlot7E9});
}

TEST(ObdTraffic, ExtendedIdentifiersToo) {
    // The expected set holds the 11-bit slots next to the 29-bit ones: the extended setting adds
    // exchanges and does not replace the standard ones.
    const Decoded d = Decode(Traffic(true, 0.0, 6, 0.4, 30));
    EXPECT_TRUE(d.errors.empty());
    ExpectCleanExchanges(d, {kSlot7DF, kSlot7E0, kSlot7E8, kSlot7E9, kSlot18DB33F1, kSlot18DA10F1,
                             kSlot18DAF110, kSlot18DAF118});
}

TEST(ObdTraffic, BusErrorsAreRepairedByRetransmission) {
    // CAN errors show as error rows, but the frames come again: no transport error follows
    // and every message still completes.
    const Decoded d = Decode(Traffic(false, 0.08, 8, 0.6, 20));
    // Equality of the sets asks for each of these four errors at least once and for no two of them
    // in the same record.
    EXPECT_EQ(d.errors,
              (std::set<uint32_t>{kObdErrorFrame, kObdAckError, kObdCrcError, kObdFormError}));
    ExpectCleanExchanges(d, {kSlot7DF, kSlot7E0, kSlot7E8, kSlot7E9});
}

TEST(ObdTraffic, FullyLoadedBusStillCarriesTheDiagnostics) {
    // With the first channel's load at 1.0, more than 100 messages must still complete in 10
    // seconds, half the time the standard run gets.
    const Decoded d = Decode(Traffic(false, 0.0, 8, 1.0, 10));
    EXPECT_TRUE(d.errors.empty());
    ExpectCleanExchanges(d, {kSlot7DF, kSlot7E0, kSlot7E8, kSlot7E9});
}

} // namespace
} // namespace quibran::emu
