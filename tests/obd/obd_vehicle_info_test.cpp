#include "obd/obd_row_decoder.h"

#include "support/obd_decode.h"
#include "support/record_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quibran {
namespace {

using Bytes = std::vector<uint8_t>;

using Decoded = test::DecodedMessage;
using test::DecodeSlot;

Decoded Decode(Bytes bytes, int received = -1) {
    return DecodeSlot(test::MessageSlot(std::move(bytes), kObdResponse, received));
}

Bytes Concat(Bytes head, const std::string& text) {
    head.insert(head.end(), text.begin(), text.end());
    return head;
}

struct Row {
    std::string shortName, value, unit;
};

// The value rows after the SID row.
void ExpectRows(const Decoded& d, const std::vector<Row>& want) {
    ASSERT_EQ(d.rows.size(), want.size() + 1);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(d.rows[i + 1].shortName, want[i].shortName) << i;
        EXPECT_EQ(d.rows[i + 1].value, want[i].value) << want[i].shortName;
        EXPECT_EQ(d.rows[i + 1].unit, want[i].unit) << want[i].shortName;
    }
}

CAPTURE_RECORD Frame(std::initializer_list<uint8_t> bytes) {
    return test::make_isotp(KIND_CAN1, 0x7E8, false, bytes);
}

TEST(ObdVehicleInfo, VinOverThreeFrames) {
    ObdAssembler a;
    a.start();
    // First frame of 0x14 = 20 bytes: 49 02 01 and 17 characters.
    a.feed(Frame({0x10, 0x14, 0x49, 0x02, 0x01, 'W', 'B', 'A'}));
    a.feed(Frame({0x21, '3', 'N', '5', '1', '0', '2', '0'}));
    const ObdAssembler::Fed fed = a.feed(Frame({0x22, 'A', 'B', '1', '2', '3', '4', '5'}));
    ASSERT_EQ(fed.result, uint32_t(kObdSlotReady));

    const Decoded d = DecodeSlot(a.slot(fed.slot));
    EXPECT_EQ(d.last, kObdFinished | kObdRowReady);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0].sid, "Get Vehicle Info.");
    EXPECT_EQ(d.rows[1].pid, "Vehicle ID Number");
    EXPECT_EQ(d.rows[1].shortName, "VIN");
    EXPECT_EQ(d.rows[1].value, "WBA3N51020AB12345");
    EXPECT_EQ(d.rows[1].unit, "");

    // The same message with only the first frame and one consecutive frame: the ten characters
    // that arrived, then the length error.
    ObdAssembler cut;
    cut.start();
    cut.feed(Frame({0x10, 0x14, 0x49, 0x02, 0x01, 'W', 'B', 'A'}));
    const ObdAssembler::Fed part = cut.feed(Frame({0x21, '3', 'N', '5', '1', '0', '2', '0'}));
    ASSERT_EQ(cut.slot(part.slot).received, 13);
    const Decoded c = DecodeSlot(cut.slot(part.slot));
    EXPECT_EQ(c.last & (kObdFinished | kObdLengthError), kObdFinished | kObdLengthError);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[1].shortName, "VIN");
    EXPECT_EQ(c.rows[1].value, "WBA3N51020");
}

TEST(ObdVehicleInfo, TextsDropNulPaddingAndShowNoControlCharacters) {
    // Two calibration IDs of 16 bytes, padded with NULs; one holds a control character.
    Bytes calid = Concat({0x49, 0x04, 0x02}, "JMB*36761500");
    calid.insert(calid.end(), 4, 0x00);
    calid = Concat(calid, "JMB\x01");
    calid = Concat(calid, "47872611");
    calid.insert(calid.end(), 4, 0x00);
    const Decoded d = Decode(calid);
    EXPECT_EQ(d.rows[1].pid, "Calibration IDs");
    ExpectRows(d, {{"CALID", "JMB*36761500", ""}, {"CALID", "JMB.47872611", ""}});
    EXPECT_EQ(d.last, kObdFinished | kObdRowReady);

    // ECU name: "ECM" and a NUL, a '-' separator, then 15 characters of name.
    Bytes ecu = Concat({0x49, 0x0A, 0x01}, std::string("ECM\0-EngineControl", 18));
    ecu.insert(ecu.end(), 2, 0x00);
    ASSERT_EQ(ecu.size(), 3u + 20);
    ExpectRows(Decode(ecu), {{"ECU", "ECM", ""}, {"ECUNAME", "EngineControl", ""}});

    // A VIN is shown as it is: a byte outside the printable range becomes '.'.
    ExpectRows(Decode(Concat({0x49, 0x02, 0x01}, "1G1JC5444R\x7F"
                                                 "252367")),
               {{"VIN", "1G1JC5444R.252367", ""}});
}

TEST(ObdVehicleInfo, CalibrationVerificationNumbersInHex) {
    const Decoded d = Decode({0x49, 0x06, 0x02, 0x17, 0x91, 0xBC, 0x82, 0x16, 0xE0, 0x62, 0xBE});
    EXPECT_EQ(d.rows[1].pid, "Calib. Verification#");
    ExpectRows(d, {{"CALID", "1791BC82", "(hex)"}, {"CALID", "16E062BE", "(hex)"}});
}

