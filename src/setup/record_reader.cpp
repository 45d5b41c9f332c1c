#include "setup/record_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quibran {

namespace detail {

namespace {

using Fields = std::vector<FieldSpan>;

void Add(Fields& f, size_t offset, size_t size) {
    f.push_back({static_cast<uint16_t>(offset), static_cast<uint16_t>(size)});
}

// Rows of {u32, s32, u32} starting at offset.
void AddRows(Fields& f, size_t offset, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < 3; ++k)
            Add(f, offset + 12 * r + 4 * k, 4);
}

template <typename Build>
std::span<const FieldSpan> Table(Build build) {
    static const Fields fields = [&] {
        Fields f;
        build(f);
        return f;
    }();
    return fields;
}

} // namespace

std::span<const FieldSpan> MultiByteFields(const CanChannelSetup*) {
    return Table([](Fields& f) {
        Add(f, offsetof(CanChannelSetup, baseClock), 4);
        Add(f, offsetof(CanChannelSetup, filterListSize), 4);
        for (int e = 0; e < 16; ++e) {
            const size_t base = offsetof(CanChannelSetup, filters) + sizeof(IdFilterEntry) * e;
            Add(f, base, 4);
            Add(f, base + offsetof(IdFilterEntry, mask), 4);
            Add(f, base + offsetof(IdFilterEntry, value), 4);
        }
    });
}

std::span<const FieldSpan> MultiByteFields(const LinChannelSetup*) {
    return Table([](Fields& f) {
        Add(f, offsetof(LinChannelSetup, baud), 4);
        Add(f, offsetof(LinChannelSetup, frameEndTime), 4);
        Add(f, offsetof(LinChannelSetup, idTableSize), 4);
    });
}

std::span<const FieldSpan> MultiByteFields(const ActionBody*) {
    return Table([](Fields& f) {
        Add(f, offsetof(ActionBody, word8), 2);
        Add(f, offsetof(ActionBody, word10), 2);
    });
}

std::span<const FieldSpan> MultiByteFields(const CounterRecord*) {
    return Table([](Fields& f) { Add(f, offsetof(CounterRecord, preset), 4); });
}

std::span<const FieldSpan> MultiByteFields(const ValueRecord*) {
    return Table([](Fields& f) { Add(f, offsetof(ValueRecord, value), 4); });
}

std::span<const FieldSpan> MultiByteFields(const MonitorOptions*) {
    return Table([](Fields& f) { Add(f, offsetof(MonitorOptions, count14), 2); });
}

std::span<const FieldSpan> MultiByteFields(const IdEntryTable*) {
    return Table([](Fields& f) {
        for (int i = 0; i < kIdEntryCount; ++i) {
            const size_t base = offsetof(IdEntryTable, entries) + sizeof(IdEntry) * i;
            Add(f, base + offsetof(IdEntry, standardId), 2);
            Add(f, base + offsetof(IdEntry, extendedId), 4);
        }
    });
}

std::span<const FieldSpan> MultiByteFields(const TextRecord*) {
    return Table([](Fields& f) { Add(f, offsetof(TextRecord, value16), 4); });
}

std::span<const FieldSpan> MultiByteFields(const MiscOptions*) {
    return Table([](Fields& f) {
        Add(f, offsetof(MiscOptions, printerLineWidth), 2);
        Add(f, offsetof(MiscOptions, printerPageLength), 2);
        Add(f, offsetof(MiscOptions, value32), 4);
    });
}

std::span<const FieldSpan> MultiByteFields(const PanelOptions*) {
    return Table([](Fields& f) {
        Add(f, offsetof(PanelOptions, bits8), 2);
        Add(f, offsetof(PanelOptions, bits10), 2);
    });
}

std::span<const FieldSpan> MultiByteFields(const LinSchedule*) {
    return Table([](Fields& f) {
        Add(f, offsetof(LinSchedule, value12), 4);
        Add(f, offsetof(LinSchedule, value16), 4);
    });
}

std::span<const FieldSpan> MultiByteFields(const DataVariation*) {
    return Table([](Fields& f) { AddRows(f, offsetof(DataVariation, rows), 33); });
}

std::span<const FieldSpan> MultiByteFields(const StepVariation*) {
    return Table([](Fields& f) { AddRows(f, offsetof(StepVariation, rows), 4); });
}

