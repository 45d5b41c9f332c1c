// The label texts of the OBD-II report. Fixed names sit in tables indexed by number; the numbered
// families (sensors, banks, cylinders, support ranges) are formatted from the number itself, so
// every byte value has exactly one text and anything not named falls to "Unknown"/"Reserved".
#include "obd/obd_labels.h"

#include <fmt/format.h>

#include <array>

namespace quibran {

namespace {

using NameTable = std::array<const char*, 256>;

// Services 0x01..0x0A; the responses 0x41..0x4A and the rejected service of a negative response
// use the same texts.
constexpr const char* kServiceNames[11] = {nullptr,
                                           "Get Current Data",
                                           "Freeze Frame Data",
                                           "Get Stored DTCs",
                                           "Clear/Reset Info.",
                                           "Not Supported on CAN",
                                           "Get Test Results",
                                           "Get Pending DTCs",
                                           "Control OB System",
                                           "Get Vehicle Info.",
                                           "Get Permanent DTCs"};

std::string UnknownService(uint8_t sid) {
    return fmt::format("Unknown Service {:02X}", sid);
}

// "<kind> Support 01-20" ... "<kind> Support C1-E0", and the last range stops at FF.
std::string SupportText(const char* kind, uint8_t n) {
    const unsigned last = n == 0xE0 ? 0xFFu : n + 32u;
    return fmt::format("{} Support {:02X}-{:02X}", kind, n + 1u, last);
}

// PIDs with a fixed name; the numbered families and the support PIDs are handled in code.
constexpr NameTable MakePidNames() {
    NameTable t{};
    t[0x01] = "I/M Readiness Data";
    t[0x02] = "Freeze Frame DTC";
    t[0x03] = "Fuel System Status";
    t[0x04] = "Calculated LOAD";
    t[0x05] = "Engine Coolant Temp.";
    t[0x06] = "Short Fuel Trim 1";
    t[0x07] = "Long Fuel Trim 1";
    t[0x08] = "Short Fuel Trim 2";
    t[0x09] = "Long Fuel Trim 2";
    t[0x0A] = "Fuel Pressure";
    t[0x0B] = "Intake-Manifold P";
    t[0x0C] = "Engine RPM";
    t[0x0D] = "Vehicle Speed";
    t[0x0E] = "Spark Timing Advance";
    t[0x0F] = "Intake Air Temp.";
    t[0x10] = "Air Flow Rate";
    t[0x11] = "Abs. Throttle Pos.";
    t[0x12] = "Cmd. Sec. Air Status";
    t[0x13] = "O2 Sensor Location";
    // 0x14..0x1B: O2 & SHRFT Sensor<n>
    t[0x1C] = "Certified OBD";
    t[0x1D] = "O2 Sensor Location";
    t[0x1E] = "Aux. Input Status";
    t[0x1F] = "Run Time";
    t[0x21] = "Distance with MIL";
    t[0x22] = "Fuel Pressure (rel.)";
    t[0x23] = "Fuel Rail Pressure";
    // 0x24..0x2B: O2 Lambda&V Sensor<n>
    t[0x2C] = "Commanded EGR";
    t[0x2D] = "EGR Error";
    t[0x2E] = "Evaporative Purge";
    t[0x2F] = "Fuel Level Input";
    t[0x30] = "Warm-ups since Clear";
    t[0x31] = "Distance since Clear";
    t[0x32] = "Evap Vapor Pressure";
    t[0x33] = "Barometric Pressure";
    // 0x34..0x3B: O2 Lambda&I Sensor<n>; 0x3C..0x3F: Catalyst Temp. B<b>S<s>
    t[0x41] = "Monitor Status";
    t[0x42] = "Control Mod. Voltage";
    t[0x43] = "Absolute Load Value";
    t[0x44] = "F/A Equivalence Ratio";
    t[0x45] = "Rel. Throttle Pos.";
    t[0x46] = "Ambient Air Temp.";
    t[0x47] = "Abs. Throttle Pos. B";
    t[0x48] = "Abs. Throttle Pos. C";
    t[0x49] = "Accel. Pedal Pos. D";
    t[0x4A] = "Accel. Pedal Pos. E";
    t[0x4B] = "Accel. Pedal Pos. F";
    t[0x4C] = "Commanded TAC";
    t[0x4D] = "Run Time with MIL";
    t[0x4E] = "Run Time since Clear";
    t[0x4F] = "Ext. Test Config. #1";
    t[0x50] = "Ext. Test Config. #2";
    t[0x51] = "Current Fuel Type";
    t[0x52] = "Alcohol Fuel Percent";
    t[0x53] = "Abs. Evap Pressure";
    t[0x54] = "Evap Vapor Pressure";
    t[0x55] = "Short Sec. O2 Trim 1";
    t[0x56] = "Long Sec. O2 Trim 1";
    t[0x57] = "Short Sec. O2 Trim 2";
    t[0x58] = "Long Sec. O2 Trim 2";
    t[0x59] = "Abs. Fuel Rail P";
    t[0x5A] = "Rel. Pedal Position";
    t[0x5B] = "Hybrid Battery Charge";
    t[0x5C] = "Engine Oil Temp.";
    t[0x5D] = "Fuel Injection Timing";
    t[0x5E] = "Engine Fuel Rate";
    t[0x5F] = "Emission Requirements";
    t[0x61] = "Demand Percent Torque";
    t[0x62] = "Actual Percent Torque";
    t[0x63] = "Reference Torque";
    t[0x64] = "Percent Torque Data";
    t[0x65] = "Aux. I/O Status";
    t[0x66] = "Mass Air Flow Sensor";
    t[0x67] = "Engine Coolant Temp.";
    t[0x68] = "Intake Air Temp.";
    t[0x69] = "Commanded EGR/Error";
    t[0x6A] = "Cmd. Intake Air Flow";
    t[0x6B] = "EGR Temperature";
    t[0x6C] = "Cmd. TAC and Rel. TP";
    t[0x6D] = "Fuel Pressure Control";
    t[0x6E] = "Injection P Control";
    t[0x6F] = "Turbo. Inlet P";
    t[0x70] = "Boost P Control";
    t[0x71] = "VG Turbo Control";
    t[0x72] = "Wastegate Control";
    t[0x73] = "Exhaust Pressure";
    t[0x74] = "Turbocharger RPM";
    t[0x75] = "Turbocharger A Temp.";
    t[0x76] = "Turbocharger B Temp.";
    t[0x77] = "CAC Temperature";
    t[0x78] = "Exhaust Temp. Bank1";
    t[0x79] = "Exhaust Temp. Bank2";
    t[0x7A] = "PM Filter Bank1";
    t[0x7B] = "PM Filter Bank2";
    t[0x7C] = "PM Filter Temperature";
    t[0x7D] = "NOx NTE Control Area";
    t[0x7E] = "PM NTE Control Area";
    t[0x7F] = "Engine Run Time";
    t[0x81] = "Run Time AECD#1-#5";
    t[0x82] = "Run Time AECD#6-#10";
    t[0x83] = "NOx Sensor";
    t[0x84] = "Manifold Surf. Temp.";
    t[0x85] = "NOx Control System";
    t[0x86] = "PM Sensor";
    t[0x87] = "In-Manifold Abs. P.";
    t[0x88] = "SCR Inducement System";
    t[0x89] = "Run Time AECD#11-#15";
    t[0x8A] = "Run Time AECD#16-#20";
    t[0x8B] = "Aftertreatment Status";
    t[0x8C] = "Wide Range O2 Sensor";
    t[0x8D] = "Abs. Throttle Pos. G";
    t[0x8E] = "Friction Torque";
    t[0x8F] = "PM Sensor Output";
    t[0x90] = "WWH-OBD Vehicle OBD";
    t[0x91] = "WWH-OBD ECU OBD";
    t[0x92] = "Fuel System Status";
    t[0x93] = "WWH-OBD VOBD Counters";
    t[0x94] = "NOx Driver Inducement";
    // 0x95..0x97 are not named.
    t[0x98] = "Exhaust Temp. Bank1";
    t[0x99] = "Exhaust Temp. Bank2";
    t[0x9A] = "Hybrid/EV System Data";
    t[0x9B] = "Exhaust Fluid Sensor";
    t[0x9C] = "Wide Range O2 Sensor";
    t[0x9D] = "Fuel Rate";
    t[0x9E] = "Exhaust Flow Rate";
    t[0x9F] = "Fuel System % Use";
    t[0xA1] = "NOx Sensor Corrected";
    t[0xA2] = "Cylinder Fuel Rate";
    t[0xA3] = "Evap Vapor Pressure";
    t[0xA4] = "Actual Trans Gear";
    t[0xA5] = "Exhaust Fluid Dosing";
    t[0xA6] = "Vehicle Odometer";
    t[0xA7] = "NOx Sensor";
    t[0xA8] = "NOx Sensor Corrected";
    t[0xA9] = "Motorcycle I/O";
    // 0xAA..0xFF: nothing named beyond the support PIDs.
    return t;
}

constexpr NameTable kPidNames = MakePidNames();

// How a monitor range turns its number into a text.
enum class MidForm : uint8_t {
    Fixed,      // the text as it stands
    Index,      // one number: MID - first + 1
    BankSensor, // bank (MID - first) / 4 + 1, sensor (MID - first) mod 4 + 1
};

struct MidRange {
    uint8_t first;
    uint8_t last;
    MidForm form;
    const char* text; // a {fmt} pattern for Index and BankSensor
};

constexpr MidRange kMidRanges[] = {
    {0x01, 0x10, MidForm::BankSensor, "Exhaust Sensor B{}S{}"},
    {0x11, 0x12, MidForm::Index, "Exhaust Sensor B{}S5"},
    {0x13, 0x14, MidForm::Index, "Exhaust Sensor B{}S6"},
    {0x21, 0x24, MidForm::Index, "Catalyst Mon. Bank{}"},
    {0x31, 0x34, MidForm::Index, "EGR Monitor Bank {}"},
    {0x35, 0x38, MidForm::Index, "VVT Monitor Bank {}"},
    {0x39, 0x39, MidForm::Fixed, "EVAP Mon. Off/0.150\""},
    {0x3A, 0x3A, MidForm::Fixed, "EVAP Mon. 0.090\""},
    {0x3B, 0x3B, MidForm::Fixed, "EVAP Mon. 0.040\""},
    {0x3C, 0x3C, MidForm::Fixed, "EVAP Mon. 0.020\""},
    {0x3D, 0x3D, MidForm::Fixed, "Purge Flow Monitor"},
    {0x41, 0x50, MidForm::BankSensor, "O2 Sensor Heater B{}S{}"},
    {0x51, 0x52, MidForm::Index, "O2 Sensor Heater B{}S5"},
    {0x53, 0x54, MidForm::Index, "O2 Sensor Heater B{}S6"},
    {0x61, 0x64, MidForm::Index, "Heated Catalyst B{}"},
    {0x71, 0x74, MidForm::Index, "Sec. Air Monitor {}"},
    {0x81, 0x84, MidForm::Index, "Fuel System Mon. B{}"},
    {0x85, 0x86, MidForm::Index, "Boost Control Mon. B{}"},
    {0x90, 0x91, MidForm::Index, "NOx Adsorber Mon. B{}"},
    {0x98, 0x99, MidForm::Index, "NOx Catalyst Mon. B{}"},
    {0xA1, 0xA1, MidForm::Fixed, "Misfire Mon. General"},
    {0xA2, 0xB1, MidForm::Index, "Misfire Cylinder {}"},
    {0xB2, 0xB3, MidForm::Index, "PM Filter Mon. B{}"},
};

// Test identifiers 0x00..0x0C of a test result (0x00 keeps the report's historic spelling).
constexpr const char* kTestIdNames[] = {
    "Unkown TestID 00",    "Rich to Lean Thr. V",   "Lean to Rich Thr. V",   "Low V for Switch T",
    "High V for Switch T", "Rich to Lean Switch T", "Lean to Rich Switch T", "Min. Sensor Voltage",
    "Max. Sensor Voltage", "Transition Time",       "Sensor Period",         "EWMA Misfire Counts",
    "Misfire Counts"};

constexpr NameTable MakeItidNames() {
    NameTable t{};
    t[0x01] = "MessageCount VIN";
    t[0x02] = "Vehicle ID Number";
    t[0x03] = "MessageCount CALID";
    t[0x04] = "Calibration IDs";
    t[0x05] = "MessageCount CVN";
    t[0x06] = "Calib. Verification#";
    t[0x07] = "MessageCount IPT";
    t[0x08] = "In-use Performance";
    t[0x09] = "MessageCount ECUNAME";
    t[0x0A] = "ECUNAME";
    t[0x0B] = "In-use Performance";
    t[0x0C] = "MessageCount ESN";
    t[0x0D] = "Engine Serial Number";
    t[0x0E] = "MessageCount EROTAN";
    t[0x0F] = "Exhaust Regulation";
    t[0x10] = "Protocol ID";
    t[0x11] = "WWH-OBD GTR Number";
    t[0x12] = "Fueled Cycle Count";
    t[0x13] = "Test Group / Family#";
    t[0x14] = "EVAP Distance";
    t[0x15] = "Motorcycle Category";
    t[0x16] = "Engine Run/Idle Time";
    t[0x17] = "Distance/Fuel Used";
    t[0x18] = "PKE/EOE";
    t[0x19] = "PSA";
    t[0x1A] = "PHV Distance Data";
    t[0x1B] = "PHV Fuel Data";
    t[0x1C] = "PHV Grid Data";
    t[0x1D] = "Aerodynamic Features1";
    t[0x1E] = "Aerodynamic Features2";
    t[0x1F] = "Aerodynamic Features3";
    t[0x21] = "Operating Modes";
    t[0x22] = "Run Time for ISS";
    t[0x23] = "Driver Coaching";
    t[0x24] = "Warm-up Features";
    t[0x25] = "Off-cycle Data #1";
    t[0x26] = "Off-cycle Data #2";
    t[0x27] = "Off-cycle Data #3";
    t[0x28] = "Off-cycle Data #4";
    t[0x29] = "Off-cycle Data #5";
    return t;
}

constexpr NameTable kItidNames = MakeItidNames();

} // namespace

std::string ObdServiceText(uint8_t sid) {
    if (sid == 0x7F) return {};
    const unsigned service = sid >= 0x40 ? sid - 0x40u : sid;
    if (service >= 1 && service <= 10) return kServiceNames[service];
    return UnknownService(sid);
}

std::string ObdRejectedServiceText(uint8_t sid) {
    if (sid >= 1 && sid <= 10) return kServiceNames[sid];
    return UnknownService(sid);
}

std::string ObdPidText(uint8_t pid) {
    if (IsObdSupportNumber(pid)) return SupportText("PID", pid);
    if (pid >= 0x14 && pid <= 0x1B) return fmt::format("O2 & SHRFT Sensor{}", pid - 0x13);
    if (pid >= 0x24 && pid <= 0x2B) return fmt::format("O2 Lambda&V Sensor{}", pid - 0x23);
    if (pid >= 0x34 && pid <= 0x3B) return fmt::format("O2 Lambda&I Sensor{}", pid - 0x33);
    if (pid >= 0x3C && pid <= 0x3F) {
        // The catalyst PIDs alternate banks: B1S1, B2S1, B1S2, B2S2.
        const int i = pid - 0x3C;
        return fmt::format("Catalyst Temp. B{}S{}", (i & 1) + 1, i / 2 + 1);
    }
    if (const char* name = kPidNames[pid]) return name;
    return fmt::format("Unknown PID {:02X}", pid);
}

std::string ObdMidText(uint8_t mid) {
    if (IsObdSupportNumber(mid)) return SupportText("MID", mid);
    for (const MidRange& r : kMidRanges) {
        if (mid < r.first || mid > r.last) continue;
        const int i = mid - r.first;
        switch (r.form) {
        case MidForm::Fixed:
            return r.text;
        case MidForm::Index:
            return fmt::format(fmt::runtime(r.text), i + 1);
        case MidForm::BankSensor:
            return fmt::format(fmt::runtime(r.text), i / 4 + 1, i % 4 + 1);
        }
    }
    if (mid < 0xE1) return fmt::format("Reserved MonitorID {:02X}", mid);
    return fmt::format("Manufacturer Def. {:02X}", mid);
}

std::string ObdTestIdText(uint8_t tid) {
    if (tid < std::size(kTestIdNames)) return kTestIdNames[tid];
    if (tid <= 0x7F) return fmt::format("Reserved TestID {:02X}", tid);
    if (tid <= 0xFE) return fmt::format("Manufacturer Def. {:02X}", tid);
    return fmt::format("ISO/SAE Reserved {:02X}", tid);
}

std::string ObdTidText(uint8_t tid) {
    if (IsObdSupportNumber(tid)) return SupportText("TID", tid);
    if (tid == 0x01) return "EVAP Leak Test";
    if (tid == 0x02) return "PM Filter Regen.";
    return fmt::format("Reserved TestID {:02X}", tid);
}

std::string ObdItidText(uint8_t itid) {
    if (IsObdSupportNumber(itid)) return SupportText("ITID", itid);
    if (const char* name = kItidNames[itid]) return name;
    return fmt::format("Unknown ITID {:02X}", itid);
}

std::string ObdNrcText(uint8_t nrc) {
    switch (nrc) {
    case 0x10:
    case 0x11:
    case 0x12:
        return fmt::format("NRC Not Supported {:02X}", nrc);
    case 0x21:
        return "Busy-RepeatRequest";
    case 0x22:
        return "Conditions Not Correct";
    case 0x78:
        return "Response Pending";
    default:
        return fmt::format("Unknown NRC {:02X}", nrc);
    }
}

} // namespace quibran
