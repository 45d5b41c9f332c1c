// The value rows of the PIDs that start with a support byte or carry several values.
#include "obd/obd_row_decoder.h"

namespace quibran {

bool ObdRowDecoder::pidRowsExtended(uint8_t) {
    // Not decoded yet: the bytes are shown.
    state_ = kDump;
    dumpRule();
    return false;
}

} // namespace quibran
