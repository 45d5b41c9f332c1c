// The label texts of the OBD-II report: services, parameters (PIDs), monitors (MIDs), tests
// (TIDs and test identifiers), vehicle information types (ITIDs) and negative response codes,
// as SAE J1979 numbers them.
#pragma once

#include <cstdint>
#include <string>

namespace quibran {

/// The SID text of a service byte (requests 0x01..0x0A and responses 0x41..0x4A): "Get Current
/// Data", ...; "Unknown Service %02X" for others. 0x7F is not a service text (empty).
std::string ObdServiceText(uint8_t sid);
/// The text of the service a negative response rejects (its second byte).
std::string ObdRejectedServiceText(uint8_t sid);
std::string ObdPidText(uint8_t pid);
std::string ObdMidText(uint8_t mid);
/// Test identifiers of service 0x46 (after the MID).
std::string ObdTestIdText(uint8_t tid);
/// TIDs of services 0x08 and 0x48.
std::string ObdTidText(uint8_t tid);
std::string ObdItidText(uint8_t itid);
/// The value text of a negative response code.
std::string ObdNrcText(uint8_t nrc);

/// Parameters whose value is a support bitmap of the next 32 numbers (0x00, 0x20, ... 0xE0).
constexpr bool IsObdSupportNumber(uint8_t n) {
    return (n & 0x1F) == 0;
}

} // namespace quibran
