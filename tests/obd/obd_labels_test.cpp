#include "obd/obd_labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace quibran {
namespace {

struct Case {
    int n;
    const char* text;
};

using LabelFn = std::function<std::string(uint8_t)>;

void ExpectTexts(const LabelFn& fn, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(fn(static_cast<uint8_t>(c.n)), c.text) << "number 0x" << std::hex << c.n;
}

struct Range {
    int first;
    int last;
};

bool InRanges(int n, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (n >= r.first && n <= r.last) return true;
    return false;
}

std::string Hex2(int n) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", n);
    return buf;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Every support number with the range it announces; the last range stops at FF.
constexpr std::pair<int, const char*> kSupportRanges[] = {
    {0x00, "01-20"}, {0x20, "21-40"}, {0x40, "41-60"}, {0x60, "61-80"},
    {0x80, "81-A0"}, {0xA0, "A1-C0"}, {0xC0, "C1-E0"}, {0xE0, "E1-FF"}};

void ExpectSupportTexts(const LabelFn& fn, const std::string& kind) {
    for (const auto& [n, range] : kSupportRanges)
        EXPECT_EQ(fn(static_cast<uint8_t>(n)), kind + " Support " + range) << kind << " " << n;
}

// Texts that came out of a format with a left-over placeholder or a doubled percent sign.
void ExpectWellFormed(const std::string& text, int n) {
    EXPECT_FALSE(text.empty()) << "number " << n;
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
    EXPECT_EQ(text.find("%%"), std::string::npos) << text;
    EXPECT_EQ(text.find("%d"), std::string::npos) << text;
}

// ---------------------------------------------------------------- services

TEST(ObdServiceText, RequestsAndResponsesShareTheirTexts) {
    const char* names[] = {"Get Current Data",  "Freeze Frame Data",    "Get Stored DTCs",
                           "Clear/Reset Info.", "Not Supported on CAN", "Get Test Results",
                           "Get Pending DTCs",  "Control OB System",    "Get Vehicle Info.",
                           "Get Permanent DTCs"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ObdServiceText(static_cast<uint8_t>(0x01 + i)), names[i]);
        EXPECT_EQ(ObdServiceText(static_cast<uint8_t>(0x41 + i)), names[i]);
    }
}

TEST(ObdServiceText, BoundariesAndNegativeResponse) {
    ExpectTexts(ObdServiceText, {{0x00, "Unknown Service 00"},
                                 {0x0B, "Unknown Service 0B"},
                                 {0x3F, "Unknown Service 3F"},
                                 {0x40, "Unknown Service 40"},
                                 {0x4B, "Unknown Service 4B"},
                                 {0x7E, "Unknown Service 7E"},
                                 {0x7F, ""},
                                 {0x80, "Unknown Service 80"},
                                 {0x81, "Unknown Service 81"},
                                 {0xC1, "Unknown Service C1"},
                                 {0xFF, "Unknown Service FF"}});
}

TEST(ObdServiceText, SweepUnknownExactlyOutsideTheServices) {
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdServiceText(static_cast<uint8_t>(n));
        if (n == 0x7F) {
            EXPECT_EQ(text, "");
            continue;
        }
        ExpectWellFormed(text, n);
        const bool known = InRanges(n, {{0x01, 0x0A}, {0x41, 0x4A}});
        EXPECT_EQ(text == "Unknown Service " + Hex2(n), !known) << text;
        EXPECT_EQ(StartsWith(text, "Unknown"), !known) << text;
    }
}

