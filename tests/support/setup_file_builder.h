// Builds setup file images from their parts: the signature and the three blocks, each of
// which a case may cut, drop or replace; and working copies whose every field holds a
// non-default value.
#pragma once

#include "setup/setup_image.h"
#include "support/setup_builder.h"

#include <string_view>

namespace quibran::test {

/// The 16 signature bytes: "ZEMBRIX SETUP  " and a NUL.
inline Bytes setup_signature() {
    Bytes b;
    put_text(b, "ZEMBRIX SETUP  ");
    put_u8(b, 0);
    return b;
}

/// A setup file as its stored parts; bytes() puts them together in order.
struct SetupFileParts {
    Bytes signature = setup_signature();
    Bytes main, canFrames, linFrames;
    Bytes trailer; ///< whatever follows the third block

    explicit SetupFileParts(const SetupWorkingCopies& w)
        : main(block("SUP2", bytes_of(w.main))), canFrames(block("STBC", bytes_of(w.canFrames))),
          linFrames(block("STBL", bytes_of(w.linFrames))) {}

    Bytes bytes() const {
        Bytes b = signature;
        for (const Bytes* part : {&main, &canFrames, &linFrames, &trailer})
            append(b, *part);
        return b;
    }
};

/// Working copies with every field of all three bodies scrambled by seed.
inline SetupWorkingCopies scrambled_working_copies(uint32_t seed) {
    return {scrambled_setup_main(seed), scrambled_can_frame_table(seed),
            scrambled_lin_frame_table(seed)};
}

} // namespace quibran::test