std::span<const FieldSpan> MultiByteFields(const CanFrameEntry*) {
    return Table([](Fields& f) {
        Add(f, offsetof(CanFrameEntry, value4), 4);
        Add(f, offsetof(CanFrameEntry, value8), 4);
        Add(f, offsetof(CanFrameEntry, extendedId), 4);
        Add(f, offsetof(CanFrameEntry, standardId), 2);
    });
}

std::span<const FieldSpan> MultiByteFields(const CanFrameStep*) {
    return Table([](Fields& f) {
        Add(f, offsetof(CanFrameStep, value8), 4);
        Add(f, offsetof(CanFrameStep, value12), 4);
        Add(f, offsetof(CanFrameStep, value16), 4);
        Add(f, offsetof(CanFrameStep, extendedId), 4);
        Add(f, offsetof(CanFrameStep, standardId), 2);
    });
}

std::span<const FieldSpan> MultiByteFields(const LinFrameEntry*) {
    return Table([](Fields& f) { Add(f, offsetof(LinFrameEntry, value4), 4); });
}

std::span<const FieldSpan> MultiByteFields(const DeviceInfo*) {
    return Table([](Fields& f) {
        Add(f, offsetof(DeviceInfo, start.year), 2);
        Add(f, offsetof(DeviceInfo, stop.year), 2);
        Add(f, offsetof(DeviceInfo, bytes20), 4);
        Add(f, offsetof(DeviceInfo, modelType), 4);
        Add(f, offsetof(DeviceInfo, bytes28), 4);
        Add(f, offsetof(DeviceInfo, serialNumber), 16);
        Add(f, offsetof(DeviceInfo, firmwareVersion), 4);
    });
}

std::span<const FieldSpan> MultiByteFields(const StatisticsRecord12*) {
    return Table([](Fields& f) {
        Add(f, 4, 4);
        Add(f, 8, 4);
    });
}

std::span<const FieldSpan> MultiByteFields(const StatisticsRecord72*) {
    return Table([](Fields& f) {
        Add(f, offsetof(StatisticsRecord72, value4), 4);
        for (int i = 0; i < 4; ++i) {
            const size_t base = offsetof(StatisticsRecord72, counters) + 16 * i;
            Add(f, base, 4); // the mode byte at +12 is a single byte
            Add(f, base + 4, 4);
            Add(f, base + 8, 4);
        }
    });
}

std::span<const FieldSpan> MultiByteFields(const StatisticsRecord56*) {
    return Table([](Fields& f) {
        for (size_t o = 4; o < sizeof(StatisticsRecord56); o += 4)
            Add(f, o, 4);
    });
}

void CopyCovered(uint8_t* dst, size_t dstSize, const uint8_t* stored, size_t covered,
                 std::span<const FieldSpan> fields) {
    covered = std::min(covered, dstSize);
    if (covered <= 4) return;
    // The field split by the cut keeps its default: remember it before the copy.
    uint8_t saved[16];
    const FieldSpan* split = nullptr;
    for (const FieldSpan& f : fields) {
        if (f.offset < covered && covered < static_cast<size_t>(f.offset) + f.size) {
            split = &f;
            std::memcpy(saved, dst + f.offset, f.size);
            break;
        }
    }
    std::memcpy(dst + 4, stored + 4, covered - 4);
    if (split != nullptr) std::memcpy(dst + split->offset, saved, split->size);
}

} // namespace detail

namespace {

// Children of a container: each reads with the bytes left inside the container.
struct ChildWalk {
    ByteSpan inside; // the container's bytes, s of them
    size_t pos = 8;
    bool ok = true;

    template <typename Child>
    void read(Child& child) {
        if (!ok) return;
        const size_t c = ReadRecord(child, inside.from(pos));
        if (c == 0) {
            ok = false;
            return;
        }
        pos += c;
    }
};

// Container reader: defaults, size checks, the child count at +7 clamped to the children
// known here, the children in their fixed order.
template <typename Container, typename... Children>
size_t ReadContainer(Container& dst, ByteSpan in, Children&... children) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    if (s < 8) return s;
    const int known = static_cast<int>(sizeof...(Children));
    const int count = std::min<int>(in.data[7], known);
    if (count == 0) return s;
    ChildWalk walk{in.first(s)};
    int index = 0;
    auto one = [&](auto& child) {
        if (index++ < count) walk.read(child);
    };
    (one(children), ...);
    return walk.ok ? s : 0;
}

