#include "emulator/traffic.h"

#include "emulator/traffic_detail.h"

#include <algorithm>
#include <cmath>

namespace quibran::emu {

namespace detail {

namespace {

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kMsPerDay = 86400000;
constexpr uint8_t kTriggerMark = 0x80;

/// Sine over one period in 1024 steps.
const std::array<float, 1024>& SineTable() {
    static const std::array<float, 1024> table = [] {
        std::array<float, 1024> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] =
                static_cast<float>(std::sin(static_cast<double>(i) * 6.283185307179586 / 1024.0));
        return t;
    }();
    return table;
}

/// The four analog inputs and the four digital inputs, followed in time order: each record's
/// time moves their phases on instead of dividing by the periods every time.
class Inputs {
public:
    void configure(const TrafficConfig& config) {
        for (size_t i = 0; i < 4; ++i) {
            const AnalogWave& w = config.analog[i];
            Wave& s = waves_[i];
            s.shape = w.shape;
            s.periodNs = std::max<uint64_t>(w.periodMillis, 1) * kNsPerMs;
            s.invPeriod = 1.0 / static_cast<double>(s.periodNs);
            s.amplitude = w.amplitude;
            s.offset = w.offset;
            Toggle& d = toggles_[i];
            d.periodNs = static_cast<uint64_t>(config.digitalToggleMillis[i]) * kNsPerMs;
            d.next = d.periodNs == 0 ? kNever : d.periodNs;
        }
    }

    void sample(uint64_t ns, CAPTURE_RECORD& r) {
        const uint64_t delta = ns - last_;
        last_ = ns;
        int16_t values[4];
        for (size_t i = 0; i < 4; ++i) {
            Wave& w = waves_[i];
            if (delta < w.periodNs) {
                w.phase += delta;
                if (w.phase >= w.periodNs) w.phase -= w.periodNs;
            } else {
                w.phase = ns % w.periodNs;
            }
            const double frac = static_cast<double>(w.phase) * w.invPeriod;
            double shape = 0;
            switch (w.shape) {
            case Waveform::Off:
                break;
            case Waveform::Sine:
                shape = SineTable()[static_cast<size_t>(frac * 1024.0) & 1023];
                break;
            case Waveform::Ramp:
                shape = 2.0 * frac - 1.0;
                break;
            case Waveform::Square:
                shape = frac < 0.5 ? 1.0 : -1.0;
                break;
            }
            const double v = std::clamp(w.offset + w.amplitude * shape, -32768.0, 32767.0);
            values[i] = static_cast<int16_t>(v + (v >= 0 ? 0.5 : -0.5)); // rounded half away
        }
        r.sAnalog1 = values[0];
        r.sAnalog2 = values[1];
        r.sAnalog3 = values[2];
        r.sAnalog4 = values[3];

        uint8_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            Toggle& d = toggles_[i];
            if (ns >= d.next) {
                if (ns - d.next < d.periodNs) {
                    d.high = !d.high;
                    d.next += d.periodNs;
                } else {
                    const uint64_t k = ns / d.periodNs;
                    d.high = (k & 1) != 0;
                    d.next = (k + 1) * d.periodNs;
                }
            }
            // I1 is bit 4, I4 bit 1.
            if (d.high) bits = static_cast<uint8_t>(bits | (0x10 >> i));
        }
        r.bInputs = static_cast<uint8_t>((r.bInputs & 0xE1) | bits);
    }

private:
    struct Wave {
        Waveform shape = Waveform::Off;
        uint64_t periodNs = 1;
        uint64_t phase = 0;
        double invPeriod = 1;
        double amplitude = 0;
        double offset = 0;
    };
    struct Toggle {
        uint64_t periodNs = 0;
        uint64_t next = kNever;
        bool high = false;
    };
    std::array<Wave, 4> waves_{};
    std::array<Toggle, 4> toggles_{};
    uint64_t last_ = 0;
};

/// µs to ns, held below kNever.
uint64_t ToNs(uint64_t micros) {
    return micros >= kNever / 1000 ? kNever - 1 : micros * 1000;
}

/// Inserts t into the ascending list.
void InsertSorted(std::vector<uint64_t>& list, uint64_t t) {
    list.insert(std::upper_bound(list.begin(), list.end(), t), t);
}

} // namespace

Rng::Rng(uint64_t seed) {
    uint64_t x = seed;
    for (uint64_t& s : s_)
        s = SplitMix(x);
}

uint64_t Rng::next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

