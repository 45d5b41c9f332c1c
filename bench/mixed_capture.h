// The capture the conversion benchmarks run on: a fixed mix of every record kind the analyzer
// delivers, with the analog inputs on, built deterministically.
#pragma once

#include "capture/capture_record.h"
#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"

#include <cstdint>
#include <cstring>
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

/// 1,000,000 frames of which a third are OBD-II traffic on channel 1: requests on 0x7DF and
/// single-frame responses on 0x7E8 to 0x7EA, a multi-frame VIN (first frame, flow control,
/// two consecutive frames), and now and then a 29-bit response; the rest other CAN frames.
inline std::vector<CAPTURE_RECORD> ObdRecords(size_t n) {
    std::vector<CAPTURE_RECORD> records = MixedRecords(n);
    auto frame = [](uint32_t id, bool extended, std::initializer_list<uint8_t> bytes) {
        CAPTURE_RECORD r = test::make_can(KIND_CAN1, id, extended, {}, 0);
        r.cCount = 8;
        r.bFrame = static_cast<uint8_t>((extended ? 0x80 : 0) | 8);
        std::memset(r.abData, 0xAA, 8);
        size_t i = 0;
        for (uint8_t b : bytes)
            r.abData[i++] = b;
        return r;
    };
    const std::vector<CAPTURE_RECORD> cycle{
        frame(0x7DF, false, {0x02, 0x01, 0x0C}),
        frame(0x7E8, false, {0x04, 0x41, 0x0C, 0x1A, 0xF8}),
        frame(0x7DF, false, {0x02, 0x01, 0x05}),
        frame(0x7E9, false, {0x03, 0x41, 0x05, 0x7B}),
        frame(0x7DF, false, {0x02, 0x09, 0x02}),
        frame(0x7E8, false, {0x10, 0x14, 0x49, 0x02, 0x01, 'W', 'D', 'B'}),
        frame(0x7E0, false, {0x30, 0x00, 0x00}),
        frame(0x7E8, false, {0x21, '2', '1', '1', '0', '4', '2', '1'}),
        frame(0x7E8, false, {0x22, 'A', '1', '2', '3', '4', '5', '6'}),
        frame(0x18DAF110, true, {0x06, 0x41, 0x00, 0xBE, 0x1F, 0xA8, 0x13}),
        frame(0x7EA, false, {0x03, 0x7F, 0x01, 0x12}),
        frame(0x7E8, false, {0x06, 0x43, 0x02, 0x01, 0x23, 0xC1, 0x58}),
    };
    for (size_t i = 0, k = 0; i < records.size(); i += 3, ++k) {
        const uint32_t time = records[i].dwTime;
        records[i] = cycle[k % cycle.size()];
        records[i].dwTime = time;
    }
    return records;
}

/// The capture file: a device information block for the ZX-7100 with 1 µs counter stamps and
/// the inputs present, and the records as "MDCL" data.
inline test::Bytes MixedCaptureFile(size_t n, bool obd = false) {
    SetupMain m = DefaultSetupMain(kModelZx7100);
    m.idEntries.timeStampMode = 3;
    m.protocol.protocol.protocol[1] = kProtocolLin;
    const DeviceInfoBlock info = BuildDeviceInfoBlock(&m);
    return test::make_capture_file(obd ? ObdRecords(n) : MixedRecords(n), &info);
}

} // namespace quibran::bench
