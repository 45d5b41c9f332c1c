// Decoding, extracting and building device information blocks.
#pragma once

#include "setup/device_info_records.h"
#include "setup/record_reader.h"

namespace quibran {

/// The full decoder (used for the data information text): defaults first, then every part
/// the stored block covers. Returns the stored size, or 0 when the block is rejected; a
/// rejected block leaves what was decoded before the failing part.
size_t DecodeDeviceInfoBody(DeviceInfoBlock& dst, ByteSpan in);

/// The device information a capture cursor starts from: all zero but the record sizes.
void SetCursorDefaults(DeviceInfoBlock& dst);

/// The capture reader's extractor: copies, over dst as the cursor initialised it, the parts a
/// capture's records are read by (function, ID table with the time-stamp mode and inputs
/// flag, channel records, function parameters, protocols, trigger state). Returns true on
/// success, which includes a block that simply ends early.
bool ExtractCaptureDeviceInfo(DeviceInfoBlock& dst, ByteSpan in);

/// The device information block for a run measured by setup (null: no setup, every record at
/// its default). It carries information kind 32 and the setup's protocol record.
DeviceInfoBlock BuildDeviceInfoBlock(const SetupMain* setup);

constexpr uint8_t kInformationKindWithProtocols = 32;

constexpr bool HasProtocolPart(uint8_t informationKind) {
    return informationKind == 32 || informationKind == 33;
}

} // namespace quibran
