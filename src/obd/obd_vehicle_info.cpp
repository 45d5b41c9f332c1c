// Service 0x49: vehicle information by ITID.
#include "obd/obd_row_decoder.h"

namespace quibran {

bool ObdRowDecoder::vehicleInfoRows() {
    // Not decoded yet: the bytes are shown.
    state_ = kDump;
    dumpRule();
    return false;
}

} // namespace quibran
