// FormatTextLine: the fixed-width record line of the text report. Each column is written at
// its full width; a value wider than its column (a DLC above 9, a standard identifier with
// stray high bits, a garbled time stamp) widens the line as printf would.
#include "convert/report_line.h"

#include "convert/report_fields.h"
#include "convert/report_time.h"

namespace quibran {

namespace {

using namespace detail;

// Widths of the frame columns: ID, TYPE, DLC, ST, DATA, FC.
constexpr size_t kIdWidth = 10;
constexpr size_t kTypeWidth = 7;
constexpr size_t kDlcWidth = 4;
constexpr size_t kStWidth = 3;
constexpr size_t kDataWidth = 16;
constexpr size_t kFcWidth = 5;
constexpr size_t kFrameWidth = kIdWidth + kTypeWidth + kDlcWidth + kStWidth + kDataWidth + kFcWidth;
// I1234 and the four analog columns.
constexpr size_t kInputsWidth = 6 + 4 * 13;

/// " %01d  " of a DLC or configured data length.
inline char* PutDlc(char* p, int v) {
    *p++ = ' ';
    p = PutSmallSigned(p, v);
    *p++ = ' ';
    *p++ = ' ';
    return p;
}

/// The status letter and two spaces, or three spaces.
inline char* PutStatus(char* p, char letter) {
    p[0] = letter == '\0' ? ' ' : letter;
    p[1] = ' ';
    p[2] = ' ';
    return p + kStWidth;
}

char* PutCanColumns(char* p, const CAPTURE_RECORD& r) {
    const uint8_t frame = r.bFrame;
    if (!CanIdShown(r)) {
        p = PutSpaces(p, kIdWidth);
    } else if ((frame & kReportCanExtended) != 0) {
        *p++ = ' ';
        p = PutExtendedId(p, r.dwId);
        *p++ = ' ';
    } else {
        p = PutSpaces(p, 6);
        p = PutStandardId(p, r.dwId >> 18);
        *p++ = ' ';
    }

    if (IsCanErrorFrame(frame)) {
        p = PutFixed(p, "ERROR  ");
    } else if ((frame & kReportCanRemote) != 0) {
        p = PutFixed(p, "REMOTE ");
    } else {
        p = PutFixed(p, "DATA   ");
    }

    p = CanDlcShown(r) ? PutDlc(p, frame & 0x0F) : PutSpaces(p, kDlcWidth);
    p = PutStatus(p, CanStatusLetter(r));

    PutSpaces(p, kDataWidth);
    const int shown = CanShownBytes(r);
    for (int i = 0; i < shown; ++i)
        PutHexPair(p + 2 * i, r.abData[i]);
    p += kDataWidth;

    if (CanCrcShown(r)) {
        *p++ = ' ';
        p = PutHexPair(p, r.abData[9]);
        p = PutHexPair(p, r.abData[8]);
    } else {
        p = PutSpaces(p, kFcWidth);
    }
    return p;
}

char* PutLinColumns(char* p, const CAPTURE_RECORD& r, const LinChannelFormat& channel, bool hex) {
    const int count = r.cCount;
    const bool headerless = r.bFrame == kReportLinHeaderless;
    const uint16_t status = r.wStatus;
    const uint32_t header = r.dwId;
    const auto pid = static_cast<uint8_t>(header >> 8);

    // ID: break, sync and identifier sub-fields.
    if (headerless || count < -3) {
        p = PutSpaces(p, 4);
    } else {
        *p++ = ' ';
        p = PutHexPair(p, static_cast<uint8_t>(header >> 24));
        *p++ = '-';
    }
    if (headerless || count < -2) {
        p = PutSpaces(p, 3);
    } else {
        if (!hex && (status & kReportLinSyncError) != 0) {
            p = PutFixed(p, "##");
        } else {
            p = PutHexPair(p, static_cast<uint8_t>(header >> 16));
        }
        *p++ = '-';
    }
    if (headerless || count < -1) {
        p = PutSpaces(p, 3);
    } else {
        if (hex) {
            p = PutHexPair(p, pid);
        } else if ((status & kReportLinIdError) != 0) {
            p = PutFixed(p, "##");
        } else {
            p = PutHexPair(p, pid & 0x3F);
        }
        *p++ = ' ';
    }

    if (count == -1) {
        p = PutFixed(p, "FRAME  ");
    } else if (count < 0) {
        p = PutFixed(p, "ILLEGAL");
    } else if (r.bFrame == kReportLinOrdinary) {
        p = PutFixed(p, "FRAME  ");
    } else {
        p = PutSpaces(p, kTypeWidth);
    }

    p = LinDlcShown(r, channel) ? PutDlc(p, LinConfiguredLength(r, channel))
                                : PutSpaces(p, kDlcWidth);
    p = PutStatus(p, LinStatusLetter(r, channel));

    PutSpaces(p, kDataWidth);
    const LinShownBytes shown = LinDataBytes(r);
    const uint32_t marked = hex ? 0 : shown.error;
    for (int i = 0; i < shown.count; ++i) {
        if ((marked >> i) & 1) {
            PutFixed(p + 2 * i, "##");
        } else {
            PutHexPair(p + 2 * i, r.abData[i]);
        }
    }
    p += kDataWidth;

    uint8_t checksum = 0;
    bool error = false;
    if (!LinChecksum(r, checksum, error)) {
        p = PutSpaces(p, kFcWidth);
    } else if (error && !hex) {
        p = PutFixed(p, " ##  ");
    } else {
        *p++ = ' ';
        p = PutHexPair(p, checksum);
        p = PutSpaces(p, 2);
    }
    return p;
}

} // namespace

size_t FormatTextLine(char (&out)[kReportLineCapacity], const CAPTURE_RECORD& record,
                      uint32_t previous, const ReportLineContext& context) {
    char* p = out;
    const uint8_t raw = record.bKind;
    if (raw == KIND_OVERRUN || raw == KIND_LOSTDATA) {
        p = PutSpaces(p, 12);
        p = raw == KIND_OVERRUN ? PutFixed(p, "OVERRUN") : PutFixed(p, "LOSTDATA");
        return static_cast<size_t>(p - out);
    }
    const uint8_t kind = NormalizeKind(raw);

    p = context.relative
            ? PutReportTimeDelta(p, record.dwTime, previous, context.timeMode,
                                 ReportTimeStyle::Padded)
            : PutReportTime(p, record.dwTime, context.timeMode, ReportTimeStyle::Padded);

    switch (kind) {
    case KIND_CAN1:
    case KIND_LIN1:
        p = PutFixed(p, " 1");
        break;
    case KIND_CAN2:
    case KIND_LIN2:
        p = PutFixed(p, " 2");
        break;
    case KIND_SAMPLE:
        p = PutSpaces(p, 2);
        break;
    default:
        p = PutFixed(p, "--");
        break;
    }

    if (IsCanKind(kind)) {
        p = PutCanColumns(p, record);
    } else if (IsLinKind(kind)) {
        p = PutLinColumns(p, record, LinChannel(context.lin, kind), context.hex);
    } else {
        p = PutSpaces(p, kFrameWidth);
    }

    if (context.inputsPresent == 1) {
        const ReportFieldTables& tables = FieldTables();
        *p = ' ';
        std::memcpy(p + 1, InputsText4(tables, record.bInputs), 4);
        p[5] = ' ';
        p += 6;
        const int16_t analog[4] = {record.sAnalog1, record.sAnalog2, record.sAnalog3,
                                   record.sAnalog4};
        for (const int16_t value : analog) {
            // Eight bytes from the table (the text and two spaces), then the other five.
            std::memcpy(p, AnalogText8(tables, value), 8);
            std::memcpy(p + 8, kReportSpaces, 5);
            p += 13;
        }
    } else {
        p = PutSpaces(p, kInputsWidth);
    }

    p = HasTriggerMark(record, context.chunkTag) ? PutFixed(p, " T ") : PutSpaces(p, 3);
    return static_cast<size_t>(p - out);
}

} // namespace quibran
