// The row decoder of the OBD-II report: walks one assembled diagnostic message and yields its
// report rows (SID text, PID text, value, unit, short name) by the service and parameter rules
// of SAE J1979.
//
// A step yields at most one row: the result has bit 1 when a row is ready (row() holds it),
// 0x80 when the message is finished, and 0x40 with 0x80 when the message ended before its
// announced length ("Message Length Error"). No rule reads past the bytes that arrived.
#pragma once

#include "obd/obd_assembler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quibran {

struct ObdRow {
    std::string sid;       ///< up to 99 characters
    std::string pid;       ///< up to 99
    std::string value;     ///< up to 99
    std::string unit;      ///< up to 49
    std::string shortName; ///< up to 49

    void clear() { sid.clear(), pid.clear(), value.clear(), unit.clear(), shortName.clear(); }
};

enum ObdStepBits : uint8_t {
    kObdRowReady = 0x01,
    kObdLengthError = 0x40,
    kObdFinished = 0x80,
};

class ObdRowDecoder {
public:
    /// The start of a run: forgets the stored O2 sensor locations and the PID 0x4F maxima.
    void resetRun();
    /// Starts on a message.
    void begin(const ObdMessageSlot& message);
    /// One row (or the end); call until the result has kObdFinished.
    uint8_t step();
    const ObdRow& row() const { return row_; }
    void clearRow() { row_.clear(); }

    // Values kept for the whole run.
    uint8_t o2Locations() const { return o2Locations_; }
    const uint8_t* maxima4F() const { return max4F_; }

private:
    enum State : uint8_t {
        kReadParameter = 1,
        kValueRow = 2,
        kDump = 4,
        kFrameNumber = 5,
        kTestId = 6,
        kDone = 0x80,
        kEndRow = 0x40,
    };

    void serviceRule();
    void parameterRule();
    void testIdRule();
    void frameNumberRule();
    void dumpRule();
    void valueRule();
    void emitPending();
    /// Runs a parameter's value rule on its first row and emits the rows it queued; rows of a
    /// message cut short come out before the length error.
    template <typename Rule>
    void queuedRows(Rule rule);

    // Reading the message: false when the bytes are not there (past the announced length:
    // "Invalid Data Length"; past the bytes received: the message ends with the length error).
    bool need(int n);
    uint8_t u8() { return msg_[pos_++]; }
    uint16_t u16() {
        const uint16_t v = static_cast<uint16_t>(msg_[pos_] << 8 | msg_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t v = static_cast<uint32_t>(msg_[pos_]) << 24 |
                           static_cast<uint32_t>(msg_[pos_ + 1]) << 16 |
                           static_cast<uint32_t>(msg_[pos_ + 2]) << 8 | msg_[pos_ + 3];
        pos_ += 4;
        return v;
    }

    // The rows of the current parameter, computed when its first value row is due.
    struct PendingRow {
        std::string value, unit, shortName;
    };
    bool pidRows(uint8_t pid);
    /// The O2 sensor PIDs, the timers, the NOx sensors and the PIDs from 0x9D on.
    bool pidRowsExtended(uint8_t pid);
    /// The multi-row PIDs from 0x65 on: most start with a support byte.
    bool pidRowsMulti(uint8_t pid);
    /// Service 0x46 after the test identifier: test value and limits.
    bool testResultRows();
    /// Service 0x49 after the ITID: the n data items.
    bool vehicleInfoRows();
    void add(std::string shortName, std::string value, std::string unit = {});

    const uint8_t* msg_ = nullptr;
    int expected_ = 0;
    int received_ = 0;
    int pos_ = 0;
    uint8_t direction_ = 0;
    uint8_t state_ = kDone;
    uint8_t sid_ = 0;
    uint8_t param_ = 0;
    uint8_t testId_ = 0;
    uint8_t unitId_ = 0;
    uint8_t sub_ = 0;
    uint8_t data_ = 0;
    bool produced_ = false;
    bool truncated_ = false;
    bool lengthErrorAfterRows_ = false; ///< a cut message: its queued rows first, then the error
    std::vector<PendingRow> pending_;
    size_t pendingNext_ = 0;
    uint8_t o2Locations_ = 0;
    uint8_t max4F_[4] = {};
    ObdRow row_;
};

} // namespace quibran