TEST(ObdRejectedServiceText, OnlyTheRequestNumbersAreNamed) {
    ExpectTexts(ObdRejectedServiceText, {{0x00, "Unknown Service 00"},
                                         {0x01, "Get Current Data"},
                                         {0x02, "Freeze Frame Data"},
                                         {0x03, "Get Stored DTCs"},
                                         {0x04, "Clear/Reset Info."},
                                         {0x05, "Not Supported on CAN"},
                                         {0x06, "Get Test Results"},
                                         {0x07, "Get Pending DTCs"},
                                         {0x08, "Control OB System"},
                                         {0x09, "Get Vehicle Info."},
                                         {0x0A, "Get Permanent DTCs"},
                                         {0x0B, "Unknown Service 0B"},
                                         {0x41, "Unknown Service 41"},
                                         {0x7F, "Unknown Service 7F"},
                                         {0xFF, "Unknown Service FF"}});
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdRejectedServiceText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        EXPECT_EQ(text == "Unknown Service " + Hex2(n), !(n >= 1 && n <= 10)) << text;
    }
}

// ---------------------------------------------------------------- PIDs

TEST(ObdPidText, SupportRanges) {
    ExpectSupportTexts(ObdPidText, "PID");
}

TEST(ObdPidText, NumberedSensorFamilies) {
    ExpectTexts(ObdPidText, {{0x13, "O2 Sensor Location"},  {0x14, "O2 & SHRFT Sensor1"},
                             {0x15, "O2 & SHRFT Sensor2"},  {0x16, "O2 & SHRFT Sensor3"},
                             {0x17, "O2 & SHRFT Sensor4"},  {0x18, "O2 & SHRFT Sensor5"},
                             {0x19, "O2 & SHRFT Sensor6"},  {0x1A, "O2 & SHRFT Sensor7"},
                             {0x1B, "O2 & SHRFT Sensor8"},  {0x1C, "Certified OBD"},
                             {0x23, "Fuel Rail Pressure"},  {0x24, "O2 Lambda&V Sensor1"},
                             {0x25, "O2 Lambda&V Sensor2"}, {0x26, "O2 Lambda&V Sensor3"},
                             {0x27, "O2 Lambda&V Sensor4"}, {0x28, "O2 Lambda&V Sensor5"},
                             {0x29, "O2 Lambda&V Sensor6"}, {0x2A, "O2 Lambda&V Sensor7"},
                             {0x2B, "O2 Lambda&V Sensor8"}, {0x2C, "Commanded EGR"},
                             {0x33, "Barometric Pressure"}, {0x34, "O2 Lambda&I Sensor1"},
                             {0x35, "O2 Lambda&I Sensor2"}, {0x36, "O2 Lambda&I Sensor3"},
                             {0x37, "O2 Lambda&I Sensor4"}, {0x38, "O2 Lambda&I Sensor5"},
                             {0x39, "O2 Lambda&I Sensor6"}, {0x3A, "O2 Lambda&I Sensor7"},
                             {0x3B, "O2 Lambda&I Sensor8"}, {0x3C, "Catalyst Temp. B1S1"},
                             {0x3D, "Catalyst Temp. B2S1"}, {0x3E, "Catalyst Temp. B1S2"},
                             {0x3F, "Catalyst Temp. B2S2"}, {0x40, "PID Support 41-60"},
                             {0x41, "Monitor Status"}});
}

