// The OBD-II scan tool and its two ECUs (an engine and a transmission controller): requests,
// answers by the services' byte layouts, and the transport's single, first, consecutive and
// flow-control frames with their timing.
#include "emulator/traffic_detail.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quibran::emu::detail {

namespace {

constexpr uint8_t kTesterPad = 0x55;
constexpr uint8_t kEcuPad = 0xAA;

struct Exchange {
    uint8_t length;
    uint8_t bytes[7];
    bool physical; ///< to the engine ECU alone (else to every ECU)
};

// What the scan tool asks, picked at random: live data, support bitmaps (also several at once,
// which the ECUs answer in several frames), stored DTCs and vehicle information.
constexpr Exchange kExchanges[] = {
    {2, {0x01, 0x00}, false},
    {4, {0x01, 0x00, 0x20, 0x40}, false},
    {3, {0x01, 0x0C, 0x0D}, false},
    {7, {0x01, 0x05, 0x0C, 0x0D, 0x11, 0x2F, 0x04}, false},
    {1, {0x03}, false},
    {2, {0x09, 0x00}, false},
    {2, {0x09, 0x02}, false},
    {2, {0x01, 0x0C}, true},
    {2, {0x09, 0x02}, true},
    {1, {0x03}, true},
};

struct Ecu {
    std::initializer_list<uint8_t> pids;  ///< service 01, support PIDs included
    std::initializer_list<uint8_t> itids; ///< service 09, support ITIDs included
    std::initializer_list<uint16_t> dtcs; ///< service 03
};

const Ecu kEcus[2] = {
    {{0x00, 0x01, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x0F, 0x11, 0x1C,
      0x20, 0x21, 0x2F, 0x31, 0x33, 0x40, 0x42, 0x46, 0x49, 0x51},
     {0x00, 0x02, 0x04, 0x06, 0x0A},
     {0x0123, 0xC158, 0x0420}},
    {{0x00, 0x05, 0x0D, 0x1C, 0x20, 0x21, 0x31}, {0x00, 0x0A}, {}},
};

bool Has(std::initializer_list<uint8_t> set, uint8_t v) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

/// The four bytes of a support bitmap: bit 7 of the first byte is base + 1.
void PutSupport(std::vector<uint8_t>& out, std::initializer_list<uint8_t> set, uint8_t base) {
    uint32_t bits = 0;
    for (uint8_t v : set)
        if (v > base && v <= base + 32u) bits |= 1u << (32u - (v - base));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

} // namespace

ObdSession::ObdSession(bool alsoExtended, uint64_t seed) : alsoExtended_(alsoExtended), rng_(seed) {
    static constexpr uint64_t kStMinMillis[] = {0, 1, 2, 5};
    stMinNs_ = kStMinMillis[rng_.below(4)] * 1000000;
    // Eleven fixed characters and a serial number of six digits.
    static constexpr char kPrefix[] = "ZX7100KB54E";
    std::copy(kPrefix, kPrefix + 11, vin_);
    uint32_t serial = rng_.below(1000000);
    for (int i = 16; i >= 11; --i) {
        vin_[i] = static_cast<char>('0' + serial % 10);
        serial /= 10;
    }
    vin_[17] = '\0';
}

void ObdSession::start(CanChannel& channel, uint64_t startNs) {
    request(channel, startNs);
}

void ObdSession::request(CanChannel& channel, uint64_t readyNs) {
    exchange_ = static_cast<int>(rng_.below(static_cast<uint32_t>(std::size(kExchanges))));
    const Exchange& ex = kExchanges[exchange_];
    extended_ = alsoExtended_ && rng_.below(2) == 1;
    functional_ = !ex.physical;

    PendingFrame f;
    f.frame.extended = extended_;
    f.frame.id =
        extended_ ? (functional_ ? 0x18DB33F1u : 0x18DA10F1u) : (functional_ ? 0x7DFu : 0x7E0u);
    f.frame.dlc = 8;
    f.frame.data.fill(kTesterPad);
    f.frame.data[0] = ex.length;
    std::copy(ex.bytes, ex.bytes + ex.length, f.frame.data.begin() + 1);
    f.follow = FollowUp::ObdRequest;
    f.ready = std::max(readyNs, channel.budgetNs());
    channel.enqueue(f);
}

std::vector<uint8_t> ObdSession::response(uint8_t ecu, uint64_t ns) {
    const Exchange& ex = kExchanges[exchange_];
    const Ecu& e = kEcus[ecu];
    std::vector<uint8_t> out;
    const uint8_t service = ex.bytes[0];
    out.push_back(static_cast<uint8_t>(service + 0x40));

    // A drive cycle of half a minute: idle, pull away, cruise, back to idle.
    const double t = static_cast<double>(ns) * 1e-9;
    const double drive = 0.5 - 0.5 * std::cos(t * 2.0 * 3.14159265358979 / 30.0);
    const double rpm = 780.0 + 2400.0 * drive + static_cast<double>(rng_.below(40));
    const double speed = 95.0 * drive;

    if (service == 0x01) {
        for (int i = 1; i < ex.length; ++i) {
            const uint8_t pid = ex.bytes[i];
            if (!Has(e.pids, pid)) continue;
            out.push_back(pid);
            switch (pid) {
            case 0x00:
            case 0x20:
            case 0x40:
                PutSupport(out, e.pids, pid);
                break;
            case 0x04: // calculated load
                out.push_back(static_cast<uint8_t>(40 + 150 * drive));
                break;
            case 0x05: // coolant, 40 °C offset
                out.push_back(static_cast<uint8_t>(40 + std::min(90.0, 20.0 + t * 2.0)));
                break;
            case 0x0C: { // rpm × 4
                const auto v = static_cast<uint16_t>(rpm * 4.0);
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v));
                break;
            }
            case 0x0D: // km/h
                out.push_back(static_cast<uint8_t>(speed));
                break;
            case 0x11: // throttle
                out.push_back(static_cast<uint8_t>(30 + 180 * drive));
                break;
            case 0x2F: // fuel level, slowly dropping
                out.push_back(static_cast<uint8_t>(200 - std::min(100.0, t / 60.0)));
                break;
            default:
                out.push_back(0);
                break;
            }
        }
    } else if (service == 0x03) {
        out.push_back(static_cast<uint8_t>(e.dtcs.size()));
        for (uint16_t dtc : e.dtcs) {
            out.push_back(static_cast<uint8_t>(dtc >> 8));
            out.push_back(static_cast<uint8_t>(dtc));
        }
    } else if (service == 0x09) {
        const uint8_t itid = ex.bytes[1];
        if (!Has(e.itids, itid)) return {};
        out.push_back(itid);
        if (itid == 0x00) {
            PutSupport(out, e.itids, 0x00);
        } else if (itid == 0x02) {
            out.push_back(1); // one data item
            out.insert(out.end(), vin_, vin_ + 17);
        }
    }
    if (out.size() == 1) return {}; // nothing of the request is supported: no answer
    return out;
}

