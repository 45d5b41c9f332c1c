#include "setup/device_info_codec.h"

#include "setup/setup_defaults.h"

#include <algorithm>
#include <cstring>

namespace quibran {

namespace {

bool IsOnlineOrManual(uint8_t function) {
    return function == kFunctionOnline || function == kFunctionManual;
}

// Walks the parts of a sized record in order, each with the bytes left inside the record's
// stored size, and stops with success once three or fewer bytes are left.
struct PartWalk {
    ByteSpan inside;
    size_t pos;
    bool ok = true;
    bool done = false;

    template <typename Read>
    void next(Read read) {
        if (!ok || done) return;
        if (pos >= inside.size || inside.size - pos <= 3) {
            done = true;
            return;
        }
        const size_t c = read(inside.from(pos));
        if (c == 0) ok = false;
        pos += c;
    }
};

size_t DecodeChannelPart(CaptureChannelPart& dst, ByteSpan in, uint8_t configuration) {
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    // Only a two-CAN, two-LIN analyzer describes its channels here.
    if (configuration != kConfigurationCanLin) return s;
    const ByteSpan inside = in.first(s);
    size_t pos = 4;
    if (s - pos <= 3) return s;
    const size_t c = ReadRecord(dst.can, inside.from(pos));
    if (c == 0) return 0;
    pos += c;
    if (s - pos > 3) (void)ReadRecord(dst.lin, inside.from(pos));
    return s;
}

size_t DecodeFunctionParamPart(FunctionParamPart& dst, ByteSpan in, uint8_t function) {
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const ByteSpan inside = in.first(s).from(4);
    if (inside.size <= 3) return s;
    if (IsOnlineOrManual(function)) {
        EmptyRecord empty;
        if (ReadRecord(empty, inside) == 0) return 0;
        std::memset(&dst.record, 0, sizeof dst.record);
        dst.record.size = empty.size;
    } else if (function == kFunctionAnalog) {
        if (ReadRecord(dst.record, inside) == 0) return 0;
    }
    return s;
}

size_t DecodeProtocolPart(ProtocolPart& dst, ByteSpan in, uint8_t informationKind) {
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const ByteSpan inside = in.first(s).from(4);
    if (!HasProtocolPart(informationKind) || inside.size <= 3) return s;
    // A short record keeps the device information's own defaults (both protocols 0), not
    // those of a setup's protocol record.
    const uint32_t ps = StoredRecordSize(inside);
    if (ps == 0) return 0;
    detail::CopyCovered(BytesOf(dst.protocol), sizeof dst.protocol, inside.data,
                        std::min<size_t>(ps, sizeof dst.protocol), {});
    return s;
}

size_t DecodeCaptureSetupCopy(CaptureSetupCopy& dst, ByteSpan in) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    if (s <= 6) return s;
    dst.informationKind = in.data[6];
    if (s <= 11) return s;
    PartWalk walk{in.first(s), 8};
    walk.next([&](ByteSpan b) { return ReadRecord(dst.functionSelect, b); });
    walk.next([&](ByteSpan b) { return ReadRecord(dst.idEntries, b); });
    walk.next([&](ByteSpan b) {
        return DecodeChannelPart(dst.channels, b, dst.functionSelect.configuration);
    });
    walk.next([&](ByteSpan b) {
        return DecodeFunctionParamPart(dst.functionParams, b, dst.functionSelect.function);
    });
    walk.next([&](ByteSpan b) { return ReadRecord(dst.empty, b); });
    walk.next([&](ByteSpan b) { return DecodeProtocolPart(dst.protocol, b, dst.informationKind); });
    return walk.ok ? s : 0;
}

size_t DecodeTriggerState(TriggerStateRecord& dst, ByteSpan in, uint8_t function) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const ByteSpan inside = in.first(s);
    if (s >= 8) dst.value4 = inside.u32(4);
    if (s >= 12) dst.value8 = inside.u32(8);
    PartWalk walk{inside, 12};
    auto value = [](LeU32& field) {
        return [&field](ByteSpan b) -> size_t {
            field = LoadLe32(b.data);
            return 4;
        };
    };
    for (auto& c : dst.counters) {
        walk.next(value(c.value));
        walk.next([&](ByteSpan b) { return ReadRecord(c.counter, b); });
    }
    for (auto& v : dst.values) {
        walk.next(value(v.value));
        walk.next([&](ByteSpan b) { return ReadRecord(v.record, b); });
    }
    if (IsOnlineOrManual(function)) {
        walk.next([&](ByteSpan b) {
            EmptyRecord empty;
            const size_t c = ReadRecord(empty, b);
            if (c != 0) {
                std::memset(&dst.functionRecord, 0, sizeof dst.functionRecord);
                dst.functionRecord.size = empty.size;
            }
            return c;
        });
    }
    return walk.ok ? s : 0;
}

} // namespace

