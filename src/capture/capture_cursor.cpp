#include "capture/capture_cursor.h"

#include "capture/chunk_walk.h"
#include "setup/device_info_codec.h"

#include <algorithm>

namespace quibran {

CaptureState ViewCaptureState;
CaptureState ConversionCaptureState;
uint32_t ViewRecordCount = 0;
CCapture ViewCapture(ViewCaptureState, ConversionCaptureState, &ViewRecordCount);
CCapture ConversionCapture(ViewCaptureState, ConversionCaptureState);

CCapture::CCapture(CaptureState& viewState, CaptureState& sequentialState, uint32_t* publishedCount)
    : publishedCount_(publishedCount) {
    view_.state = &viewState;
    sequential_.state = &sequentialState;
}

CCapture::~CCapture() = default;

int CCapture::Load(CaptureCursor& cursor, const uint8_t* image, size_t size, bool view) {
    CaptureState& st = *cursor.state;
    st.recordBytes.store(0);
    st.start = st.limit = st.current = nullptr;
    cursor.areaStart = cursor.areaEnd = nullptr;
    cursor.dataTag = 0;
    cursor.inputsPresent = 0;
    SetCursorDefaults(st.deviceInfo);
    if (view && publishedCount_ != nullptr) *publishedCount_ = 0;
    if (image == nullptr) return 0;

    const bool walked = WalkChunks({image, size}, [&](uint32_t tag, std::span<const uint8_t> p) {
        if (IsDataTag(tag)) {
            // A later data chunk replaces an earlier one; bytes beyond the last whole record
            // are never read.
            const size_t whole = p.size() / 32 * 32;
            cursor.areaStart = p.data();
            cursor.areaEnd = p.data() + whole;
            st.recordBytes.store(static_cast<uint32_t>(whole));
            st.start = st.limit = p.data();
            SetIndex(cursor, 0, view);
            cursor.dataTag = tag;
        } else if (tag == kTagDinf) {
            (void)ExtractCaptureDeviceInfo(st.deviceInfo, {p.data(), p.size()});
            cursor.inputsPresent = st.deviceInfo.setup.idEntries.analogInputsPresent;
        }
    });
    return walked && cursor.areaStart != nullptr ? 1 : 0;
}

void CCapture::SetIndex(CaptureCursor& cursor, int64_t i, bool view) {
    CaptureState& st = *cursor.state;
    const int64_t n = st.recordBytes.load() / 32;
    if (i >= n) i = n - 1;
    if (i < 0) i = 0;
    st.current = st.start == nullptr ? nullptr : st.start + i * 32;
    if (view && publishedCount_ != nullptr) *publishedCount_ = static_cast<uint32_t>(n);
}

int CCapture::LoadView(const uint8_t* image, size_t size) {
    return Load(view_, image, size, true);
}

void CCapture::SetViewIndex(int64_t i) {
    SetIndex(view_, i, true);
}

int CCapture::LoadSequential(const uint8_t* image, size_t size) {
    return Load(sequential_, image, size, false);
}

void CCapture::SetSequentialIndex(int64_t i) {
    SetIndex(sequential_, i, false);
}

int CCapture::Next(const uint8_t*& position) const {
    if (sequential_.areaStart == nullptr) return 0;
    const uint8_t* q = position + 32;
    if (q >= sequential_.areaEnd) q = sequential_.areaStart;
    if (q == sequential_.state->limit) return 0;
    position = q;
    return 1;
}

int CCapture::NextIfAny(const uint8_t*& position) const {
    if (sequential_.state->recordBytes.load(std::memory_order_relaxed) == 0) return 0;
    return Next(position);
}

CAPTURE_FORMAT_CONTEXT MakeFormatContext(const CaptureCursor& cursor, bool delta,
                                         CellVariant variant) {
    CAPTURE_FORMAT_CONTEXT ctx;
    const DeviceInfoBlock& info = cursor.state->deviceInfo;
    ctx.timeMode = info.setup.idEntries.timeStampMode;
    ctx.delta = delta;
    ctx.inputsPresent = cursor.inputsPresent;
    ctx.chunkTag = cursor.dataTag;
    ctx.variant = variant;
    for (int ch = 0; ch < 2; ++ch) {
        const LinChannelSetup& lin = info.setup.channels.lin.channel[ch];
        ctx.lin[ch].frameEndMode = lin.frameEndMode;
        for (int id = 0; id < 64; ++id)
            ctx.lin[ch].dataLength[id] = static_cast<int8_t>(lin.idTable[id].dataLength);
    }
    return ctx;
}

} // namespace quibran
