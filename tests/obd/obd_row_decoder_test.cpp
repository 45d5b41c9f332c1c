#include "obd/obd_row_decoder.h"

#include "support/obd_decode.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using Decoded = test::DecodedMessage;

Decoded Decode(std::vector<uint8_t> bytes, uint8_t direction = kObdResponse, int received = -1) {
    return test::DecodeSlot(test::MessageSlot(std::move(bytes), direction, received));
}

std::vector<std::string> Names(const Decoded& d) {
    std::vector<std::string> n;
    for (const auto& r : d.rows)
        n.push_back(r.shortName);
    return n;
}

TEST(ObdRowDecoder, EngineSpeedResponse) {
    const Decoded d = Decode({0x41, 0x0C, 0x1A, 0xF8});
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0].sid, "Get Current Data");
    EXPECT_EQ(d.rows[1].pid, "Engine RPM");
    // SAE J1979: (256 A + B) / 4 rpm = 6904 / 4.
    EXPECT_EQ(d.rows[1].value, "1726.0");
    EXPECT_EQ(d.rows[1].unit, "/min.");
    EXPECT_EQ(d.rows[1].shortName, "RPM");
    EXPECT_EQ(d.last, kObdFinished | kObdRowReady) << "the last row comes with the end";
}

TEST(ObdRowDecoder, RequestsListTheirPids) {
    const Decoded d = Decode({0x01, 0x0C, 0x0D}, kObdRequest);
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[1].pid, "Engine RPM");
    EXPECT_EQ(d.rows[2].pid, "Vehicle Speed");
    const Decoded mismatch = Decode({0x01, 0x0C}, kObdResponse);
    ASSERT_EQ(mismatch.rows.size(), 2u);
    EXPECT_EQ(mismatch.rows[0].sid, "ID-SID Mismatch 01");
    EXPECT_EQ(mismatch.rows[1].shortName, "ERR_DUMP");
    EXPECT_EQ(mismatch.rows[1].value, "0c ");
}

TEST(ObdRowDecoder, ReadinessOfASparkIgnitionEngine) {
    const Decoded d = Decode({0x41, 0x01, 0x83, 0x07, 0x65, 0x00});
    const std::vector<std::string> names = Names(d);
    ASSERT_GE(d.rows.size(), 4u);
    EXPECT_EQ(d.rows[1].pid, "I/M Readiness Data");
    EXPECT_EQ(names[1], "DTC_CNT");
    EXPECT_EQ(d.rows[1].value, "3");
    EXPECT_EQ(names[2], "MIL");
    EXPECT_EQ(d.rows[2].value, "ON");
    EXPECT_EQ(names.back(), "EGR_RDY");
    // B = 0x07: misfire, fuel and component monitoring supported and complete (bits 4..6 clear).
    EXPECT_EQ(d.rows[3].shortName, "MIS_SUP");
    EXPECT_EQ(d.rows[3].value, "YES");
    EXPECT_EQ(d.rows[6].shortName, "MIS_RDY");
    EXPECT_EQ(d.rows[6].value, "YES");
    // C = 0x65: catalyst, evaporative system, O2 sensor, heater supported; spark-ignition names.
    EXPECT_EQ(d.rows[9].shortName, "CAT_SUP");
    EXPECT_EQ(d.rows[9].value, "YES");
    EXPECT_EQ(d.rows[11].shortName, "EVAP_SUP");
    EXPECT_EQ(d.rows[11].value, "YES");
    EXPECT_EQ(d.rows.size(), 1u + 2 + 6 + 8 + 8);
}

TEST(ObdRowDecoder, NegativeResponseAndDtcLists) {
    const Decoded nrc = Decode({0x7F, 0x01, 0x12});
    ASSERT_EQ(nrc.rows.size(), 2u);
    EXPECT_EQ(nrc.rows[0].pid, "Negative Response");
    EXPECT_EQ(nrc.rows[1].sid, "Get Current Data");
    EXPECT_EQ(nrc.rows[1].shortName, "NRC");
    EXPECT_EQ(nrc.rows[1].value, "NRC Not Supported 12");

    for (uint8_t sid : {0x43, 0x4A}) {
        const Decoded d = Decode({sid, 0x02, 0x01, 0x23, 0xC1, 0x58});
        ASSERT_EQ(d.rows.size(), 4u) << int(sid);
        EXPECT_EQ(d.rows[0].sid, sid == 0x43 ? "Get Stored DTCs" : "Get Permanent DTCs");
        EXPECT_EQ(d.rows[1].shortName, "#OFDTC");
        EXPECT_EQ(d.rows[1].value, "2");
        EXPECT_EQ(d.rows[2].value, "P0123");
        EXPECT_EQ(d.rows[3].value, "U0158");
    }
    const Decoded none = Decode({0x47, 0x00});
    ASSERT_EQ(none.rows.size(), 2u);
    EXPECT_EQ(none.rows[1].value, "0");
}