TEST(ObdPidText, NamedPidsAroundEveryGapAndSharedNames) {
    ExpectTexts(ObdPidText, {// first and last of each support block
                             {0x01, "I/M Readiness Data"},
                             {0x1F, "Run Time"},
                             {0x21, "Distance with MIL"},
                             {0x5F, "Emission Requirements"},
                             {0x61, "Demand Percent Torque"},
                             {0x7F, "Engine Run Time"},
                             {0x81, "Run Time AECD#1-#5"},
                             {0x9F, "Fuel System % Use"},
                             {0xA1, "NOx Sensor Corrected"},
                             {0xA9, "Motorcycle I/O"},
                             // around the unnamed PIDs
                             {0x94, "NOx Driver Inducement"},
                             {0x95, "Unknown PID 95"},
                             {0x97, "Unknown PID 97"},
                             {0x98, "Exhaust Temp. Bank1"},
                             {0xAA, "Unknown PID AA"},
                             {0xBF, "Unknown PID BF"},
                             {0xC1, "Unknown PID C1"},
                             {0xDF, "Unknown PID DF"},
                             {0xE1, "Unknown PID E1"},
                             {0xFF, "Unknown PID FF"},
                             // numbers that share a name
                             {0x03, "Fuel System Status"},
                             {0x92, "Fuel System Status"},
                             {0x05, "Engine Coolant Temp."},
                             {0x67, "Engine Coolant Temp."},
                             {0x0F, "Intake Air Temp."},
                             {0x68, "Intake Air Temp."},
                             {0x1D, "O2 Sensor Location"},
                             {0x32, "Evap Vapor Pressure"},
                             {0x54, "Evap Vapor Pressure"},
                             {0xA3, "Evap Vapor Pressure"},
                             {0x78, "Exhaust Temp. Bank1"},
                             {0x79, "Exhaust Temp. Bank2"},
                             {0x99, "Exhaust Temp. Bank2"},
                             {0x83, "NOx Sensor"},
                             {0xA7, "NOx Sensor"},
                             {0x8C, "Wide Range O2 Sensor"},
                             {0x9C, "Wide Range O2 Sensor"},
                             {0xA8, "NOx Sensor Corrected"},
                             // a selection of the rest
                             {0x0B, "Intake-Manifold P"},
                             {0x22, "Fuel Pressure (rel.)"},
                             {0x4F, "Ext. Test Config. #1"},
                             {0x50, "Ext. Test Config. #2"},
                             {0x53, "Abs. Evap Pressure"},
                             {0x55, "Short Sec. O2 Trim 1"},
                             {0x6C, "Cmd. TAC and Rel. TP"},
                             {0x82, "Run Time AECD#6-#10"},
                             {0x87, "In-Manifold Abs. P."},
                             {0x89, "Run Time AECD#11-#15"},
                             {0x8A, "Run Time AECD#16-#20"},
                             {0x93, "WWH-OBD VOBD Counters"},
                             {0x9A, "Hybrid/EV System Data"}});
}

TEST(ObdPidText, SweepUnknownExactlyWhereNothingIsNamed) {
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdPidText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        const bool unknown = InRanges(n, {{0x95, 0x97}, {0xAA, 0xBF}, {0xC1, 0xDF}, {0xE1, 0xFF}});
        EXPECT_EQ(text == "Unknown PID " + Hex2(n), unknown) << text;
        EXPECT_EQ(StartsWith(text, "Unknown"), unknown) << text;
        EXPECT_EQ(StartsWith(text, "PID Support"), IsObdSupportNumber(static_cast<uint8_t>(n)))
            << text;
    }
}

// ---------------------------------------------------------------- MIDs

TEST(ObdMidText, SupportRanges) {
    ExpectSupportTexts(ObdMidText, "MID");
}

TEST(ObdMidText, BankAndSensorArithmetic) {
    ExpectTexts(ObdMidText, {{0x01, "Exhaust Sensor B1S1"},   {0x02, "Exhaust Sensor B1S2"},
                             {0x03, "Exhaust Sensor B1S3"},   {0x04, "Exhaust Sensor B1S4"},
                             {0x05, "Exhaust Sensor B2S1"},   {0x06, "Exhaust Sensor B2S2"},
                             {0x07, "Exhaust Sensor B2S3"},   {0x08, "Exhaust Sensor B2S4"},
                             {0x09, "Exhaust Sensor B3S1"},   {0x0A, "Exhaust Sensor B3S2"},
                             {0x0B, "Exhaust Sensor B3S3"},   {0x0C, "Exhaust Sensor B3S4"},
                             {0x0D, "Exhaust Sensor B4S1"},   {0x0E, "Exhaust Sensor B4S2"},
                             {0x0F, "Exhaust Sensor B4S3"},   {0x10, "Exhaust Sensor B4S4"},
                             {0x11, "Exhaust Sensor B1S5"},   {0x12, "Exhaust Sensor B2S5"},
                             {0x13, "Exhaust Sensor B1S6"},   {0x14, "Exhaust Sensor B2S6"},
                             {0x41, "O2 Sensor Heater B1S1"}, {0x44, "O2 Sensor Heater B1S4"},
                             {0x45, "O2 Sensor Heater B2S1"}, {0x46, "O2 Sensor Heater B2S2"},
                             {0x4B, "O2 Sensor Heater B3S3"}, {0x4D, "O2 Sensor Heater B4S1"},
                             {0x50, "O2 Sensor Heater B4S4"}, {0x51, "O2 Sensor Heater B1S5"},
                             {0x52, "O2 Sensor Heater B2S5"}, {0x53, "O2 Sensor Heater B1S6"},
                             {0x54, "O2 Sensor Heater B2S6"}});
}

