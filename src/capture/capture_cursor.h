// The capture cursor: reads the records of a loaded capture data file image in place, without
// owning or copying the image. Two global instances exist: ViewCapture for the views (random
// access by index) and ConversionCapture for the conversion worker (a walk record by record).
//
// Threads: ViewCapture and the view state are used on the user-interface thread only. A
// conversion cursor is loaded and walked on its worker thread; another thread may only stop
// the walk with RequestStop (one atomic store of the record bytes, read at every step).
#pragma once

#include "capture/record_cell.h"
#include "setup/device_info_records.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quibran {

struct CaptureState {
    DeviceInfoBlock deviceInfo{};         ///< extracted from the file's "DINF" chunk
    std::atomic<uint32_t> recordBytes{0}; ///< payload of the data chunk; 0 also stops a walk
    const uint8_t* start = nullptr;
    const uint8_t* limit = nullptr;   ///< where a walk stops; the start for a loaded file
    const uint8_t* current = nullptr; ///< index 0 of the list and the position of a walk
};

struct CaptureCursor {
    CaptureState* state = nullptr;
    const uint8_t* areaStart = nullptr; ///< first record; null when nothing is loaded
    const uint8_t* areaEnd = nullptr;   ///< one past the last whole record
    uint32_t dataTag = 0;               ///< "MONC" or "MDCL"
    uint8_t inputsPresent = 0;          ///< 1: the capture carries analog and digital inputs
};

class CCapture {
public:
    /// viewState serves slot 1, sequentialState slot 2; a view load publishes its record
    /// count to publishedCount when one is given.
    CCapture(CaptureState& viewState, CaptureState& sequentialState,
             uint32_t* publishedCount = nullptr);
    virtual ~CCapture();
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    // Slot 1: the views.
    int LoadView(const uint8_t* image, size_t size);
    void SetViewIndex(int64_t i);
    const CaptureCursor& view() const { return view_; }
    uint32_t viewRecordCount() const { return view_.state->recordBytes.load() / 32; }
    /// Record i counted from the view's current record.
    const uint8_t* viewRecord(uint32_t i) const { return view_.state->current + size_t{i} * 32; }

    // Slot 2: the conversion walk.
    int LoadSequential(const uint8_t* image, size_t size);
    void SetSequentialIndex(int64_t i);
    /// Steps position to the next record; 0 (position unchanged) when the walk ends.
    int Next(const uint8_t*& position) const;
    /// 0 when the record bytes are 0 (nothing loaded, or a stop was requested), else Next.
    int NextIfAny(const uint8_t*& position) const;
    /// Stops a running walk after its current record; safe from any thread.
    void RequestStop() { sequential_.state->recordBytes.store(0); }
    const CaptureCursor& sequential() const { return sequential_; }
    uint32_t sequentialRecordCount() const { return sequential_.state->recordBytes.load() / 32; }

private:
    int Load(CaptureCursor& cursor, const uint8_t* image, size_t size, bool view);
    void SetIndex(CaptureCursor& cursor, int64_t i, bool view);

    CaptureCursor view_;
    CaptureCursor sequential_;
    uint32_t* publishedCount_;
};

/// The formatting context of a loaded cursor: time-stamp mode and LIN settings from its device
/// information, inputs flag and data tag from the cursor.
CAPTURE_FORMAT_CONTEXT MakeFormatContext(const CaptureCursor& cursor, bool delta = false,
                                         CellVariant variant = CellVariant::FrameList);

/// The state records of the two global cursors.
extern CaptureState ViewCaptureState;
extern CaptureState ConversionCaptureState;
/// Record count of the capture in the views (frame list item count, status texts).
extern uint32_t ViewRecordCount;
extern CCapture ViewCapture;
extern CCapture ConversionCapture;

} // namespace quibran
