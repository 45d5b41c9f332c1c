// Setup blocks: each of the three block readers on the input, then the three in a row the way
// a setup file is read (signature skipped, "SUP2", "STBC" after it, "STBL" after that). No
// reader may report more bytes consumed than it was given.
#include "setup/setup_blocks.h"
#include "setup/setup_defaults.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace quibran;

constexpr size_t kSignatureSize = 16;

template <typename Body, typename Read>
size_t ReadChecked(Body& dst, ByteSpan in, Read read) {
    const size_t consumed = read(dst, in);
    if (consumed > in.size) __builtin_trap();
    return consumed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteSpan in{data, size};

    {
        SetupMain main = DefaultSetupMain();
        CanFrameTable can = Defaulted<CanFrameTable>();
        LinFrameTable lin = Defaulted<LinFrameTable>();
        (void)ReadChecked(main, in, ReadSetupMainBlock);
        (void)ReadChecked(can, in, ReadCanFrameTableBlock);
        (void)ReadChecked(lin, in, ReadLinFrameTableBlock);
    }

    if (size <= kSignatureSize) return 0;
    const ByteSpan file = in.from(kSignatureSize);
    SetupMain main = DefaultSetupMain();
    CanFrameTable can = Defaulted<CanFrameTable>();
    LinFrameTable lin = Defaulted<LinFrameTable>();
    const size_t mainBytes = ReadChecked(main, file, ReadSetupMainBlock);
    if (mainBytes == 0) return 0;
    const ByteSpan afterMain = file.from(mainBytes);
    const size_t canBytes = ReadChecked(can, afterMain, ReadCanFrameTableBlock);
    if (canBytes == 0) return 0;
    (void)ReadChecked(lin, afterMain.from(canBytes), ReadLinFrameTableBlock);
    return 0;
}
