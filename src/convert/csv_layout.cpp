// FormatCsvLine: the CSV record line. The fields follow the text layout's columns, empty where
// the text layout prints spaces, and each one ends with a comma, the last one included.
#include "convert/report_line.h"

#include "convert/report_fields.h"
#include "convert/report_time.h"

namespace quibran {

namespace {

using namespace detail;

inline char* Comma(char* p) {
    *p = ',';
    return p + 1;
}

// Type, DL and St followed by their commas.
inline char* PutDl(char* p, int v) {
    return Comma(PutSmallSigned(p, v));
}

inline char* PutSt(char* p, char letter) {
    if (letter != '\0') *p++ = letter;
    return Comma(p);
}

char* PutCanFields(char* p, const CAPTURE_RECORD& r) {
    const uint8_t frame = r.bFrame;
    p = PutFixed(p, ",,"); // no break and sync fields for CAN
    if (CanIdShown(r)) {
        p = (frame & kReportCanExtended) != 0 ? PutExtendedId(p, r.dwId)
                                              : PutStandardId(p, r.dwId >> 18);
    }
    p = Comma(p);

    if (IsCanErrorFrame(frame)) {
        p = PutFixed(p, "ERROR,");
    } else if ((frame & kReportCanRemote) != 0) {
        p = PutFixed(p, "REMOTE,");
    } else {
        p = PutFixed(p, "DATA,");
    }

    p = CanDlcShown(r) ? PutDl(p, frame & 0x0F) : Comma(p);
    p = PutSt(p, CanStatusLetter(r));

    const int shown = CanShownBytes(r);
    for (int i = 0; i < shown; ++i) {
        PutHexPair(p, r.abData[i]);
        p[2] = ',';
        p += 3;
    }
    std::memcpy(p, ",,,,,,,,", 8); // the empty data fields; the rest is overwritten
    p += 8 - shown;

    if (CanCrcShown(r)) {
        p = PutHexPair(p, r.abData[9]);
        p = PutHexPair(p, r.abData[8]);
    }
    return Comma(p);
}

char* PutLinFields(char* p, const CAPTURE_RECORD& r, const LinChannelFormat& channel, bool hex) {
    const int count = r.cCount;
    const bool headerless = r.bFrame == kReportLinHeaderless;
    const uint16_t status = r.wStatus;
    const uint32_t header = r.dwId;
    const auto pid = static_cast<uint8_t>(header >> 8);

    if (!headerless && count >= -3) p = PutHexPair(p, static_cast<uint8_t>(header >> 24));
    p = Comma(p);
    if (!headerless && count >= -2) {
        if (!hex && (status & kReportLinSyncError) != 0) {
            p = PutFixed(p, "##");
        } else {
            p = PutHexPair(p, static_cast<uint8_t>(header >> 16));
        }
    }
    p = Comma(p);
    if (!headerless && count >= -1) {
        if (hex) {
            p = PutHexPair(p, pid);
        } else if ((status & kReportLinIdError) != 0) {
            p = PutFixed(p, "##");
        } else {
            p = PutHexPair(p, pid & 0x3F);
        }
    }
    p = Comma(p);

    if (count == -1) {
        p = PutFixed(p, "FRAME,");
    } else if (count < 0) {
        p = PutFixed(p, "ILLEGAL,");
    } else if (r.bFrame == kReportLinOrdinary) {
        p = PutFixed(p, "FRAME,");
    } else {
        p = Comma(p);
    }

    p = LinDlcShown(r, channel) ? PutDl(p, LinConfiguredLength(r, channel)) : Comma(p);
    p = PutSt(p, LinStatusLetter(r, channel));

    const LinShownBytes shown = LinDataBytes(r);
    const uint32_t marked = hex ? 0 : shown.error;
    for (int i = 0; i < shown.count; ++i) {
        if ((marked >> i) & 1) {
            PutFixed(p, "##");
        } else {
            PutHexPair(p, r.abData[i]);
        }
        p[2] = ',';
        p += 3;
    }
    std::memcpy(p, ",,,,,,,,", 8); // the empty data fields; the rest is overwritten
    p += 8 - shown.count;

    uint8_t checksum = 0;
    bool error = false;
    if (LinChecksum(r, checksum, error)) {
        p = error && !hex ? PutFixed(p, "##") : PutHexPair(p, checksum);
    }
    return Comma(p);
}

} // namespace

size_t FormatCsvLine(char (&out)[kReportLineCapacity], const CAPTURE_RECORD& record,
                     uint32_t previous, const ReportLineContext& context) {
    char* p = out;
    const uint8_t raw = record.bKind;
    if (raw == KIND_OVERRUN || raw == KIND_LOSTDATA) {
        p = raw == KIND_OVERRUN ? PutFixed(p, ",,OVERRUN,") : PutFixed(p, ",,LOSTDATA,");
        return static_cast<size_t>(p - out);
    }
    const uint8_t kind = NormalizeKind(raw);

    p = Comma(PutReportTime(p, record.dwTime, context.timeMode, ReportTimeStyle::Bare));
    p = Comma(
        PutReportTimeDelta(p, record.dwTime, previous, context.timeMode, ReportTimeStyle::Bare));

    // A Ch text longer than one character ends the line.
    switch (kind) {
    case KIND_CAN1:
    case KIND_CAN2:
        p = PutFixed(p, kind == KIND_CAN1 ? "1," : "2,");
        p = PutCanFields(p, record);
        break;
    case KIND_LIN1:
    case KIND_LIN2:
        p = PutFixed(p, kind == KIND_LIN1 ? "1," : "2,");
        p = PutLinFields(p, record, LinChannel(context.lin, kind), context.hex);
        break;
    case KIND_SAMPLE:
        // Empty Ch and frame fields: Ch, Br, Sy, ID, Type, DL, St, D0-D7, FC.
        p = PutFixed(p, ",,,,,,,,,,,,,,,,");
        break;
    case KIND_OVERRUN:
        return static_cast<size_t>(PutFixed(p, "OVERRUN,") - out);
    case KIND_LOSTDATA:
        return static_cast<size_t>(PutFixed(p, "LOSTDATA,") - out);
    default:
        return static_cast<size_t>(PutFixed(p, "--,") - out);
    }

    if (context.inputsPresent == 1) {
        const ReportFieldTables& tables = FieldTables();
        std::memcpy(p, InputsText4(tables, record.bInputs), 4);
        p[4] = ',';
        p += 5;
        const int16_t analog[4] = {record.sAnalog1, record.sAnalog2, record.sAnalog3,
                                   record.sAnalog4};
        for (const int16_t value : analog) {
            std::memcpy(p, AnalogText8(tables, value), 8);
            p[6] = ',';
            p += 7;
        }
    } else {
        p = PutFixed(p, ",,,,,");
    }

    p = HasTriggerMark(record, context.chunkTag) ? PutFixed(p, "T,") : Comma(p);
    return static_cast<size_t>(p - out);
}

} // namespace quibran
