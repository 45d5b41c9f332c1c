#include "obd/obd_row_decoder.h"

#include "support/obd_decode.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using Decoded = test::DecodedMessage;

// Runs the decoder over a response of the given bytes (received: how many arrived).
Decoded Decode(ObdRowDecoder& d, std::vector<uint8_t> bytes, int received = -1) {
    return test::DecodeSlot(d, test::MessageSlot(std::move(bytes), kObdResponse, received));
}

Decoded Decode(std::vector<uint8_t> bytes, int received = -1) {
    return test::DecodeSlot(test::MessageSlot(std::move(bytes), kObdResponse, received));
}

using Row = test::ValueRow;
using test::ValueRows;

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<Row> rows;
};

// Each response ends with PID 0x0D (speed 50 km/h): its row proves that the PIDs before it
// consumed exactly their bytes.
const Row kSpeed{"VSS", "50", "km/h"};

TEST(ObdPidValuesMore, ResponsesDecodeWithTheJ1979Scalings) {
    const std::vector<Case> cases = {
        {"O2 voltage and short trim, both sensor numberings",
         // 0x14: 160 x 0.005 V = 0.800 V; (128 - 128) x 100 / 128 = 0.0 %.
         // 0x1B (eighth sensor): bank 2 sensor 4 of four per bank, bank 4 sensor 2 of two;
         // 90 x 0.005 = 0.450 V; (144 - 128) x 0.78125 = 12.5 %.
         // 0x16: bank 1 sensor 3, or bank 2 sensor 1.
         {0x41, 0x14, 0xA0, 0x80, 0x1B, 0x5A, 0x90, 0x16, 0x00, 0x00, 0x0D, 0x32},
         {{"O2S11/11", "0.800", "V"},
          {"SHRTFT11/11", "0.0", "%"},
          {"O2S24/42", "0.450", "V"},
          {"SHRTFT24/42", "12.5", "%"},
          {"O2S13/21", "0.000", "V"},
          {"SHRTFT13/21", "-100.0", "%"},
          kSpeed}},
        {"lambda and voltage without PID 0x4F maxima",
         // 32768 x 0.0000305 = 0.99942; 13107 x 0.000122 = 1.5991 V.
         {0x41, 0x24, 0x80, 0x00, 0x33, 0x33, 0x0D, 0x32},
         {{"LAMBDA11/11", "0.99942", ""}, {"O2S11/11", "1.5991", "V"}, kSpeed}},
        {"lambda and current without maxima",
         // 0x3B (eighth sensor); 16384 x 0.0000305 = 0.49971; 36864 / 256 - 128 = 16 mA.
         {0x41, 0x3B, 0x40, 0x00, 0x90, 0x00, 0x0D, 0x32},
         {{"LAMBDA24/42", "0.49971", ""}, {"O2S24/42", "16.000", "mA"}, kSpeed}},
        {"lambda, voltage and current scaled by the PID 0x4F maxima",
         // Maxima: ratio 2, voltage 8 V, current 64 mA, MAP 2550 kPa.
         // 0x25: 2 x 32768 / 65535 = 1.00002; 8 x 13107 / 65535 = 1.6000 V.
         // 0x34: (36864 - 32768) x 64 / 32768 = 8 mA.
         {0x41, 0x4F, 0x02, 0x08, 0x40, 0xFF, 0x25, 0x80, 0x00, 0x33, 0x33, 0x34, 0x80, 0x00, 0x90,
          0x00, 0x0D, 0x32},
         {{"MAXEQRAT", "2", ""},
          {"MAXO2VLT", "8", "V"},
          {"MAXO2CUR", "64", "mA"},
          {"MAX_MAP", "2550", "kPa"},
          {"LAMBDA12/12", "1.00002", ""},
          {"O2S12/12", "1.6000", "V"},
          {"LAMBDA11/11", "1.00002", ""},
          {"O2S11/11", "8.000", "mA"},
          kSpeed}},
        {"engine run time, the idle timer unsupported",
         // Support 0x05: total and PTO time. 3723 s = 1 h 2 min 3 s; 86400 s = 24 h.
         {0x41, 0x7F, 0x05, 0x00, 0x00, 0x0E, 0x8B, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x51, 0x80,
          0x0D, 0x32},
         {{"RUN_TIME", "1:2:3", "hrs:min:sec"}, {"PTO_TIME", "24:0:0", "hrs:min:sec"}, kSpeed}},
        {"AECD timers 6 to 10, only AECD 7 supported",
         // AECD 6 (bytes AA) is skipped; AECD 7: 3600 s = 1:0:0 and 61 s = 0:1:1.
         {0x41, 0x82, 0x02, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0x0E, 0x10,
          0x00, 0x00, 0x00, 0x3D, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
          0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x0D, 0x32},
         {{"AECD7_TIME1", "1:0:0", "hrs:min:sec"},
          {"AECD7_TIME2", "0:1:1", "hrs:min:sec"},
          kSpeed}},
        {"AECD timers 16 to 20, only AECD 20 supported",
         // AECD 20 is the fifth item: bytes 33..40 of the PID; 59 s and 7200 s.
         {0x41, 0x8A, 0x10, 1, 1, 1, 1, 1, 1,    1, 1, 2,    2,    2,    2,
          2,    2,    2,    2, 3, 3, 3, 3, 3,    3, 3, 3,    4,    4,    4,
          4,    4,    4,    4, 4, 0, 0, 0, 0x3B, 0, 0, 0x1C, 0x20, 0x0D, 0x32},
         {{"AECD20_TIME1", "0:0:59", "hrs:min:sec"},
          {"AECD20_TIME2", "2:0:0", "hrs:min:sec"},
          kSpeed}},
        {"NOx sensors, one without result, one unsupported; corrected sensors 3 and 4",
         // 0x83 support 0x2B: sensors 11, 12, 22; bit 5 = no result for sensor 12.
         // 0x01F4 = 500 ppm; sensor 21 (FF FF) skipped; 0x0064 = 100 ppm.
         // 0xA8 support 0x01: corrected sensor 13, 0x002A = 42 ppm.
         {0x41, 0x83, 0x2B, 0x01, 0xF4, 0x01, 0x23, 0xFF, 0xFF, 0x00, 0x64, 0xA8,
          0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x32},
         {{"NOX11", "500", "ppm"},
          {"NOX12", "No Results", "ppm"},
          {"NOX22", "100", "ppm"},
          {"NOXC13", "42", "ppm"},
          kSpeed}},
        {"NOx sensors 3 and 4, corrected sensors 1 and 2",
         // 0xA7 support 0x08: sensor 24, 0x03E8 = 1000 ppm; 0xA1 support 0x04: sensor 21, 7.
         {0x41, 0xA7, 0x08, 0, 0, 0,    0,    0, 0, 0x03, 0xE8, 0xA1,
          0x04, 0,    0,    0, 0, 0x00, 0x07, 0, 0, 0x0D, 0x32},
         {{"NOX24", "1000", "ppm"}, {"NOXC21", "7", "ppm"}, kSpeed}},
        {"fuel rates, exhaust flow, cylinder fuel rate",
         // 500 x 0.02 = 10.00 g/s, 1000 x 0.02 = 20.00 g/s; 500 x 0.2 = 100.0 kg/h;
         // 101 / 32 = 3.15625 mg/stroke.
         {0x41, 0x9D, 0x01, 0xF4, 0x03, 0xE8, 0x9E, 0x01, 0xF4, 0xA2, 0x00, 0x65, 0x0D, 0x32},
         {{"FUEL_RATE", "10.00", "g/s (Engine)"},
          {"FUEL_RATE", "20.00", "g/s (Vehicle)"},
          {"EXH_RATE", "100.0", "kg/h"},
          {"CYL_RATE", "3.16", "mg/stroke"},
          kSpeed}},
        {"gear, DEF dosing, odometer, ABS switch",
         // 0xA4: gear 3 (high nibble of 0x30), 3200 x 0.001 = 3.200; then neutral, ratio
         // unsupported. 0xA5: 100 x 0.5 = 50.0 %, 2000 x 0.0005 = 1.0000 L.
         // 0xA6: 123456 x 0.1 = 12345.6 km. 0xA9: switch supported and set.
         {0x41, 0xA4, 0x03, 0x30, 0x0C, 0x80, 0xA4, 0x01, 0x05, 0xFF, 0xFF, 0xA5, 0x03, 0x64, 0x07,
          0xD0, 0xA6, 0x00, 0x01, 0xE2, 0x40, 0xA9, 0x01, 0x01, 0xA9, 0x01, 0x00, 0x0D, 0x32},
         {{"GEAR_ACT", "3", ""},
          {"GEAR_RAT", "3.200", ""},
          {"GEAR_ACT", "Neutral", ""},
          {"DEF_CMD", "50.0", "%"},
          {"DEF_UCDC", "1.0000", "L"},
          {"ODO", "12345.6", "km"},
          {"ABS_DISABLED", "YES", ""},
          {"ABS_DISABLED", "NO", ""},
          kSpeed}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.bytes);
        EXPECT_EQ(ValueRows(d), c.rows) << c.what;
        EXPECT_EQ(d.last & kObdLengthError, 0) << c.what;
    }
}

