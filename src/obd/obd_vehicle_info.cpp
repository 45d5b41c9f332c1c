// Service 0x49: vehicle information by ITID.
#include "obd/obd_row_decoder.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace quibran {

namespace {

// In-use performance counters of spark-ignition (ITID 0x08) and compression-ignition (0x0B)
// engines, in the order the counters are sent.
constexpr const char* kSparkCounters[] = {
    "OBDCOND",   "IGNCNTR",   "CATCOMP1",  "CATCOND1",  "CATCOMP2",  "CATCOND2",  "O2SCOMP1",
    "O2SCOND1",  "O2SCOMP2",  "O2SCOND2",  "EGRCOMP",   "EGRCOND",   "AIRCOMP",   "AIRCOND",
    "EVAPCOMP",  "EVAPCOND",  "SO2SCOMP1", "SO2SCOND1", "SO2SCOMP2", "SO2SCOND2", "AFRICOMP1",
    "AFRICOND1", "AFRICOMP2", "AFRICOND2", "PFCOMP1",   "PFCOND1",   "PFCOMP2",   "PFCOND2"};
constexpr const char* kCompressionCounters[] = {
    "OBDCOND",  "IGNCNTR",  "HCCATCOMP", "HCCATCOND", "NCATCOMP", "NCATCOND",
    "NADSCOMP", "NADSCOND", "PMCOMP",    "PMCOND",    "EGSCOMP",  "EGSCOND",
    "EGRCOMP",  "EGRCOND",  "BPCOMP",    "BPCOND",    "FUELCOMP", "FUELCOND"};

// One four-byte value of the multi-row ITIDs 0x16 to 0x29: raw × scale, "%lu" when the scale
// is 1.
struct LongValue {
    const char* name; ///< may hold one "%d" (the item number)
    const char* unit;
    double scale;
    int decimals;
};

struct LongItem {
    uint8_t itid;
    std::array<LongValue, 10> values;
    int count;
};

constexpr LongValue Counter(const char* name) {
    return {name, "", 1, 0};
}
constexpr LongValue Seconds(const char* name) {
    return {name, "sec.", 1, 0};
}
constexpr LongValue Km(const char* name) {
    return {name, "km", 0.1, 1};
}
constexpr LongValue Litres(const char* name) {
    return {name, "L", 0.01, 2};
}
constexpr LongValue Kwh(const char* name) {
    return {name, "kWh", 0.1, 1};
}

const LongItem kLongItems[] = {
    {0x16,
     {Counter("IGNCNTR-R"), Counter("IGNCNTR-L"), Counter("FEOCNTR-R"), Counter("FEOCNTR-L"),
      Counter("ERT-R"), Counter("ERT-L"), Counter("IERT-R"), Counter("IERT-L")},
     8},
    {0x17, {Km("DT-R"), Km("DT-L"), Litres("FC-R"), Litres("FC-L")}, 4},
    {0x18,
     {LongValue{"PKE-R", "km/hour^2", 1, 0}, LongValue{"PKE-L", "km/hour^2", 1, 0}, Kwh("EOE-R"),
      Kwh("EOE-L")},
     4},
    {0x19,
     {Seconds("PSA-R"), Seconds("PSA-L"), Seconds("IPSA-R"), Seconds("IPSA-L"), Seconds("CPSA-R"),
      Seconds("CPSA-L")},
     6},
    {0x1A,
     {Km("CIDT-R"), Km("CIDT-L"), Km("CDEODT-R"), Km("CDEODT-L"), Km("CDERDT-R"), Km("CDERDT-L")},
     6},
    {0x1B, {Litres("CIFC-R"), Litres("CIFC-L"), Litres("CDFC-R"), Litres("CDFC-L")}, 4},
    {0x1C,
     {Kwh("GE-R"), Kwh("GE-L"), Kwh("CDEOGE-R"), Kwh("CDEOGE-L"), Kwh("CDERGE-R"), Kwh("CDERGE-L")},
     6},
    {0x1D,
     {Seconds("AGSA_TIME1-R"), Seconds("AGSA_TIME2-R"), Seconds("AGSA_TIME1-L"),
      Seconds("AGSA_TIME2-L"), Seconds("AGSB_TIME1-R"), Seconds("AGSB_TIME2-R"),
      Seconds("AGSB_TIME1-L"), Seconds("AGSB_TIME2-L")},
     8},
    {0x1E,
     {Seconds("VRHC_TIME1-R"), Seconds("VRHC_TIME2-R"), Seconds("VRHC_TIME1-L"),
      Seconds("VRHC_TIME2-L")},
     4},
    {0x1F,
     {Seconds("AAF1_TIME1-R"), Seconds("AAF1_TIME2-R"), Seconds("AAF1_TIME1-L"),
      Seconds("AAF1_TIME2-L"), Seconds("AAF2_TIME1-R"), Seconds("AAF2_TIME2-R"),
      Seconds("AAF2_TIME1-L"), Seconds("AAF2_TIME2-L")},
     8},
    {0x21,
     {Seconds("EDSM_TIME1-R"), Seconds("EDSM_TIME1-L"), Seconds("DSM1_TIME1-R"),
      Seconds("DSM1_TIME1-L"), Seconds("DSM2_TIME1-R"), Seconds("DSM2_TIME1-L"),
      Seconds("DSM3_TIME1-R"), Seconds("DSM3_TIME1-L"), Seconds("DSM4_TIME1-R"),
      Seconds("DSM4_TIME1-L")},
     10},
    {0x22,
     {Seconds("ISS_TIME1-R"), Seconds("ISS_TIME1-L"), Seconds("ERC_TIME1-R"),
      Seconds("ERC_TIME1-L"), Seconds("EOC_TIME1-R"), Seconds("EOC_TIME1-L")},
     6},
    {0x23,
     {LongValue{"DCTU{}_CNTS-R", "counts", 1, 0}, LongValue{"DCTU{}_CNTS-L", "counts", 1, 0},
      LongValue{"DCTE{}_CNTS-R", "counts", 1, 0}, LongValue{"DCTE{}_CNTS-L", "counts", 1, 0}},
     4},
    {0x24,
     {Seconds("TWU_TIME-R"), Seconds("TWU_TIME-L"), Seconds("EWU_TIME-R"), Seconds("EWU_TIME-L")},
     4},
    // 0x25 to 0x29 share one layout; the number is ITID - 0x24.
    {0x25,
     {Seconds("OCC{}_TIME1-R"), Seconds("OCC{}_TIME2-R"), Seconds("OCC{}_TIME1-L"),
      Seconds("OCC{}_TIME2-L")},
     4},
};

const LongItem* FindLongItem(uint8_t itid) {
    const uint8_t key = (itid >= 0x25 && itid <= 0x29) ? 0x25 : itid;
    for (const LongItem& item : kLongItems)
        if (item.itid == key) return &item;
    return nullptr;
}

const char* MessageCountName(uint8_t itid) {
    switch (itid) {
    case 0x01:
        return "MC_VIN";
    case 0x03:
        return "MC_CALID";
    case 0x05:
        return "MC_CVN";
    case 0x07:
        return "MC_IPT";
    case 0x09:
        return "MC_ECUNAME";
    case 0x0C:
        return "MC_ESN";
    case 0x0E:
        return "MC_EROTAN";
    default:
        return nullptr;
    }
}

// Report rows never hold control characters; names drop their NUL padding.
void AppendChar(std::string& s, uint8_t c, bool names) {
    if (names && c == 0) return;
    s += (c < 0x20 || c >= 0x7F) ? '.' : static_cast<char>(c);
}

} // namespace

