// The OBD-II report over frames taken from the input: every 10 bytes are one CAN frame of
// channel 1 (identifier choice, flags, count, 7 data bytes... see below), fed to the assembler;
// every message that becomes ready is decoded row by row and written in both report forms.
#include "convert/obd_report.h"

#include <cstdint>
#include <cstring>

using namespace quibran;

namespace {

// A few identifiers on the OBD-II map and one outside it, so that most frames reach slots.
constexpr uint32_t kIds[8] = {0x7DF,      0x7E0,      0x7E8,      0x7E9,
                              0x18DB33F1, 0x18DA10F1, 0x18DAF110, 0x123};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ObdAssembler assembler;
    static ObdRowDecoder decoder;
    static ReportWriter writer; // closed: every write is dropped, the formatting still runs
    assembler.start();
    decoder.resetRun();
    ReportLineContext ctx;
    ctx.timeMode = 3;
    ctx.inputsPresent = 1;
    for (size_t off = 0; off + 10 <= size && off < 10 * 4000; off += 10) {
        const uint8_t* f = data + off;
        CAPTURE_RECORD r;
        std::memset(&r, 0, sizeof r);
        r.bKind = KIND_CAN1;
        const uint32_t id = kIds[f[0] & 7];
        const bool extended = id > 0x7FF;
        r.dwId = extended ? id : id << 18;
        r.bFrame = static_cast<uint8_t>((extended ? 0x80 : 0) | (f[1] & 0x7F));
        r.cCount = static_cast<int8_t>(f[1] & 0x80 ? 8 : f[2] & 0x0F);
        r.wStatus = static_cast<uint16_t>(f[2] << 4);
        r.dwTime = 0x80000000u | static_cast<uint32_t>(off);
        std::memcpy(r.abData, f + 2, 8);
        const ObdAssembler::Fed fed = assembler.feed(r);
        for (bool csv : {false, true}) {
            if (fed.result & kObdHoldReady)
                WriteObdMessageBlock(writer, decoder, assembler.slot(kObdHoldSlot), ctx, csv);
            if ((fed.result & kObdSlotReady) && fed.slot >= 0)
                WriteObdMessageBlock(writer, decoder, assembler.slot(fed.slot), ctx, csv);
            if (fed.result & kObdErrorBits) WriteObdErrorRow(writer, r, fed.result, ctx, csv);
        }
    }
    assembler.release();
    return 0;
}
