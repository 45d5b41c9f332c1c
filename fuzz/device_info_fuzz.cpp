// Device information blocks: the full decoder and the capture reader's extractor on the
// input as a block body, and the "DINF" block reader on the input as a whole block.
#include "setup/device_info_codec.h"
#include "setup/setup_blocks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quibran;
    const ByteSpan in{data, size};

    DeviceInfoBlock decoded;
    // The stored size returned never exceeds the bytes given.
    if (DecodeDeviceInfoBody(decoded, in) > size) __builtin_trap();

    DeviceInfoBlock extracted;
    SetCursorDefaults(extracted);
    (void)ExtractCaptureDeviceInfo(extracted, in);

    DeviceInfoBlock block;
    if (ReadDeviceInfoBlock(block, in) > size) __builtin_trap();
    return 0;
}
