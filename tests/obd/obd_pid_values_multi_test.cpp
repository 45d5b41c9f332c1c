// The multi-row PIDs from 0x65 on, checked against the byte positions and scalings of
// SAE J1979 Appendix B. The bytes of unsupported items are filled with a pattern that must not
// show up, and each response ends with PID 0x0D (50 km/h): its row proves that the PIDs
// before it took exactly their bytes.
#include "obd/obd_row_decoder.h"

#include "support/obd_decode.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using Row = test::ValueRow;
using test::ValueRows;

test::DecodedMessage Decode(std::vector<uint8_t> bytes) {
    return test::DecodeSlot(test::MessageSlot(std::move(bytes), kObdResponse));
}

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<Row> rows;
};

const Row kSpeed{"VSS", "50", "km/h"};

void ExpectRows(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const test::DecodedMessage d = Decode(c.bytes);
        EXPECT_EQ(ValueRows(d), c.rows) << c.what;
        EXPECT_EQ(d.last & kObdLengthError, 0) << c.what;
    }
}

TEST(ObdPidValuesMulti, AirFuelAndTurboSystems) {
    ExpectRows({
        {"auxiliary I/O, mass air flow B, fuel pressure control",
         // 0x65: PTO on, Drive, recommended gear 4.
         // 0x66 support 0x02: MAF A skipped, 3200 / 32 = 100.00 g/s.
         // 0x6D support 0x22: FRP A 300 x 10 = 3000 kPa, FRT B 90 - 40 = 50 degrees C.
         {0x41, 0x65, 0x13, 0x43, 0x66, 0x02, 0xFF, 0xFF, 0x0C, 0x80, 0x6D, 0x22,
          0x00, 0x64, 0x01, 0x2C, 0x50, 0x00, 0x00, 0x00, 0x00, 0x5A, 0x0D, 0x32},
         {{"PTO_STAT", "ON", ""},
          {"N/D_STAT", "Drive", ""},
          {"GEAR_RCMD", "Gear 4", ""},
          {"MAFB", "100.00", "g/sec."},
          {"FRP_A", "3000", "kPa"},
          {"FRT_B", "50", "degree C."},
          kSpeed}},
        {"EGR temperatures: sensors in the order A, C, B, D; a wide-range sensor",
         // Support 0x16: C (byte 2) 90 - 40 = 50, B (byte 3) 40 - 40 = 0, A wide range
         // (bit 4, byte 1) 50 x 4 - 40 = 160; D (byte 4) unsupported.
         {0x41, 0x6B, 0x16, 0x32, 0x5A, 0x28, 0xFF, 0x0D, 0x32},
         {{"EGRTC", "50", "degree C."},
          {"EGRTB", "0", "degree C."},
          {"EGRTA", "160", "degree C."},
          kSpeed}},
        {"turbo compressor inlet pressure, B wide range",
         // Support 0x09: A 100 kPa; B wide range (bit 3) 25 x 8 = 200 kPa.
         {0x41, 0x6F, 0x09, 0x64, 0x19, 0x0D, 0x32},
         {{"TCA_CINP", "100", "kPa"}, {"TCB_CINP", "200", "kPa"}, kSpeed}},
        {"boost pressure control: commanded A and both control states",
         // Support 0x25: A commanded (bit 0) 3200 / 32 = 100.000 kPa; A state (bit 2) and
         // B state (bit 5) from the last byte 0x06: A 2 closed loop, B 1 open loop.
         {0x41, 0x70, 0x25, 0x0C, 0x80, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x06, 0x0D, 0x32},
         {{"BP_A_CMD", "100.000", "kPa"},
          {"BP_A_STA", "BP_A_CL", ""},
          {"BP_B_STA", "BP_B_OL", ""},
          kSpeed}},
        {"variable geometry turbo: actual positions and the B state",
         // Support 0x32: A actual (bit 1) 255 -> 100.0 %, B actual (bit 4) 128 -> 50.2 %,
         // B state (bit 5) 3 = fault; the A state (bits 0-1 of the last byte) not shown.
         {0x41, 0x71, 0x32, 0xAA, 0xFF, 0xAA, 0x80, 0x0C, 0x0D, 0x32},
         {{"VGT_A_ACT", "100.0", "%"},
          {"VGT_B_ACT", "50.2", "%"},
          {"VGT_B_STA", "VGT_B_FAULT", ""},
          kSpeed}},
        {"turbocharger speed",
         // 4000 x 10 = 40000 /min.
         {0x41, 0x74, 0x01, 0x0F, 0xA0, 0xFF, 0xFF, 0x0D, 0x32},
         {{"TCA_RPM", "40000", "/min."}, kSpeed}},
    });
}

