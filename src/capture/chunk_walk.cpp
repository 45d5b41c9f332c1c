#include "capture/chunk_walk.h"

#include <cstring>

namespace quibran {

bool HasCaptureMagic(std::span<const uint8_t> image) {
    return image.size() >= kCaptureMagicSize &&
           std::memcmp(image.data(), kCaptureMagic, kCaptureMagicSize) == 0;
}

bool WalkChunks(std::span<const uint8_t> image,
                const std::function<void(uint32_t tag, std::span<const uint8_t> payload)>& visit) {
    if (!HasCaptureMagic(image)) return false;
    size_t pos = kCaptureMagicSize;
    size_t remaining = image.size() - kCaptureMagicSize;
    while (remaining >= 8) {
        const uint32_t tag = LoadLe32(image.data() + pos);
        const int32_t length = LoadLeS32(image.data() + pos + 4);
        remaining -= 8;
        pos += 8;
        if (length < 0 || static_cast<size_t>(length) > remaining) return false;
        visit(tag, image.subspan(pos, static_cast<size_t>(length)));
        pos += static_cast<size_t>(length);
        remaining -= static_cast<size_t>(length);
    }
    return true;
}

} // namespace quibran
