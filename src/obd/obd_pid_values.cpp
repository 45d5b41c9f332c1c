// The value rows of the PIDs of services 0x41 and 0x42: SAE J1979 scalings, with the short
// names, units and number formats of the report.
#include "obd/obd_row_decoder.h"

#include "obd/obd_presentation.h"

#include <fmt/format.h>

namespace quibran {

namespace {

using detail::ObdCompletion;
using detail::ObdOnOff;
using detail::ObdPercent;
using detail::ObdSignedPercent;
using detail::ObdSupport;
using detail::ObdTemperature;

constexpr const char* kFuelSystem[8] = {"Open Loop", "Closed Loop",  "OL-Drive",    "OL-Fault",
                                        "CL-Fault",  "Open Loop B2", "OL-Drive B2", "OL-Fault B2"};

const char* ObdStandardText(uint8_t a) {
    static constexpr const char* kTexts[] = {nullptr,
                                             "OBD II",
                                             "OBD",
                                             "OBD / OBD II",
                                             "OBD I",
                                             "NO OBD",
                                             "EOBD",
                                             "EOBD / OBD II",
                                             "EOBD / OBD",
                                             "EOBD / OBD / OBD II",
                                             "JOBD",
                                             "JOBD / OBD II",
                                             "JOBD / EOBD",
                                             "JOBD / EOBD / OBD II",
                                             "OBD / EOBD / KOBD",
                                             "OBD / OBD II / EOBD / KOBD",
                                             "SAE/ISO Reserved",
                                             "EMD",
                                             "EMD+",
                                             "HD OBD-C",
                                             "HD OBD",
                                             "WWH OBD",
                                             "SAE/ISO Reserved",
                                             "HD EOBD-I",
                                             "HD EOBD-I N",
                                             "HD EOBD-II",
                                             "HD EOBD-II N",
                                             "SAE/ISO Reserved",
                                             "OBDBr-1",
                                             "OBDBr-2",
                                             "KOBD",
                                             "IOBD I",
                                             "IOBD II",
                                             "HD EOBD-VI",
                                             "OBD / OBD II / HD OBD",
                                             "OBDBr-3",
                                             "MC EOBD-I",
                                             "MC EOBD-II",
                                             "MC COBD-I",
                                             "MC TOBD-I",
                                             "MC JOBD-I",
                                             "CN-OBD-6",
                                             "OBDBr-D"};
    if (a >= 0xFB) return "SAE J1939 Special";
    if (a >= 1 && a < std::size(kTexts)) return kTexts[a];
    return "ISO/SAE Reserved";
}

const char* FuelTypeText(uint8_t a) {
    static constexpr const char* kTexts[] = {
        "NONE",   "GAS",     "METH",    "ETH",     "DSL",      "LPG",     "CNG",     "PROP",
        "ELEC",   "BI_GAS",  "BI_METH", "BI_ETH",  "BI_LPG",   "BI_CNG",  "BI_PROP", "BI_ELEC",
        "BI_MIX", "HYB_GAS", "HYB_ETH", "HYB_DSL", "HYB_ELEC", "HYB_MIX", "HYB_REG", "BI_DSL",
        "BI_NG",  "BI_DSL",  "NG",      "DSL_CNG", "DSL_NG"};
    return a < std::size(kTexts) ? kTexts[a] : "ISO/SAE reserved";
}

} // namespace

bool ObdRowDecoder::pidRows(uint8_t pid) {
    auto one = [&](int n) { return need(n); };
    switch (pid) {
    case 0x01: { // I/M readiness
        if (!one(4)) return false;
        const uint8_t a = u8(), b = u8(), c = u8(), d = u8();
        const bool ci = (b & 0x08) != 0; // compression ignition
        add("DTC_CNT", fmt::format("{}", a & 0x7F));
        add("MIL", ObdOnOff(a & 0x80));
        add("MIS_SUP", ObdSupport(b & 0x01));
        add("FUEL_SUP", ObdSupport(b & 0x02));
        add("CCM_SUP", ObdSupport(b & 0x04));
        add("MIS_RDY", ObdCompletion(b & 0x10));
        add("FUEL_RDY", ObdCompletion(b & 0x20));
        add("CCM_RDY", ObdCompletion(b & 0x40));
        static constexpr const char* kSup[8][2] = {
            {"CAT_SUP", "HCCATSUP"}, {"HCAT_SUP", "NCAT_SUP"}, {"EVAP_SUP", nullptr},
            {"AIR_SUP", "BP_SUP"},   {"ACRF_SUP", "ACRF_SUP"}, {"O2S_SUP", "EGS_SUP"},
            {"HTR_SUP", "PM_SUP"},   {"EGR_SUP", "EGR_SUP"}};
        static constexpr const char* kRdy[8][2] = {
            {"CAT_RDY", "HCCATRDY"}, {"HCAT_RDY", "NCAT_RDY"}, {"EVAP_RDY", nullptr},
            {"AIR_RDY", "BP_RDY"},   {"ACRF_RDY", "ACRF_RDY"}, {"O2S_RDY", "EGS_RDY"},
            {"HTR_RDY", "PM_RDY"},   {"EGR_RDY", "EGR_RDY"}};
        for (int bit = 0; bit < 8; ++bit)
            if (const char* n = kSup[bit][ci ? 1 : 0]) add(n, ObdSupport(c & (1 << bit)));
        for (int bit = 0; bit < 8; ++bit)
            if (const char* n = kRdy[bit][ci ? 1 : 0]) add(n, ObdCompletion(d & (1 << bit)));
        return true;
    }
    case 0x41: { // monitor status of this drive cycle
        if (!one(4)) return false;
        (void)u8();
        const uint8_t b = u8(), c = u8(), d = u8();
        const bool ci = (b & 0x08) != 0;
        add("MIS_ENA", ObdSupport(b & 0x01, true));
        add("FUEL_ENA", ObdSupport(b & 0x02, true));
        add("CCM_ENA", ObdSupport(b & 0x04, true));
        add("MIS_CMPL", ObdCompletion(b & 0x10, true));
        add("FUELCMPL", ObdCompletion(b & 0x20, true));
        add("CCM_CMPL", ObdCompletion(b & 0x40, true));
        static constexpr const char* kEna[8][2] = {
            {"CAT_ENA", "HCCATENA"}, {"HCAT_ENA", "NCAT_ENA"}, {"EVAP_ENA", nullptr},
            {"AIR_ENA", "BP_ENA"},   {nullptr, nullptr},       {"O2S_ENA", "EGS_ENA"},
            {"HTR_ENA", "PM_ENA"},   {"EGR_ENA", "EGR_ENA"}};
        static constexpr const char* kCmpl[8][2] = {
            {"CAT_CMPL", "HCCATCMP"}, {"HCATCMPL", "NCATCMPL"}, {"EVAPCMPL", nullptr},
            {"AIR_CMPL", "BP_CMPL"},  {nullptr, nullptr},       {"O2S_CMPL", "EGS_CMPL"},
            {"HTR_CMPL", "PM_CMPL"},  {"EGR_CMPL", "EGR_CMPL"}};
        for (int bit = 0; bit < 8; ++bit)
            if (const char* n = kEna[bit][ci ? 1 : 0]) add(n, ObdSupport(c & (1 << bit), true));
        for (int bit = 0; bit < 8; ++bit)
            if (const char* n = kCmpl[bit][ci ? 1 : 0]) add(n, ObdCompletion(d & (1 << bit), true));
        return true;
    }
    case 0x02: // freeze frame DTC
        if (!one(2)) return false;
        {
            const uint16_t w = u16();
            static constexpr char kLetters[] = {'P', 'C', 'B', 'U'};
            add("DTCFRZF",
                w == 0 ? "No Freeze Frame" : fmt::format("{}{:04X}", kLetters[w >> 14], w & 0x3FFF),
                "(DTC)");
        }
        return true;
    case 0x03: { // fuel system status: one row per set bit of A, then of B
        if (!one(2)) return false;
        const uint8_t a = u8(), b = u8();
        for (int bit = 0; bit < 8; ++bit)
            if (a & (1 << bit)) add("FUELSYSA", kFuelSystem[bit]);
        for (int bit = 0; bit < 8; ++bit)
            if (b & (1 << bit)) add("FUELSYSB", kFuelSystem[bit]);
        if (pending_.empty()) add("FUELSYSA", "");
        return true;
    }
    case 0x04:
        if (!one(1)) return false;
        add("LOAD_PCT", ObdPercent(u8()), "%");
        return true;
    case 0x05:
        if (!one(1)) return false;
        add("ECT", ObdTemperature(u8()), "degree C.");
        return true;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58: {
        // Short and long trims of bank 1 or 2, and of bank 3 or 4 when the O2 sensor
        // locations of PID 0x1D say four banks.
        const bool secondary = pid >= 0x55;
        const bool isLong = secondary ? (pid == 0x56 || pid == 0x58) : (pid & 1) != 0;
        const int bank = (pid == 0x06 || pid == 0x07 || pid == 0x55 || pid == 0x56) ? 1 : 2;
        const char* stem =
            secondary ? (isLong ? "LGSO2FT" : "STSO2FT") : (isLong ? "LONGFT" : "SHRTFT");
        if (!one(1)) return false;
        add(fmt::format("{}{}", stem, bank), ObdSignedPercent(u8()), "%");
        if (o2Locations_ == 0xFF && pos_ < expected_) {
            if (!one(1)) return false;
            add(fmt::format("{}{}", stem, bank + 2), ObdSignedPercent(u8()), "%");
        }
        return true;
    }
    case 0x0A:
        if (!one(1)) return false;
        add("FP", fmt::format("{}", u8() * 3), "kPa (gauge)");
        return true;
    case 0x0B: {
        if (!one(1)) return false;
        const uint8_t a = u8();
        const uint8_t m = max4F_[3];
        add("MAP", m != 0 ? fmt::format("{:.0f}", a * m * 10.0 / 255.0) : fmt::format("{}", a),
            "kPa (abs.)");
        return true;
    }
    case 0x0C:
        if (!one(2)) return false;
        add("RPM", fmt::format("{:.1f}", u16() * 0.25), "/min.");
        return true;
    case 0x0D:
        if (!one(1)) return false;
        add("VSS", fmt::format("{}", u8()), "km/h");
        return true;
    case 0x0E:
        if (!one(1)) return false;
        add("SPARKADV", fmt::format("{:.1f}", (u8() - 128) * 0.5), "degree");
        return true;
    case 0x0F:
        if (!one(1)) return false;
        add("IAT", ObdTemperature(u8()), "degree C.");
        return true;
    case 0x10:
        if (!one(2)) return false;
        add("MAF", fmt::format("{:.2f}", u16() * 0.01), "g/s");
        return true;
    case 0x11:
        if (!one(1)) return false;
        add("TP", ObdPercent(u8()), "%");
        return true;
    case 0x12: {
        if (!one(1)) return false;
        static constexpr const char* kAir[4] = {"Upstream", "Downstream", "Atmosphere/off",
                                                "Diagnostics"};
        const uint8_t a = u8();
        for (int bit = 0; bit < 4; ++bit)
            if (a & (1 << bit)) add("AIR_STAT", kAir[bit]);
        if (pending_.empty()) add("AIR_STAT", "");
        return true;
    }
    case 0x13:
    case 0x1D: {
        if (!one(1)) return false;
        const uint8_t a = u8();
        const int perBank = pid == 0x13 ? 4 : 2;
        for (int n = 0; n < 8; ++n)
            if (a & (1 << n))
                add("O2SLOC", fmt::format("Bank{}-Sensor{}", n / perBank + 1, n % perBank + 1));
        if (pid == 0x1D) o2Locations_ = static_cast<uint8_t>(o2Locations_ | a);
        if (pending_.empty()) add("O2SLOC", "");
        return true;
    }
    case 0x1C:
        if (!one(1)) return false;
        add("OBDSUP", ObdStandardText(u8()));
        return true;
    case 0x1E:
        if (!one(1)) return false;
        add("PTO_STAT", ObdOnOff(u8() & 0x01));
        return true;
    case 0x1F:
        if (!one(2)) return false;
        add("RUNTM", fmt::format("{}", u16()), "sec.");
        return true;
    case 0x21:
        if (!one(2)) return false;
        add("MIL_DIST", fmt::format("{}", u16()), "km");
        return true;
    case 0x22:
        if (!one(2)) return false;
        add("FP", fmt::format("{:.2f}", u16() * 0.079), "kPa");
        return true;
    case 0x23:
        if (!one(2)) return false;
        add("FRP", fmt::format("{}", u16() * 10L), "kPa (gauge)");
        return true;
    case 0x2C:
        if (!one(1)) return false;
        add("EGR_PCT", ObdPercent(u8()), "%");
        return true;
    case 0x2D:
        if (!one(1)) return false;
        add("EGR_ERR", ObdSignedPercent(u8()), "%");
        return true;
    case 0x2E:
        if (!one(1)) return false;
        add("EVAP_PCT", ObdPercent(u8()), "%");
        return true;
    case 0x2F:
        if (!one(1)) return false;
        add("FLI", ObdPercent(u8()), "%");
        return true;
    case 0x30:
        if (!one(1)) return false;
        add("WARM_UPS", fmt::format("{}", u8()));
        return true;
    case 0x31:
        if (!one(2)) return false;
        add("CLR_DIST", fmt::format("{}", u16()), "km");
        return true;
    case 0x32:
        if (!one(2)) return false;
        add("EVAP_VP", fmt::format("{:.2f}", static_cast<int16_t>(u16()) * 0.25), "Pa");
        return true;
    case 0x33:
        if (!one(1)) return false;
        add("BARO", fmt::format("{}", u8()), "kPa (abs.)");
        return true;
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F: {
        if (!one(2)) return false;
        const int n = pid - 0x3C;
        add(fmt::format("CATEMP{}{}", (n & 1) + 1, n / 2 + 1),
            fmt::format("{:.1f}", u16() * 0.1 - 40), "degree C.");
        return true;
    }
    case 0x42:
        if (!one(2)) return false;
        add("VPWR", fmt::format("{:.3f}", u16() * 0.001), "V");
        return true;
    case 0x43:
        if (!one(2)) return false;
        add("LOAD_ABS", fmt::format("{:.1f}", u16() * 100.0 / 255.0), "%");
        return true;
    case 0x44:
        if (!one(2)) return false;
        add("LAMBDA", fmt::format("{:.5f}", u16() * 2.0 / 65536.0));
        return true;
    case 0x45:
        if (!one(1)) return false;
        add("TP_R", ObdPercent(u8()), "%");
        return true;
    case 0x46:
        if (!one(1)) return false;
        add("AAT", ObdTemperature(u8()), "degree C.");
        return true;
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C: {
        static constexpr const char* kNames[] = {"TP_B",  "TP_C",  "APP_D",
                                                 "APP_E", "APP_F", "TAC_PCT"};
        if (!one(1)) return false;
        add(kNames[pid - 0x47], ObdPercent(u8()), "%");
        return true;
    }
    case 0x4D:
        if (!one(2)) return false;
        add("MIL_TIME", fmt::format("{}", u16()), "min");
        return true;
    case 0x4E:
        if (!one(2)) return false;
        add("CLR_TIME", fmt::format("{}", u16()), "min");
        return true;
    case 0x4F: {
        if (!one(4)) return false;
        for (auto& m : max4F_)
            m = u8();
        add("MAXEQRAT", fmt::format("{}", max4F_[0]));
        add("MAXO2VLT", fmt::format("{}", max4F_[1]), "V");
        add("MAXO2CUR", fmt::format("{}", max4F_[2]), "mA");
        add("MAX_MAP", fmt::format("{}", max4F_[3] * 10), "kPa");
        return true;
    }
    case 0x50:
        // Byte A is the maximum; B to D are reserved and are skipped, not read as PIDs.
        if (!one(4)) return false;
        add("MAX_MAF", fmt::format("{}", u8() * 10), "g/s");
        pos_ += 3;
        return true;
    case 0x51:
        if (!one(1)) return false;
        add("FUEL_TYP", FuelTypeText(u8()));
        return true;
    case 0x52:
        if (!one(1)) return false;
        add("ALCH_PCT", ObdPercent(u8()), "%");
        return true;
    case 0x53:
        if (!one(2)) return false;
        add("EVAP_VPA", fmt::format("{:.3f}", u16() * 0.005), "kPa");
        return true;
    case 0x54:
        if (!one(2)) return false;
        add("EVAP_VP", fmt::format("{}", static_cast<int16_t>(u16())), "Pa");
        return true;
    case 0x59:
        // Fuel rail absolute pressure (SAE J1979: 10 kPa per bit), which has a label but no
        // row of its own in the report's table.
        if (!one(2)) return false;
        add("FRP_ABS", fmt::format("{}", u16() * 10L), "kPa (abs.)");
        return true;
    case 0x5A:
        if (!one(1)) return false;
        add("APP_R", ObdPercent(u8()), "%");
        return true;
    case 0x5B:
        if (!one(1)) return false;
        add("BAT_PWR", ObdPercent(u8()), "%");
        return true;
    case 0x5C:
        if (!one(1)) return false;
        add("EOT", ObdTemperature(u8()), "degree C.");
        return true;
    case 0x5D:
        if (!one(2)) return false;
        add("FUEL_TIMING", fmt::format("{:.2f}", (u16() - 26880) / 128.0), "degree");
        return true;
    case 0x5E:
        if (!one(2)) return false;
        add("FUEL_RATE", fmt::format("{:.2f}", u16() * 0.05), "L/h");
        return true;
    case 0x5F: {
        if (!one(1)) return false;
        const uint8_t a = u8();
        const char* t = a == 14   ? "EURO IV B1"
                        : a == 15 ? "EURO V B2"
                        : a == 16 ? "EURO C"
                        : a == 17 ? "EURO VI"
                                  : "ISO/SAE reserved";
        add("EMIS_SUP", t);
        return true;
    }
    case 0x61:
        if (!one(1)) return false;
        add("TQ_DD", fmt::format("{}", u8() - 125), "%");
        return true;
    case 0x62:
        if (!one(1)) return false;
        add("TQ_ACT", fmt::format("{}", u8() - 125), "%");
        return true;
    case 0x63:
        if (!one(2)) return false;
        add("TQ_REF", fmt::format("{}", u16()), "Nm");
        return true;
    case 0x64:
        if (!one(5)) return false;
        for (int i = 1; i <= 5; ++i)
            add(fmt::format("TQ_MAX{}", i), fmt::format("{}", u8() - 125), "%");
        return true;
    case 0x8E:
        if (!one(1)) return false;
        add("TQ_FR", fmt::format("{}", u8() - 125), "%");
        return true;
    default:
        return pidRowsExtended(pid);
    }
}

} // namespace quibran