TEST(ObdPidValuesMulti, ExhaustAndAftertreatment) {
    ExpectRows({
        {"exhaust gas temperatures, filter delta pressure",
         // 0x78 support 0x05: (4500 x 0.1) - 40 = 410.0, (4000 x 0.1) - 40 = 360.0.
         // 0x99 support 0x08: sensor 8 of bank 2, 400 -> 0.0.
         // 0x7A support 0x01: signed -100 x 0.01 = -1.00 kPa.
         {0x41, 0x78, 0x05, 0x11, 0x94, 0,    0,    0x0F, 0xA0, 0, 0, 0x99, 0x08, 0,    0,   0,
          0,    0,    0,    0x01, 0x90, 0x7A, 0x01, 0xFF, 0x9C, 0, 0, 0,    0,    0x0D, 0x32},
         {{"EGT11", "410.0", "degree C."},
          {"EGT13", "360.0", "degree C."},
          {"EGT28", "0.0", "degree C."},
          {"PF1_DP", "-1.00", "kPa"},
          kSpeed}},
        {"not-to-exceed areas, aftertreatment status, manifold surface temperature",
         // 0x7D: inside the NOx area; 0x7E: outside the PM area.
         // 0x8B support 0x62: regeneration type active (B bit 1), 300 min, 0x01F4 = 500 km;
         // the trigger byte (0x80) is not supported and skipped.
         // 0x84 (no support byte): 130 - 40 = 90 degrees C.
         {0x41, 0x7D, 0x01, 0x7E, 0x02, 0x8B, 0x62, 0x02, 0x80, 0x01, 0x2C, 0x01, 0xF4, 0x84, 0x82,
          0x0D, 0x32},
         {{"NNTE", "IN", ""},
          {"PNTE", "OUT", ""},
          {"PFREG_TYPE", "ACTIVE", ""},
          {"PFREG_AVGT", "300", "min."},
          {"PFREG_AVGD", "500", "km"},
          {"MST", "90", "degree C."},
          kSpeed}},
        {"PM sensor concentration, bank 2",
         // 5 bytes; 800 x 0.0125 = 10.000 mg/m^3.
         {0x41, 0x86, 0x02, 0xFF, 0xFF, 0x03, 0x20, 0x0D, 0x32},
         {{"PM21", "10.000", "mg/m^3"}, kSpeed}},
        {"PM sensor output: bank 2 status and output, then bank 1 output only",
         // Support 0x0C: bank 2 status (bit 2) 0x02 regenerating, output (bit 3) 0xFF38 =
         // -200 x 0.01 = -2.00 %. Support 0x02: bank 1 output 10000 x 0.01 = 100.00 %.
         {0x41, 0x8F, 0x0C, 0x11, 0x11, 0x11, 0x02, 0xFF, 0x38, 0x8F, 0x02, 0x03, 0x27, 0x10, 0xFF,
          0xFF, 0xFF, 0x0D, 0x32},
         {{"PM21", "-2.00", "%"},
          {"PM21_ACTIVE", "NO", ""},
          {"PM21_REGEN", "YES", ""},
          {"PM11", "100.00", "%"},
          kSpeed}},
        {"wide-range O2 sensors 1 and 2, then 3 and 4",
         // 0x8C bit 0: concentration 11 = 10240 x 0.001526 = 15.626 %; bit 5: ratio 12 =
         // 8192 x 0.000122 = 0.9994. 0x9C bits 3 and 7: concentration 24 = 0, ratio 24 =
         // 8000 x 0.000122 = 0.9760.
         {0x41, 0x8C, 0x21, 0x28, 0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB,
          0x20, 0x00, 0xBB, 0xBB, 0xBB, 0xBB, 0x9C, 0x88, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
          0xAA, 0x00, 0x00, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0x1F, 0x40, 0x0D, 0x32},
         {{"O2S11_PCT", "15.626", "%"},
          {"LAMBDA12", "0.9994", ""},
          {"O2S24_PCT", "0.000", "%"},
          {"LAMBDA24", "0.9760", ""},
          kSpeed}},
        {"DEF sensor data, all items",
         // Type 2 in the high nibble of A; 130 x 0.25 = 32.50 %; 60 - 40 = 20 degrees C;
         // 255 -> 100.0 %.
         {0x41, 0x9B, 0x2F, 0x82, 0x3C, 0xFF, 0x0D, 0x32},
         {{"DEF_TYPE", "Concentration Too High", ""},
          {"DEF_CON", "32.50", "%"},
          {"DEF_T", "20", "degree C."},
          {"DEF_LVL", "100.0", "%"},
          kSpeed}},
        {"DEF type codes; the type unsupported",
         // Types 0, 3, 15 (no results), 5 (reserved); then only the temperature 40 - 40.
         {0x41, 0x9B, 0x01, 0,    0, 0, 0x9B, 0x31, 0,    0,    0,    0x9B, 0xF1, 0,
          0,    0,    0x9B, 0x51, 0, 0, 0,    0x9B, 0x14, 0x77, 0x28, 0x77, 0x0D, 0x32},
         {{"DEF_TYPE", "Proper Mixture", ""},
          {"DEF_TYPE", "Fluid is Diesel", ""},
          {"DEF_TYPE", "No Results", ""},
          {"DEF_TYPE", "Reserved", ""},
          {"DEF_T", "0", "degree C."},
          kSpeed}},
    });
}

