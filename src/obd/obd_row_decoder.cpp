#include "obd/obd_row_decoder.h"

#include "obd/obd_labels.h"

#include <fmt/format.h>

namespace quibran {

namespace {

std::string Limit(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

const char* SupportName(uint8_t sid) {
    switch (sid & 0xBF) {
    case 0x06:
        return "MID_SUP";
    case 0x08:
        return "TID_SUP";
    case 0x09:
        return "ITID_SUP";
    default:
        return "PID_SUP";
    }
}

// "P0123": the letter of the top two bits, then the other fourteen bits in hex.
std::string DtcText(uint16_t w) {
    static constexpr char kLetters[] = {'P', 'C', 'B', 'U'};
    return fmt::format("{}{:04X}", kLetters[w >> 14], w & 0x3FFF);
}

} // namespace

void ObdRowDecoder::resetRun() {
    o2Locations_ = 0;
    for (auto& m : max4F_)
        m = 0;
}

void ObdRowDecoder::begin(const ObdMessageSlot& message) {
    msg_ = message.buffer.data();
    expected_ = std::min<int>(message.expectedLength, static_cast<int>(message.buffer.size()));
    received_ = std::min<int>(message.received, expected_);
    direction_ = message.direction;
    pos_ = 0;
    state_ = 0;
    sid_ = param_ = testId_ = unitId_ = sub_ = data_ = 0;
    truncated_ = false;
    lengthErrorAfterRows_ = false;
    pending_.clear();
    pendingNext_ = 0;
    row_.clear();
}

bool ObdRowDecoder::need(int n) {
    if (pos_ + n > expected_) {
        row_.value = "Invalid Data Length";
        state_ = kDone;
        produced_ = true;
        return false;
    }
    if (pos_ + n > received_) {
        truncated_ = true;
        state_ = kDone;
        return false;
    }
    return true;
}

uint8_t ObdRowDecoder::step() {
    if (state_ == kDone) return kObdFinished;
    produced_ = false;
    for (int pass = 0; pass < 4096; ++pass) {
        const uint8_t ready = produced_ ? kObdRowReady : 0;
        if (pos_ >= expected_ && pendingNext_ >= pending_.size()) return ready | kObdFinished;
        if (pos_ >= received_ && pendingNext_ >= pending_.size())
            return ready | kObdFinished | kObdLengthError;
        if (state_ & kEndRow) {
            state_ = static_cast<uint8_t>(state_ & ~kEndRow);
            return ready;
        }
        if (pos_ == 0) {
            serviceRule();
        } else {
            switch (state_) {
            case kReadParameter:
                parameterRule();
                break;
            case kTestId:
                testIdRule();
                break;
            case kFrameNumber:
                frameNumberRule();
                break;
            case kValueRow:
                valueRule();
                ++sub_;
                break;
            case kDump:
                dumpRule();
                break;
            default:
                return ready | kObdFinished;
            }
        }
        if (truncated_) return (produced_ ? kObdRowReady : 0) | kObdFinished | kObdLengthError;
        if (state_ == kDone) return (produced_ ? kObdRowReady : 0) | kObdFinished;
    }
    return (produced_ ? kObdRowReady : 0) | kObdFinished;
}

void ObdRowDecoder::serviceRule() {
    sid_ = u8();
    produced_ = true;
    const bool mismatch =
        (direction_ == kObdRequest && sid_ >= 0x40) || (direction_ == kObdResponse && sid_ < 0x40);
    if (mismatch) {
        row_.sid = fmt::format("ID-SID Mismatch {:02X}", sid_);
        state_ = kEndRow | kDump;
        return;
    }
    row_.sid = ObdServiceText(sid_);
    sub_ = 0;
    switch (sid_) {
    case 0x01:
    case 0x41:
    case 0x02:
    case 0x42:
    case 0x06:
    case 0x46:
    case 0x08:
    case 0x48:
    case 0x09:
    case 0x49:
        state_ = kEndRow | kReadParameter;
        break;
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x45:
    case 0x07:
    case 0x0A:
        state_ = kDone;
        break;
    case 0x43:
    case 0x47:
    case 0x4A:
        state_ = kEndRow | kValueRow;
        break;
    case 0x44:
        row_.pid = "Positive Response";
        state_ = kDone;
        break;
    case 0x7F:
        row_.pid = "Negative Response";
        state_ = kEndRow | kReadParameter;
        break;
    default:
        state_ = kEndRow | kDump;
        break;
    }
}

void ObdRowDecoder::parameterRule() {
    param_ = u8();
    sub_ = 0;
    pending_.clear();
    pendingNext_ = 0;
    const bool support = IsObdSupportNumber(param_);
    switch (sid_) {
    case 0x01:
    case 0x02:
    case 0x41:
    case 0x42: {
        row_.pid = ObdPidText(param_);
        const bool unknown = row_.pid.rfind("Unknown PID", 0) == 0;
        if (sid_ == 0x01) {
            state_ = kEndRow | kReadParameter;
            produced_ = true;
        } else if (sid_ == 0x41) {
            state_ = unknown ? kDump : kValueRow;
        } else {
            state_ = (sid_ == 0x42 && unknown) ? kDump : kFrameNumber;
        }
        break;
    }
    case 0x06:
        row_.pid = ObdMidText(param_);
        produced_ = true;
        state_ = support ? (kEndRow | kReadParameter) : kDone;
        break;
    case 0x46:
        row_.pid = ObdMidText(param_);
        if (support) {
            state_ = kValueRow;
        } else {
            produced_ = true;
            state_ = kEndRow | kTestId;
        }
        break;
    case 0x08:
    case 0x48:
        row_.pid = ObdTidText(param_);
        if (param_ == 0x01 || param_ == 0x02) {
            produced_ = true;
            state_ = kDone;
        } else if (support && sid_ == 0x08) {
            produced_ = true;
            state_ = kEndRow | kReadParameter;
        } else {
            state_ = kValueRow;
        }
        break;
    case 0x09:
        row_.pid = ObdItidText(param_);
        produced_ = true;
        state_ = support ? (kEndRow | kReadParameter) : kDone;
        break;
    case 0x49:
        row_.pid = ObdItidText(param_);
        state_ = row_.pid.rfind("Unknown ITID", 0) == 0 ? kDump : kValueRow;
        break;
    case 0x7F:
        row_.sid = ObdRejectedServiceText(param_);
        state_ = kValueRow;
        break;
    default:
        break; // no row; read on
    }
}

void ObdRowDecoder::frameNumberRule() {
    row_.value = fmt::format("{}", u8());
    row_.shortName = "Frame#";
    produced_ = true;
    state_ = sid_ == 0x02 ? (kEndRow | kReadParameter) : (kEndRow | kValueRow);
}

void ObdRowDecoder::testIdRule() {
    testId_ = u8();
    row_.pid = ObdTestIdText(testId_);
    if (!need(1)) {
        if (!truncated_) row_.value = "Invalid Data Length";
        return;
    }
    unitId_ = u8();
    sub_ = 0;
    state_ = kValueRow;
}

void ObdRowDecoder::dumpRule() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string dump;
    for (int i = 0; i < 8 && pos_ < received_ && pos_ < expected_; ++i) {
        const uint8_t b = u8();
        dump += kDigits[b >> 4];
        dump += kDigits[b & 15];
        dump += ' ';
    }
    row_.value = dump;
    row_.shortName = "ERR_DUMP";
    produced_ = true;
    state_ = pos_ >= expected_ ? kDone : (kEndRow | kDump);
}

void ObdRowDecoder::add(std::string shortName, std::string value, std::string unit) {
    pending_.push_back(
        {Limit(std::move(value), 99), Limit(std::move(unit), 49), Limit(std::move(shortName), 49)});
}

// Puts the next pending row into the row texts; the last one goes on to the next parameter.
void ObdRowDecoder::emitPending() {
    if (pendingNext_ < pending_.size()) {
        PendingRow& p = pending_[pendingNext_++];
        row_.value = std::move(p.value);
        row_.unit = std::move(p.unit);
        row_.shortName = std::move(p.shortName);
        produced_ = true;
    }
    if (pendingNext_ >= pending_.size()) {
        pending_.clear();
        pendingNext_ = 0;
        if (lengthErrorAfterRows_) {
            lengthErrorAfterRows_ = false;
            truncated_ = true;
            state_ = kDone;
            return;
        }
        state_ = pos_ >= expected_ ? kDone : (kEndRow | kReadParameter);
    } else {
        state_ = kEndRow | kValueRow;
    }
}

template <typename Rule>
void ObdRowDecoder::queuedRows(Rule rule) {
    if (sub_ == 0 && !rule()) {
        if (pending_.empty()) return;
        if (truncated_) {
            // Cut short after some rows were queued: those rows, then the length error.
            truncated_ = false;
            lengthErrorAfterRows_ = true;
        } else {
            // Past the announced length: the rows that were whole, then "Invalid Data Length".
            add({}, row_.value);
            row_.value.clear();
            pos_ = expected_; // the message finishes after them
        }
    }
    emitPending();
}

void ObdRowDecoder::valueRule() {
    const bool support = IsObdSupportNumber(param_);
    // Support bitmaps: four rows of eight numbers each.
    if (support && (sid_ == 0x41 || sid_ == 0x42 || sid_ == 0x46 || sid_ == 0x48 || sid_ == 0x49)) {
        if (!need(1)) return;
        const uint8_t byte = u8();
        std::string v;
        for (int bit = 0; bit < 8; ++bit) {
            if (byte & (0x80 >> bit))
                v += fmt::format("{:02X} ", static_cast<uint8_t>(param_ + 8 * sub_ + bit + 1));
            else
                v += "XX ";
        }
        row_.value = v;
        row_.unit = "(hex)";
        row_.shortName = SupportName(sid_);
        produced_ = true;
        state_ = sub_ >= 3 ? (pos_ >= expected_ ? kDone : (kEndRow | kReadParameter))
                           : (kEndRow | kValueRow);
        return;
    }
    switch (sid_) {
    case 0x43:
    case 0x47:
    case 0x4A:
        if (!need(sub_ == 0 ? 1 : 2)) return;
        produced_ = true;
        if (sub_ == 0) {
            data_ = u8();
            row_.shortName = "#OFDTC";
            row_.value = fmt::format("{}", data_);
            state_ = data_ == 0 ? kDone : (kEndRow | kValueRow);
        } else {
            row_.shortName = "DTC";
            row_.value = DtcText(u16());
            state_ = sub_ >= data_ ? kDone : (kEndRow | kValueRow);
        }
        return;
    case 0x7F:
        if (!need(1)) return;
        row_.shortName = "NRC";
        row_.value = ObdNrcText(u8());
        produced_ = true;
        state_ = kDone;
        return;
    case 0x48: // a test that is not a support TID ends the message
        produced_ = true;
        state_ = kDone;
        return;
    case 0x41:
    case 0x42:
        queuedRows([this] { return pidRows(param_); });
        return;
    case 0x46:
        queuedRows([this] { return testResultRows(); });
        return;
    case 0x49:
        queuedRows([this] { return vehicleInfoRows(); });
        return;
    default:
        return;
    }
}

} // namespace quibran