bool ObdRowDecoder::vehicleInfoRows() {
    // A text item of len characters; a message cut short shows the characters that arrived.
    auto text = [&](const char* shortName, int len, bool names) {
        if (pos_ + len > expected_) return need(len);
        std::string s;
        const int have = std::min(len, received_ - pos_);
        for (int i = 0; i < have; ++i)
            AppendChar(s, msg_[pos_ + i], names);
        if (have < len) {
            add(shortName, s);
            return need(len); // ends the message with the length error
        }
        pos_ += len;
        add(shortName, s);
        return true;
    };

    if (!need(1)) return false;
    const int n = u8();

    // The message-count ITIDs carry only the one byte: the number of messages or items.
    if (const char* mc = MessageCountName(param_)) {
        add(mc, fmt::format("{}", n));
        return true;
    }

    switch (param_) {
    case 0x02: // VIN: one item of 17 characters
        for (int i = 0; i < n; ++i)
            if (!text("VIN", 17, false)) return false;
        break;
    case 0x04: // calibration IDs: 16 characters each, padded with NULs
        for (int i = 0; i < n; ++i)
            if (!text("CALID", 16, true)) return false;
        break;
    case 0x06: // calibration verification numbers: four bytes each
        for (int i = 0; i < n; ++i) {
            if (!need(4)) return false;
            std::string hex;
            for (int k = 0; k < 4; ++k)
                hex += fmt::format("{:02X}", u8());
            add("CALID", hex, "(hex)");
        }
        break;
    case 0x08:
    case 0x0B: {
        const bool spark = param_ == 0x08;
        const size_t named = spark ? std::size(kSparkCounters) : std::size(kCompressionCounters);
        for (int i = 0; i < n; ++i) {
            if (!need(2)) return false;
            const uint16_t v = u16();
            const size_t k = static_cast<size_t>(i);
            add(k < named ? std::string(spark ? kSparkCounters[k] : kCompressionCounters[k])
                          : fmt::format("COUNTER{}", i + 1),
                fmt::format("{}", v), "counts");
        }
        break;
    }
    case 0x0A: // ECU acronym (4), a separator ('-'), ECU name (15)
        for (int i = 0; i < n; ++i) {
            if (!text("ECU", 4, true)) return false;
            if (!need(1)) return false;
            ++pos_;
            if (!text("ECUNAME", 15, true)) return false;
        }
        break;
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x13: {
        // Texts of a length the message gives: the rest of it shared by the n items.
        const char* name = param_ == 0x0D   ? "ESN"
                           : param_ == 0x0F ? "EROTAN"
                           : param_ == 0x11 ? "GTR_NUM"
                                            : "TG/EFN";
        const int rest = expected_ - pos_;
        for (int i = 0; i < n; ++i) {
            const int len = i + 1 < n ? rest / n : rest - (n - 1) * (rest / n);
            if (!text(name, len, true)) return false;
        }
        break;
    }
    case 0x10:
        for (int i = 0; i < n; ++i) {
            if (!need(1)) return false;
            const uint8_t a = u8();
            add("PROTO_ID", a == 1 ? "ISO 27154-4" : a == 2 ? "SAE J1979/ISO27145-3" : "reserved");
        }
        break;
    case 0x12:
    case 0x14:
        for (int i = 0; i < n; ++i) {
            if (!need(2)) return false;
            if (param_ == 0x12)
                add("FEOCNTR", fmt::format("{}", u16()), "counts");
            else
                add("EVAP_DIST", fmt::format("{}", u16()), "km");
        }
        break;
    case 0x15:
        for (int i = 0; i < n; ++i) {
            if (!need(1)) return false;
            const uint8_t a = u8();
            add("MOTO_CATEG", a == 1   ? "L3e-A2 (Medium-performance)"
                              : a == 2 ? "L3e-A3 (High-performance)"
                                       : "Reserved");
        }
        break;
    default: {
        const LongItem* item = FindLongItem(param_);
        if (!item) {
            // An ITID without a layout: its bytes are shown.
            state_ = kDump;
            dumpRule();
            return false;
        }
        // n counts the items (each the whole row list); a message that holds only n values
        // counts values instead.
        const int width = 4;
        int values = n * item->count;
        if (pos_ + values * width > expected_ && pos_ + n * width <= expected_) values = n;
        for (int i = 0; i < values; ++i) {
            if (!need(width)) return false;
            const LongValue& v = item->values[static_cast<size_t>(i % item->count)];
            const int number = param_ >= 0x25 ? param_ - 0x24 : i / item->count + 1;
            const std::string name = std::string_view(v.name).find("{}") != std::string_view::npos
                                         ? fmt::format(fmt::runtime(v.name), number)
                                         : std::string(v.name);
            const uint32_t raw = u32();
            add(name,
                v.decimals == 0 ? fmt::format("{}", raw * static_cast<uint64_t>(v.scale))
                                : fmt::format("{:.{}f}", raw * v.scale, v.decimals),
                v.unit);
        }
        break;
    }
    }
    if (n == 0) add("NODI", "0");
    return true;
}

} // namespace quibran
