#include "convert/obd_report.h"

#include "capture/record_format.h"
#include "convert/report_fields.h"
#include "convert/report_time.h"

#include <algorithm>
#include <fmt/format.h>

namespace quibran {

std::string ObdTimeText(uint32_t t, uint8_t mode) {
    if ((t & 0x80000000u) == 0) {
        char buf[kReportTimeRoom];
        char* end = PutReportTime(buf, t, mode, ReportTimeStyle::Bare);
        std::string s(buf, end);
        s.resize(10, ' ');
        return s;
    }
    const uint32_t v = t & 0x7FFFFFFFu;
    std::string s;
    if (mode == 4)
        s = fmt::format("{:05d}.{:04d}", v / 10000, v % 10000);
    else if (mode == 5)
        s = fmt::format("{:04d}.{:05d}", v / 100000, v % 100000);
    else if (v < 1000000000u)
        s = fmt::format("{:03d}.{:06d}", v / 1000000, v % 1000000);
    else
        s = fmt::format("{:04d}.{:05d}", v / 1000000, (v % 1000000) / 10);
    s.resize(10, ' ');
    return s;
}

std::string ObdIdText(const CAPTURE_RECORD& frame) {
    char buf[16];
    char* p = buf;
    if (!detail::CanIdShown(frame)) return std::string(10, ' ');
    if (frame.bFrame & 0x80) {
        *p++ = ' ';
        p = detail::PutExtendedId(p, frame.dwId);
        *p++ = ' ';
    } else {
        p = detail::PutSpaces(p, 6);
        p = detail::PutStandardId(p, frame.dwId >> 18);
        *p++ = ' ';
    }
    return std::string(buf, p);
}

namespace {

std::string CsvId(const CAPTURE_RECORD& frame) {
    if (!detail::CanIdShown(frame)) return {};
    return (frame.bFrame & 0x80) ? fmt::format("{:08X}", frame.dwId.value())
                                 : fmt::format("{:03X}", frame.dwId >> 18);
}

std::string CsvTime(uint32_t t, uint8_t mode) {
    char buf[kReportTimeRoom];
    return std::string(buf, PutReportTime(buf, t, mode, ReportTimeStyle::Bare));
}

std::string TextInputs(const CAPTURE_RECORD& r, const ReportLineContext& ctx) {
    if (ctx.inputsPresent != 1) return std::string(6 + 4 * 13, ' ');
    char cell[kCellTextSize];
    FormatInputs(cell, r.bInputs);
    std::string s = " " + std::string(cell) + " ";
    for (int16_t v :
         {r.sAnalog1.value(), r.sAnalog2.value(), r.sAnalog3.value(), r.sAnalog4.value()}) {
        FormatAnalog(cell, v);
        s += cell;
        s += "       ";
    }
    return s;
}

std::string CsvInputs(const CAPTURE_RECORD& r, const ReportLineContext& ctx) {
    if (ctx.inputsPresent != 1) return ",,,,,";
    char cell[kCellTextSize];
    FormatInputs(cell, r.bInputs);
    std::string s = std::string(cell) + ",";
    for (int16_t v :
         {r.sAnalog1.value(), r.sAnalog2.value(), r.sAnalog3.value(), r.sAnalog4.value()}) {
        FormatAnalog(cell, v);
        s += cell;
        s += ",";
    }
    return s;
}

std::string Direction(uint8_t d) {
    return d == kObdRequest ? "REQ" : d == kObdResponse ? "RES" : "ERR";
}

void AppendPadded(std::string& out, std::string_view text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

// "%-21s%-23s%-13s%-32s" of SID text, PID text, short name and "value unit", appended.
void AppendTextRow(std::string& s, const ObdRow& row) {
    AppendPadded(s, row.sid, 21);
    AppendPadded(s, row.pid, 23);
    AppendPadded(s, row.shortName, 13);
    const size_t start = s.size();
    s += row.value;
    s += ' ';
    s += row.unit;
    if (s.size() - start < 32) s.append(32 - (s.size() - start), ' ');
}

std::string TextRow(const ObdRow& row) {
    std::string s;
    AppendTextRow(s, row);
    return s;
}

// "%02x " of a byte.
void AppendHexByte(std::string& out, uint8_t b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
}

const char* ErrorText(uint32_t result) {
    if (result & kObdDlcError) return "OBD/CAN DLC Error";
    if (result & kObdTypeError) return "ISO-TP Type Error";
    if (result & kObdIndexError) return "ISO-TP Index Error";
    if (result & kObdErrorFrame) return "CAN Error Frame";
    if (result & kObdAckError) return "CAN ACK Error";
    if (result & kObdFormError) return "CAN Form Error";
    if (result & kObdCrcError) return "CAN CRC Error";
    return "";
}

} // namespace

void WriteObdMessageBlock(ReportWriter& w, ObdRowDecoder& decoder, const ObdMessageSlot& slot,
                          const ReportLineContext& ctx, bool csv) {
    const CAPTURE_RECORD& first = slot.firstRecord;
    std::string prefix;
    if (csv) {
        w.putText(CsvTime(first.dwTime, ctx.timeMode) + "," + CsvId(first) + ",");
        prefix = Direction(slot.direction) +
                 (slot.ecu == kObdEcuAll ? std::string(",ALL") : fmt::format(",{:02x}", slot.ecu)) +
                 fmt::format(",{}", slot.expectedLength);
    } else {
        w.putText(ObdTimeText(first.dwTime, ctx.timeMode) + ObdIdText(first));
        prefix =
            " " + Direction(slot.direction) + "  " +
            (slot.ecu == kObdEcuAll ? std::string("ALL  ") : fmt::format(" {:02x}  ", slot.ecu)) +
            fmt::format("{:4d}  ", slot.expectedLength);
    }
    const std::string later = csv ? ",,,," : std::string(37, ' ');
    // The first frame's inputs: on every CSV row, after the first text row.
    const std::string inputs = csv ? CsvInputs(first, ctx) : TextInputs(first, ctx);
    std::string line;
    bool firstRow = true;
    decoder.begin(slot);
    for (;;) {
        const uint8_t r = decoder.step();
        if (r & kObdRowReady) {
            const ObdRow& row = decoder.row();
            line = prefix;
            if (csv) {
                for (const std::string* field :
                     {&row.sid, &row.pid, &row.shortName, &row.value, &row.unit}) {
                    line += ',';
                    line += *field;
                }
                line += ',';
                line += inputs;
            } else {
                AppendTextRow(line, row);
                if (firstRow) line += inputs;
            }
            w.putText(line);
            firstRow = false;
        }
        decoder.clearRow();
        if (r & kObdFinished) {
            if (r & kObdLengthError) {
                w.endLine();
                if (csv)
                    w.putText(",,,,,Message Length Error,,,,");
                else
                    w.putText(later + TextRow(ObdRow{"Message Length Error", {}, {}, {}, {}}));
            }
            return;
        }
        w.endLine();
        prefix = later;
    }
}

void WriteObdErrorRow(ReportWriter& w, const CAPTURE_RECORD& frame, uint32_t result,
                      const ReportLineContext& ctx, bool csv) {
    const int count = std::clamp<int>(frame.cCount, 0, static_cast<int>(sizeof frame.abData));
    const std::string text = ErrorText(result);
    if (csv) {
        w.putText(CsvTime(frame.dwTime, ctx.timeMode) + "," + CsvId(frame) + ",,,," + text +
                  ",,ERR_DUMP,");
    } else {
        w.putText(ObdTimeText(frame.dwTime, ctx.timeMode) + ObdIdText(frame) +
                  fmt::format("{:>17}{:<21}{:>23}{:<13}", "", text, "", "ERR_DUMP"));
    }
    std::string dump;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % 8 == 0) {
            w.putText(dump);
            dump.clear();
            w.endLine();
            if (csv)
                w.putText(",,,,,,,ERR_DUMP,");
            else
                w.putText(std::string(20 + 17 + 21 + 23, ' ') + "ERR_DUMP     ");
        }
        AppendHexByte(dump, frame.abData[i]);
    }
    w.putText(dump);
}

void WriteObdLostDataRow(ReportWriter& w, const CAPTURE_RECORD& record,
                         const ReportLineContext& ctx, bool csv) {
    const bool overrun = NormalizeKind(record.bKind) == KIND_OVERRUN;
    const char* text = overrun ? "Overrun" : "Lost Data";
    if (csv) {
        w.putText(CsvTime(record.dwTime, ctx.timeMode) + ",," + ",,," + text + ",,,");
    } else {
        w.putText(ObdTimeText(record.dwTime, ctx.timeMode) + std::string(10, ' ') +
                  fmt::format("{:>17}{:<21}{:>23}{:<13}", "", text, "", ""));
    }
}

} // namespace quibran