void ObdSession::answer(CanChannel& channel, uint64_t endNs) {
    waiting_ = 0;
    for (uint8_t ecu = 0; ecu < 2; ++ecu) {
        if (ecu == 1 && !functional_) break;
        Transfer& t = transfers_[ecu];
        t.message = response(ecu, endNs);
        if (t.message.empty()) continue;
        t.sent = 0;
        t.sequence = 0;
        t.extended = extended_;
        t.responseId = extended_ ? 0x18DAF110u + 8u * ecu : 0x7E8u + ecu;
        t.flowControlId = extended_ ? 0x18DA10F1u + (8u * ecu << 8) : 0x7E0u + ecu;
        ++waiting_;
        // The engine answers within 2 ms, the transmission within 4 ms.
        queueFrame(channel, ecu, endNs + rng_.between(400000, ecu == 0 ? 2000000 : 4000000));
    }
    if (waiting_ == 0) request(channel, endNs + rng_.between(10000000, 60000000));
}

void ObdSession::queueFrame(CanChannel& channel, uint8_t ecu, uint64_t readyNs) {
    Transfer& t = transfers_[ecu];
    PendingFrame f;
    f.ready = readyNs;
    f.ecu = ecu;
    f.frame.id = t.responseId;
    f.frame.extended = t.extended;
    f.frame.dlc = 8;
    f.frame.data.fill(kEcuPad);
    const size_t size = t.message.size();
    if (t.sent == 0 && size <= 7) {
        f.frame.data[0] = static_cast<uint8_t>(size);
        std::copy(t.message.begin(), t.message.end(), f.frame.data.begin() + 1);
        t.sent = size;
        f.follow = FollowUp::ObdSingleFrame;
    } else if (t.sent == 0) {
        f.frame.data[0] = static_cast<uint8_t>(0x10 | (size >> 8));
        f.frame.data[1] = static_cast<uint8_t>(size);
        std::copy(t.message.begin(), t.message.begin() + 6, f.frame.data.begin() + 2);
        t.sent = 6;
        t.sequence = 1;
        f.follow = FollowUp::ObdFirstFrame;
    } else {
        const size_t n = std::min<size_t>(7, size - t.sent);
        f.frame.data[0] = static_cast<uint8_t>(0x20 | t.sequence);
        const auto from = t.message.begin() + static_cast<std::ptrdiff_t>(t.sent);
        std::copy(from, from + static_cast<std::ptrdiff_t>(n), f.frame.data.begin() + 1);
        t.sent += n;
        t.sequence = static_cast<uint8_t>((t.sequence + 1) & 0x0F);
        f.follow = FollowUp::ObdConsecutive;
    }
    channel.enqueue(f);
}

void ObdSession::completed(CanChannel& channel, const PendingFrame& frame, uint64_t endNs) {
    Transfer& t = transfers_[frame.ecu];
    switch (frame.follow) {
    case FollowUp::None:
        return;
    case FollowUp::ObdRequest:
        answer(channel, endNs);
        return;
    case FollowUp::ObdFirstFrame: {
        // The scan tool lets the whole rest come at once, no faster than its separation time.
        PendingFrame fc;
        fc.ready = endNs + rng_.between(200000, 1000000);
        fc.ecu = frame.ecu;
        fc.frame.id = t.flowControlId;
        fc.frame.extended = t.extended;
        fc.frame.dlc = 8;
        fc.frame.data.fill(kTesterPad);
        fc.frame.data[0] = 0x30;
        fc.frame.data[1] = 0x00;
        fc.frame.data[2] = static_cast<uint8_t>(stMinNs_ / 1000000);
        fc.follow = FollowUp::ObdFlowControl;
        channel.enqueue(fc);
        return;
    }
    case FollowUp::ObdFlowControl:
    case FollowUp::ObdConsecutive:
        if (t.sent < t.message.size()) {
            queueFrame(channel, frame.ecu,
                       endNs + std::max(stMinNs_, rng_.between(100000, 300000)));
            return;
        }
        break;
    case FollowUp::ObdSingleFrame:
        break;
    }
    if (waiting_ > 0 && --waiting_ == 0) request(channel, endNs + rng_.between(10000000, 60000000));
}

} // namespace quibran::emu::detail