struct TrafficState {
    TrafficConfig config;
    std::array<std::unique_ptr<CanChannel>, 2> can;
    std::array<std::unique_ptr<LinChannel>, 2> lin;
    uint64_t positionUs = 0;
    uint64_t produced = 0;
    bool samples = false;
    uint64_t sampleIntervalNs = 0;
    uint64_t nextSampleNs = kNever;
    Inputs inputs;
    uint64_t triggerPeriodNs = 0;
    uint64_t nextTriggerNs = kNever;
    std::vector<uint64_t> triggerRequests;
    std::vector<uint64_t> overruns;
    int64_t clockBaseMs = 0; ///< time of day at clockAtNs
    uint64_t clockAtNs = 0;
    uint32_t counterUnit = 1;
    bool clock = false;

    const ChannelEvent* event(size_t ch) const {
        if (can[ch]) return &can[ch]->peek();
        if (lin[ch]) return &lin[ch]->peek();
        return nullptr;
    }
    void advance(size_t ch) {
        if (can[ch]) {
            can[ch]->advance();
        } else if (lin[ch]) {
            lin[ch]->advance();
        }
    }

    uint32_t timeStamp(uint64_t ns) const {
        if (!clock) {
            const uint64_t count = ns / 1000 / counterUnit;
            return 0x80000000u | static_cast<uint32_t>(count & 0x7FFFFFFFu);
        }
        const int64_t sinceSet = static_cast<int64_t>(ns) - static_cast<int64_t>(clockAtNs);
        int64_t ms =
            clockBaseMs + (sinceSet >= 0 ? sinceSet / 1000000 : -((-sinceSet + 999999) / 1000000));
        ms %= static_cast<int64_t>(kMsPerDay);
        if (ms < 0) ms += static_cast<int64_t>(kMsPerDay);
        const auto dayMs = static_cast<uint32_t>(ms);
        const uint32_t seconds = dayMs / 1000;
        // The sub-second count runs 0 .. 49: five counts to the tenth of a second.
        return (seconds / 3600) << 24 | (seconds / 60 % 60) << 16 | (seconds % 60) << 8 |
               (dayMs % 1000) / 20;
    }

    bool matchesTriggerId(const CAPTURE_RECORD& r) const {
        const uint8_t kind = r.bKind;
        if (kind != KIND_CAN1 && kind != KIND_CAN2) return false;
        const uint8_t frame = r.bFrame;
        const uint32_t id = (frame & 0x80) ? (uint32_t(r.dwId) & 0x1FFFFFFFu) : (r.dwId >> 18);
        if ((frame & 0x30) == 0x30) {
            const uint16_t status = r.wStatus;
            if (!(status & ((frame & 0x80) ? 0x0800 : 0x0400))) return false;
        }
        return id == *config.trigger.onCanId;
    }

    void finish(CAPTURE_RECORD& r, uint64_t ns, bool faulty) {
        r.dwTime = timeStamp(ns);
        bool mark = false;
        if (config.trigger.onCanId && matchesTriggerId(r)) mark = true;
        if (config.trigger.onError && faulty) mark = true;
        if (ns >= nextTriggerNs) {
            mark = true;
            nextTriggerNs = (ns / triggerPeriodNs + 1) * triggerPeriodNs;
        }
        if (!triggerRequests.empty() && ns >= triggerRequests.front()) {
            mark = true;
            while (!triggerRequests.empty() && triggerRequests.front() <= ns)
                triggerRequests.erase(triggerRequests.begin());
        }
        if (samples) {
            r.bKind = static_cast<uint8_t>(r.bKind | kSampleFlag);
            inputs.sample(ns, r);
        }
        if (mark) r.bInputs = static_cast<uint8_t>(r.bInputs | kTriggerMark);
    }
};

} // namespace detail

using detail::kNever;

TrafficGenerator::TrafficGenerator(const TrafficConfig& config)
    : state_(std::make_unique<detail::TrafficState>()) {
    detail::TrafficState& s = *state_;
    s.config = config;
    uint64_t seeds = config.seed;
    for (size_t ch = 0; ch < 2; ++ch) {
        const ChannelConfig& c = config.channels[ch];
        const uint64_t seed = detail::SplitMix(seeds);
        if (c.protocol == BusProtocol::Can) {
            s.can[ch] =
                std::make_unique<detail::CanChannel>(static_cast<uint8_t>(KIND_CAN1 + ch), c, seed);
        } else {
            s.lin[ch] =
                std::make_unique<detail::LinChannel>(static_cast<uint8_t>(KIND_LIN1 + ch), c, seed);
        }
    }
    s.samples = config.recordsSamples();
    if (s.samples) {
        s.sampleIntervalNs = std::max<uint64_t>(config.sampleIntervalMicros, 1) * 1000;
        s.nextSampleNs = s.sampleIntervalNs;
        s.inputs.configure(config);
    }
    if (config.trigger.everyMillis != 0) {
        s.triggerPeriodNs = uint64_t(config.trigger.everyMillis) * detail::kNsPerMs;
        s.nextTriggerNs = s.triggerPeriodNs;
    }
    s.clock = config.clockTimeStamps();
    s.counterUnit = s.clock ? 1 : config.counterUnitMicros();
}

