#include "obd/obd_assembler.h"

#include <algorithm>
#include <cstring>

namespace quibran {

namespace detail {
namespace {

constexpr int kFunctionalRequestSlot = 0;    // 0x7DF
constexpr int kPhysicalRequestSlot = 1;      // 0x7E0 .. 0x7E7
constexpr int kResponseSlot = 9;             // 0x7E8 .. 0x7EF
constexpr int kFunctionalRequestSlot29 = 17; // 0x18DB33F1
constexpr int kPhysicalRequestSlot29 = 18;   // 0x18DAxxF1
constexpr int kResponseSlot29 = 274;         // 0x18DAF1xx
constexpr uint8_t kExtendedFlag = 0x80;
constexpr uint8_t kDetailFlag = 0x20;
constexpr uint8_t kErrorFrameFlags = 0x30;
constexpr uint16_t kFormErrorStatus = 0x0080;
constexpr uint16_t kCrcErrorStatus = 0x0100;
constexpr uint16_t kAckErrorStatus = 0x0200;
constexpr int kFrameBytes = 8;

// Direction and ECU number every slot of the table carries, also while it is empty.
ObdSlotInfo InfoForSlot(int slot) {
    if (slot == kFunctionalRequestSlot || slot == kFunctionalRequestSlot29)
        return {slot, kObdRequest, kObdEcuAll};
    if (slot < kResponseSlot)
        return {slot, kObdRequest, static_cast<int16_t>(slot - kPhysicalRequestSlot + 1)};
    if (slot < kFunctionalRequestSlot29)
        return {slot, kObdResponse, static_cast<int16_t>(slot - kResponseSlot + 1)};
    if (slot < kResponseSlot29)
        return {slot, kObdRequest, static_cast<int16_t>(slot - kPhysicalRequestSlot29)};
    if (slot < kObdHoldSlot)
        return {slot, kObdResponse, static_cast<int16_t>(slot - kResponseSlot29)};
    return {slot, 0, 0}; // the hold slot takes its direction and ECU from what it receives
}

void EmptySlot(ObdMessageSlot& s, int index) {
    const ObdSlotInfo info = InfoForSlot(index);
    s.direction = info.direction;
    s.ecu = info.ecu;
    s.firstTime = 0;
    s.expectedLength = 0;
    s.sequence = kObdNoMessage;
    s.buffer = std::vector<uint8_t>();
    s.received = 0;
    std::memset(&s.firstRecord, 0, sizeof s.firstRecord);
}

// Copies up to count data bytes of the frame, starting at data byte `from` (0-based), behind
// the bytes the slot already holds; never past the frame's eight data bytes, the expected
// length or the buffer.
void AppendBytes(ObdMessageSlot& s, const CAPTURE_RECORD& frame, int from, int count) {
    const int have = std::max<int>(s.received, 0);
    const int room = std::min<int>(s.expectedLength, static_cast<int>(s.buffer.size())) - have;
    const int n = std::min({count, kFrameBytes - from, room});
    for (int i = 0; i < n; ++i)
        s.buffer[static_cast<size_t>(have + i)] = frame.abData[from + i];
    if (n > 0) s.received = static_cast<int16_t>(have + n);
}

} // namespace
} // namespace detail

std::optional<ObdSlotInfo> ObdSlotForIdentifier(uint32_t id, bool extended) {
    using namespace detail;
    if (!extended) {
        if (id == 0x7DF) return InfoForSlot(kFunctionalRequestSlot);
        if (id >= 0x7E0 && id <= 0x7E7)
            return InfoForSlot(kPhysicalRequestSlot + static_cast<int>(id - 0x7E0));
        if (id >= 0x7E8 && id <= 0x7EF)
            return InfoForSlot(kResponseSlot + static_cast<int>(id - 0x7E8));
        return std::nullopt;
    }
    if (id == 0x18DB33F1) return InfoForSlot(kFunctionalRequestSlot29);
    // Requests are tested before responses, so 0x18DAF1F1 is a request to ECU 0xF1.
    if ((id & 0xFFFF00FFu) == 0x18DA00F1u)
        return InfoForSlot(kPhysicalRequestSlot29 + static_cast<int>((id >> 8) & 0xFF));
    if ((id & 0xFFFFFF00u) == 0x18DAF100u)
        return InfoForSlot(kResponseSlot29 + static_cast<int>(id & 0xFF));
    return std::nullopt;
}

ObdAssembler::ObdAssembler() {
    start();
}

void ObdAssembler::start() {
    for (size_t i = 0; i < slots_.size(); ++i)
        detail::EmptySlot(slots_[i], static_cast<int>(i));
}

void ObdAssembler::release() {
    // Leaves every slot empty as well, so that no slot claims bytes it no longer holds.
    start();
}

bool ObdAssembler::startMessage(ObdMessageSlot& slot, const CAPTURE_RECORD& frame, int16_t length) {
    const bool displaced = slot.received < slot.expectedLength && slot.sequence != kObdClosed;
    if (displaced) slots_[kObdHoldSlot] = slot;
    slot.firstTime = frame.dwTime;
    slot.expectedLength = length;
    slot.buffer.assign(static_cast<size_t>(std::max<int16_t>(length, 0)), 0);
    slot.received = 0;
    slot.firstRecord = frame;
    slot.sequence = 0;
    return displaced;
}

ObdAssembler::Fed ObdAssembler::feed(const CAPTURE_RECORD& frame) {
    using namespace detail;
    const bool extended = (frame.bFrame & kExtendedFlag) != 0;
    const uint32_t dwId = frame.dwId;
    const uint32_t id = extended ? (dwId & 0x1FFFFFFFu) : ((dwId >> 18) & 0x7FFu);
    const std::optional<ObdSlotInfo> info = ObdSlotForIdentifier(id, extended);
    if (!info) return {};

    Fed fed;
    fed.slot = info->slot;
    if ((frame.bFrame & kDetailFlag) != 0) {
        const uint16_t status = frame.wStatus;
        if ((frame.bFrame & kErrorFrameFlags) == kErrorFrameFlags) {
            fed.result = kObdErrorFrame;
            return fed;
        }
        if ((status & kFormErrorStatus) != 0) {
            fed.result = kObdFormError;
            return fed;
        }
        if ((status & kCrcErrorStatus) != 0) {
            fed.result = kObdCrcError;
            return fed;
        }
        if ((status & kAckErrorStatus) != 0) {
            fed.result = kObdAckError;
            return fed;
        }
    }
    if (frame.cCount < kFrameBytes) {
        fed.result = kObdDlcError;
        return fed;
    }

    ObdMessageSlot& slot = slots_[static_cast<size_t>(info->slot)];
    const uint8_t pci = frame.abData[0];
    const uint8_t low = pci & 0x0F;
    if (pci >= 0x40) {
        fed.result = kObdTypeError;
        return fed;
    }
    switch (pci >> 4) {
    case 0: { // single frame
        if (low >= 8) {
            fed.result = kObdTypeError;
            return fed;
        }
        const bool displaced = startMessage(slot, frame, static_cast<int16_t>(low));
        AppendBytes(slot, frame, 1, low);
        slot.sequence = kObdClosed;
        fed.result = kObdSlotReady | (displaced ? kObdHoldReady : 0u);
        return fed;
    }
    case 1: { // first frame
        const int length = low * 256 + frame.abData[1];
        if (length < 8) {
            fed.result = kObdTypeError;
            return fed;
        }
        const bool displaced = startMessage(slot, frame, static_cast<int16_t>(length));
        AppendBytes(slot, frame, 2, 6);
        slot.sequence = 1;
        fed.result = displaced ? kObdHoldReady : 0u;
        return fed;
    }
    case 2: { // consecutive frame
        if (slot.sequence == kObdNoMessage || slot.received == slot.expectedLength) return fed;
        if (low != slot.sequence) {
            // A closed slot holds the partial bytes of an earlier index error: they were
            // printed then, so only the error is reported now.
            fed.result =
                slot.sequence == kObdClosed ? kObdIndexError : (kObdIndexError | kObdSlotReady);
            slot.sequence = kObdClosed;
            return fed;
        }
        slot.sequence = static_cast<uint8_t>((slot.sequence + 1) & 0x0F);
        AppendBytes(slot, frame, 1, 7);
        if (slot.received == slot.expectedLength) fed.result = kObdSlotReady;
        return fed;
    }
    default: // flow control
        return fed;
    }
}

} // namespace quibran
