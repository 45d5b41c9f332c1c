// The value presentations the OBD-II rows share: percent, signed percent, temperatures, on/off,
// support and completion bits, hours:minutes:seconds.
#pragma once

#include <cstdint>
#include <fmt/format.h>
#include <string>

namespace quibran::detail {

/// A × 100 ÷ 255, one decimal.
inline std::string ObdPercent(uint8_t a) {
    return fmt::format("{:.1f}", a * 100.0 / 255.0);
}
/// (A − 128) × 100 ÷ 128, one decimal.
inline std::string ObdSignedPercent(uint8_t a) {
    return fmt::format("{:.1f}", (a - 128) * 0.78125);
}
/// A − 40 degrees C.
inline std::string ObdTemperature(uint8_t a) {
    return fmt::format("{}", a - 40);
}
inline std::string ObdOnOff(bool set) {
    return set ? "ON" : "OFF";
}
/// "YES" when set; "NO" (or "NO or N/A") when clear.
inline std::string ObdSupport(bool set, bool orNa = false) {
    return set ? "YES" : (orNa ? "NO or N/A" : "NO");
}
/// "NO" when set (not complete); "YES" (or "YES or N/A") when clear.
inline std::string ObdCompletion(bool set, bool orNa = false) {
    return set ? "NO" : (orNa ? "YES or N/A" : "YES");
}
/// Seconds as hours:minutes:seconds.
inline std::string ObdHms(uint32_t seconds) {
    return fmt::format("{}:{}:{}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

} // namespace quibran::detail