TEST(ObdRowDecoder, SupportBitmapRows) {
    const Decoded d = Decode({0x41, 0x00, 0xBE, 0x1F, 0xA8, 0x13});
    ASSERT_EQ(d.rows.size(), 5u);
    EXPECT_EQ(d.rows[1].pid, "PID Support 01-20");
    EXPECT_EQ(d.rows[1].value, "01 XX 03 04 05 06 07 XX ");
    EXPECT_EQ(d.rows[2].value, "XX XX XX 0C 0D 0E 0F 10 ");
    EXPECT_EQ(d.rows[4].value, "XX XX XX 1C XX XX 1F 20 ");
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(d.rows[i].shortName, "PID_SUP");
        EXPECT_EQ(d.rows[i].unit, "(hex)");
    }
}

TEST(ObdRowDecoder, SeveralPidsInOneResponse) {
    // Monitor status then vehicle speed: the EGR_CMPL row comes before the speed.
    const Decoded d = Decode({0x41, 0x41, 0x00, 0x07, 0xE5, 0x00, 0x0D, 0x32});
    ASSERT_GE(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[d.rows.size() - 2].shortName, "EGR_CMPL");
    EXPECT_EQ(d.rows.back().shortName, "VSS");
    EXPECT_EQ(d.rows.back().value, "50");
    EXPECT_EQ(d.rows.back().unit, "km/h");
    // PID 0x50 carries four bytes of which only A is a value (B to D reserved).
    const Decoded maf = Decode({0x41, 0x50, 0x0A, 0x01, 0x02, 0x03, 0x0D, 0x14});
    ASSERT_EQ(maf.rows.size(), 3u);
    EXPECT_EQ(maf.rows[1].value, "100");
    EXPECT_EQ(maf.rows[1].unit, "g/s");
    EXPECT_EQ(maf.rows[2].shortName, "VSS");
    EXPECT_EQ(maf.rows[2].value, "20");
}

TEST(ObdRowDecoder, PresentationsFollowTheScalings) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* shortName;
        const char* value;
        const char* unit;
    };
    const Case cases[] = {
        {{0x41, 0x04, 0xFF}, "LOAD_PCT", "100.0", "%"},  // A * 100 / 255
        {{0x41, 0x05, 0x00}, "ECT", "-40", "degree C."}, // A - 40
        {{0x41, 0x06, 0x80}, "SHRTFT1", "0.0", "%"},     // (A - 128) * 100 / 128
        {{0x41, 0x07, 0x00}, "LONGFT1", "-100.0", "%"},
        {{0x41, 0x0E, 0x00}, "SPARKADV", "-64.0", "degree"}, // A / 2 - 64
        {{0x41, 0x10, 0x01, 0x00}, "MAF", "2.56", "g/s"},    // (256 A + B) / 100
        {{0x41, 0x1E, 0x01}, "PTO_STAT", "ON", ""},
        {{0x41, 0x3C, 0x01, 0x90}, "CATEMP11", "0.0", "degree C."}, // 400 / 10 - 40
        {{0x41, 0x42, 0x30, 0x39}, "VPWR", "12.345", "V"},
        {{0x41, 0x51, 0x04}, "FUEL_TYP", "DSL", ""},
        {{0x41, 0x61, 0x7D}, "TQ_DD", "0", "%"},
        {{0x41, 0x5D, 0x69, 0x00}, "FUEL_TIMING", "0.00", "degree"}, // (256 A + B) / 128 - 210
        {{0x41, 0x59, 0x01, 0x02}, "FRP_ABS", "2580", "kPa (abs.)"}, // 10 kPa * 258
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.bytes);
        ASSERT_EQ(d.rows.size(), 2u) << c.shortName;
        EXPECT_EQ(d.rows[1].shortName, c.shortName);
        EXPECT_EQ(d.rows[1].value, c.value) << c.shortName;
        EXPECT_EQ(d.rows[1].unit, c.unit) << c.shortName;
    }
}

TEST(ObdRowDecoder, AShortMessageEndsWithTheLengthErrorAndInventsNothing) {
    // 20 bytes announced, 6 arrived: the PIDs that arrived whole are decoded.
    std::vector<uint8_t> bytes{0x41, 0x0D, 0x32, 0x0C, 0x1A, 0xF8};
    bytes.resize(20, 0x00);
    Decoded d = Decode(bytes, kObdResponse, 5);
    EXPECT_EQ(d.last & (kObdFinished | kObdLengthError), kObdFinished | kObdLengthError);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].shortName, "VSS");
    // A value read past the announced length.
    d = Decode({0x41, 0x0C, 0x1A});
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].value, "Invalid Data Length");
}

} // namespace
} // namespace quibran
