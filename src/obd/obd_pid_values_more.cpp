// The value rows of the PIDs that start with a support byte or carry several values.
//
// Every PID here has a fixed length: an item the support byte does not name still has its
// bytes in the message, so the bytes of the whole PID are read (and an unsupported item's
// bytes skipped) before the next PID of the same response is read.
#include "obd/obd_row_decoder.h"

#include "obd/obd_presentation.h"

#include <fmt/format.h>

#include <initializer_list>

namespace quibran {

namespace {

using detail::ObdOnOff;
using detail::ObdPercent;
using detail::ObdSignedPercent;

std::string Fixed(double v, int decimals) {
    return fmt::format("{:.{}f}", v, decimals);
}

// One item of a PID that starts with a support byte: bit n of the support byte names the
// n-th item.
enum class Kind : uint8_t {
    kPercent,       // one byte, A × 100 ÷ 255
    kSignedPercent, // one byte, (A − 128) × 100 ÷ 128
    kTemperature,   // one byte, A − 40 °C
    kFineTemp,      // two bytes, × 0.1 − 40 °C
    kU8,            // one byte × scale
    kU16,           // two bytes × scale
    kS16,           // signed two bytes × scale
    kU32,           // four bytes × scale
};

struct Item {
    std::string name;
    Kind kind;
    double scale = 1;
    int decimals = 0; // 0: "%d"
    const char* unit = "";
};

int ItemSize(Kind k) {
    switch (k) {
    case Kind::kFineTemp:
    case Kind::kU16:
    case Kind::kS16:
        return 2;
    case Kind::kU32:
        return 4;
    default:
        return 1;
    }
}

} // namespace

bool ObdRowDecoder::pidRowsExtended(uint8_t pid) {
    // Reads the support byte and the items at their fixed positions; one row per supported
    // item. False when the PID's bytes are not all there.
    auto items = [&](std::initializer_list<Item> list) {
        int total = 1;
        for (const Item& it : list)
            total += ItemSize(it.kind);
        if (!need(total)) return false;
        const uint8_t support = u8();
        int bit = 0;
        for (const Item& it : list) {
            std::string v;
            switch (it.kind) {
            case Kind::kPercent:
                v = ObdPercent(u8());
                break;
            case Kind::kSignedPercent:
                v = ObdSignedPercent(u8());
                break;
            case Kind::kTemperature:
                v = fmt::format("{}", u8() - 40);
                break;
            case Kind::kFineTemp:
                v = fmt::format("{:.1f}", u16() * 0.1 - 40);
                break;
            case Kind::kU8:
            case Kind::kU16:
            case Kind::kS16:
            case Kind::kU32: {
                const double raw = it.kind == Kind::kU8    ? u8()
                                   : it.kind == Kind::kU16 ? u16()
                                   : it.kind == Kind::kS16 ? static_cast<int16_t>(u16())
                                                           : static_cast<double>(u32());
                v = it.decimals == 0 ? fmt::format("{}", static_cast<long>(raw * it.scale))
                                     : Fixed(raw * it.scale, it.decimals);
                break;
            }
            }
            const char* unit = it.unit;
            if (*unit == '\0') {
                if (it.kind == Kind::kPercent || it.kind == Kind::kSignedPercent) unit = "%";
                if (it.kind == Kind::kTemperature || it.kind == Kind::kFineTemp) unit = "degree C.";
            }
            if (support & (1 << bit)) add(it.name, std::move(v), unit);
            ++bit;
        }
        if (pending_.empty()) add(list.begin()->name, "", ""); // nothing supported
        return true;
    };
    // Equivalence ratio and O2 sensor voltage / current, scaled by the PID 0x4F maxima.
    auto lambda = [&](uint16_t raw) {
        const double v = max4F_[0] != 0 ? max4F_[0] * raw / 65535.0 : raw * 0.0000305;
        return fmt::format("{:.5f}", v);
    };
    // The sensor numbers: bank and sensor for four sensors per bank, then for two per bank.
    auto sensors = [](int n) {
        return fmt::format("{}{}/{}{}", n / 4 + 1, n % 4 + 1, n / 2 + 1, n % 2 + 1);
    };

    switch (pid) {
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B: {
        if (!need(2)) return false;
        const std::string s = sensors(pid - 0x14);
        add("O2S" + s, fmt::format("{:.3f}", u8() * 0.005), "V");
        add("SHRTFT" + s, ObdSignedPercent(u8()), "%");
        return true;
    }
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B: {
        if (!need(4)) return false;
        const std::string s = sensors(pid - 0x24);
        const uint16_t ratio = u16(), volts = u16();
        add("LAMBDA" + s, lambda(ratio));
        const double v = max4F_[1] != 0 ? max4F_[1] * volts / 65535.0 : volts * 0.000122;
        add("O2S" + s, fmt::format("{:.4f}", v), "V");
        return true;
    }
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x38:
    case 0x39:
    case 0x3A:
    case 0x3B: {
        if (!need(4)) return false;
        const std::string s = sensors(pid - 0x34);
        const uint16_t ratio = u16(), current = u16();
        add("LAMBDA" + s, lambda(ratio));
        const double i =
            max4F_[2] != 0 ? (current - 32768.0) * max4F_[2] / 32768.0 : current / 256.0 - 128;
        add("O2S" + s, fmt::format("{:.3f}", i), "mA");
        return true;
    }
    case 0x7F: { // total, idle and PTO run time: support byte, then three four-byte timers
        if (!need(13)) return false;
        static constexpr const char* kNames[3] = {"RUN_TIME", "IDLE_TIME", "PTO_TIME"};
        const uint8_t support = u8();
        for (int bit = 0; bit < 3; ++bit) {
            const uint32_t s = u32();
            if (support & (1 << bit)) add(kNames[bit], detail::ObdHms(s), "hrs:min:sec");
        }
        if (pending_.empty()) add(kNames[0], "", "hrs:min:sec");
        return true;
    }
    case 0x81:
    case 0x82:
    case 0x89:
    case 0x8A: { // five AECDs with two four-byte timers each
        if (!need(41)) return false;
        const int first = pid == 0x81 ? 1 : pid == 0x82 ? 6 : pid == 0x89 ? 11 : 16;
        const uint8_t support = u8();
        for (int bit = 0; bit < 5; ++bit) {
            const uint32_t t1 = u32(), t2 = u32();
            if (!(support & (1 << bit))) continue;
            add(fmt::format("AECD{}_TIME1", first + bit), detail::ObdHms(t1), "hrs:min:sec");
            add(fmt::format("AECD{}_TIME2", first + bit), detail::ObdHms(t2), "hrs:min:sec");
        }
        if (pending_.empty()) add(fmt::format("AECD{}_TIME1", first), "", "hrs:min:sec");
        return true;
    }
    case 0x83:
    case 0xA7:
    case 0xA1:
    case 0xA8: { // four NOx sensors; bits 4..7 say "no result" for the sensors of bits 0..3
        if (!need(9)) return false;
        const char* stem = (pid == 0x83 || pid == 0xA7) ? "NOX" : "NOXC";
        const bool upper = pid == 0xA7 || pid == 0xA8; // sensors 3 and 4 of each bank
        const uint8_t support = u8();
        for (int bit = 0; bit < 4; ++bit) {
            const uint16_t ppm = u16();
            if (!(support & (1 << bit))) continue;
            const int bank = bit / 2 + 1, sensor = bit % 2 + 1 + (upper ? 2 : 0);
            add(fmt::format("{}{}{}", stem, bank, sensor),
                (support & (0x10 << bit)) ? std::string("No Results") : fmt::format("{}", ppm),
                "ppm");
        }
        if (pending_.empty()) add(fmt::format("{}{}", stem, upper ? 13 : 11), "", "ppm");
        return true;
    }
    case 0x9D: // engine and vehicle fuel rate
        if (!need(4)) return false;
        add("FUEL_RATE", fmt::format("{:.2f}", u16() * 0.02), "g/s (Engine)");
        add("FUEL_RATE", fmt::format("{:.2f}", u16() * 0.02), "g/s (Vehicle)");
        return true;
    case 0x9E:
        if (!need(2)) return false;
        add("EXH_RATE", fmt::format("{:.1f}", u16() * 0.2), "kg/h");
        return true;
    case 0xA2:
        if (!need(2)) return false;
        add("CYL_RATE", fmt::format("{:.2f}", u16() * 0.03125), "mg/stroke");
        return true;
    case 0xA4: { // support byte, gear in the high nibble of B, ratio in C-D
        if (!need(4)) return false;
        const uint8_t support = u8();
        const uint8_t gear = static_cast<uint8_t>(u8() >> 4);
        const uint16_t ratio = u16();
        if (support & 0x01)
            add("GEAR_ACT", gear == 0 ? std::string("Neutral") : fmt::format("{}", gear));
        if (support & 0x02) add("GEAR_RAT", fmt::format("{:.3f}", ratio * 0.001));
        if (pending_.empty()) add("GEAR_ACT", "");
        return true;
    }
    case 0xA5: { // support byte, commanded dosing in B, usage of this cycle in C-D
        if (!need(4)) return false;
        const uint8_t support = u8();
        const uint8_t cmd = u8();
        const uint16_t used = u16();
        if (support & 0x01) add("DEF_CMD", fmt::format("{:.1f}", cmd * 0.5), "%");
        if (support & 0x02) add("DEF_UCDC", fmt::format("{:.4f}", used * 0.0005), "L");
        if (pending_.empty()) add("DEF_CMD", "", "%");
        return true;
    }
    case 0xA6:
        if (!need(4)) return false;
        add("ODO", fmt::format("{:.1f}", u32() * 0.1), "km");
        return true;
    case 0xA9: { // support byte, switch state in B
        if (!need(2)) return false;
        const uint8_t support = u8(), b = u8();
        add("ABS_DISABLED", (support & 0x01) ? ((b & 0x01) ? "YES" : "NO") : "");
        return true;
    }

    // The multi-row PIDs: support byte, then the items at their fixed positions.
    case 0x65: { // auxiliary inputs: four state bits and the recommended gear in B
        if (!need(2)) return false;
        const uint8_t support = u8(), b = u8();
        if (support & 0x01) add("PTO_STAT", ObdOnOff(b & 0x01));
        if (support & 0x02) add("N/D_STAT", (b & 0x02) ? "Drive" : "Park/Neutral");
        if (support & 0x04) add("N/G_STAT", (b & 0x04) ? "Gear" : "Neutral");
        if (support & 0x08) add("GPL_STAT", ObdOnOff(b & 0x08));
        if (support & 0x10)
            add("GEAR_RCMD",
                (b >> 4) == 0 ? std::string("neutral") : fmt::format("Gear {}", b >> 4));
        if (pending_.empty()) add("PTO_STAT", "");
        return true;
    }
    case 0x66:
        return items({{"MAFA", Kind::kU16, 0.03125, 2, "g/sec."},
                      {"MAFB", Kind::kU16, 0.03125, 2, "g/sec."}});
    case 0x67:
        return items({{"ECT 1", Kind::kTemperature}, {"ECT 2", Kind::kTemperature}});
    case 0x68:
        return items({{"IAT 11", Kind::kTemperature},
                      {"IAT 12", Kind::kTemperature},
                      {"IAT 13", Kind::kTemperature},
                      {"IAT 21", Kind::kTemperature},
                      {"IAT 22", Kind::kTemperature},
                      {"IAT 23", Kind::kTemperature}});
    case 0x69:
        return items({{"EGR_A_CMD", Kind::kPercent},
                      {"EGR_A_ACT", Kind::kPercent},
                      {"EGR_A_ERR", Kind::kSignedPercent},
                      {"EGR_B_CMD", Kind::kPercent},
                      {"EGR_B_ACT", Kind::kPercent},
                      {"EGR_B_ERR", Kind::kSignedPercent}});
    case 0x6A:
        return items({{"IAF_A_CMD", Kind::kPercent},
                      {"IAF_A_REL", Kind::kPercent},
                      {"IAF_B_CMD", Kind::kPercent},
                      {"IAF_B_REL", Kind::kPercent}});
    case 0x6B:
        return items({{"EGRTA", Kind::kTemperature},
                      {"EGRTB", Kind::kTemperature},
                      {"EGRTC", Kind::kTemperature},
                      {"EGRTD", Kind::kTemperature}});
    case 0x6C:
        return items({{"TAC_A_CMD", Kind::kPercent},
                      {"TAC_A_REL", Kind::kPercent},
                      {"TAC_B_CMD", Kind::kPercent},
                      {"TAC_B_REL", Kind::kPercent}});
    case 0x6D:
        return items({{"FRP_A_CMD", Kind::kU16, 10, 0, "kPa"},
                      {"FRP_A", Kind::kU16, 10, 0, "kPa"},
                      {"FRT_A", Kind::kTemperature},
                      {"FRP_B_CMD", Kind::kU16, 10, 0, "kPa"},
                      {"FRP_B", Kind::kU16, 10, 0, "kPa"},
                      {"FRT_B", Kind::kTemperature}});
    case 0x6E:
        return items({{"ICP_A_CMD", Kind::kU16, 10, 0, "kPa"},
                      {"ICP_A", Kind::kU16, 10, 0, "kPa"},
                      {"ICP_B_CMD", Kind::kU16, 10, 0, "kPa"},
                      {"ICP_B", Kind::kU16, 10, 0, "kPa"}});
    case 0x6F:
        return items({{"TCA_CINP", Kind::kU8, 1, 0, "kPa"}, {"TCB_CINP", Kind::kU8, 1, 0, "kPa"}});
    case 0x70:
    case 0x71: { // four values, then one byte with two two-bit loop states (A: bits 0-1)
        const bool vgt = pid == 0x71;
        const char* p = vgt ? "VGT_" : "BP_";
        const int total = vgt ? 6 : 10;
        if (!need(total)) return false;
        const uint8_t support = u8();
        static constexpr const char* kItems[4] = {"A_CMD", "A_ACT", "B_CMD", "B_ACT"};
        for (int bit = 0; bit < 4; ++bit) {
            const std::string v = vgt ? ObdPercent(u8()) : Fixed(u16() * 0.03125, 3);
            if (support & (1 << bit))
                add(fmt::format("{}{}", p, kItems[bit]), v, vgt ? "%" : "kPa");
        }
        const uint8_t states = u8();
        for (int bank = 0; bank < 2; ++bank) {
            if (!(support & (0x10 << bank))) continue;
            const char c = static_cast<char>('A' + bank);
            const int s = (states >> (2 * bank)) & 3;
            add(fmt::format("{}{}_STA", p, c), s == 1   ? fmt::format("{}{}_OL", p, c)
                                               : s == 2 ? fmt::format("{}{}_CL", p, c)
                                               : s == 3 ? fmt::format("{}{}_FAULT", p, c)
                                                        : std::string("Reserved"));
        }
        if (pending_.empty()) add(fmt::format("{}A_CMD", p), "");
        return true;
    }
    case 0x72:
        return items({{"WG_A_CMD", Kind::kPercent},
                      {"WG_A_ACT", Kind::kPercent},
                      {"WG_B_CMD", Kind::kPercent},
                      {"WG_B_ACT", Kind::kPercent}});
    case 0x73:
        return items({{"EP_1", Kind::kU16, 0.01, 2, "kPa"}, {"EP_2", Kind::kU16, 0.01, 2, "kPa"}});
    case 0x74:
        return items(
            {{"TCA_RPM", Kind::kU16, 1, 0, "/min."}, {"TCB_RPM", Kind::kU16, 1, 0, "/min."}});
    case 0x75:
    case 0x76: {
        const char c = pid == 0x75 ? 'A' : 'B';
        return items({{fmt::format("TC{}_CINT", c), Kind::kTemperature},
                      {fmt::format("TC{}_COUTT", c), Kind::kTemperature},
                      {fmt::format("TC{}_TINT", c), Kind::kFineTemp},
                      {fmt::format("TC{}_TOUTT", c), Kind::kFineTemp}});
    }
    case 0x77:
        return items({{"CACT11", Kind::kTemperature},
                      {"CACT12", Kind::kTemperature},
                      {"CACT21", Kind::kTemperature},
                      {"CACT22", Kind::kTemperature}});
    case 0x78:
    case 0x79:
    case 0x98:
    case 0x99: { // four exhaust gas temperatures of one bank (sensors 5 to 8 for 0x98, 0x99)
        const int bank = (pid == 0x78 || pid == 0x98) ? 1 : 2;
        const int s = pid >= 0x98 ? 5 : 1;
        return items({{fmt::format("EGT{}{}", bank, s), Kind::kFineTemp},
                      {fmt::format("EGT{}{}", bank, s + 1), Kind::kFineTemp},
                      {fmt::format("EGT{}{}", bank, s + 2), Kind::kFineTemp},
                      {fmt::format("EGT{}{}", bank, s + 3), Kind::kFineTemp}});
    }
    case 0x7A:
    case 0x7B: {
        const int bank = pid - 0x79;
        return items({{fmt::format("PF{}_DP", bank), Kind::kS16, 0.01, 2, "kPa"},
                      {fmt::format("PF{}_INP", bank), Kind::kU16, 0.01, 2, "kPa"},
                      {fmt::format("PF{}_OUTP", bank), Kind::kU16, 0.01, 2, "kPa"}});
    }
    case 0x7C:
        return items({{"PF1_INT", Kind::kFineTemp},
                      {"PF1_OUTT", Kind::kFineTemp},
                      {"PF2_INT", Kind::kFineTemp},
                      {"PF2_OUTT", Kind::kFineTemp}});
    case 0x7D:
    case 0x7E: { // one status byte: bit 0 inside, bit 1 outside the not-to-exceed area
        if (!need(1)) return false;
        const char* name = pid == 0x7D ? "NNTE" : "PNTE";
        const uint8_t a = u8();
        if (a & 0x01) add(name, "IN");
        if (a & 0x02) add(name, "OUT");
        if (pending_.empty()) add(name, "");
        return true;
    }
    case 0x84:
        if (!need(1)) return false;
        add("MST", fmt::format("{}", u8() - 40), "degree C.");
        return true;
    case 0x85:
        return items({{"REAG_RATE", Kind::kU16, 0.005, 3, "L/h"},
                      {"REAG_DEMD", Kind::kU16, 0.005, 3, "L/h"},
                      {"REAG_LVL", Kind::kPercent},
                      {"NWI_TIME", Kind::kU32, 1, 0, "sec."}});
    case 0x86: { // per bank: one status byte, then the concentration
        if (!need(7)) return false;
        const uint8_t support = u8();
        for (int bank = 0; bank < 2; ++bank) {
            (void)u8(); // sensor operating status
            const uint16_t raw = u16();
            if (support & (1 << bank))
                add(fmt::format("PM{}1", bank + 1), Fixed(raw * 0.0125, 3), "mg/m^3");
        }
        if (pending_.empty()) add("PM11", "", "mg/m^3");
        return true;
    }
    case 0x87:
        return items(
            {{"MAP_A", Kind::kU16, 0.03125, 3, "kPa"}, {"MAP_B", Kind::kU16, 0.03125, 3, "kPa"}});
    case 0x8B: { // support byte, regeneration state bits, trigger, averages
        if (!need(7)) return false;
        const uint8_t support = u8(), b = u8(), trigger = u8();
        const uint16_t avgTime = u16(), avgDist = u16();
        if (support & 0x01) add("PFREG_STAT", ObdOnOff(b & 0x01));
        if (support & 0x02) add("PFREG_TYPE", (b & 0x02) ? "ACTIVE" : "PASSIVE");
        if (support & 0x04) add("NOXADS_REG", ObdOnOff(b & 0x04));
        if (support & 0x08) add("NOXADS_DES", ObdOnOff(b & 0x08));
        if (support & 0x10) add("PF_REGEN_PCT", ObdPercent(trigger), "%");
        if (support & 0x20) add("PFREG_AVGT", fmt::format("{}", avgTime), "min.");
        if (support & 0x40) add("PFREG_AVGD", fmt::format("{}", avgDist), "km");
        if (pending_.empty()) add("PFREG_STAT", "");
        return true;
    }
    case 0x8D:
        if (!need(1)) return false;
        add("TP_G", ObdPercent(u8()), "%");
        return true;
    case 0x9A: { // support byte, mode bits, battery voltage and signed current
        if (!need(6)) return false;
        static constexpr const char* kModes[4] = {"CDM", "CSM", "CIM", "Not PSA"};
        const uint8_t support = u8(), mode = u8();
        const uint16_t volts = u16();
        const int16_t amps = static_cast<int16_t>(u16());
        if (support & 0x01) add("HEV_MODE", kModes[mode & 3]);
        if (support & 0x02) add("HEV_BATT_V", Fixed(volts * 0.015625, 3), "V");
        if (support & 0x04) add("HEV_BATT_A", Fixed(amps * 0.1, 2), "A");
        if (pending_.empty()) add("HEV_MODE", "");
        return true;
    }
    case 0x9F:
        // Fuel system use, 9 bytes: support byte (bit 0 fuel system A bank 1, bit 1 B bank 1,
        // bit 2 A bank 2, bit 3 B bank 2), then one two-byte value per fuel system in that
        // order. Shown as the raw value.
        return items({{"FUELSYSA_B1", Kind::kU16},
                      {"FUELSYSB_B1", Kind::kU16},
                      {"FUELSYSA_B2", Kind::kU16},
                      {"FUELSYSB_B2", Kind::kU16}});
    case 0xA3:
        // Evaporative system vapor pressure, 9 bytes: support byte, then four signed two-byte
        // pressures: system A, system A wide range, system B, system B wide range (bits 0-3).
        // Shown as the raw value.
        return items({{"EVAP_A_VP", Kind::kS16, 1, 0, "Pa"},
                      {"EVAP_A_VP", Kind::kS16, 1, 0, "Pa"},
                      {"EVAP_B_VP", Kind::kS16, 1, 0, "Pa"},
                      {"EVAP_B_VP", Kind::kS16, 1, 0, "Pa"}});
    case 0x9B: { // diesel exhaust fluid sensor data
        // 4 bytes: A bits 0-3 support (type, concentration, temperature, level), A bits 4-7
        // the fluid type (0 to 3 named, 15 no results, the rest reserved); B concentration,
        // C temperature, D level, each shown as the raw byte.
        if (!need(4)) return false;
        static constexpr const char* kTypes[4] = {"Proper Mixture", "Concentration Too Low",
                                                  "Concentration Too High", "Fluid is Diesel"};
        const uint8_t a = u8(), con = u8(), temp = u8(), level = u8();
        const int type = a >> 4;
        if (a & 0x01)
            add("DEF_TYPE", type < 4 ? kTypes[type] : type == 15 ? "No Results" : "Reserved");
        if (a & 0x02) add("DEF_CON", fmt::format("{}", con));
        if (a & 0x04) add("DEF_T", fmt::format("{}", temp));
        if (a & 0x08) add("DEF_LVL", fmt::format("{}", level));
        if (pending_.empty()) add("DEF_TYPE", "");
        return true;
    }
    case 0x93:
        // Cumulative MI time of the vehicle, 3 bytes: support byte (bit 0), then two-byte
        // hours.
        return items({{"MI_TIME_CUM", Kind::kU16, 1, 0, "hours"}});
    case 0x90: { // vehicle OBD system information
        // 3 bytes: A support (bit 0 discriminatory display, bit 1 MI mode, bit 2 readiness,
        // bit 3 MI time); B bit 0 discriminatory (set) or not, bits 1-2 MI mode 1 to 4,
        // bit 3 readiness; C MI time in hours, shown as the raw byte.
        if (!need(3)) return false;
        static constexpr const char* kModes[4] = {"Mode1 (MI Off)", "Mode2 (On Demand MI)",
                                                  "Mode3 (Short MI)", "Mode4 (Continuous MI)"};
        const uint8_t support = u8(), b = u8(), hours = u8();
        if (support & 0x01)
            add("MI_DISP_VOBD", (b & 0x01) ? "Discriminatory" : "Non-Discriminatory");
        if (support & 0x02) add("MI_MODE_VOBD", kModes[(b >> 1) & 3]);
        if (support & 0x04) add("VOBD_RDY", (b & 0x08) ? "YES" : "NO");
        if (support & 0x08) add("VOBD_MI_TIME", fmt::format("{}", hours), "hours");
        if (pending_.empty()) add("MI_DISP_VOBD", "");
        return true;
    }
    case 0x91: { // ECU OBD system information
        // 5 bytes: A support (bit 0 MI mode, bit 1 MI time, bit 2 B1 counter); B bits 0-3
        // the MI mode (0 to 3 modes 1 to 4, 14 error, 15 not available, the rest reserved);
        // C-D MI time in hours; E B1 counter in hours, both shown as the raw value.
        if (!need(5)) return false;
        static constexpr const char* kModes[4] = {"Mode1 (MI Off)", "Mode2 (On Demand MI)",
                                                  "Mode3 (Short MI)", "Mode4 (Continuous MI)"};
        const uint8_t support = u8(), mode = u8() & 0x0F;
        const uint16_t miTime = u16();
        const uint8_t b1Time = u8();
        if (support & 0x01)
            add("MI_MODE_ECU", mode < 4     ? kModes[mode]
                               : mode == 14 ? "Error"
                               : mode == 15 ? "N/A"
                                            : "Reserved");
        if (support & 0x02) add("OBD_MI_TIME", fmt::format("{}", miTime), "hours");
        if (support & 0x04) add("OBD_B1_TIME", fmt::format("{}", b1Time), "hours");
        if (pending_.empty()) add("MI_MODE_ECU", "");
        return true;
    }
    case 0x8C:
    case 0x9C: { // wide-range O2 sensors: concentration and equivalence ratio
        // 17 bytes: A bits 0-3 support the concentration, bits 4-7 the ratio of sensors
        // 11, 12, 21, 22 (0x8C) or 13, 14, 23, 24 (0x9C); then four two-byte concentrations
        // and four two-byte ratios in that sensor order, shown as the raw value.
        if (!need(17)) return false;
        const int first = pid == 0x8C ? 1 : 3;
        const uint8_t support = u8();
        uint16_t raw[8];
        for (uint16_t& r : raw)
            r = u16();
        for (int i = 0; i < 8; ++i) {
            if (!(support & (1 << i))) continue;
            const int bank = i % 4 / 2 + 1, sensor = i % 2 + first;
            add(i < 4 ? fmt::format("O2S{}{}_PCT", bank, sensor)
                      : fmt::format("LAMBDA{}{}", bank, sensor),
                fmt::format("{}", raw[i]));
        }
        if (pending_.empty()) add(fmt::format("O2S1{}_PCT", first), "");
        return true;
    }
    case 0x8F: { // PM sensor output of banks 1 and 2
        // 7 bytes: A support (bit 0 bank 1, bit 1 bank 2); per bank one status byte (bit 0
        // active, bit 1 regenerating) and a two-byte output, shown as the raw value.
        if (!need(7)) return false;
        const uint8_t support = u8();
        for (int bank = 1; bank <= 2; ++bank) {
            const uint8_t status = u8();
            const uint16_t raw = u16();
            if (!(support & (1 << (bank - 1)))) continue;
            add(fmt::format("PM{}1", bank), fmt::format("{}", raw));
            add(fmt::format("PM{}1_ACTIVE", bank), (status & 0x01) ? "YES" : "NO");
            add(fmt::format("PM{}1_REGEN", bank), (status & 0x02) ? "YES" : "NO");
        }
        if (pending_.empty()) add("PM11", "");
        return true;
    }
    default:
        // Not decoded: the bytes are shown.
        state_ = kDump;
        dumpRule();
        return false;
    }
}

} // namespace quibran
