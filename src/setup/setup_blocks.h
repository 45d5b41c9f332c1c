// The tagged setup blocks: an 8-byte header (tag, body size) and a body. Readers take the
// bytes of a whole block and return the bytes consumed (8 + body), or 0 when the block is
// rejected; writers produce the header and the body bytes exactly as they lie in memory.
#pragma once

#include "setup/device_info_records.h"
#include "setup/record_reader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quibran {

constexpr uint32_t kTagSetupMain = FourCc("SUP2");
constexpr uint32_t kTagCanFrameTable = FourCc("STBC");
constexpr uint32_t kTagLinFrameTable = FourCc("STBL");
constexpr uint32_t kTagDeviceInfo = FourCc("DINF");

#pragma pack(push, 1)
struct SetupMainBlock {
    SetupBlockHeader header;
    SetupMain body;
};
struct CanFrameTableBlock {
    SetupBlockHeader header;
    CanFrameTable body;
};
struct LinFrameTableBlock {
    SetupBlockHeader header;
    LinFrameTable body;
};
#pragma pack(pop)
static_assert(sizeof(SetupMainBlock) == 3276);
static_assert(sizeof(CanFrameTableBlock) == 32664);
static_assert(sizeof(LinFrameTableBlock) == 6928);

SetupBlockHeader MakeBlockHeader(uint32_t tag, uint32_t bodySize);

/// Block images initialised to their tag, body size and default body.
SetupMainBlock DefaultSetupMainBlock(uint32_t model = kModelZx7100);
CanFrameTableBlock DefaultCanFrameTableBlock();
LinFrameTableBlock DefaultLinFrameTableBlock();
DeviceInfoChunk DefaultDeviceInfoChunk();

// Body readers. The destination is set to its defaults first (the main body reader expects
// the caller's default body); the return value is the bytes consumed, or 0.
size_t ReadSetupMainBody(SetupMain& dst, ByteSpan in);
size_t ReadCanFrameTableBody(CanFrameTable& dst, ByteSpan in);
size_t ReadLinFrameTableBody(LinFrameTable& dst, ByteSpan in);

// Block readers: the tag first, then the size rules of each block.
size_t ReadSetupMainBlock(SetupMain& dst, ByteSpan in);
size_t ReadCanFrameTableBlock(CanFrameTable& dst, ByteSpan in);
size_t ReadLinFrameTableBlock(LinFrameTable& dst, ByteSpan in);
size_t ReadDeviceInfoBlock(DeviceInfoBlock& dst, ByteSpan in);

// Block writers: header and body bytes appended to out.
void AppendBlock(std::vector<uint8_t>& out, uint32_t tag, std::span<const uint8_t> body);
void AppendBlock(std::vector<uint8_t>& out, const SetupMain& body);
void AppendBlock(std::vector<uint8_t>& out, const CanFrameTable& body);
void AppendBlock(std::vector<uint8_t>& out, const LinFrameTable& body);
void AppendBlock(std::vector<uint8_t>& out, const DeviceInfoBlock& body);

} // namespace quibran