size_t DecodeDeviceInfoBody(DeviceInfoBlock& dst, ByteSpan in) {
    SetDefaults(dst);
    if (in.size <= 7) return 0;
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const ByteSpan body = in.first(s);
    size_t pos = 4;
    const size_t c = DecodeCaptureSetupCopy(dst.setup, body.from(pos));
    if (c == 0) return 0;
    pos += c;
    const uint8_t function = dst.setup.functionSelect.function;
    // Each later record is read when at least its size field is there; a missing one keeps
    // its defaults.
    bool ok = true;
    auto next = [&](auto read) {
        if (!ok || s - pos < 4) return;
        const size_t n = read(body.from(pos));
        if (n == 0) ok = false;
        pos += n;
    };
    next([&](ByteSpan b) { return DecodeTriggerState(dst.triggerState, b, function); });
    next([&](ByteSpan b) { return ReadRecord(dst.device, b); });
    next([&](ByteSpan b) { return ReadRecord(dst.record12, b); });
    next([&](ByteSpan b) { return ReadRecord(dst.record72, b); });
    next([&](ByteSpan b) { return ReadRecord(dst.record56, b); });
    return ok ? s : 0;
}

void SetCursorDefaults(DeviceInfoBlock& d) {
    std::memset(&d, 0, sizeof d);
    d.size = sizeof d;
    d.setup.size = sizeof d.setup;
    d.setup.functionSelect.size = sizeof d.setup.functionSelect;
    d.setup.idEntries.size = sizeof d.setup.idEntries;
    d.setup.channels.header.size = sizeof d.setup.channels;
    d.setup.channels.can.header.size = sizeof d.setup.channels.can;
    for (auto& c : d.setup.channels.can.channel)
        c.size = sizeof c;
    d.setup.functionParams.header.size = sizeof d.setup.functionParams;
    d.setup.functionParams.record.size = 4;
    d.setup.empty.size = 4;
    d.setup.protocol.header.size = sizeof d.setup.protocol;
    d.setup.protocol.protocol.size = sizeof d.setup.protocol.protocol;
    d.triggerState.size = sizeof d.triggerState;
    d.triggerState.functionRecord.size = 4;
}

namespace {

// The extractor's walk over one sized record: each sub-record must lie within the bytes
// left; fewer than 4 bytes left means the part is absent, which ends the extraction.
enum class Step { Taken, Absent, Failed };

struct Extract {
    ByteSpan inside;
    size_t pos;

    // The size of the sub-record at pos, checked against what is left.
    Step peek(uint32_t& size) const {
        // A position at or past the end (a setup copy of 4 to 7 bytes starts its parts beyond
        // itself) means the part is absent.
        if (pos > inside.size || inside.size - pos < 4) return Step::Absent;
        size = LoadLe32(inside.data + pos);
        return (size < 4 || size > inside.size - pos) ? Step::Failed : Step::Taken;
    }

    // Copies the sub-record's payload (at most the record's own size) over dst.
    template <typename Record>
    Step copy(Record& dst, size_t maxSize = sizeof(Record)) {
        uint32_t size = 0;
        const Step st = peek(size);
        if (st != Step::Taken) return st;
        const size_t n = std::min<size_t>(size, maxSize);
        if (n > 4) std::memcpy(BytesOf(dst) + 4, inside.data + pos + 4, n - 4);
        pos += size;
        return Step::Taken;
    }
};

} // namespace

