#include "capture/record_cell.h"

#include "capture/digit_tables.h"

#include <array>
#include <cstring>

namespace quibran {

namespace detail {
namespace {

// CAN frame flags (bFrame) and status bits (wStatus).
constexpr uint8_t kCanExtended = 0x80;
constexpr uint8_t kCanRemote = 0x40;
constexpr uint8_t kCanDetail = 0x20;
constexpr uint8_t kCanErrorFrame = 0x30; // detail and error bits both set
constexpr uint16_t kCanWatchCrcMark = 0x0001;
constexpr uint16_t kCanFormError = 0x0080;
constexpr uint16_t kCanCrcError = 0x0100;
constexpr uint16_t kCanErrorBits = 0x0380; // form, CRC and ACK error
constexpr uint16_t kCanStdIdComplete = 0x0400;
constexpr uint16_t kCanExtIdComplete = 0x0800;
constexpr uint16_t kCanDlcComplete = 0x1000;
constexpr uint16_t kCanDataComplete = 0x2000;
constexpr uint16_t kCanCrcComplete = 0x4000;

// LIN record forms (bFrame) and status bits (wStatus).
constexpr uint8_t kLinOrdinary = 0;
constexpr uint8_t kLinHeaderless = 2;
constexpr uint16_t kLinSyncError = 0x0001;
constexpr uint16_t kLinIdError = 0x0002;
constexpr int kLinFrameStatusShift = 11; // bits 15-11: B, S, P, C, L
constexpr unsigned kLinStatusB = 0x01;
constexpr unsigned kLinStatusS = 0x02;
constexpr unsigned kLinStatusP = 0x04;
constexpr unsigned kLinStatusC = 0x08;
constexpr unsigned kLinStatusL = 0x10;
// Break, sync and protected identifier (-3, -2, -1) received, no response.
constexpr int kLinBreakOnly = -3;
constexpr int kLinBreakSync = -2;
constexpr int kLinHeaderOnly = -1;
// The response bytes fill abData; a larger count points past the record's data.
constexpr int kLinMaxCount = static_cast<int>(sizeof(CAPTURE_RECORD::abData));

constexpr uint16_t kTriggerMarkStatus = 0x0080; // MONC data
constexpr uint8_t kTriggerMarkInputs = 0x80;    // MDCL data

inline char* PutHex2(char* p, uint8_t v) {
    std::memcpy(p, &kHexPairs[static_cast<size_t>(v) * 2], 2);
    return p + 2;
}

/// "%02X" of v, or "(%02X)" when marked.
inline char* PutHexByte(char* p, uint8_t v, bool marked) {
    if (!marked) return PutHex2(p, v);
    *p++ = '(';
    p = PutHex2(p, v);
    *p++ = ')';
    return p;
}

/// "%0<width>X" of v, width at most 8.
inline char* PutHex(char* p, uint32_t v, int width) {
    int digits = 1;
    while (digits < 8 && (v >> (4 * digits)) != 0)
        ++digits;
    const int n = digits > width ? digits : width;
    for (int i = n - 1; i >= 0; --i)
        *p++ = "0123456789ABCDEF"[(v >> (4 * i)) & 15];
    return p;
}

/// "%01d" of a value in -128 ... 127.
inline char* PutSmallDecimal(char* p, int v) {
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

inline size_t Finish(char (&out)[kCellTextSize], const char* end) {
    const auto n = static_cast<size_t>(end - out);
    out[n] = '\0';
    return n;
}

inline size_t Empty(char (&out)[kCellTextSize]) {
    out[0] = '\0';
    return 0;
}

template <size_t N>
inline size_t Text(char (&out)[kCellTextSize], const char (&text)[N]) {
    static_assert(N <= kCellTextSize);
    std::memcpy(out, text, N);
    return N - 1;
}

} // namespace

char CanStatusLetter(const CAPTURE_RECORD& r) {
    const uint8_t frame = r.bFrame;
    const uint16_t status = r.wStatus;
    if ((frame & kCanDetail) == 0) return 'G';
    if ((frame & kCanErrorFrame) == kCanErrorFrame) return 'E';
    if ((status & kCanErrorBits) == 0) return 'G';
    if (status & kCanFormError) return 'F';
    if (status & kCanCrcError) return 'C';
    return 'A';
}

char LinStatusLetter(const CAPTURE_RECORD& r, const LinChannelFormat& channel) {
    const int count = r.cCount;
    const uint8_t form = r.bFrame;
    if (form == kLinHeaderless) return '\0';
    const unsigned e = static_cast<unsigned>(r.wStatus.value()) >> kLinFrameStatusShift;
    if ((e == 0 || e == kLinStatusL) && count == kLinHeaderOnly) return 'R';
    if (e & kLinStatusB) return 'B';
    if (e & kLinStatusS) return 'S';
    if (e & kLinStatusP) return 'P';
    if (count <= 0) return '\0';
    if ((e & kLinStatusL) && channel.frameEndMode == 1) return 'L';
    if (e & kLinStatusC) return 'C';
    if (e == 0 && form == kLinOrdinary) return 'G';
    return '\0';
}

namespace {

size_t FormatChannel(char (&out)[kCellTextSize], uint8_t kind, CellVariant variant) {
    switch (kind) {
    case KIND_CAN1:
    case KIND_LIN1:
        return Text(out, "1");
    case KIND_CAN2:
    case KIND_LIN2:
        return Text(out, "2");
    case KIND_SAMPLE:
        return Empty(out);
    case KIND_OVERRUN:
        return variant == CellVariant::WatchList ? Text(out, "-") : Text(out, "OVERRUN");
    case KIND_LOSTDATA:
        return variant == CellVariant::WatchList ? Text(out, "-") : Text(out, "LOSTDATA");
    default:
        return Text(out, "-");
    }
}

size_t FormatCanCell(char (&out)[kCellTextSize], int column, const CAPTURE_RECORD& r,
                     CellVariant variant) {
    const uint8_t frame = r.bFrame;
    const bool detailInfo = (frame & kCanDetail) != 0;
    const bool errorFrame = (frame & kCanErrorFrame) == kCanErrorFrame;
    const bool extended = (frame & kCanExtended) != 0;
    const uint16_t status = r.wStatus;
    char* p = out;
    switch (column) {
    case kColId: {
        const uint16_t idComplete = extended ? kCanExtIdComplete : kCanStdIdComplete;
        if (errorFrame && (status & idComplete) == 0) return Text(out, " ");
        const uint32_t id = r.dwId;
        // Standard identifiers sit in the base-identifier bits 28-18; stray bits above them
        // show as a fourth digit rather than being hidden.
        p = extended ? PutHex(p, id, 8) : PutHex(p, id >> 18, 3);
        return Finish(out, p);
    }
    case kColType:
        if (errorFrame) return Text(out, "ERROR");
        if (frame & kCanRemote) return Text(out, "REMOTE");
        return Text(out, "DATA");
    case kColDl:
        if (errorFrame && (status & kCanDlcComplete) == 0) return Empty(out);
        return Finish(out, PutSmallDecimal(p, frame & 0x0F));
    case kColSt:
        out[0] = CanStatusLetter(r);
        out[1] = '\0';
        return 1;
    case kColFc:
        if (!detailInfo || (errorFrame && (status & kCanCrcComplete) == 0)) return Empty(out);
        if (variant == CellVariant::WatchList && (status & kCanWatchCrcMark) != 0) {
            return Finish(out, PutHexByte(p, r.abData[9], true));
        }
        p = PutHex2(p, r.abData[9]);
        *p++ = ' ';
        p = PutHex2(p, r.abData[8]);
        return Finish(out, p);
    default:
        if (column >= kColD0 && column <= kColD7) {
            if (errorFrame && (status & kCanDataComplete) == 0) return Empty(out);
            const int pos = column - kColD0;
            if (pos >= r.cCount) return Empty(out);
            return Finish(out, PutHex2(p, r.abData[pos]));
        }
        return Empty(out); // Break and Sync belong to LIN
    }
}

size_t FormatLinCell(char (&out)[kCellTextSize], int column, const CAPTURE_RECORD& r,
                     const LinChannelFormat& channel) {
    const int count = r.cCount;
    const uint8_t form = r.bFrame;
    const bool headerless = form == kLinHeaderless;
    const uint16_t status = r.wStatus;
    const uint32_t header = r.dwId;
    const auto pid = static_cast<uint8_t>(header >> 8);
    const auto sync = static_cast<uint8_t>(header >> 16);
    const auto breakField = static_cast<uint8_t>(header >> 24);
    char* p = out;
    switch (column) {
    case kColBreak:
        if (headerless || count < kLinBreakOnly) return Empty(out);
        return Finish(out, PutHex2(p, breakField));
    case kColSync:
        if (headerless || count < kLinBreakSync) return Empty(out);
        return Finish(out, PutHexByte(p, sync, (status & kLinSyncError) != 0));
    case kColId:
        if (headerless || count < kLinHeaderOnly) return Empty(out);
        p = PutHexByte(p, pid & 0x3F, (status & kLinIdError) != 0);
        std::memcpy(p, " [ ", 3);
        p = PutHex2(p + 3, pid);
        std::memcpy(p, " ]", 2);
        return Finish(out, p + 2);
    case kColType:
        if (count == kLinHeaderOnly) return Text(out, "FRAME");
        if (count < kLinHeaderOnly) return Text(out, "ILLEGAL");
        return form == kLinOrdinary ? Text(out, "FRAME") : Empty(out);
    case kColDl:
        if (channel.frameEndMode != 1 || count < kLinHeaderOnly || form != kLinOrdinary) {
            return Empty(out);
        }
        return Finish(out, PutSmallDecimal(p, channel.dataLength[pid & 0x3F]));
    case kColSt: {
        const char letter = LinStatusLetter(r, channel);
        out[0] = letter;
        out[1] = '\0';
        return letter == '\0' ? 0 : 1;
    }
    case kColFc: {
        // The checksum is the last response byte; a count beyond the data field has none.
        if (count < 2 || headerless || count > kLinMaxCount) return Empty(out);
        const int errorBit = count + 1;
        const bool error = errorBit < 16 && ((status >> errorBit) & 1) != 0;
        return Finish(out, PutHexByte(p, r.abData[count - 1], error));
    }
    default:
        if (column >= kColD0 && column <= kColD7) {
            if (count <= 0) return Empty(out);
            const int pos = column - kColD0;
            const int n = headerless ? count : (count == 1 ? 1 : count - 1);
            if (pos >= n) return Empty(out);
            const int errorBit = (headerless ? 0 : 2) + pos;
            return Finish(out, PutHexByte(p, r.abData[pos], ((status >> errorBit) & 1) != 0));
        }
        return Empty(out);
    }
}

} // namespace
} // namespace detail

char RecordStatusLetter(const CAPTURE_RECORD& record, const CAPTURE_FORMAT_CONTEXT& context) {
    const uint8_t kind = NormalizeKind(record.bKind);
    if (record.bKind == KIND_OVERRUN || record.bKind == KIND_LOSTDATA) return '\0';
    if (IsCanKind(kind)) return detail::CanStatusLetter(record);
    if (IsLinKind(kind))
        return detail::LinStatusLetter(record, context.lin[kind == KIND_LIN2 ? 1 : 0]);
    return '\0';
}

std::string_view FrameListColumnTitle(int column, bool delta) {
    static constexpr std::string_view kTitles[kFrameListColumnCount] = {
        "Time", "Ch",    "Break",      "Sync",       "ID",         "Type",       "DL", "St",
        "D0",   "D1",    "D2",         "D3",         "D4",         "D5",         "D6", "D7",
        "FC",   "I1234", "Analog ch1", "Analog ch2", "Analog ch3", "Analog ch4", "TRG"};
    if (column < 0 || column >= kFrameListColumnCount) return {};
    if (column == kColTime && delta) return "deltaT";
    return kTitles[column];
}

size_t FormatRecordCell(char (&out)[kCellTextSize], int column, const CAPTURE_RECORD& record,
                        uint32_t previous, const CAPTURE_FORMAT_CONTEXT& context) {
    const bool watch = context.variant == CellVariant::WatchList;
    // An overrun or lost-data marker without a valid sample carries nothing but its kind.
    if (record.bKind == KIND_OVERRUN || record.bKind == KIND_LOSTDATA) {
        if (column == kColCh) return detail::FormatChannel(out, record.bKind, context.variant);
        return detail::Empty(out);
    }
    const uint8_t kind = NormalizeKind(record.bKind);
    switch (column) {
    case kColTime:
        if (context.delta && !watch) {
            return FormatTimeDelta(out, record.dwTime, previous, context.timeMode);
        }
        return FormatTimeStamp(out, record.dwTime, context.timeMode);
    case kColCh:
        return detail::FormatChannel(out, kind, context.variant);
    case kColInputs:
        if (context.inputsPresent != 1) return detail::Empty(out);
        return FormatInputs(out, record.bInputs);
    case kColAnalog1:
        if (context.inputsPresent != 1) return detail::Empty(out);
        return FormatAnalog(out, record.sAnalog1);
    case kColAnalog2:
        if (context.inputsPresent != 1) return detail::Empty(out);
        return FormatAnalog(out, record.sAnalog2);
    case kColAnalog3:
        if (context.inputsPresent != 1) return detail::Empty(out);
        return FormatAnalog(out, record.sAnalog3);
    case kColAnalog4:
        if (context.inputsPresent != 1) return detail::Empty(out);
        return FormatAnalog(out, record.sAnalog4);
    case kColTrg: {
        if (watch) return detail::Empty(out);
        bool mark = false;
        if (context.chunkTag == FourCc("MDCL")) {
            mark = (record.bInputs & detail::kTriggerMarkInputs) != 0;
        } else if (context.chunkTag == FourCc("MONC")) {
            mark = (record.wStatus & detail::kTriggerMarkStatus) != 0;
        }
        return mark ? detail::Text(out, "T") : detail::Empty(out);
    }
    case kColBreak:
    case kColSync:
    case kColSt:
        if (watch) return detail::Empty(out);
        break;
    default:
        break;
    }
    if (column < kColBreak || column > kColFc) return detail::Empty(out);
    if (IsCanKind(kind)) return detail::FormatCanCell(out, column, record, context.variant);
    if (IsLinKind(kind)) {
        return detail::FormatLinCell(out, column, record, context.lin[kind == KIND_LIN2 ? 1 : 0]);
    }
    return detail::Empty(out);
}

} // namespace quibran