TEST(ObdPidValuesMore, PidTextsComeWithTheFirstValueRow) {
    const Decoded d =
        Decode({0x41, 0x7F, 0x01, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x9D, 0, 0, 0, 0});
    ASSERT_EQ(d.rows.size(), 4u);
    EXPECT_EQ(d.rows[1].pid, "Engine Run Time");
    EXPECT_EQ(d.rows[2].pid, "Fuel Rate");
    EXPECT_EQ(d.rows[3].pid, "") << "the second fuel rate row belongs to the same PID";
}

TEST(ObdPidValuesMore, FreezeFrameResponsesUseTheSameRows) {
    // 0x42: PID, frame number, values. 0x15: bank 1 sensor 2; 40 x 0.005 = 0.200 V.
    const Decoded d = Decode({0x42, 0x15, 0x00, 0x28, 0x80});
    ASSERT_EQ(d.rows.size(), 4u);
    EXPECT_EQ(d.rows[1].shortName, "Frame#");
    EXPECT_EQ(d.rows[2].shortName, "O2S12/12");
    EXPECT_EQ(d.rows[2].value, "0.200");
    EXPECT_EQ(d.rows[3].shortName, "SHRTFT12/12");
}

TEST(ObdPidValuesMore, MaximaOfPid4FStayForTheRun) {
    ObdRowDecoder d;
    d.resetRun();
    Decode(d, {0x41, 0x4F, 0x02, 0x08, 0x40, 0x00});
    // 8 x 13107 / 65535 = 1.6000 V in a later response of the same run.
    Decoded later = Decode(d, {0x41, 0x24, 0x80, 0x00, 0x33, 0x33});
    ASSERT_EQ(later.rows.size(), 3u);
    EXPECT_EQ(later.rows[2].value, "1.6000");
    d.resetRun();
    later = Decode(d, {0x41, 0x24, 0x80, 0x00, 0x33, 0x33});
    ASSERT_EQ(later.rows.size(), 3u);
    EXPECT_EQ(later.rows[2].value, "1.5991") << "a new run forgets the maxima";
}

