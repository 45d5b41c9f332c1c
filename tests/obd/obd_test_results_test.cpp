#include "obd/obd_row_decoder.h"

#include "support/obd_decode.h"

#include <gtest/gtest.h>

#include <vector>

namespace quibran {
namespace {

using Decoded = test::DecodedMessage;

Decoded Decode(std::vector<uint8_t> bytes, int received = -1) {
    return test::DecodeSlot(test::MessageSlot(std::move(bytes), kObdResponse, received));
}

// 46 MID TID UASID, then test value, minimum and maximum (two bytes each).
std::vector<uint8_t> OneTest(uint8_t uasId, uint16_t value, uint16_t min, uint16_t max) {
    return {0x46,
            0x01,
            0x01,
            uasId,
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value),
            static_cast<uint8_t>(min >> 8),
            static_cast<uint8_t>(min),
            static_cast<uint8_t>(max >> 8),
            static_cast<uint8_t>(max)};
}

TEST(ObdTestResults, SeveralTestsOfOneMonitorInOneResponse) {
    // Exhaust sensor B1S1: rich-to-lean threshold voltage (UASID 0x0B, 0.001 V per bit), then
    // rich-to-lean switch time (UASID 0x10, 1 ms per bit, shown in seconds).
    const Decoded d = Decode({0x46, 0x01, 0x01, 0x0B, 0x01, 0xC2, 0x01, 0x90, 0x02, 0x58, 0x01,
                              0x05, 0x10, 0x00, 0x48, 0x00, 0x00, 0x00, 0x64});
    EXPECT_EQ(d.last, kObdFinished | kObdRowReady);
    ASSERT_EQ(d.rows.size(), 9u);
    EXPECT_EQ(d.rows[0].sid, "Get Test Results");
    EXPECT_EQ(d.rows[1].pid, "Exhaust Sensor B1S1");
    EXPECT_EQ(d.rows[2].pid, "Rich to Lean Thr. V");
    struct Expect {
        const char* name;
        const char* value;
        const char* unit;
    };
    const Expect first[] = {
        {"TESTVAL", "0.450", "V"},  // 0x01C2 = 450 * 0.001
        {"MINLIMIT", "0.400", "V"}, // 0x0190 = 400 * 0.001
        {"MAXLIMIT", "0.600", "V"}, // 0x0258 = 600 * 0.001
    };
    const Expect second[] = {
        {"TESTVAL", "0.072", "sec."},  // 0x0048 = 72 ms
        {"MINLIMIT", "0.000", "sec."}, // 0
        {"MAXLIMIT", "0.100", "sec."}, // 0x0064 = 100 ms
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.rows[2 + i].shortName, first[i].name);
        EXPECT_EQ(d.rows[2 + i].value, first[i].value);
        EXPECT_EQ(d.rows[2 + i].unit, first[i].unit);
        EXPECT_EQ(d.rows[6 + i].shortName, second[i].name);
        EXPECT_EQ(d.rows[6 + i].value, second[i].value);
        EXPECT_EQ(d.rows[6 + i].unit, second[i].unit);
    }
    EXPECT_EQ(d.rows[5].pid, "Exhaust Sensor B1S1") << "the MID comes again before each test";
    EXPECT_EQ(d.rows[6].pid, "Rich to Lean Switch T");
}

