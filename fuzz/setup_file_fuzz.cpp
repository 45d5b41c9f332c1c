// Setup files: the file parser on the input, over block images that hold a setup of their own.
// A rejected file must leave those images byte for byte as they were; an accepted one may not
// report more bytes than it was given, keeps the images' own headers, and written back out
// reads back to the same bodies.
#include "setup/setup_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using namespace quibran;

// Images that are neither the defaults nor anything a file is likely to give.
const SetupBlockImages& Prefilled() {
    static const SetupBlockImages images = [] {
        SetupBlockImages i = DefaultBlockImages(kModelZx7100A);
        uint8_t* p = BytesOf(i);
        uint32_t x = 0x2545F491u;
        for (size_t at = 0; at < sizeof i; ++at) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            p[at] = static_cast<uint8_t>(x);
        }
        return i;
    }();
    return images;
}

bool Same(const SetupBlockImages& a, const SetupBlockImages& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool HasDefaultHeaders(const SetupBlockImages& i) {
    const SetupBlockImages d = DefaultBlockImages();
    return std::memcmp(&i.main.header, &d.main.header, sizeof d.main.header) == 0 &&
           std::memcmp(&i.canFrames.header, &d.canFrames.header, sizeof d.canFrames.header) == 0 &&
           std::memcmp(&i.linFrames.header, &d.linFrames.header, sizeof d.linFrames.header) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // On the heap, exactly as long as the input, so that a read past its end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const uint8_t> in{copy.get(), size};

    auto images = std::make_unique<SetupBlockImages>(Prefilled());
    const size_t consumed = ParseSetupFile(in, *images);
    if (consumed == 0) {
        if (!Same(*images, Prefilled())) __builtin_trap();
        return 0;
    }
    if (consumed > size || consumed < kSetupFileSignatureSize + 3 * 8) __builtin_trap();
    if (!HasDefaultHeaders(*images)) __builtin_trap();

    const SetupWorkingCopies working{images->main.body, images->canFrames.body,
                                     images->linFrames.body};
    const std::vector<uint8_t> file = BuildSetupFileImage(working);
    auto again = std::make_unique<SetupBlockImages>(Prefilled());
    if (ParseSetupFile(file, *again) != kSetupFileSize) __builtin_trap();
    if (!Same(*again, *images)) __builtin_trap();
    return 0;
}