TrafficGenerator::~TrafficGenerator() = default;
TrafficGenerator::TrafficGenerator(TrafficGenerator&&) noexcept = default;
TrafficGenerator& TrafficGenerator::operator=(TrafficGenerator&&) noexcept = default;

void TrafficGenerator::produce(uint64_t untilMicros, std::vector<CAPTURE_RECORD>& out) {
    detail::TrafficState& s = *state_;
    if (untilMicros <= s.positionUs) return;
    const uint64_t untilNs = detail::ToNs(untilMicros);
    for (;;) {
        const detail::ChannelEvent* e0 = s.event(0);
        const detail::ChannelEvent* e1 = s.event(1);
        uint64_t best = kNever;
        int source = -1;
        if (e0 && e0->ns < best) best = e0->ns, source = 0;
        if (e1 && e1->ns < best) best = e1->ns, source = 1;
        if (s.nextSampleNs < best) best = s.nextSampleNs, source = 2;
        if (!s.overruns.empty() && s.overruns.front() < best) best = s.overruns.front(), source = 3;
        if (source < 0 || best >= untilNs) break;

        CAPTURE_RECORD r;
        bool faulty = false;
        if (source <= 1) {
            const detail::ChannelEvent& e = source == 0 ? *e0 : *e1;
            r = e.record;
            faulty = e.faulty;
            s.advance(static_cast<size_t>(source));
        } else {
            std::memset(&r, 0, sizeof r);
            if (source == 2) {
                r.bKind = KIND_SAMPLE;
                s.nextSampleNs += s.sampleIntervalNs;
            } else {
                r.bKind = KIND_OVERRUN;
                s.overruns.erase(s.overruns.begin());
            }
        }
        s.finish(r, best, faulty);
        out.push_back(r);
        ++s.produced;
    }
    s.positionUs = untilMicros;
}

void TrafficGenerator::setClock(const ClockTime& time, uint64_t atMicros) {
    detail::TrafficState& s = *state_;
    s.clockBaseMs =
        ((int64_t(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 + time.millis;
    s.clockAtNs = detail::ToNs(atMicros);
}

void TrafficGenerator::requestOverrun(uint64_t atMicros) {
    detail::InsertSorted(state_->overruns, detail::ToNs(std::max(atMicros, state_->positionUs)));
}

void TrafficGenerator::requestTriggerMark(uint64_t atMicros) {
    detail::InsertSorted(state_->triggerRequests,
                         detail::ToNs(std::max(atMicros, state_->positionUs)));
}

uint32_t TrafficGenerator::timeStampAt(uint64_t micros) const {
    return state_->timeStamp(detail::ToNs(micros));
}

uint64_t TrafficGenerator::recordsProduced() const {
    return state_->produced;
}

uint64_t TrafficGenerator::positionMicros() const {
    return state_->positionUs;
}

const TrafficConfig& TrafficGenerator::config() const {
    return state_->config;
}

uint32_t CanFrameBits(bool extended, uint8_t dataBytes, bool remote) {
    const uint32_t data = remote ? 0u : std::min<uint32_t>(dataBytes, 8);
    // Start of frame to the end of the CRC: the part that is bit-stuffed.
    const uint32_t stuffed = (extended ? 54u : 34u) + 8u * data;
    // CRC delimiter, ACK slot and delimiter, end of frame, intermission.
    constexpr uint32_t kTail = 1 + 2 + 7 + 3;
    return stuffed + stuffed / 10 + kTail;
}

uint32_t LinFrameBits(uint8_t dataBytes) {
    const uint32_t response = 10u * (std::min<uint32_t>(dataBytes, 8) + 1);
    return 34u + (response * 14 + 9) / 10;
}

uint8_t LinChecksum(const uint8_t* data, uint8_t length, uint8_t protectedId, bool enhanced) {
    uint32_t sum = enhanced ? protectedId : 0;
    for (uint8_t i = 0; i < length; ++i) {
        sum += data[i];
        if (sum > 0xFF) sum -= 0xFF;
    }
    return static_cast<uint8_t>(~sum);
}

uint8_t LinProtectedId(uint8_t id) {
    id &= 0x3F;
    auto bit = [id](int n) { return (id >> n) & 1; };
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = 1 ^ (bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return static_cast<uint8_t>(id | p0 << 6 | p1 << 7);
}

} // namespace quibran::emu
