// Runs the OBD-II row decoder over a message for tests: every row it yields and its last result.
#pragma once

#include "obd/obd_row_decoder.h"

#include <ostream>
#include <string>
#include <vector>

namespace quibran::test {

struct DecodedMessage {
    std::vector<ObdRow> rows;
    uint8_t last = 0;
};

/// A message slot holding bytes (received: how many of them arrived; all by default).
inline ObdMessageSlot MessageSlot(std::vector<uint8_t> bytes, uint8_t direction = kObdResponse,
                                  int received = -1) {
    ObdMessageSlot slot;
    slot.direction = direction;
    slot.expectedLength = static_cast<int16_t>(bytes.size());
    slot.received = static_cast<int16_t>(received < 0 ? bytes.size() : received);
    slot.buffer = std::move(bytes);
    return slot;
}

inline DecodedMessage DecodeSlot(ObdRowDecoder& d, const ObdMessageSlot& slot) {
    DecodedMessage out;
    d.begin(slot);
    for (int i = 0; i < 1000; ++i) {
        const uint8_t r = d.step();
        if (r & kObdRowReady) out.rows.push_back(d.row());
        d.clearRow();
        out.last = r;
        if (r & kObdFinished) break;
    }
    return out;
}

/// With a decoder of its own, fresh for a run.
inline DecodedMessage DecodeSlot(const ObdMessageSlot& slot) {
    ObdRowDecoder d;
    d.resetRun();
    return DecodeSlot(d, slot);
}

/// A value row after the SID row: short name, value and unit.
struct ValueRow {
    std::string name, value, unit;
    bool operator==(const ValueRow&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ValueRow& r) {
    return os << '{' << r.name << ", " << r.value << ", " << r.unit << '}';
}
inline std::vector<ValueRow> ValueRows(const DecodedMessage& d) {
    std::vector<ValueRow> rows;
    for (size_t i = 1; i < d.rows.size(); ++i)
        rows.push_back({d.rows[i].shortName, d.rows[i].value, d.rows[i].unit});
    return rows;
}

} // namespace quibran::test
