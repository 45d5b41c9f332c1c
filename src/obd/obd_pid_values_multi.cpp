// The value rows of the multi-row PIDs from 0x65 on: auxiliary I/O, the air, fuel, boost,
// exhaust and aftertreatment systems, the WWH-OBD information, the inducement systems.
//
// Most start with a support byte whose bits name the items; the bytes of an item the support
// byte does not name are still in the message at their fixed positions and are skipped, so
// the next PID of the same response is read from the right byte. Byte positions and scalings
// are those of SAE J1979 Appendix B.
#include "obd/obd_row_decoder.h"

#include "obd/obd_presentation.h"

#include <fmt/format.h>

#include <cmath>
#include <initializer_list>

namespace quibran {

namespace {

using detail::ObdOnOff;
using detail::ObdPercent;
using detail::ObdSignedPercent;
using detail::ObdTemperature;

std::string Fixed(double v, int decimals) {
    return fmt::format("{:.{}f}", v, decimals);
}

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

enum class Kind : uint8_t {
    kPercent,       // one byte, A × 100 ÷ 255
    kSignedPercent, // one byte, (A − 128) × 100 ÷ 128
    kTemperature,   // one byte, A − 40 °C
    kFineTemp,      // two bytes, × 0.1 − 40 °C
    kU8,            // one byte × scale + offset
    kU16,           // two bytes × scale + offset
    kS16,           // signed two bytes × scale + offset
    kU32,           // four bytes × scale + offset
};

struct Item {
    std::string name;
    Kind kind;
    double scale = 1;
    int decimals = 0; // 0: whole numbers
    const char* unit = "";
    double offset = 0;
};

// An item at a fixed byte of the PID, named by a support bit that is not simply its index
// (items that share bytes, or support bits in another order than the bytes).
struct Placed {
    Item item;
    uint8_t mask; ///< its bit in the support byte
    uint8_t at;   ///< its first byte, counted from the byte after the support byte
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

std::string ItemValue(const Item& it, const uint8_t* p) {
    switch (it.kind) {
    case Kind::kPercent:
        return ObdPercent(p[0]);
    case Kind::kSignedPercent:
        return ObdSignedPercent(p[0]);
    case Kind::kTemperature:
        return ObdTemperature(p[0]);
    case Kind::kFineTemp:
        return Fixed(Be16(p) * 0.1 - 40, 1);
    case Kind::kU8:
    case Kind::kU16:
    case Kind::kS16:
    case Kind::kU32:
        break;
    }
    const double raw = it.kind == Kind::kU8    ? p[0]
                       : it.kind == Kind::kU16 ? Be16(p)
                       : it.kind == Kind::kS16 ? static_cast<int16_t>(Be16(p))
                                               : static_cast<double>(Be32(p));
    const double v = raw * it.scale + it.offset;
    return it.decimals == 0 ? fmt::format("{}", std::llround(v)) : Fixed(v, it.decimals);
}

const char* ItemUnit(const Item& it) {
    if (*it.unit != '\0') return it.unit;
    if (it.kind == Kind::kPercent || it.kind == Kind::kSignedPercent) return "%";
    if (it.kind == Kind::kTemperature || it.kind == Kind::kFineTemp) return "degree C.";
    return "";
}

// The malfunction indicator modes of the WWH-OBD PIDs (a four-bit code).
const char* MiMode(int code) {
    static constexpr const char* kModes[4] = {"Mode1 (MI Off)", "Mode2 (On Demand MI)",
                                              "Mode3 (Short MI)", "Mode4 (Continuous MI)"};
    return code < 4 ? kModes[code] : code == 14 ? "Error" : code == 15 ? "N/A" : "Reserved";
}

} // namespace

bool ObdRowDecoder::pidRowsMulti(uint8_t pid) {
    // Takes the PID's bytes at once: the items are read from their fixed positions.
    auto take = [&](int total) -> const uint8_t* {
        if (!need(total)) return nullptr;
        const uint8_t* p = msg_ + pos_;
        pos_ += total;
        return p;
    };
    auto emit = [&](const Item& it, const uint8_t* p) {
        add(it.name, ItemValue(it, p), ItemUnit(it));
    };
    // The items one after the other, bit n of the support byte naming the n-th.
    auto items = [&](std::initializer_list<Item> list) {
        int total = 1;
        for (const Item& it : list)
            total += ItemSize(it.kind);
        const uint8_t* p = take(total);
        if (!p) return false;
        int at = 1, bit = 0;
        for (const Item& it : list) {
            if (p[0] & (1 << bit)) emit(it, p + at);
            at += ItemSize(it.kind);
            ++bit;
        }
        if (pending_.empty()) add(list.begin()->name, "", "");
        return true;
    };
    auto placed = [&](int total, std::initializer_list<Placed> list) {
        const uint8_t* p = take(total);
        if (!p) return false;
        for (const Placed& pl : list)
            if (p[0] & pl.mask) emit(pl.item, p + 1 + pl.at);
        if (pending_.empty()) add(list.begin()->item.name, "", "");
        return true;
    };

    switch (pid) {
    case 0x65: { // auxiliary inputs: four state bits and the recommended gear in B
        const uint8_t* p = take(2);
        if (!p) return false;
        const uint8_t support = p[0], b = p[1];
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
        // Sensors A (bank 1 sensor 1), C (bank 1 sensor 2), B (bank 2 sensor 1), D (bank 2
        // sensor 2) in bytes B to E; bits 4 to 7 say the same bytes hold wide-range values
        // (A × 4 − 40).
        return placed(5, {{{"EGRTA", Kind::kTemperature}, 0x01, 0},
                          {{"EGRTC", Kind::kTemperature}, 0x02, 1},
                          {{"EGRTB", Kind::kTemperature}, 0x04, 2},
                          {{"EGRTD", Kind::kTemperature}, 0x08, 3},
                          {{"EGRTA", Kind::kU8, 4, 0, "degree C.", -40}, 0x10, 0},
                          {{"EGRTC", Kind::kU8, 4, 0, "degree C.", -40}, 0x20, 1},
                          {{"EGRTB", Kind::kU8, 4, 0, "degree C.", -40}, 0x40, 2},
                          {{"EGRTD", Kind::kU8, 4, 0, "degree C.", -40}, 0x80, 3}});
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
        // Bits 2 and 3: the same bytes hold wide-range values (× 8 kPa).
        return placed(3, {{{"TCA_CINP", Kind::kU8, 1, 0, "kPa"}, 0x01, 0},
                          {{"TCB_CINP", Kind::kU8, 1, 0, "kPa"}, 0x02, 1},
                          {{"TCA_CINP", Kind::kU8, 8, 0, "kPa"}, 0x04, 0},
                          {{"TCB_CINP", Kind::kU8, 8, 0, "kPa"}, 0x08, 1}});
    case 0x70:
    case 0x71: { // four values, then one byte with the two two-bit control states
        // Support bits: A commanded 0x01, A actual 0x02, A state 0x04, B commanded 0x08,
        // B actual 0x10, B state 0x20; the states in bits 0-1 (A) and 2-3 (B) of the last byte.
        const bool vgt = pid == 0x71;
        const char* prefix = vgt ? "VGT_" : "BP_";
        const int size = vgt ? 1 : 2, total = 1 + 4 * size + 1;
        const uint8_t* p = take(total);
        if (!p) return false;
        static constexpr struct {
            const char* name;
            uint8_t mask;
        } kValues[4] = {{"A_CMD", 0x01}, {"A_ACT", 0x02}, {"B_CMD", 0x08}, {"B_ACT", 0x10}};
        for (int i = 0; i < 4; ++i) {
            if (!(p[0] & kValues[i].mask)) continue;
            const uint8_t* v = p + 1 + i * size;
            add(fmt::format("{}{}", prefix, kValues[i].name),
                vgt ? ObdPercent(v[0]) : Fixed(Be16(v) * 0.03125, 3), vgt ? "%" : "kPa");
        }
        const uint8_t states = p[total - 1];
        for (int bank = 0; bank < 2; ++bank) {
            if (!(p[0] & (bank == 0 ? 0x04 : 0x20))) continue;
            const char c = static_cast<char>('A' + bank);
            const int s = (states >> (2 * bank)) & 3;
            add(fmt::format("{}{}_STA", prefix, c), s == 1   ? fmt::format("{}{}_OL", prefix, c)
                                                    : s == 2 ? fmt::format("{}{}_CL", prefix, c)
                                                    : s == 3 ? fmt::format("{}{}_FAULT", prefix, c)
                                                             : std::string("Reserved"));
        }
        if (pending_.empty()) add(fmt::format("{}A_CMD", prefix), "");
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
            {{"TCA_RPM", Kind::kU16, 10, 0, "/min."}, {"TCB_RPM", Kind::kU16, 10, 0, "/min."}});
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
        const uint8_t* p = take(1);
        if (!p) return false;
        const char* name = pid == 0x7D ? "NNTE" : "PNTE";
        if (p[0] & 0x01) add(name, "IN");
        if (p[0] & 0x02) add(name, "OUT");
        if (pending_.empty()) add(name, "");
        return true;
    }
    case 0x84: {
        const uint8_t* p = take(1);
        if (!p) return false;
        add("MST", ObdTemperature(p[0]), "degree C.");
        return true;
    }
    case 0x85:
        return items({{"REAG_RATE", Kind::kU16, 0.005, 3, "L/h"},
                      {"REAG_DEMD", Kind::kU16, 0.005, 3, "L/h"},
                      {"REAG_LVL", Kind::kPercent},
                      {"NWI_TIME", Kind::kU32, 1, 0, "sec."}});
    case 0x86:
        return items(
            {{"PM11", Kind::kU16, 0.0125, 3, "mg/m^3"}, {"PM21", Kind::kU16, 0.0125, 3, "mg/m^3"}});
    case 0x87:
        return items(
            {{"MAP_A", Kind::kU16, 0.03125, 3, "kPa"}, {"MAP_B", Kind::kU16, 0.03125, 3, "kPa"}});
    case 0x88: { // SCR inducement system: 13 bytes, no support byte
        // A: the reasons of the actual inducement (bits 0-3) and "active" (bit 7); B and C:
        // the reasons in the four 10,000 km history blocks (low, then high nibble); D to M:
        // five distances in km.
        const uint8_t* p = take(13);
        if (!p) return false;
        static constexpr const char* kReasons[4] = {"LEVEL_LOW", "INCORR_REAG", "CONSUMP_DEVIATION",
                                                    "NOx_LEVEL"};
        auto reasons = [&](const std::string& name, int bits, bool active) {
            bool any = false;
            for (int r = 0; r < 4; ++r) {
                if (!(bits & (1 << r))) continue;
                add(name, kReasons[r]);
                any = true;
            }
            if (active) add(name, "ACTIVE");
            if (!any && !active) add(name, "");
        };
        reasons("SCR_INDUCE", p[0] & 0x0F, (p[0] & 0x80) != 0);
        for (int h = 0; h < 4; ++h)
            reasons(fmt::format("SCR_HIST{}", h + 1), (p[1 + h / 2] >> (h % 2 * 4)) & 0x0F, false);
        static constexpr const char* kDistances[5] = {"SCR_DIST_1N", "SCR_DIST_1D", "SCR_DIST_2N",
                                                      "SCR_DIST_3N", "SCR_DIST_4N"};
        for (int i = 0; i < 5; ++i)
            add(kDistances[i], fmt::format("{}", Be16(p + 3 + 2 * i)), "km");
        return true;
    }
    case 0x8B: { // support byte, regeneration state bits, trigger, averages
        const uint8_t* p = take(7);
        if (!p) return false;
        const uint8_t support = p[0], b = p[1];
        if (support & 0x01) add("PFREG_STAT", ObdOnOff(b & 0x01));
        if (support & 0x02) add("PFREG_TYPE", (b & 0x02) ? "ACTIVE" : "PASSIVE");
        if (support & 0x04) add("NOXADS_REG", ObdOnOff(b & 0x04));
        if (support & 0x08) add("NOXADS_DES", ObdOnOff(b & 0x08));
        if (support & 0x10) add("PF_REGEN_PCT", ObdPercent(p[2]), "%");
        if (support & 0x20) add("PFREG_AVGT", fmt::format("{}", Be16(p + 3)), "min.");
        if (support & 0x40) add("PFREG_AVGD", fmt::format("{}", Be16(p + 5)), "km");
        if (pending_.empty()) add("PFREG_STAT", "");
        return true;
    }
    case 0x8C:
    case 0x9C: { // wide-range O2 sensors: concentration and equivalence ratio
        // 17 bytes: bits 0-3 name the concentrations, bits 4-7 the ratios of sensors 11, 12,
        // 21, 22 (0x8C) or 13, 14, 23, 24 (0x9C); four two-byte concentrations (0.001526 %)
        // and four two-byte ratios (0.000122) follow in that order.
        const uint8_t* p = take(17);
        if (!p) return false;
        const int first = pid == 0x8C ? 1 : 3;
        for (int i = 0; i < 8; ++i) {
            if (!(p[0] & (1 << i))) continue;
            const int bank = i % 4 / 2 + 1, sensor = i % 2 + first;
            const uint16_t raw = Be16(p + 1 + 2 * i);
            if (i < 4)
                add(fmt::format("O2S{}{}_PCT", bank, sensor), Fixed(raw * 0.001526, 3), "%");
            else
                add(fmt::format("LAMBDA{}{}", bank, sensor), Fixed(raw * 0.000122, 4));
        }
        if (pending_.empty()) add(fmt::format("O2S1{}_PCT", first), "", "%");
        return true;
    }
    case 0x8D: {
        const uint8_t* p = take(1);
        if (!p) return false;
        add("TP_G", ObdPercent(p[0]), "%");
        return true;
    }
    case 0x8F: { // PM sensor output of banks 1 and 2
        // 7 bytes: per bank a status byte (bit 0 active, bit 1 regenerating; support bit 0
        // for bank 1, 2 for bank 2) and a signed two-byte output of 0.01 % (support bit 1,
        // 3).
        const uint8_t* p = take(7);
        if (!p) return false;
        for (int bank = 0; bank < 2; ++bank) {
            const uint8_t* b = p + 1 + 3 * bank;
            const uint8_t statusBit = static_cast<uint8_t>(0x01 << (2 * bank));
            const uint8_t outputBit = static_cast<uint8_t>(0x02 << (2 * bank));
            const std::string name = fmt::format("PM{}1", bank + 1);
            if (p[0] & outputBit)
                add(name, Fixed(static_cast<int16_t>(Be16(b + 1)) * 0.01, 2), "%");
            if (p[0] & statusBit) {
                add(name + "_ACTIVE", (b[0] & 0x01) ? "YES" : "NO");
                add(name + "_REGEN", (b[0] & 0x02) ? "YES" : "NO");
            }
        }
        if (pending_.empty()) add("PM11", "", "%");
        return true;
    }
    case 0x90: { // vehicle OBD system information: 3 bytes, no support byte
        // A bits 0-1 the display strategy, bits 2-5 the MI mode, bit 6 set while not all
        // monitors are complete; B-C the hours the continuous MI was on.
        const uint8_t* p = take(3);
        if (!p) return false;
        const int display = p[0] & 0x03;
        add("MI_DISP_VOBD", display == 0   ? "Non-Discriminatory"
                            : display == 1 ? "Discriminatory"
                            : display == 3 ? "N/A"
                                           : "Reserved");
        add("MI_MODE_VOBD", MiMode((p[0] >> 2) & 0x0F));
        add("VOBD_RDY", (p[0] & 0x40) ? "NO" : "YES");
        add("VOBD_MI_TIME", fmt::format("{}", Be16(p + 1)), "hours");
        return true;
    }
    case 0x91: { // ECU OBD system information: 5 bytes, no support byte
        // A bits 0-3 the MI mode; B-C the continuous-MI hours; D-E the highest B1 counter.
        const uint8_t* p = take(5);
        if (!p) return false;
        add("MI_MODE_ECU", MiMode(p[0] & 0x0F));
        add("OBD_MI_TIME", fmt::format("{}", Be16(p + 1)), "hours");
        add("OBD_B1_TIME", fmt::format("{}", Be16(p + 3)), "hours");
        return true;
    }
    case 0x92: { // fuel system control (compression ignition): support byte, state bits
        // One row per supported control that is in closed loop.
        const uint8_t* p = take(2);
        if (!p) return false;
        static constexpr const char* kClosed[8] = {"FP1_CL", "FIQ1_CL", "FIT1_CL", "IFB1_CL",
                                                   "FP2_CL", "FIQ2_CL", "FIT2_CL", "IFB2_CL"};
        for (int bit = 0; bit < 8; ++bit)
            if (p[0] & p[1] & (1 << bit)) add("FUELSYS", kClosed[bit]);
        if (pending_.empty()) add("FUELSYS", "");
        return true;
    }
    case 0x93:
        return items({{"MI_TIME_CUM", Kind::kU16, 1, 0, "hours"}});
    case 0x94: { // NOx warning and inducement system: 12 bytes
        // A support: bit 0 the states in B (bit 0 warning system active; bits 1-2, 3-4, 5-6
        // the inducement levels 1 to 3: inactive, enabled, active, not supported), bits 1-5
        // the five two-byte counters in hours.
        const uint8_t* p = take(12);
        if (!p) return false;
        static constexpr const char* kLevel[4] = {"Inactive", "Enabled", "Active", "Not Supported"};
        if (p[0] & 0x01) {
            add("NOX_WARN_ACT", (p[1] & 0x01) ? "Active" : "Inactive");
            for (int level = 1; level <= 3; ++level)
                add(fmt::format("INDUC_L{}", level), kLevel[(p[1] >> (2 * level - 1)) & 3]);
        }
        static constexpr const char* kCounters[5] = {"REAG_QUAL_T", "REAG_CON_T", "REAG_DOSE_T",
                                                     "EGR_TIME", "NOX_DTC_TIME"};
        for (int i = 0; i < 5; ++i)
            if (p[0] & (0x02 << i))
                add(kCounters[i], fmt::format("{}", Be16(p + 2 + 2 * i)), "hours");
        if (pending_.empty()) add("NOX_WARN_ACT", "");
        return true;
    }
    case 0x9A: { // hybrid/EV system: support byte, mode bits, battery voltage and current
        const uint8_t* p = take(6);
        if (!p) return false;
        static constexpr const char* kModes[4] = {"CDM", "CSM", "CIM", "Not PSA"};
        if (p[0] & 0x01) add("HEV_MODE", kModes[p[1] & 3]);
        if (p[0] & 0x02) add("HEV_BATT_V", Fixed(Be16(p + 2) * 0.015625, 3), "V");
        // The current is offset by 3276.8 A (32768 is 0 A); negative while charging.
        if (p[0] & 0x04) add("HEV_BATT_A", Fixed(Be16(p + 4) * 0.1 - 3276.8, 1), "A");
        if (pending_.empty()) add("HEV_MODE", "");
        return true;
    }
    case 0x9B: { // diesel exhaust fluid sensor data: 4 bytes
        // A bits 0-3 support (type, concentration, temperature, level), A bits 4-7 the fluid
        // type (0 to 3 named, 15 no results, the rest reserved); B concentration 0.25 %,
        // C tank temperature A − 40, D tank level A × 100 ÷ 255.
        const uint8_t* p = take(4);
        if (!p) return false;
        static constexpr const char* kTypes[4] = {"Proper Mixture", "Concentration Too Low",
                                                  "Concentration Too High", "Fluid is Diesel"};
        const int type = p[0] >> 4;
        if (p[0] & 0x01)
            add("DEF_TYPE", type < 4 ? kTypes[type] : type == 15 ? "No Results" : "Reserved");
        if (p[0] & 0x02) add("DEF_CON", Fixed(p[1] * 0.25, 2), "%");
        if (p[0] & 0x04) add("DEF_T", ObdTemperature(p[2]), "degree C.");
        if (p[0] & 0x08) add("DEF_LVL", ObdPercent(p[3]), "%");
        if (pending_.empty()) add("DEF_TYPE", "");
        return true;
    }
    case 0x9F:
        // Fuel system percentage use: support byte, then one percent byte per fuel system
        // A and B of banks 1 to 4.
        return items({{"FUELSYSA_B1", Kind::kPercent},
                      {"FUELSYSB_B1", Kind::kPercent},
                      {"FUELSYSA_B2", Kind::kPercent},
                      {"FUELSYSB_B2", Kind::kPercent},
                      {"FUELSYSA_B3", Kind::kPercent},
                      {"FUELSYSB_B3", Kind::kPercent},
                      {"FUELSYSA_B4", Kind::kPercent},
                      {"FUELSYSB_B4", Kind::kPercent}});
    case 0xA3:
        // Evaporative system vapor pressure: support byte, then four signed two-byte
        // pressures: system A (0.25 Pa), system A wide range (1 Pa), system B, system B wide
        // range.
        return items({{"EVAP_A_VP", Kind::kS16, 0.25, 2, "Pa"},
                      {"EVAP_A_VP", Kind::kS16, 1, 0, "Pa"},
                      {"EVAP_B_VP", Kind::kS16, 0.25, 2, "Pa"},
                      {"EVAP_B_VP", Kind::kS16, 1, 0, "Pa"}});
    default:
        // Not decoded: the bytes are shown.
        state_ = kDump;
        dumpRule();
        return false;
    }
}

} // namespace quibran
