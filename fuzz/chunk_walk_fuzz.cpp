// Capture data file images: the chunk walk, validation with the full device information
// decoder, loading into a cursor of its own (view and walk slots) with the capture reader's
// extractor, and the cell texts of every record walked.
#include "capture/capture_cursor.h"
#include "capture/capture_file.h"
#include "capture/capture_record.h"
#include "capture/chunk_walk.h"
#include "capture/record_cell.h"
#include "setup/setup_blocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace quibran;

// At most this many records get their cells formatted (a 64 KiB image holds 2046); the walk
// itself always runs to its end.
constexpr uint32_t kMaxFormattedRecords = 4096;

void FormatRow(const CAPTURE_RECORD& record, uint32_t previous,
               const CAPTURE_FORMAT_CONTEXT& context) {
    for (int column = 0; column < kFrameListColumnCount; ++column) {
        char out[kCellTextSize];
        std::memset(out, 0x5A, sizeof out);
        const size_t n = FormatRecordCell(out, column, record, previous, context);
        // A cell text always fits its buffer with its NUL, and the length returned is its own.
        if (n >= kCellTextSize || out[n] != '\0' || std::strlen(out) != n) __builtin_trap();
    }
}

// The cursor must stay on whole records inside the data chunk.
void CheckInside(const CaptureCursor& cursor, const uint8_t* p) {
    if (p < cursor.areaStart || p + kCaptureRecordSize > cursor.areaEnd ||
        (p - cursor.areaStart) % kCaptureRecordSize != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> image{data, size};

    size_t chunks = 0;
    uint32_t sum = 0;
    const bool walked = WalkChunks(image, [&](uint32_t tag, std::span<const uint8_t> payload) {
        // Touch both ends of the payload so that a payload reaching past the image shows.
        ++chunks;
        sum += tag;
        if (!payload.empty()) sum += payload.front() + payload.back();
    });
    (void)walked;
    (void)chunks;
    (void)sum;

    DeviceInfoChunk current = DefaultDeviceInfoChunk();
    const bool valid = ValidateCaptureImage(image, current);

    CaptureState viewState;
    CaptureState walkState;
    uint32_t published = 0;
    CCapture capture(viewState, walkState, &published);

    const int viewLoaded = capture.LoadView(data, size);
    if (viewLoaded != 0) {
        const uint32_t n = capture.viewRecordCount();
        if (published != n) __builtin_trap();
        if (n != 0) {
            CheckInside(capture.view(), capture.viewRecord(0));
            CheckInside(capture.view(), capture.viewRecord(n - 1));
            (void)RecordAt(capture.viewRecord(n - 1));
        }
    }

    const int loaded = capture.LoadSequential(data, size);
    // Both accept exactly the files that walk cleanly and have a data chunk.
    if ((loaded != 0) != valid || viewLoaded != loaded) __builtin_trap();
    if (loaded == 0) return 0;

    const CaptureCursor& cursor = capture.sequential();
    const uint32_t count = capture.sequentialRecordCount();
    const CAPTURE_FORMAT_CONTEXT absolute = MakeFormatContext(cursor, false);
    const CAPTURE_FORMAT_CONTEXT delta = MakeFormatContext(cursor, true);

    const uint8_t* position = walkState.current;
    if (count == 0) {
        // Nothing to walk: the cursor reports no next record.
        if (capture.NextIfAny(position) != 0) __builtin_trap();
        return 0;
    }
    uint32_t walkedRecords = 0;
    uint32_t previous = kNoPreviousTime;
    do {
        CheckInside(cursor, position);
        if (++walkedRecords > count) __builtin_trap(); // a walk visits each record once
        const CAPTURE_RECORD record = RecordAt(position);
        if (walkedRecords <= kMaxFormattedRecords) {
            FormatRow(record, previous, absolute);
            FormatRow(record, previous, delta);
        }
        previous = record.dwTime;
    } while (capture.NextIfAny(position) != 0);
    if (walkedRecords != count) __builtin_trap();
    return 0;
}
