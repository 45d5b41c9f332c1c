// The value rows of the O2 sensor PIDs, the run-time and AECD timers, the NOx sensors and the
// single-purpose PIDs from 0x9D on.
//
// Every PID here has a fixed length: an item the support byte does not name still has its
// bytes in the message, so the bytes of the whole PID are read (and an unsupported item's
// bytes skipped) before the next PID of the same response is read.
#include "obd/obd_row_decoder.h"

#include "obd/obd_presentation.h"

#include <fmt/format.h>

namespace quibran {

using detail::ObdSignedPercent;

bool ObdRowDecoder::pidRowsExtended(uint8_t pid) {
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

    default:
        return pidRowsMulti(pid);
    }
}

} // namespace quibran
