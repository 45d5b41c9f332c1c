// Builds capture data file images: the magic, chunks, records.
#pragma once

#include "byte_builder.h"
#include "capture/capture_record.h"
#include "capture/chunk_walk.h"
#include "setup/device_info_records.h"
#include "temp_dir.h"

#include <string_view>
#include <vector>

namespace quibran::test {

inline void put_magic(Bytes& b) {
    put_bytes(b, kCaptureMagic, kCaptureMagicSize);
}

inline void put_chunk(Bytes& b, std::string_view tag, const Bytes& payload) {
    put_text(b, tag.substr(0, 4));
    put_u32_le(b, static_cast<uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
}

inline Bytes records_payload(const std::vector<CAPTURE_RECORD>& records) {
    Bytes p;
    for (const auto& r : records)
        put_record(p, r);
    return p;
}

inline Bytes dinf_payload(const DeviceInfoBlock& block) {
    Bytes p;
    put_record(p, block);
    return p;
}

/// magic, "DINF" (when given) and one data chunk with the records.
inline Bytes make_capture_file(const std::vector<CAPTURE_RECORD>& records,
                               const DeviceInfoBlock* dinf = nullptr,
                               std::string_view dataTag = "MDCL") {
    Bytes b;
    put_magic(b);
    if (dinf != nullptr) put_chunk(b, "DINF", dinf_payload(*dinf));
    put_chunk(b, dataTag, records_payload(records));
    return b;
}

} // namespace quibran::test