TEST(ObdMidText, NumberedMonitorsAndTheirNeighbours) {
    ExpectTexts(ObdMidText, {{0x15, "Reserved MonitorID 15"}, {0x1F, "Reserved MonitorID 1F"},
                             {0x21, "Catalyst Mon. Bank1"},   {0x24, "Catalyst Mon. Bank4"},
                             {0x25, "Reserved MonitorID 25"}, {0x30, "Reserved MonitorID 30"},
                             {0x31, "EGR Monitor Bank 1"},    {0x34, "EGR Monitor Bank 4"},
                             {0x35, "VVT Monitor Bank 1"},    {0x38, "VVT Monitor Bank 4"},
                             {0x39, "EVAP Mon. Off/0.150\""}, {0x3A, "EVAP Mon. 0.090\""},
                             {0x3B, "EVAP Mon. 0.040\""},     {0x3C, "EVAP Mon. 0.020\""},
                             {0x3D, "Purge Flow Monitor"},    {0x3E, "Reserved MonitorID 3E"},
                             {0x3F, "Reserved MonitorID 3F"}, {0x55, "Reserved MonitorID 55"},
                             {0x5F, "Reserved MonitorID 5F"}, {0x61, "Heated Catalyst B1"},
                             {0x64, "Heated Catalyst B4"},    {0x65, "Reserved MonitorID 65"},
                             {0x70, "Reserved MonitorID 70"}, {0x71, "Sec. Air Monitor 1"},
                             {0x74, "Sec. Air Monitor 4"},    {0x75, "Reserved MonitorID 75"},
                             {0x7F, "Reserved MonitorID 7F"}, {0x81, "Fuel System Mon. B1"},
                             {0x84, "Fuel System Mon. B4"},   {0x85, "Boost Control Mon. B1"},
                             {0x86, "Boost Control Mon. B2"}, {0x87, "Reserved MonitorID 87"},
                             {0x8F, "Reserved MonitorID 8F"}, {0x90, "NOx Adsorber Mon. B1"},
                             {0x91, "NOx Adsorber Mon. B2"},  {0x92, "Reserved MonitorID 92"},
                             {0x97, "Reserved MonitorID 97"}, {0x98, "NOx Catalyst Mon. B1"},
                             {0x99, "NOx Catalyst Mon. B2"},  {0x9A, "Reserved MonitorID 9A"},
                             {0x9F, "Reserved MonitorID 9F"}, {0xA1, "Misfire Mon. General"},
                             {0xA2, "Misfire Cylinder 1"},    {0xAB, "Misfire Cylinder 10"},
                             {0xB1, "Misfire Cylinder 16"},   {0xB2, "PM Filter Mon. B1"},
                             {0xB3, "PM Filter Mon. B2"},     {0xB4, "Reserved MonitorID B4"},
                             {0xC1, "Reserved MonitorID C1"}, {0xDF, "Reserved MonitorID DF"},
                             {0xE0, "MID Support E1-FF"},     {0xE1, "Manufacturer Def. E1"},
                             {0xFE, "Manufacturer Def. FE"},  {0xFF, "Manufacturer Def. FF"}});
}

