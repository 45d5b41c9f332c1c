#include "remote/wire/stuffing.h"

namespace quibran::wire {

void AppendStuffed(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.reserve(out.size() + bytes.size() + bytes.size() / 64 + 8);
    for (const uint8_t b : bytes) {
        if (IsStuffedByte(b)) {
            out.push_back(kStuffEscape);
            out.push_back(static_cast<uint8_t>(b ^ kStuffXor));
        } else {
            out.push_back(b);
        }
    }
}

std::vector<uint8_t> Stuff(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    AppendStuffed(out, bytes);
    return out;
}

bool Unstuffer::feed(std::span<const uint8_t> chunk, std::vector<uint8_t>& out) {
    if (failed_) return false;
    out.reserve(out.size() + chunk.size());
    for (const uint8_t b : chunk) {
        // Flow control bytes belong to the line, wherever they fall.
        if (b == kXon || b == kXoff) continue;
        if (escape_) {
            const uint8_t original = static_cast<uint8_t>(b ^ kStuffXor);
            if (!IsStuffedByte(original)) {
                failed_ = true;
                escape_ = false;
                return false;
            }
            out.push_back(original);
            escape_ = false;
        } else if (b == kStuffEscape) {
            escape_ = true;
        } else {
            out.push_back(b);
        }
    }
    return true;
}

} // namespace quibran::wire
