// Reassembly of OBD-II diagnostic messages from the CAN frames of one channel: ISO 15765-2
// (ISO-TP) single, first, consecutive and flow-control frames on the identifiers ISO 15765-4
// gives OBD-II, one slot per identifier, and a hold slot for a message that a new message
// displaced before it was complete.
#pragma once

#include "capture/capture_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quibran {

/// The result bits of feeding a frame, tested by the report in this order: hold slot ready,
/// frame's slot ready, then the one error bit (4, 8, 0x10, 0x20, 0x40, 0x100, 0x80).
enum ObdFeedBits : uint32_t {
    kObdSlotReady = 0x01,
    kObdHoldReady = 0x02,
    kObdDlcError = 0x04,   ///< "OBD/CAN DLC Error"
    kObdTypeError = 0x08,  ///< "ISO-TP Type Error"
    kObdIndexError = 0x10, ///< "ISO-TP Index Error"
    kObdErrorFrame = 0x20, ///< "CAN Error Frame"
    kObdAckError = 0x40,   ///< "CAN ACK Error"
    kObdCrcError = 0x80,   ///< "CAN CRC Error"
    kObdFormError = 0x100, ///< "CAN Form Error"
    kObdErrorBits = 0x1FC,
};

enum : uint8_t { kObdRequest = 1, kObdResponse = 2 };
enum : uint8_t { kObdNoMessage = 0xFF, kObdClosed = 0xF0 };
constexpr int16_t kObdEcuAll = 256;
constexpr int kObdSlotCount = 531;
constexpr int kObdHoldSlot = 530;

struct ObdMessageSlot {
    uint8_t direction = 0;            ///< kObdRequest, kObdResponse
    int16_t ecu = 0;                  ///< ECU number, kObdEcuAll for functional requests
    uint32_t firstTime = 0;           ///< time word of the message's first frame
    int16_t expectedLength = 0;       ///< 0: no message yet
    uint8_t sequence = kObdNoMessage; ///< next sequence number 0..15, or kObdNoMessage/kObdClosed
    std::vector<uint8_t> buffer;      ///< expectedLength bytes
    int16_t received = 0;
    CAPTURE_RECORD firstRecord{}; ///< a copy of the first frame (time, identifier, inputs)
};

/// The slot of a CAN identifier (the 29-bit value of an extended frame, the 11-bit value of a
/// standard one), with direction and ECU number; nullopt for identifiers outside OBD-II.
struct ObdSlotInfo {
    int slot;
    uint8_t direction;
    int16_t ecu;
};
std::optional<ObdSlotInfo> ObdSlotForIdentifier(uint32_t id, bool extended);

class ObdAssembler {
public:
    ObdAssembler();

    /// Empties every slot (the start of a run).
    void start();

    struct Fed {
        int slot = -1; ///< -1: the frame is not on an OBD-II identifier
        uint32_t result = 0;
    };
    /// Feeds one CAN frame of the decoded channel.
    Fed feed(const CAPTURE_RECORD& frame);

    const ObdMessageSlot& slot(int index) const { return slots_[static_cast<size_t>(index)]; }
    /// Frees the message buffers (the end of a run).
    void release();

private:
    bool startMessage(ObdMessageSlot& slot, const CAPTURE_RECORD& frame, int16_t length);

    std::array<ObdMessageSlot, kObdSlotCount> slots_;
};

} // namespace quibran