bool ExtractCaptureDeviceInfo(DeviceInfoBlock& dst, ByteSpan in) {
    if (in.size < 8) return false;
    const uint32_t cs = LoadLe32(in.data + 4);
    if (cs < 4 || cs > in.size - 4) return false;
    const ByteSpan setup = in.from(4).first(cs);
    if (cs > 7) dst.setup.informationKind = setup.data[6];

    Extract e{setup, 8};
    auto result = [](Step st) { return st == Step::Failed ? 0 : 1; };

    // Function select: only functions and configurations this program knows.
    uint32_t size = 0;
    Step st = e.peek(size);
    if (st != Step::Taken) return result(st);
    const uint8_t* fs = setup.data + e.pos;
    if (size >= 5 && fs[4] != kFunctionOnline && fs[4] != kFunctionManual &&
        fs[4] != kFunctionAnalog)
        return false;
    if (size >= 6 && fs[5] != kConfigurationCanOnly && fs[5] != kConfigurationCanLin) return false;
    (void)e.copy(dst.setup.functionSelect);
    const uint8_t function = dst.setup.functionSelect.function;
    const uint8_t configuration = dst.setup.functionSelect.configuration;

    if ((st = e.copy(dst.setup.idEntries)) != Step::Taken) return result(st);

    // Channel part: the CAN container for configuration 7, both containers for 9.
    if ((st = e.peek(size)) != Step::Taken) return result(st);
    {
        Extract part{setup.from(e.pos).first(size), 4};
        e.pos += size;
        if (configuration == kConfigurationCanOnly || configuration == kConfigurationCanLin) {
            if ((st = part.copy(dst.setup.channels.can)) != Step::Taken) return result(st);
            if (configuration == kConfigurationCanLin &&
                (st = part.copy(dst.setup.channels.lin)) != Step::Taken)
                return result(st);
        }
    }

    // Function parameter part: the record of the function in force.
    if ((st = e.peek(size)) != Step::Taken) return result(st);
    {
        Extract part{setup.from(e.pos).first(size), 4};
        e.pos += size;
        if (IsOnlineOrManual(function))
            st = part.copy(dst.setup.functionParams.record, 4);
        else if (function == kFunctionAnalog)
            st = part.copy(dst.setup.functionParams.record, 8);
        else
            st = Step::Taken;
        if (st != Step::Taken) return result(st);
    }

    // The empty record: its size only.
    if ((st = e.peek(size)) != Step::Taken) return result(st);
    e.pos += size;

    // Protocol part.
    if ((st = e.peek(size)) != Step::Taken) return result(st);
    {
        Extract part{setup.from(e.pos).first(size), 4};
        e.pos += size;
        if (HasProtocolPart(dst.setup.informationKind) &&
            (st = part.copy(dst.setup.protocol.protocol)) != Step::Taken)
            return result(st);
    }

    // Trigger state record, after the setup copy.
    Extract body{in, 4 + cs};
    if ((st = body.peek(size)) != Step::Taken) return result(st);
    Extract ts{in.from(body.pos).first(size), 4};
    TriggerStateRecord& t = dst.triggerState;
    auto u32 = [&](LeU32& field) {
        if (ts.pos > ts.inside.size || ts.inside.size - ts.pos < 4) return Step::Absent;
        field = LoadLe32(ts.inside.data + ts.pos);
        ts.pos += 4;
        return Step::Taken;
    };
    for (LeU32* f : {&t.value4, &t.value8})
        if ((st = u32(*f)) != Step::Taken) return result(st);
    for (auto& c : t.counters) {
        if ((st = u32(c.value)) != Step::Taken) return result(st);
        if ((st = ts.copy(c.counter)) != Step::Taken) return result(st);
    }
    for (auto& v : t.values) {
        if ((st = u32(v.value)) != Step::Taken) return result(st);
        if ((st = ts.copy(v.record)) != Step::Taken) return result(st);
    }
    if (IsOnlineOrManual(function))
        st = ts.copy(t.functionRecord, 4);
    else if (function == kFunctionAnalog)
        st = ts.copy(t.functionRecord, 8);
    return result(st);
}

DeviceInfoBlock BuildDeviceInfoBlock(const SetupMain* setup) {
    DeviceInfoBlock d = Defaulted<DeviceInfoBlock>();
    d.setup.informationKind = kInformationKindWithProtocols;
    if (setup == nullptr) return d;
    const SetupMain& m = *setup;
    d.setup.functionSelect = m.functionSelect;
    d.setup.idEntries = m.idEntries;
    if (m.functionSelect.configuration == kConfigurationCanLin) {
        d.setup.channels.can = m.channels.can;
        d.setup.channels.lin = m.channels.lin;
    }
    const uint8_t function = m.functionSelect.function;
    auto emptyInto = [](AnalogParams& r, const EmptyRecord& e) {
        std::memset(&r, 0, sizeof r);
        r.size = e.size;
    };
    if (function == kFunctionOnline)
        emptyInto(d.setup.functionParams.record, m.functionParams.online);
    else if (function == kFunctionManual)
        emptyInto(d.setup.functionParams.record, m.functionParams.manual);
    else if (function == kFunctionAnalog)
        d.setup.functionParams.record = m.functionParams.analog;
    d.setup.empty = m.empty2568;
    d.setup.protocol.protocol = m.protocol.protocol;
    for (int i = 0; i < 2; ++i) {
        d.triggerState.counters[i].counter = m.trigger.counters[i];
        d.triggerState.values[i].record = m.trigger.values[i];
    }
    // The function-dependent record: empty for ONLINE and MANUAL, the ANALOG parameters for
    // ANALOG (eight bytes, as the analyzer's own blocks carry).
    if (IsOnlineOrManual(function))
        emptyInto(d.triggerState.functionRecord, EmptyRecord{4});
    else if (function == kFunctionAnalog)
        d.triggerState.functionRecord = m.functionParams.analog;
    return d;
}

} // namespace quibran