TEST(ObdPidValuesMulti, InducementSystems) {
    ExpectRows({
        {"SCR inducement: actual state, history blocks, distances",
         // 13 bytes, no support byte. A 0x81: reagent level too low, inducement active.
         // B 0x20: block 1 clean, block 2 incorrect reagent; C 0x08: block 3 NOx too high,
         // block 4 clean. Distances 100, 1000, 10, 0, 9999 km.
         {0x41, 0x88, 0x81, 0x20, 0x08, 0x00, 0x64, 0x03, 0xE8, 0x00, 0x0A, 0x00, 0x00, 0x27, 0x0F,
          0x0D, 0x32},
         {{"SCR_INDUCE", "LEVEL_LOW", ""},
          {"SCR_INDUCE", "ACTIVE", ""},
          {"SCR_HIST1", "", ""},
          {"SCR_HIST2", "INCORR_REAG", ""},
          {"SCR_HIST3", "NOx_LEVEL", ""},
          {"SCR_HIST4", "", ""},
          {"SCR_DIST_1N", "100", "km"},
          {"SCR_DIST_1D", "1000", "km"},
          {"SCR_DIST_2N", "10", "km"},
          {"SCR_DIST_3N", "0", "km"},
          {"SCR_DIST_4N", "9999", "km"},
          kSpeed}},
        {"NOx warning and inducement: states and two of the five counters",
         // Support 0x29: the states, the dosing counter (bit 3), the monitoring counter
         // (bit 5). B 0x6D: warning active; level 1 code 2 (active), level 2 code 1
         // (enabled), level 3 code 3 (not supported). Dosing 50 h, monitoring 256 h.
         {0x41, 0x94, 0x29, 0x6D, 0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x32, 0xAA, 0xAA, 0x01, 0x00, 0x0D,
          0x32},
         {{"NOX_WARN_ACT", "Active", ""},
          {"INDUC_L1", "Active", ""},
          {"INDUC_L2", "Enabled", ""},
          {"INDUC_L3", "Not Supported", ""},
          {"REAG_DOSE_T", "50", "hours"},
          {"NOX_DTC_TIME", "256", "hours"},
          kSpeed}},
        {"NOx warning: only the reagent quality counter",
         {0x41, 0x94, 0x02, 0xFF, 0x00, 0x07, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x0D,
          0x32},
         {{"REAG_QUAL_T", "7", "hours"}, kSpeed}},
    });
}