// A record with a fixed head and one nested leaf record after it (frame table entries).
template <typename Record, typename Nested>
size_t ReadHeadAndNested(Record& dst, ByteSpan in, size_t headSize, Nested& nested) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const auto fields = detail::MultiByteFields(static_cast<const Record*>(nullptr));
    if (s < headSize) {
        detail::CopyCovered(BytesOf(dst), headSize, in.data, s, fields);
        return s;
    }
    detail::CopyCovered(BytesOf(dst), headSize, in.data, headSize, fields);
    if (s >= headSize + 4) {
        if (ReadLeafRecord(nested, in.first(s).from(headSize)) == 0) return 0;
    }
    return s;
}

} // namespace

size_t ReadRecord(EmptyRecord& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(FunctionSelect& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(CanChannelSetup& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(LinChannelSetup& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

size_t ReadRecord(CanContainer& dst, ByteSpan in) {
    return ReadContainer(dst, in, dst.channel[0], dst.channel[1]);
}

size_t ReadRecord(LinContainer& dst, ByteSpan in) {
    return ReadContainer(dst, in, dst.channel[0], dst.channel[1]);
}

size_t ReadRecord(ChannelSetup& dst, ByteSpan in) {
    return ReadContainer(dst, in, dst.can, dst.lin);
}

size_t ReadRecord(AnalogParams& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

size_t ReadRecord(FunctionParams& dst, ByteSpan in) {
    return ReadContainer(dst, in, dst.online, dst.manual, dst.analog);
}

size_t ReadRecord(ConditionBody& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(ActionBody& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

size_t ReadRecord(TriggerCondition& dst, ByteSpan in) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    if (s == 4) return s;
    dst.enabled = in.data[4];
    if (s < 8) return s;
    const ByteSpan inside = in.first(s);
    size_t pos = 8;
    const size_t c = ReadRecord(dst.condition, inside.from(pos));
    if (c == 0) return 0;
    pos += c;
    if (s - pos > 3 && ReadRecord(dst.action, inside.from(pos)) == 0) return 0;
    return s;
}

size_t ReadRecord(CounterRecord& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(ValueRecord& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

size_t ReadRecord(TriggerSetup& dst, ByteSpan in) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    if (s < 8) return s;
    const ByteSpan inside = in.first(s);
    size_t pos = 8;
    // Three lists: conditions (+5), counters (+6), values (+7). Children beyond the known
    // number of a list are skipped by their stored size.
    auto list = [&](int count, int known, auto readChild) {
        for (int i = 0; i < count; ++i) {
            const ByteSpan rest = inside.from(pos);
            size_t c;
            if (i < known)
                c = readChild(i, rest);
            else
                c = StoredRecordSize(rest);
            if (c == 0) return false;
            pos += c;
        }
        return true;
    };
    if (!list(in.data[5], 8, [&](int i, ByteSpan r) { return ReadRecord(dst.conditions[i], r); }))
        return 0;
    if (!list(in.data[6], 4, [&](int i, ByteSpan r) { return ReadRecord(dst.counters[i], r); }))
        return 0;
    if (!list(in.data[7], 4, [&](int i, ByteSpan r) { return ReadRecord(dst.values[i], r); }))
        return 0;
    return s;
}

size_t ReadRecord(ProtocolSelect& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

size_t ReadRecord(ProtocolContainer& dst, ByteSpan in) {
    return ReadContainer(dst, in, dst.protocol);
}

size_t ReadRecord(MonitorOptions& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(IdEntryTable& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(ReservedRecord16& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(ReservedConditionRecord& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(TextRecord& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(MiscOptions& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(PanelOptions& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(LinSchedule& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(DataVariation& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(StepVariation& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

size_t ReadRecord(CanFrameEntry& dst, ByteSpan in) {
    return ReadHeadAndNested(dst, in, offsetof(CanFrameEntry, variation), dst.variation);
}

size_t ReadRecord(CanFrameStep& dst, ByteSpan in) {
    return ReadHeadAndNested(dst, in, offsetof(CanFrameStep, variation), dst.variation);
}

size_t ReadRecord(LinFrameEntry& dst, ByteSpan in) {
    return ReadHeadAndNested(dst, in, offsetof(LinFrameEntry, variation), dst.variation);
}

size_t ReadRecord(DeviceInfo& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(StatisticsRecord12& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(StatisticsRecord72& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}
size_t ReadRecord(StatisticsRecord56& dst, ByteSpan in) {
    return ReadLeafRecord(dst, in);
}

} // namespace quibran
