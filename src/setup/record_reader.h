// The tolerant readers of size-prefixed records. Every record is first set to its defaults,
// then overwritten with as much of the stored record as both sides know: a shorter (older)
// record keeps the defaults of the fields it does not cover, a longer (newer) one has its
// excess skipped, and the caller always advances by the stored size.
//
// Every reader takes the bytes it may use and returns the bytes it consumed (the stored size),
// or 0 when the record is out of range. No reader reads past the bytes it was given.
#pragma once

#include "setup/setup_defaults.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quibran {

/// Bytes a reader may use: a start and a count.
struct ByteSpan {
    const uint8_t* data = nullptr;
    size_t size = 0;

    ByteSpan from(size_t offset) const {
        return offset >= size ? ByteSpan{data + size, 0} : ByteSpan{data + offset, size - offset};
    }
    ByteSpan first(size_t n) const { return {data, n < size ? n : size}; }
    uint8_t byte(size_t offset) const { return offset < size ? data[offset] : 0; }
    bool has(size_t offset, size_t n) const { return n <= size && offset <= size - n; }
    uint32_t u32(size_t offset) const { return has(offset, 4) ? LoadLe32(data + offset) : 0; }
};

namespace detail {

/// A multi-byte field of a record: it is taken from a stored record only when the stored
/// size covers all of its bytes.
struct FieldSpan {
    uint16_t offset;
    uint16_t size;
};

std::span<const FieldSpan> MultiByteFields(const CanChannelSetup*);
std::span<const FieldSpan> MultiByteFields(const LinChannelSetup*);
std::span<const FieldSpan> MultiByteFields(const ActionBody*);
std::span<const FieldSpan> MultiByteFields(const CounterRecord*);
std::span<const FieldSpan> MultiByteFields(const ValueRecord*);
std::span<const FieldSpan> MultiByteFields(const MonitorOptions*);
std::span<const FieldSpan> MultiByteFields(const IdEntryTable*);
std::span<const FieldSpan> MultiByteFields(const TextRecord*);
std::span<const FieldSpan> MultiByteFields(const MiscOptions*);
std::span<const FieldSpan> MultiByteFields(const PanelOptions*);
std::span<const FieldSpan> MultiByteFields(const LinSchedule*);
std::span<const FieldSpan> MultiByteFields(const DataVariation*);
std::span<const FieldSpan> MultiByteFields(const StepVariation*);
std::span<const FieldSpan> MultiByteFields(const CanFrameEntry*);
std::span<const FieldSpan> MultiByteFields(const CanFrameStep*);
std::span<const FieldSpan> MultiByteFields(const LinFrameEntry*);
std::span<const FieldSpan> MultiByteFields(const DeviceInfo*);
std::span<const FieldSpan> MultiByteFields(const StatisticsRecord12*);
std::span<const FieldSpan> MultiByteFields(const StatisticsRecord72*);
std::span<const FieldSpan> MultiByteFields(const StatisticsRecord56*);
/// Records made of single bytes only.
inline std::span<const FieldSpan> MultiByteFields(const void*) {
    return {};
}

/// Copies stored bytes [4, covered) over dst (which holds defaults), then puts back the
/// default of a multi-byte field that the cut at covered splits.
void CopyCovered(uint8_t* dst, size_t dstSize, const uint8_t* stored, size_t covered,
                 std::span<const FieldSpan> fields);

} // namespace detail

/// The stored size of the record at in, or 0 when fewer than 4 bytes are given or the size
/// is below 4 or beyond the bytes given.
inline uint32_t StoredRecordSize(ByteSpan in) {
    if (in.size < 4) return 0;
    const uint32_t s = LoadLe32(in.data);
    return (s < 4 || s > in.size) ? 0 : s;
}

/// Leaf record reader.
template <typename Record>
size_t ReadLeafRecord(Record& dst, ByteSpan in) {
    SetDefaults(dst);
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const size_t covered = s < sizeof(Record) ? s : sizeof(Record);
    detail::CopyCovered(BytesOf(dst), sizeof(Record), in.data, covered,
                        detail::MultiByteFields(static_cast<const Record*>(nullptr)));
    return s;
}

// Records with children or with a head and a nested record.
size_t ReadRecord(EmptyRecord& dst, ByteSpan in);
size_t ReadRecord(FunctionSelect& dst, ByteSpan in);
size_t ReadRecord(CanChannelSetup& dst, ByteSpan in);
size_t ReadRecord(LinChannelSetup& dst, ByteSpan in);
size_t ReadRecord(CanContainer& dst, ByteSpan in);
size_t ReadRecord(LinContainer& dst, ByteSpan in);
size_t ReadRecord(ChannelSetup& dst, ByteSpan in);
size_t ReadRecord(AnalogParams& dst, ByteSpan in);
size_t ReadRecord(FunctionParams& dst, ByteSpan in);
size_t ReadRecord(ConditionBody& dst, ByteSpan in);
size_t ReadRecord(ActionBody& dst, ByteSpan in);
size_t ReadRecord(TriggerCondition& dst, ByteSpan in);
size_t ReadRecord(CounterRecord& dst, ByteSpan in);
size_t ReadRecord(ValueRecord& dst, ByteSpan in);
size_t ReadRecord(TriggerSetup& dst, ByteSpan in);
size_t ReadRecord(ProtocolSelect& dst, ByteSpan in);
size_t ReadRecord(ProtocolContainer& dst, ByteSpan in);
size_t ReadRecord(MonitorOptions& dst, ByteSpan in);
size_t ReadRecord(IdEntryTable& dst, ByteSpan in);
size_t ReadRecord(ReservedRecord16& dst, ByteSpan in);
size_t ReadRecord(ReservedConditionRecord& dst, ByteSpan in);
size_t ReadRecord(TextRecord& dst, ByteSpan in);
size_t ReadRecord(MiscOptions& dst, ByteSpan in);
size_t ReadRecord(PanelOptions& dst, ByteSpan in);
size_t ReadRecord(LinSchedule& dst, ByteSpan in);
size_t ReadRecord(DataVariation& dst, ByteSpan in);
size_t ReadRecord(StepVariation& dst, ByteSpan in);
size_t ReadRecord(CanFrameEntry& dst, ByteSpan in);
size_t ReadRecord(CanFrameStep& dst, ByteSpan in);
size_t ReadRecord(LinFrameEntry& dst, ByteSpan in);
size_t ReadRecord(DeviceInfo& dst, ByteSpan in);
size_t ReadRecord(StatisticsRecord12& dst, ByteSpan in);
size_t ReadRecord(StatisticsRecord72& dst, ByteSpan in);
size_t ReadRecord(StatisticsRecord56& dst, ByteSpan in);

} // namespace quibran