TEST(ObdPidValuesMulti, WwhObdInformation) {
    ExpectRows({
        {"vehicle OBD system information",
         // 3 bytes, no support byte. A 0x09: display 1 (discriminatory), mode 2 (short MI),
         // bit 6 clear (all monitors complete); 300 hours. A 0x7B: display 3, mode 14,
         // monitors not complete; 0 hours.
         {0x41, 0x90, 0x09, 0x01, 0x2C, 0x90, 0x7B, 0x00, 0x00, 0x0D, 0x32},
         {{"MI_DISP_VOBD", "Discriminatory", ""},
          {"MI_MODE_VOBD", "Mode3 (Short MI)", ""},
          {"VOBD_RDY", "YES", ""},
          {"VOBD_MI_TIME", "300", "hours"},
          {"MI_DISP_VOBD", "N/A", ""},
          {"MI_MODE_VOBD", "Error", ""},
          {"VOBD_RDY", "NO", ""},
          {"VOBD_MI_TIME", "0", "hours"},
          kSpeed}},
        {"ECU OBD system information",
         // 5 bytes, no support byte: mode 3 (continuous MI), 10 hours, B1 counter 256 hours;
         // then modes 15 and 7.
         {0x41, 0x91, 0x03, 0x00, 0x0A, 0x01, 0x00, 0x91, 0x0F, 0,   0,
          0,    0,    0x91, 0x07, 0,    0,    0,    0,    0x0D, 0x32},
         {{"MI_MODE_ECU", "Mode4 (Continuous MI)", ""},
          {"OBD_MI_TIME", "10", "hours"},
          {"OBD_B1_TIME", "256", "hours"},
          {"MI_MODE_ECU", "N/A", ""},
          {"OBD_MI_TIME", "0", "hours"},
          {"OBD_B1_TIME", "0", "hours"},
          {"MI_MODE_ECU", "Reserved", ""},
          {"OBD_MI_TIME", "0", "hours"},
          {"OBD_B1_TIME", "0", "hours"},
          kSpeed}},
        {"cumulative MI time; unsupported",
         // 3 bytes; 0x012C = 300 hours; then support 0: the bytes FF FF are skipped.
         {0x41, 0x93, 0x01, 0x01, 0x2C, 0x93, 0x00, 0xFF, 0xFF, 0x0D, 0x32},
         {{"MI_TIME_CUM", "300", "hours"}, {"MI_TIME_CUM", "", ""}, kSpeed}},
        {"fuel system control: the supported controls in closed loop",
         // Support 0x13 (FP1, FIQ1, FP2); states 0x91: FP1 and FP2 closed, IFB2 set but not
         // supported, FIQ1 open.
         {0x41, 0x92, 0x13, 0x91, 0x0D, 0x32},
         {{"FUELSYS", "FP1_CL", ""}, {"FUELSYS", "FP2_CL", ""}, kSpeed}},
    });
}