TEST(ObdMidText, SweepReservedAndManufacturerExactlyWhereTheListSays) {
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdMidText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        const bool reserved = InRanges(n, {{0x15, 0x1F},
                                           {0x25, 0x30},
                                           {0x3E, 0x3F},
                                           {0x55, 0x5F},
                                           {0x65, 0x70},
                                           {0x75, 0x7F},
                                           {0x87, 0x8F},
                                           {0x92, 0x97},
                                           {0x9A, 0x9F},
                                           {0xB4, 0xBF},
                                           {0xC1, 0xDF}});
        EXPECT_EQ(text == "Reserved MonitorID " + Hex2(n), reserved) << text;
        EXPECT_EQ(text == "Manufacturer Def. " + Hex2(n), n >= 0xE1) << text;
        EXPECT_EQ(StartsWith(text, "MID Support"), IsObdSupportNumber(static_cast<uint8_t>(n)))
            << text;
    }
}

// ---------------------------------------------------------------- test identifiers

TEST(ObdTestIdText, NamedTestsAndRangeBoundaries) {
    ExpectTexts(ObdTestIdText, {{0x00, "Unkown TestID 00"},      {0x01, "Rich to Lean Thr. V"},
                                {0x02, "Lean to Rich Thr. V"},   {0x03, "Low V for Switch T"},
                                {0x04, "High V for Switch T"},   {0x05, "Rich to Lean Switch T"},
                                {0x06, "Lean to Rich Switch T"}, {0x07, "Min. Sensor Voltage"},
                                {0x08, "Max. Sensor Voltage"},   {0x09, "Transition Time"},
                                {0x0A, "Sensor Period"},         {0x0B, "EWMA Misfire Counts"},
                                {0x0C, "Misfire Counts"},        {0x0D, "Reserved TestID 0D"},
                                {0x20, "Reserved TestID 20"},    {0x7F, "Reserved TestID 7F"},
                                {0x80, "Manufacturer Def. 80"},  {0xE0, "Manufacturer Def. E0"},
                                {0xFE, "Manufacturer Def. FE"},  {0xFF, "ISO/SAE Reserved FF"}});
}

TEST(ObdTestIdText, SweepRangesHaveNoGaps) {
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdTestIdText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        EXPECT_EQ(text == "Reserved TestID " + Hex2(n), n >= 0x0D && n <= 0x7F) << text;
        EXPECT_EQ(text == "Manufacturer Def. " + Hex2(n), n >= 0x80 && n <= 0xFE) << text;
    }
}

// ---------------------------------------------------------------- TIDs (services 0x08, 0x48)

TEST(ObdTidText, SupportRanges) {
    ExpectSupportTexts(ObdTidText, "TID");
}

TEST(ObdTidText, NamedTestsAndReserved) {
    ExpectTexts(ObdTidText, {{0x01, "EVAP Leak Test"},
                             {0x02, "PM Filter Regen."},
                             {0x03, "Reserved TestID 03"},
                             {0x1F, "Reserved TestID 1F"},
                             {0x21, "Reserved TestID 21"},
                             {0xDF, "Reserved TestID DF"},
                             {0xE1, "Reserved TestID E1"},
                             {0xFF, "Reserved TestID FF"}});
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdTidText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        const bool support = IsObdSupportNumber(static_cast<uint8_t>(n));
        EXPECT_EQ(StartsWith(text, "TID Support"), support) << text;
        EXPECT_EQ(text == "Reserved TestID " + Hex2(n), !support && n != 0x01 && n != 0x02) << text;
    }
}

// ---------------------------------------------------------------- ITIDs

TEST(ObdItidText, SupportRanges) {
    ExpectSupportTexts(ObdItidText, "ITID");
}

