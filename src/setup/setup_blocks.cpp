#include "setup/setup_blocks.h"

#include "setup/device_info_codec.h"

#include <algorithm>
#include <cstring>

namespace quibran {

SetupBlockHeader MakeBlockHeader(uint32_t tag, uint32_t bodySize) {
    SetupBlockHeader h;
    StoreLe<uint32_t>(h.tag, tag);
    h.bodySize = bodySize;
    return h;
}

SetupMainBlock DefaultSetupMainBlock(uint32_t model) {
    SetupMainBlock b;
    b.header = MakeBlockHeader(kTagSetupMain, sizeof b.body);
    b.body = DefaultSetupMain(model);
    return b;
}

CanFrameTableBlock DefaultCanFrameTableBlock() {
    CanFrameTableBlock b;
    b.header = MakeBlockHeader(kTagCanFrameTable, sizeof b.body);
    SetDefaults(b.body);
    return b;
}

LinFrameTableBlock DefaultLinFrameTableBlock() {
    LinFrameTableBlock b;
    b.header = MakeBlockHeader(kTagLinFrameTable, sizeof b.body);
    SetDefaults(b.body);
    return b;
}

DeviceInfoChunk DefaultDeviceInfoChunk() {
    DeviceInfoChunk c;
    c.header = MakeBlockHeader(kTagDeviceInfo, sizeof c.body);
    SetDefaults(c.body);
    return c;
}

size_t ReadSetupMainBody(SetupMain& dst, ByteSpan in) {
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    const ByteSpan body = in.first(s);
    size_t pos = 4;
    bool ok = true;
    // Reads the records in their order until three or fewer bytes are left; the records the
    // stored body does not reach keep their defaults.
    auto next = [&](auto& record) {
        if (!ok || s - pos <= 3) return;
        const size_t c = ReadRecord(record, body.from(pos));
        if (c == 0) ok = false;
        pos += c;
    };
    next(dst.functionSelect);
    next(dst.channels);
    next(dst.functionParams);
    next(dst.trigger);
    next(dst.empty2568);
    next(dst.protocol);
    next(dst.monitorOptions);
    next(dst.idEntries);
    next(dst.reserved2856);
    next(dst.reserved2872);
    next(dst.empty3008);
    next(dst.text3012);
    next(dst.miscOptions);
    next(dst.panelOptions);
    next(dst.linSchedule);
    return ok ? s : 0;
}

namespace {

// A child count of 128 or more (negative as a signed byte) reads no children.
int ClampedCount(uint8_t stored, int known) {
    const int count = static_cast<int8_t>(stored);
    return std::clamp(count, 0, known);
}

// The first container header of a frame table and the entries it counts: the bytes
// consumed, or 0 when a record is out of range.
template <typename Entry>
size_t ReadEntryList(Entry (&entries)[16], ByteSpan in) {
    const uint32_t s = StoredRecordSize(in);
    if (s == 0) return 0;
    if (s < 8) return s;
    const int count = ClampedCount(in.data[7], 16);
    size_t consumed = s;
    for (int i = 0; i < count; ++i) {
        const size_t c = ReadRecord(entries[i], in.from(consumed));
        if (c == 0) return 0;
        consumed += c;
    }
    return consumed;
}

} // namespace

size_t ReadCanFrameTableBody(CanFrameTable& dst, ByteSpan in) {
    SetDefaults(dst);
    size_t consumed = ReadEntryList(dst.entries, in);
    if (consumed < 8) return consumed;
    // The step grid follows only when a plausible second container header does; an older
    // table (or the next block) ends the body here.
    const ByteSpan rest = in.from(consumed);
    if (rest.size < 4) return consumed;
    const uint32_t second = LoadLe32(rest.data);
    if (second < 4 || second > rest.size) return consumed;
    if (rest.size < 8) return in.size; // a header of 4..7 bytes at the very end
    const int k = ClampedCount(rest.data[7], 16);
    consumed += 8;
    if (!(consumed > 7051 && consumed < in.size)) return consumed;
    for (int row = 0; row < k; ++row) {
        for (int col = 0; col < k; ++col) {
            const size_t c = ReadRecord(dst.steps[row][col], in.from(consumed));
            if (c == 0) return 0;
            consumed += c;
        }
    }
    return consumed;
}

size_t ReadLinFrameTableBody(LinFrameTable& dst, ByteSpan in) {
    SetDefaults(dst);
    return ReadEntryList(dst.entries, in);
}

namespace {

// The header checks common to every block: the tag, and the body size b within the bytes a
// that follow the header.
bool BlockHeaderFits(ByteSpan in, uint32_t tag, uint32_t& b, ByteSpan& body) {
    if (in.size < 8 || LoadLe32(in.data) != tag) return false;
    b = LoadLe32(in.data + 4);
    body = in.from(8);
    return body.size >= b;
}

// "SUP2" and "DINF": b must also be at least the body's own first u32, which is read only
// when it is there.
bool SizedBodyFits(ByteSpan in, uint32_t tag, ByteSpan& body) {
    uint32_t b = 0;
    if (!BlockHeaderFits(in, tag, b, body)) return false;
    if (body.size < 4) return false;
    return b >= LoadLe32(body.data);
}

} // namespace

size_t ReadSetupMainBlock(SetupMain& dst, ByteSpan in) {
    ByteSpan body;
    if (!SizedBodyFits(in, kTagSetupMain, body)) return 0;
    const size_t c = ReadSetupMainBody(dst, body);
    return c == 0 ? 0 : 8 + c;
}

size_t ReadDeviceInfoBlock(DeviceInfoBlock& dst, ByteSpan in) {
    ByteSpan body;
    if (!SizedBodyFits(in, kTagDeviceInfo, body)) return 0;
    const size_t c = DecodeDeviceInfoBody(dst, body);
    return c == 0 ? 0 : 8 + c;
}

size_t ReadCanFrameTableBlock(CanFrameTable& dst, ByteSpan in) {
    uint32_t b = 0;
    ByteSpan body;
    if (!BlockHeaderFits(in, kTagCanFrameTable, b, body) || b < 7048) return 0;
    const size_t c = ReadCanFrameTableBody(dst, body);
    return c == 0 ? 0 : 8 + c;
}

size_t ReadLinFrameTableBlock(LinFrameTable& dst, ByteSpan in) {
    uint32_t b = 0;
    ByteSpan body;
    if (!BlockHeaderFits(in, kTagLinFrameTable, b, body) || b < 6920) return 0;
    const size_t c = ReadLinFrameTableBody(dst, body);
    return c == 0 ? 0 : 8 + c;
}

void AppendBlock(std::vector<uint8_t>& out, uint32_t tag, std::span<const uint8_t> body) {
    const SetupBlockHeader h = MakeBlockHeader(tag, static_cast<uint32_t>(body.size()));
    const auto* hb = BytesOf(h);
    out.insert(out.end(), hb, hb + sizeof h);
    out.insert(out.end(), body.begin(), body.end());
}

void AppendBlock(std::vector<uint8_t>& out, const SetupMain& body) {
    AppendBlock(out, kTagSetupMain, {BytesOf(body), sizeof body});
}
void AppendBlock(std::vector<uint8_t>& out, const CanFrameTable& body) {
    AppendBlock(out, kTagCanFrameTable, {BytesOf(body), sizeof body});
}
void AppendBlock(std::vector<uint8_t>& out, const LinFrameTable& body) {
    AppendBlock(out, kTagLinFrameTable, {BytesOf(body), sizeof body});
}
void AppendBlock(std::vector<uint8_t>& out, const DeviceInfoBlock& body) {
    AppendBlock(out, kTagDeviceInfo, {BytesOf(body), sizeof body});
}

} // namespace quibran
