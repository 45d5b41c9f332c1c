// The capture the conversion benchmarks run on: a fixed mix of every record kind the analyzer
// delivers, with the analog inputs on, built deterministically.
#pragma once

#include "capture/capture_record.h"
#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"

#include <cstdint>
#include <random>
#include <vector>

namespace quibran::bench {

inline std::vector<CAPTURE_RECORD> MixedRecords(size_t n) {
    std::mt19937 rng(20261231);
    std::vector<CAPTURE_RECORD> records;
    records.reserve(n);
    uint32_t time = 0;
    for (size_t i = 0; i < n; ++i) {
        time += 50 + rng() % 400;
        const uint32_t pick = rng() % 100;
        CAPTURE_RECORD r = test::make_record(KIND_CAN1);
        const uint8_t channel = static_cast<uint8_t>(1 + (rng() & 1));
        if (pick < 40) { // standard data frames
            r = test::make_can(channel, rng() % 0x800, false, {}, 0);
            r.cCount = static_cast<int8_t>(rng() % 9);
            r.bFrame = static_cast<uint8_t>(0x20 | r.cCount);
        } else if (pick < 55) { // extended data frames
            r = test::make_can(channel, rng() % 0x20000000, true, {}, 0);
            r.cCount = 8;
            r.bFrame = 0xA8;
        } else if (pick < 60) { // remote frames
            r = test::make_can(channel, rng() % 0x800, false, {}, 0);
            r.bFrame = static_cast<uint8_t>(0x40 | (rng() % 9));
        } else if (pick < 65) { // error frames at some stage
            r = test::make_can(channel, rng() % 0x800, false, {}, 0);
            r.bFrame = 0x38;
            r.cCount = 8;
            r.wStatus = static_cast<uint16_t>(0x0400 << (rng() % 5));
        } else if (pick < 85) { // LIN frames, some with errors, some partial
            r = test::make_lin(static_cast<uint8_t>(channel + 2), rng() & 0xFF, {}, 0);
            const int c = static_cast<int>(rng() % 13) - 3;
            r.cCount = static_cast<int8_t>(c > 9 ? 9 : c);
            if (rng() % 10 == 0) r.wStatus = static_cast<uint16_t>(1u << (rng() % 16));
            if (rng() % 20 == 0) r.bFrame = 2;
        } else if (pick < 98) { // input samples
            r = test::make_record(KIND_SAMPLE);
        } else {
            r = test::make_record(pick == 98 ? KIND_LOSTDATA : 0x51);
        }
        for (auto& b : r.abData)
            b = static_cast<uint8_t>(rng());
        r.dwTime = test::counter_time(time);
        r.bInputs = static_cast<uint8_t>(rng() & 0x9E);
        r.sAnalog1 = static_cast<int16_t>(rng() % 2400 - 1200);
        r.sAnalog2 = static_cast<int16_t>(rng() % 2400 - 1200);
        r.sAnalog3 = static_cast<int16_t>(rng() % 500);
        r.sAnalog4 = static_cast<int16_t>(-(int)(rng() % 500));
        records.push_back(r);
    }
    return records;
}

/// The capture file: a device information block for the ZX-7100 with 1 µs counter stamps and
/// the inputs present, and the records as "MDCL" data.
inline test::Bytes MixedCaptureFile(size_t n) {
    SetupMain m = DefaultSetupMain(kModelZx7100);
    m.idEntries.timeStampMode = 3;
    m.protocol.protocol.protocol[1] = kProtocolLin;
    const DeviceInfoBlock info = BuildDeviceInfoBlock(&m);
    return test::make_capture_file(MixedRecords(n), &info);
}

} // namespace quibran::bench
