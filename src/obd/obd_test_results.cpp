// Service 0x46: the test value and its limits, scaled by the unit-and-scaling identifier.
#include "obd/obd_row_decoder.h"

namespace quibran {

bool ObdRowDecoder::testResultRows() {
    // Not decoded yet: the bytes are shown.
    state_ = kDump;
    dumpRule();
    return false;
}

} // namespace quibran