TEST(ObdPidValuesMore, NothingSupportedStillShowsThePid) {
    // A support byte of 0: the PID's bytes are skipped and the next PID decodes.
    const Decoded d = Decode({0x41, 0x83, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x0D, 0x32});
    const std::vector<Row> rows = ValueRows(d);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(d.rows[1].pid, "NOx Sensor");
    EXPECT_EQ(rows[0].value, "");
    EXPECT_EQ(rows[1], kSpeed);
}

TEST(ObdPidValuesMore, MessagesCutShort) {
    // Announced length too short for the PID: "Invalid Data Length" with the PID text.
    Decoded d = Decode({0x41, 0x7F, 0x01, 0x00, 0x00, 0x0E, 0x8B});
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].pid, "Engine Run Time");
    EXPECT_EQ(d.rows[1].value, "Invalid Data Length");

    // The same for the second half of an O2 sensor PID.
    d = Decode({0x41, 0x0D, 0x32, 0x24, 0x80, 0x00, 0x33});
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[1].shortName, "VSS");
    EXPECT_EQ(d.rows[2].value, "Invalid Data Length");

    // Announced in full, but the message stopped inside the AECD timers: the speed before
    // them is decoded, no timer is made up from the missing bytes.
    std::vector<uint8_t> bytes{0x41, 0x0D, 0x32, 0x81, 0x01, 0x00, 0x00, 0x0E, 0x10};
    bytes.resize(3 + 1 + 41, 0x00);
    d = Decode(bytes, 12);
    EXPECT_EQ(d.last & (kObdFinished | kObdLengthError), kObdFinished | kObdLengthError);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].shortName, "VSS");

    // The NOx PID with its last sensor missing.
    bytes = {0x41, 0xA1, 0x01, 0x00, 0x10, 0, 0, 0, 0, 0};
    d = Decode(bytes);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].value, "Invalid Data Length");
}

TEST(ObdPidValuesMore, PidsNotDecodedShowTheirBytes) {
    const Decoded d = Decode({0x41, 0x95, 0x01, 0x02});
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].pid, "Unknown PID 95");
    EXPECT_EQ(d.rows[1].shortName, "ERR_DUMP");
    EXPECT_EQ(d.rows[1].value, "01 02 ");
}

} // namespace
} // namespace quibran