TEST(ObdTestResults, UnitAndScalingIdentifiers) {
    struct Case {
        uint8_t uasId;
        uint16_t raw[3];
        const char* value[3];
        const char* unit;
    };
    const Case cases[] = {
        // 0x01 raw value, 1 per bit, no unit.
        {0x01, {0x1234, 0x0000, 0xFFFE}, {"4660", "0", "65534"}, ""},
        // 0x05 0.0000305 per bit: 32768 * 0.0000305 = 0.999424.
        {0x05, {0x8000, 0x0000, 0x0001}, {"0.99942", "0.00000", "0.00003"}, ""},
        // 0x07 0.25 rpm per bit: 3000 * 0.25 = 750.
        {0x07, {0x0BB8, 0x0001, 0xFFFF}, {"750.00", "0.25", "16383.75"}, "rpm"},
        // 0x0D 1/256 mA per bit: 384 / 256 = 1.5.
        {0x0D, {0x0180, 0x0000, 0xFFFF}, {"1.500", "0.000", "255.996"}, "mA"},
        // 0x16 0.1 degree C per bit, offset -40: 3000 * 0.1 - 40 = 260.
        {0x16, {0x0BB8, 0x0000, 0x0190}, {"260.0", "-40.0", "0.0"}, "degree C."},
        // 0x1B 10 kPa per bit: 100 * 10 = 1000.
        {0x1B, {0x0064, 0x0000, 0x0001}, {"1000", "0", "10"}, "kPa"},
        // 0x1F 0.05 per bit: 294 * 0.05 = 14.7.
        {0x1F, {0x0126, 0x0118, 0x0134}, {"14.70", "14.00", "15.40"}, "A/F ratio"},
        // 0x30 0.001526 % per bit: 65535 * 0.001526 = 100.00641; 2560 * 0.001526 = 3.90656.
        {0x30, {0xFFFF, 0x0000, 0x0A00}, {"100.006", "0.000", "3.907"}, "%"},
        // 0x39 0.01 % per bit, offset -327.68: 32768 * 0.01 - 327.68 = 0.
        {0x39, {0x8000, 0x0000, 0xFFFF}, {"0.00", "-327.68", "327.67"}, "%"},
        // 0x42 0.1 kJ per bit: 12345 * 0.1 = 1234.5.
        {0x42, {0x3039, 0x0000, 0x0001}, {"1234.5", "0.0", "0.1"}, "kJ"},
        // 0x2E true/false.
        {0x2E, {0x0001, 0x0000, 0xFFFF}, {"TRUE", "FALSE", "N/A"}, ""},
        // Signed identifiers read the same bytes as two's complement.
        // 0x81 raw: 0xFFFE = -2.
        {0x81, {0xFFFE, 0x8000, 0x7FFF}, {"-2", "-32768", "32767"}, ""},
        // 0x8C 0.01 V per bit: -200 * 0.01 = -2.
        {0x8C, {0xFF38, 0xFC18, 0x00C8}, {"-2.00", "-10.00", "2.00"}, "V"},
        // 0x96 0.1 degree C per bit, no offset: -1000 * 0.1 = -100.
        {0x96, {0xFC18, 0x8000, 0x03E8}, {"-100.0", "-3276.8", "100.0"}, "degree C."},
        // 0x92 0.1 Nm per bit: -1500 * 0.1 = -150.
        {0x92, {0xFA24, 0x0000, 0x05DC}, {"-150.0", "0.0", "150.0"}, "Nm"},
        // 0x9D 0.5 degree per bit: -10 * 0.5 = -5.
        {0x9D, {0xFFF6, 0xFFEC, 0x0014}, {"-5.0", "-10.0", "10.0"}, "degree"},
        // 0xFE 0.25 Pa per bit: -400 * 0.25 = -100.
        {0xFE, {0xFE70, 0xF830, 0x07D0}, {"-100.00", "-500.00", "500.00"}, "Pa"},
        // Identifiers the table leaves undefined: the raw words in hex.
        {0x7E, {0xABCD, 0x0000, 0x00FF}, {"abcd", "0000", "00ff"}, "UnitID ERR"},
        {0x88, {0xFFFE, 0x0001, 0x1000}, {"fffe", "0001", "1000"}, "UnitID ERR"},
    };
    static constexpr const char* kNames[3] = {"TESTVAL", "MINLIMIT", "MAXLIMIT"};
    for (const Case& c : cases) {
        const Decoded d = Decode(OneTest(c.uasId, c.raw[0], c.raw[1], c.raw[2]));
        ASSERT_EQ(d.rows.size(), 5u) << std::hex << int(c.uasId);
        EXPECT_EQ(d.last, kObdFinished | kObdRowReady) << std::hex << int(c.uasId);
        for (int i = 0; i < 3; ++i) {
            const ObdRow& r = d.rows[2 + static_cast<size_t>(i)];
            EXPECT_EQ(r.shortName, kNames[i]);
            EXPECT_EQ(r.value, c.value[i]) << std::hex << int(c.uasId) << " " << kNames[i];
            EXPECT_EQ(r.unit, c.unit) << std::hex << int(c.uasId);
        }
    }
}

TEST(ObdTestResults, ShortMessages) {
    // Announced as a whole test, cut after the test value: that row, then the length error.
    const Decoded cut = Decode(OneTest(0x0B, 450, 400, 600), 7);
    EXPECT_EQ(cut.last & (kObdFinished | kObdLengthError), kObdFinished | kObdLengthError);
    ASSERT_EQ(cut.rows.size(), 3u);
    EXPECT_EQ(cut.rows[2].shortName, "TESTVAL");
    EXPECT_EQ(cut.rows[2].value, "0.450");

    // Announced too short for the limits: "Invalid Data Length" and the end.
    const Decoded announced = Decode({0x46, 0x01, 0x01, 0x0B, 0x01, 0xC2, 0x01});
    EXPECT_EQ(announced.last & kObdLengthError, 0);
    ASSERT_GE(announced.rows.size(), 3u);
    EXPECT_EQ(announced.rows.back().value, "Invalid Data Length");
}

} // namespace
} // namespace quibran
