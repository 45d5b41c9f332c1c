// Service 0x46: the test value and its limits, scaled by the unit-and-scaling identifier.
#include "obd/obd_row_decoder.h"

#include <fmt/format.h>

#include <cmath>

namespace quibran {

namespace {

// The standardized unit-and-scaling identifiers of SAE J1979: value = raw × scale + offset,
// the raw value unsigned below 0x80 and signed (two's complement) from 0x80 on.
//
// Decimals: "%d" for integer scalings; for fractional ones the first decimal place at which one
// step shows (0.25 and 0.05 steps are shown whole). Identifiers whose format the report does not
// fix, with the decimals chosen here:
//   0x0A 0.000122 V        4    0x0E 0.001 A          3    0x0F 0.01 A            2
//   0x10 0.001 sec. (1 ms) 3    0x12 1 sec.           0    0x13 0.001 Ohm (1 mOhm) 3
//   0x14 1 Ohm             0    0x15 1 kOhm           0    0x17 0.01 kPa          2
//   0x18 0.0117 kPa        2    0x19 0.079 kPa        2    0x1A 1 kPa             0
//   0x1B 10 kPa            0    0x1E 0.0000305 lambda 5    0x20 1/256 (ratio)     3
//   0x21 0.001 Hz (1 mHz)  3    0x22 1 Hz             0    0x23 1 kHz             0
//   0x24 1 counts          0    0x25 1 km             0    0x26 0.1 mV/ms         1
//   0x27 0.01 g/s          2    0x28 1 g/s            0    0x29 0.25 Pa/sec.      2
//   0x2A 0.001 kg/hr       3    0x2B 1 switches       0    0x2C 0.01 g/cyl        2
//   0x2D 0.01 mg/stroke    2    0x2F 0.01 %           2    0x31 0.001 L           3
//   0x32 0.0007747 mm      4    0x33 0.00024414 lambda 4   0x34 1 min.            0
//   0x35 0.01 sec. (10 ms) 2    0x36 0.01 g           2    0x37 0.1 g             1
//   0x38 1 g               0    0x3A 0.001 g          3    0x3B 0.0001 g          4
//   0x3C 0.1 micro sec.    1    0x3D 0.01 mA          2    0x3E 0.00006103516 mm^2 5
//   0x3F 0.01 L            2    0x40 1 ppm            0    0x41 0.01 micro A      2
//   0x42 0.1 kJ            1    0x43 0.00024414 g/kWh 4
//   signed: 0x81..0x86 as 0x01..0x06; 0x87 1 ppm 0; 0x8A..0x8E as 0x0A..0x0E; 0x8F 1 micro
//   sec. 0; 0x90, 0x91 as 0x10, 0x11; 0x92 0.1 Nm 1; 0x96 0.1 degree C. (no offset) 1;
//   0x97 0.01 degree C. 2; 0x98 1 mg/stroke 0; 0x99 0.1 kPa 1; 0x9C, 0x9D as 0x1C, 0x1D;
//   0xA8 1 g/s 0; 0xA9 0.25 Pa/sec. 2; 0xAD 0.01 mg/stroke 2; 0xAE 0.1 mg/stroke 1;
//   0xAF 0.01 % 2; 0xB0 0.003052 % 3; 0xB1 2 mV/s 0; 0xFB 10 kPa 0; 0xFC 0.01 kPa 2;
//   0xFD 0.001 kPa 3; 0xFE 0.25 Pa 2.
struct UnitScaling {
    uint8_t id;
    double scale;
    double offset;
    uint8_t decimals; ///< kBoolean: "TRUE" / "FALSE" / "N/A"
    const char* unit;
    bool isSigned;
};

constexpr uint8_t kBoolean = 0xFF;

constexpr UnitScaling kUnitScalings[] = {
    {0x01, 1, 0, 0, "", false},
    {0x02, 0.1, 0, 1, "", false},
    {0x03, 0.01, 0, 2, "", false},
    {0x04, 0.001, 0, 3, "", false},
    {0x05, 0.0000305, 0, 5, "", false},
    {0x06, 0.000305, 0, 4, "", false},
    {0x07, 0.25, 0, 2, "rpm", false},
    {0x08, 0.01, 0, 2, "km/h", false},
    {0x09, 1, 0, 0, "km/h", false},
    {0x0A, 0.000122, 0, 4, "V", false},
    {0x0B, 0.001, 0, 3, "V", false},
    {0x0C, 0.01, 0, 2, "V", false},
    {0x0D, 1.0 / 256, 0, 3, "mA", false},
    {0x0E, 0.001, 0, 3, "A", false},
    {0x0F, 0.01, 0, 2, "A", false},
    {0x10, 0.001, 0, 3, "sec.", false},
    {0x11, 0.1, 0, 1, "sec.", false},
    {0x12, 1, 0, 0, "sec.", false},
    {0x13, 0.001, 0, 3, "Ohm", false},
    {0x14, 1, 0, 0, "Ohm", false},
    {0x15, 1, 0, 0, "kOhm", false},
    {0x16, 0.1, -40, 1, "degree C.", false},
    {0x17, 0.01, 0, 2, "kPa", false},
    {0x18, 0.0117, 0, 2, "kPa", false},
    {0x19, 0.079, 0, 2, "kPa", false},
    {0x1A, 1, 0, 0, "kPa", false},
    {0x1B, 10, 0, 0, "kPa", false},
    {0x1C, 0.01, 0, 2, "degree", false},
    {0x1D, 0.5, 0, 1, "degree", false},
    {0x1E, 0.0000305, 0, 5, "lambda", false},
    {0x1F, 0.05, 0, 2, "A/F ratio", false},
    {0x20, 1.0 / 256, 0, 3, "", false},
    {0x21, 0.001, 0, 3, "Hz", false},
    {0x22, 1, 0, 0, "Hz", false},
    {0x23, 1, 0, 0, "kHz", false},
    {0x24, 1, 0, 0, "counts", false},
    {0x25, 1, 0, 0, "km", false},
    {0x26, 0.1, 0, 1, "mV/ms", false},
    {0x27, 0.01, 0, 2, "g/s", false},
    {0x28, 1, 0, 0, "g/s", false},
    {0x29, 0.25, 0, 2, "Pa/sec.", false},
    {0x2A, 0.001, 0, 3, "kg/hr", false},
    {0x2B, 1, 0, 0, "switches", false},
    {0x2C, 0.01, 0, 2, "g/cyl", false},
    {0x2D, 0.01, 0, 2, "mg/stroke", false},
    {0x2E, 1, 0, kBoolean, "", false},
    {0x2F, 0.01, 0, 2, "%", false},
    {0x30, 0.001526, 0, 3, "%", false},
    {0x31, 0.001, 0, 3, "L", false},
    {0x32, 0.0007747, 0, 4, "mm", false},
    {0x33, 0.00024414, 0, 4, "lambda", false},
    {0x34, 1, 0, 0, "min.", false},
    {0x35, 0.01, 0, 2, "sec.", false},
    {0x36, 0.01, 0, 2, "g", false},
    {0x37, 0.1, 0, 1, "g", false},
    {0x38, 1, 0, 0, "g", false},
    {0x39, 0.01, -327.68, 2, "%", false},
    {0x3A, 0.001, 0, 3, "g", false},
    {0x3B, 0.0001, 0, 4, "g", false},
    {0x3C, 0.1, 0, 1, "micro sec.", false},
    {0x3D, 0.01, 0, 2, "mA", false},
    {0x3E, 0.00006103516, 0, 5, "mm^2", false},
    {0x3F, 0.01, 0, 2, "L", false},
    {0x40, 1, 0, 0, "ppm", false},
    {0x41, 0.01, 0, 2, "micro A", false},
    {0x42, 0.1, 0, 1, "kJ", false},
    {0x43, 0.00024414, 0, 4, "g/kWh", false},
    {0x81, 1, 0, 0, "", true},
    {0x82, 0.1, 0, 1, "", true},
    {0x83, 0.01, 0, 2, "", true},
    {0x84, 0.001, 0, 3, "", true},
    {0x85, 0.0000305, 0, 5, "", true},
    {0x86, 0.000305, 0, 4, "", true},
    {0x87, 1, 0, 0, "ppm", true},
    {0x8A, 0.000122, 0, 4, "V", true},
    {0x8B, 0.001, 0, 3, "V", true},
    {0x8C, 0.01, 0, 2, "V", true},
    {0x8D, 1.0 / 256, 0, 3, "mA", true},
    {0x8E, 0.001, 0, 3, "A", true},
    {0x8F, 1, 0, 0, "micro sec.", true},
    {0x90, 0.001, 0, 3, "sec.", true},
    {0x91, 0.1, 0, 1, "sec.", true},
    {0x92, 0.1, 0, 1, "Nm", true},
    {0x96, 0.1, 0, 1, "degree C.", true},
    {0x97, 0.01, 0, 2, "degree C.", true},
    {0x98, 1, 0, 0, "mg/stroke", true},
    {0x99, 0.1, 0, 1, "kPa", true},
    {0x9C, 0.01, 0, 2, "degree", true},
    {0x9D, 0.5, 0, 1, "degree", true},
    {0xA8, 1, 0, 0, "g/s", true},
    {0xA9, 0.25, 0, 2, "Pa/sec.", true},
    {0xAD, 0.01, 0, 2, "mg/stroke", true},
    {0xAE, 0.1, 0, 1, "mg/stroke", true},
    {0xAF, 0.01, 0, 2, "%", true},
    {0xB0, 0.003052, 0, 3, "%", true},
    {0xB1, 2, 0, 0, "mV/s", true},
    {0xFB, 10, 0, 0, "kPa", true},
    {0xFC, 0.01, 0, 2, "kPa", true},
    {0xFD, 0.001, 0, 3, "kPa", true},
    {0xFE, 0.25, 0, 2, "Pa", true},
};

const UnitScaling* FindUnitScaling(uint8_t id) {
    for (const UnitScaling& u : kUnitScalings)
        if (u.id == id) return &u;
    return nullptr;
}

std::string ScaledText(const UnitScaling& u, uint16_t raw) {
    if (u.decimals == kBoolean) return raw == 0 ? "FALSE" : raw == 1 ? "TRUE" : "N/A";
    const int value = u.isSigned ? static_cast<int16_t>(raw) : raw;
    const double scaled = value * u.scale + u.offset;
    if (u.decimals == 0) return fmt::format("{}", std::llround(scaled));
    return fmt::format("{:.{}f}", scaled, u.decimals);
}

} // namespace

bool ObdRowDecoder::testResultRows() {
    static constexpr const char* kNames[3] = {"TESTVAL", "MINLIMIT", "MAXLIMIT"};
    const UnitScaling* u = FindUnitScaling(unitId_);
    for (const char* name : kNames) {
        if (!need(2)) return false;
        const uint16_t raw = u16();
        if (u)
            add(name, ScaledText(*u, raw), u->unit);
        else
            add(name, fmt::format("{:04x}", raw), "UnitID ERR");
    }
    return true;
}

} // namespace quibran
