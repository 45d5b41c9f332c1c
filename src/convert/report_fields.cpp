#include "convert/report_fields.h"

namespace quibran::detail {

namespace {

ReportFieldTables BuildFieldTables() {
    ReportFieldTables t{};
    char cell[kCellTextSize];
    for (int d = -999; d <= 999; ++d) {
        // 10 * d lies in the int16 range and rounds to exactly d tenths of a volt.
        const size_t n = FormatAnalog(cell, static_cast<int16_t>(10 * d));
        char* entry = t.analog[d + 999];
        std::memset(entry, ' ', sizeof t.analog[0]);
        std::memcpy(entry, cell, n < 6 ? n : 6);
    }
    for (unsigned i = 0; i < 16; ++i) {
        FormatInputs(cell, static_cast<uint8_t>(i << 1));
        std::memcpy(t.inputs[i], cell, 4);
    }
    return t;
}

} // namespace

const ReportFieldTables& FieldTables() {
    static const ReportFieldTables tables = BuildFieldTables();
    return tables;
}

} // namespace quibran::detail