TEST(ObdItidText, TheWholeList) {
    ExpectTexts(ObdItidText, {{0x01, "MessageCount VIN"},
                              {0x02, "Vehicle ID Number"},
                              {0x03, "MessageCount CALID"},
                              {0x04, "Calibration IDs"},
                              {0x05, "MessageCount CVN"},
                              {0x06, "Calib. Verification#"},
                              {0x07, "MessageCount IPT"},
                              {0x08, "In-use Performance"},
                              {0x09, "MessageCount ECUNAME"},
                              {0x0A, "ECUNAME"},
                              {0x0B, "In-use Performance"},
                              {0x0C, "MessageCount ESN"},
                              {0x0D, "Engine Serial Number"},
                              {0x0E, "MessageCount EROTAN"},
                              {0x0F, "Exhaust Regulation"},
                              {0x10, "Protocol ID"},
                              {0x11, "WWH-OBD GTR Number"},
                              {0x12, "Fueled Cycle Count"},
                              {0x13, "Test Group / Family#"},
                              {0x14, "EVAP Distance"},
                              {0x15, "Motorcycle Category"},
                              {0x16, "Engine Run/Idle Time"},
                              {0x17, "Distance/Fuel Used"},
                              {0x18, "PKE/EOE"},
                              {0x19, "PSA"},
                              {0x1A, "PHV Distance Data"},
                              {0x1B, "PHV Fuel Data"},
                              {0x1C, "PHV Grid Data"},
                              {0x1D, "Aerodynamic Features1"},
                              {0x1E, "Aerodynamic Features2"},
                              {0x1F, "Aerodynamic Features3"},
                              {0x21, "Operating Modes"},
                              {0x22, "Run Time for ISS"},
                              {0x23, "Driver Coaching"},
                              {0x24, "Warm-up Features"},
                              {0x25, "Off-cycle Data #1"},
                              {0x26, "Off-cycle Data #2"},
                              {0x27, "Off-cycle Data #3"},
                              {0x28, "Off-cycle Data #4"},
                              {0x29, "Off-cycle Data #5"},
                              {0x2A, "Unknown ITID 2A"},
                              {0x3F, "Unknown ITID 3F"},
                              {0x41, "Unknown ITID 41"},
                              {0xFF, "Unknown ITID FF"}});
}

TEST(ObdItidText, SweepUnknownExactlyAfterTheList) {
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdItidText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        const bool support = IsObdSupportNumber(static_cast<uint8_t>(n));
        const bool unknown = n >= 0x2A && !support;
        EXPECT_EQ(text == "Unknown ITID " + Hex2(n), unknown) << text;
        EXPECT_EQ(StartsWith(text, "Unknown"), unknown) << text;
        EXPECT_EQ(StartsWith(text, "ITID Support"), support) << text;
    }
}

// ---------------------------------------------------------------- negative response codes

TEST(ObdNrcText, NamedCodesAndNeighbours) {
    ExpectTexts(ObdNrcText, {{0x00, "Unknown NRC 00"},
                             {0x0F, "Unknown NRC 0F"},
                             {0x10, "NRC Not Supported 10"},
                             {0x11, "NRC Not Supported 11"},
                             {0x12, "NRC Not Supported 12"},
                             {0x13, "Unknown NRC 13"},
                             {0x20, "Unknown NRC 20"},
                             {0x21, "Busy-RepeatRequest"},
                             {0x22, "Conditions Not Correct"},
                             {0x23, "Unknown NRC 23"},
                             {0x77, "Unknown NRC 77"},
                             {0x78, "Response Pending"},
                             {0x79, "Unknown NRC 79"},
                             {0x7F, "Unknown NRC 7F"},
                             {0xFF, "Unknown NRC FF"}});
    for (int n = 0; n < 256; ++n) {
        const std::string text = ObdNrcText(static_cast<uint8_t>(n));
        ExpectWellFormed(text, n);
        const bool named = InRanges(n, {{0x10, 0x12}, {0x21, 0x22}, {0x78, 0x78}});
        EXPECT_EQ(text == "Unknown NRC " + Hex2(n), !named) << text;
    }
}

} // namespace
} // namespace quibran