TEST(ObdVehicleInfo, InUsePerformanceCounters) {
    // Spark ignition: two-byte counters in the order of the name list.
    const Decoded spark =
        Decode({0x49, 0x08, 0x04, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x03, 0xFF, 0xFF});
    EXPECT_EQ(spark.rows[1].pid, "In-use Performance");
    ExpectRows(spark, {{"OBDCOND", "10", "counts"},       // 0x000A
                       {"IGNCNTR", "256", "counts"},      // 0x0100
                       {"CATCOMP1", "3", "counts"},       // 0x0003
                       {"CATCOND1", "65535", "counts"}}); // 0xFFFF

    // Compression ignition uses its own names.
    ExpectRows(
        Decode({0x49, 0x0B, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}),
        {{"OBDCOND", "1", "counts"}, {"IGNCNTR", "2", "counts"}, {"HCCATCOMP", "3", "counts"}});

    // More counters than names: the 29th spark-ignition counter is numbered.
    Bytes many{0x49, 0x08, 29};
    for (int i = 0; i < 29; ++i) {
        many.push_back(0x00);
        many.push_back(static_cast<uint8_t>(i));
    }
    const Decoded m = Decode(many);
    ASSERT_EQ(m.rows.size(), 30u);
    EXPECT_EQ(m.rows[28].shortName, "PFCOND2");
    EXPECT_EQ(m.rows[29].shortName, "COUNTER29");
    EXPECT_EQ(m.rows[29].value, "28");
}

TEST(ObdVehicleInfo, MessageCountsAndSingleValues) {
    ExpectRows(Decode({0x49, 0x01, 0x05}), {{"MC_VIN", "5", ""}});
    ExpectRows(Decode({0x49, 0x0E, 0x01}), {{"MC_EROTAN", "1", ""}});
    // Fueled engine operation ignition cycles: 0x0123 = 291.
    ExpectRows(Decode({0x49, 0x12, 0x01, 0x01, 0x23}), {{"FEOCNTR", "291", "counts"}});
    ExpectRows(Decode({0x49, 0x15, 0x01, 0x02}), {{"MOTO_CATEG", "L3e-A3 (High-performance)", ""}});
    ExpectRows(Decode({0x49, 0x10, 0x01, 0x07}), {{"PROTO_ID", "reserved", ""}});
}

TEST(ObdVehicleInfo, RecentAndLifetimeValues) {
    // Distance and fuel: four bytes each, 0.1 km and 0.01 L per bit.
    const Decoded dist = Decode({0x49, 0x17, 0x01,         //
                                 0x00, 0x01, 0xE2, 0x40,   // 123456 * 0.1 = 12345.6 km
                                 0x00, 0x00, 0x00, 0x01,   // 1 * 0.1 = 0.1 km
                                 0x00, 0x01, 0x81, 0xCD,   // 98765 * 0.01 = 987.65 L
                                 0xFF, 0xFF, 0xFF, 0xFF}); // 4294967295 * 0.01
    EXPECT_EQ(dist.rows[1].pid, "Distance/Fuel Used");
    ExpectRows(dist, {{"DT-R", "12345.6", "km"},
                      {"DT-L", "0.1", "km"},
                      {"FC-R", "987.65", "L"},
                      {"FC-L", "42949672.95", "L"}});

    // Driver coaching counters: two items, numbered.
    Bytes coach{0x49, 0x23, 0x02};
    for (uint8_t i = 1; i <= 8; ++i)
        coach.insert(coach.end(), {0x00, 0x00, 0x00, i});
    const Decoded c = Decode(coach);
    ExpectRows(c, {{"DCTU1_CNTS-R", "1", "counts"},
                   {"DCTU1_CNTS-L", "2", "counts"},
                   {"DCTE1_CNTS-R", "3", "counts"},
                   {"DCTE1_CNTS-L", "4", "counts"},
                   {"DCTU2_CNTS-R", "5", "counts"},
                   {"DCTU2_CNTS-L", "6", "counts"},
                   {"DCTE2_CNTS-R", "7", "counts"},
                   {"DCTE2_CNTS-L", "8", "counts"}});

    // Off-cycle data #3 (ITID 0x27): seconds, numbered by the ITID.
    const Decoded occ = Decode({0x49, 0x27, 0x01, 0x00, 0x00, 0x0E, 0x10, 0x00, 0x00, 0x00, 0x3C,
                                0x00, 0x01, 0x51, 0x80, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(occ.rows[1].pid, "Off-cycle Data #3");
    ExpectRows(occ, {{"OCC3_TIME1-R", "3600", "sec."},
                     {"OCC3_TIME2-R", "60", "sec."},
                     {"OCC3_TIME1-L", "86400", "sec."},
                     {"OCC3_TIME2-L", "0", "sec."}});
}

TEST(ObdVehicleInfo, ItemsPastTheAnnouncedLength) {
    // Two calibration IDs announced, one in the message: the first row, then the end.
    const Decoded d = Decode(Concat({0x49, 0x04, 0x02}, "JMB*36761500ABCD"));
    EXPECT_EQ(d.last & kObdLengthError, 0);
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[1].value, "JMB*36761500ABCD");
    EXPECT_EQ(d.rows[2].value, "Invalid Data Length");
}

} // namespace
} // namespace quibran