TEST(ObdPidValuesMulti, HybridFuelUseAndVaporPressure) {
    ExpectRows({
        {"hybrid system: mode, battery voltage and current",
         // Mode 1 (CSM); 16384 x 0.015625 = 256.000 V; 32560 x 0.1 - 3276.8 = -20.8 A.
         {0x41, 0x9A, 0x07, 0x01, 0x40, 0x00, 0x7F, 0x30, 0x0D, 0x32},
         {{"HEV_MODE", "CSM", ""},
          {"HEV_BATT_V", "256.000", "V"},
          {"HEV_BATT_A", "-20.8", "A"},
          kSpeed}},
        {"fuel system use: systems B of banks 1 and 4",
         // 9 bytes: support, then one percent byte per system; 255 -> 100.0, 128 -> 50.2.
         {0x41, 0x9F, 0x82, 0x11, 0xFF, 0x11, 0x11, 0x11, 0x11, 0x11, 0x80, 0x0D, 0x32},
         {{"FUELSYSB_B1", "100.0", "%"}, {"FUELSYSB_B4", "50.2", "%"}, kSpeed}},
        {"vapor pressures: A, and B wide range",
         // 0xFF38 = -200 x 0.25 = -50.00 Pa; wide range 0x8000 = -32768 Pa.
         {0x41, 0xA3, 0x09, 0xFF, 0x38, 0x7F, 0x7F, 0x7F, 0x7F, 0x80, 0x00, 0x0D, 0x32},
         {{"EVAP_A_VP", "-50.00", "Pa"}, {"EVAP_B_VP", "-32768", "Pa"}, kSpeed}},
        {"vapor pressures: A wide range, and B",
         // 0x0100 = 256 Pa; 0x7FFF = 32767 x 0.25 = 8191.75 Pa.
         {0x41, 0xA3, 0x06, 0x99, 0x99, 0x01, 0x00, 0x7F, 0xFF, 0x99, 0x99, 0x0D, 0x32},
         {{"EVAP_A_VP", "256", "Pa"}, {"EVAP_B_VP", "8191.75", "Pa"}, kSpeed}},
    });
}

TEST(ObdPidValuesMulti, EachPidNeedsItsWholeLength) {
    // Each PID announced one byte short of its fixed length: no item is shown.
    const std::vector<std::vector<uint8_t>> cut = {
        {0x41, 0x0D, 0x32, 0x9F, 0x0F, 1, 2, 3, 4, 5, 6, 7},
        {0x41, 0x0D, 0x32, 0xA3, 0x0F, 1, 2, 3, 4, 5, 6, 7},
        {0x41, 0x0D, 0x32, 0x9B, 0x0F, 1, 2},
        {0x41, 0x0D, 0x32, 0x93, 0x01, 1},
        {0x41, 0x0D, 0x32, 0x90, 0x0F, 1},
        {0x41, 0x0D, 0x32, 0x91, 0x07, 1, 2, 3},
        {0x41, 0x0D, 0x32, 0x92, 0x01},
        {0x41, 0x0D, 0x32, 0x86, 0x03, 1, 2, 3},
        {0x41, 0x0D, 0x32, 0x88, 0x81, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {0x41, 0x0D, 0x32, 0x94, 0x3F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {0x41, 0x0D, 0x32, 0x8C, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0x41, 0x0D, 0x32, 0x9C, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0x41, 0x0D, 0x32, 0x8F, 0x0F, 1, 2, 3, 4, 5},
        {0x41, 0x0D, 0x32, 0x70, 0x3F, 1, 2, 3, 4, 5, 6, 7, 8},
    };
    for (const std::vector<uint8_t>& bytes : cut) {
        const std::vector<Row> rows = ValueRows(Decode(bytes));
        ASSERT_EQ(rows.size(), 2u) << int{bytes[3]};
        EXPECT_EQ(rows[0], kSpeed);
        EXPECT_EQ(rows[1].value, "Invalid Data Length") << int{bytes[3]};
    }
}

} // namespace
} // namespace quibran
