#include "obd/obd_assembler.h"

#include "support/record_builder.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <vector>

namespace quibran {
namespace {

using test::counter_time;
using test::make_can;
using test::make_isotp;
using Bytes = std::vector<uint8_t>;

constexpr int kSlot7DF = 0;
constexpr int kSlot7E8 = 9;
constexpr int kSlot7E9 = 10;
constexpr int kSlot18DAF110 = 274 + 0x10;

CAPTURE_RECORD Std(uint32_t id, std::initializer_list<uint8_t> bytes, uint32_t time = 0) {
    return make_isotp(KIND_CAN1, id, false, bytes, time);
}
CAPTURE_RECORD Ext(uint32_t id, std::initializer_list<uint8_t> bytes, uint32_t time = 0) {
    return make_isotp(KIND_CAN1, id, true, bytes, time);
}

// Message bytes 0, 1, 2, ... so that every position shows where it came from.
Bytes Counting(int n, int first = 0) {
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(first + i));
    return b;
}

// ---------------------------------------------------------------- identifier map

struct MapCase {
    uint32_t id;
    bool extended;
    int slot; // -1: not OBD-II
    uint8_t direction;
    int16_t ecu;
};

TEST(ObdSlotForIdentifier, MapsEveryRangeAndRejectsItsNeighbours) {
    const MapCase cases[] = {
        {0x7DE, false, -1, 0, 0},
        {0x7DF, false, 0, kObdRequest, kObdEcuAll},
        {0x7E0, false, 1, kObdRequest, 1},
        {0x7E3, false, 4, kObdRequest, 4},
        {0x7E7, false, 8, kObdRequest, 8},
        {0x7E8, false, 9, kObdResponse, 1},
        {0x7EF, false, 16, kObdResponse, 8},
        {0x7F0, false, -1, 0, 0},
        {0x000, false, -1, 0, 0},
        {0x5DF, false, -1, 0, 0},
        // A 29-bit value equal to an 11-bit OBD identifier is not OBD, and vice versa.
        {0x7DF, true, -1, 0, 0},
        {0x7E8, true, -1, 0, 0},
        {0x18DB33F1, false, -1, 0, 0},
        {0x18DAF110, false, -1, 0, 0},
        {0x18DB33F1, true, 17, kObdRequest, kObdEcuAll},
        {0x18DB33F0, true, -1, 0, 0},
        {0x18DB33F2, true, -1, 0, 0},
        {0x18DA00F1, true, 18, kObdRequest, 0},
        {0x18DA10F1, true, 18 + 0x10, kObdRequest, 0x10},
        {0x18DAFFF1, true, 18 + 0xFF, kObdRequest, 0xFF},
        {0x18DAF2F1, true, 18 + 0xF2, kObdRequest, 0xF2},
        // Requests are tested first: 0x18DAF1F1 is a request to ECU 0xF1.
        {0x18DAF1F1, true, 18 + 0xF1, kObdRequest, 0xF1},
        {0x18DAF100, true, 274, kObdResponse, 0},
        {0x18DAF110, true, 274 + 0x10, kObdResponse, 0x10},
        {0x18DAF1F0, true, 274 + 0xF0, kObdResponse, 0xF0},
        {0x18DAF1FF, true, 529, kObdResponse, 0xFF},
        {0x18DA10F2, true, -1, 0, 0},
        {0x18DAF210, true, -1, 0, 0},
        {0x18DBF110, true, -1, 0, 0},
        {0x18DB10F1, true, -1, 0, 0},
        {0x08DAF110, true, -1, 0, 0},
        {0x19DAF110, true, -1, 0, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "id 0x" << c.id << (c.extended ? " ext" : " std"));
        const std::optional<ObdSlotInfo> info = ObdSlotForIdentifier(c.id, c.extended);
        if (c.slot < 0) {
            EXPECT_FALSE(info.has_value());
            continue;
        }
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->slot, c.slot);
        EXPECT_EQ(info->direction, c.direction);
        EXPECT_EQ(info->ecu, c.ecu);
    }
}

TEST(ObdAssembler, FeedReadsTheIdentifierAsStoredInTheRecord) {
    struct Case {
        CAPTURE_RECORD frame;
        int slot;
    };
    CAPTURE_RECORD highBits = Ext(0x18DAF110, {0x02, 0x41, 0x00});
    highBits.dwId = 0xE0000000u | 0x18DAF110u; // bits 31-29 are not part of the identifier
    CAPTURE_RECORD extendedSmall = Std(0x7E8, {0x02, 0x41, 0x00});
    extendedSmall.bFrame |= 0x80; // the flag says 29 bits, so the value is 0x7E8 << 18
    const Case cases[] = {
        {Std(0x7E8, {0x02, 0x41, 0x00}), kSlot7E8},
        {Std(0x7DF, {0x02, 0x01, 0x00}), kSlot7DF},
        {Ext(0x7E8, {0x02, 0x41, 0x00}), -1},
        {Ext(0x18DAF110, {0x02, 0x41, 0x00}), kSlot18DAF110},
        {highBits, kSlot18DAF110},
        {extendedSmall, -1},
        {Std(0x7F0, {0x02, 0x41, 0x00}), -1},
    };
    for (const Case& c : cases) {
        ObdAssembler a;
        const ObdAssembler::Fed fed = a.feed(c.frame);
        EXPECT_EQ(fed.slot, c.slot) << std::hex << "dwId 0x" << uint32_t(c.frame.dwId);
        EXPECT_EQ(fed.result, c.slot < 0 ? 0u : uint32_t(kObdSlotReady));
    }
}

TEST(ObdAssembler, EmptySlotsCarryTheirDirectionAndEcu) {
    ObdAssembler a;
    const struct {
        int slot;
        uint8_t direction;
        int16_t ecu;
    } cases[] = {{0, kObdRequest, kObdEcuAll}, {1, kObdRequest, 1},
                 {8, kObdRequest, 8},          {9, kObdResponse, 1},
                 {16, kObdResponse, 8},        {17, kObdRequest, kObdEcuAll},
                 {18, kObdRequest, 0},         {273, kObdRequest, 0xFF},
                 {274, kObdResponse, 0},       {529, kObdResponse, 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        const ObdMessageSlot& s = a.slot(c.slot);
        EXPECT_EQ(s.direction, c.direction);
        EXPECT_EQ(s.ecu, c.ecu);
        EXPECT_EQ(s.sequence, kObdNoMessage);
        EXPECT_EQ(s.expectedLength, 0);
        EXPECT_EQ(s.received, 0);
        EXPECT_TRUE(s.buffer.empty());
    }
    EXPECT_EQ(a.slot(kObdHoldSlot).sequence, kObdNoMessage);
    EXPECT_EQ(a.slot(kObdHoldSlot).expectedLength, 0);
}

// ---------------------------------------------------------------- CAN errors and DLC

struct ErrorCase {
    const char* name;
    uint8_t frameFlags; // ORed into bFrame
    uint16_t status;
    int8_t count; // cCount
    uint32_t result;
};

TEST(ObdAssembler, CanErrorsAndShortFramesReportOneErrorBit) {
    const ErrorCase cases[] = {
        {"error frame", 0x30, 0x0000, 8, kObdErrorFrame},
        {"error frame wins over status", 0x30, 0x0380, 8, kObdErrorFrame},
        {"error frame wins over DLC", 0x30, 0x0400, 0, kObdErrorFrame},
        {"form error", 0x20, 0x0080, 8, kObdFormError},
        {"form before CRC and ACK", 0x20, 0x0380, 8, kObdFormError},
        {"CRC error", 0x20, 0x0100, 8, kObdCrcError},
        {"CRC before ACK", 0x20, 0x0300, 8, kObdCrcError},
        {"ACK error", 0x20, 0x0200, 8, kObdAckError},
        {"CAN error before DLC", 0x20, 0x0200, 3, kObdAckError},
        {"detail without error bits", 0x20, 0x7C01, 8, kObdSlotReady},
        {"status ignored without detail", 0x00, 0x0380, 8, kObdSlotReady},
        {"bit 0x10 alone is no error frame", 0x10, 0x0000, 8, kObdSlotReady},
        {"DLC 7", 0x00, 0x0000, 7, kObdDlcError},
        {"no data", 0x00, 0x0000, 0, kObdDlcError},
        {"negative count", 0x00, 0x0000, -1, kObdDlcError},
        {"detail, DLC 7", 0x20, 0x0400, 7, kObdDlcError},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ObdAssembler a;
        CAPTURE_RECORD f = Std(0x7E8, {0x03, 0x41, 0x0D, 0x32});
        f.bFrame |= c.frameFlags;
        f.wStatus = c.status;
        f.cCount = c.count;
        const ObdAssembler::Fed fed = a.feed(f);
        EXPECT_EQ(fed.slot, kSlot7E8);
        EXPECT_EQ(fed.result, c.result);
        // A rejected frame leaves the slot untouched.
        EXPECT_EQ(a.slot(kSlot7E8).sequence,
                  (c.result & kObdErrorBits) != 0 ? kObdNoMessage : kObdClosed);
    }
}

TEST(ObdAssembler, CanErrorsOnOtherIdentifiersAreNotReported) {
    ObdAssembler a;
    CAPTURE_RECORD f = Std(0x123, {0x03, 0x41, 0x0D, 0x32});
    f.bFrame |= 0x30;
    EXPECT_EQ(a.feed(f).slot, -1);
    EXPECT_EQ(a.feed(f).result, 0u);
    CAPTURE_RECORD shortFrame = make_can(KIND_CAN1, 0x7F0, false, {0x02, 0x01});
    EXPECT_EQ(a.feed(shortFrame).result, 0u);
}

TEST(ObdAssembler, ErrorFrameInsideAMessageDoesNotDisturbIt) {
    ObdAssembler a;
    ASSERT_EQ(a.feed(Std(0x7E8, {0x10, 0x0A, 0, 1, 2, 3, 4, 5})).result, 0u);
    CAPTURE_RECORD err = Std(0x7E8, {0x21, 9, 9, 9, 9, 9, 9, 9});
    err.bFrame |= 0x20;
    err.wStatus = 0x0100;
    EXPECT_EQ(a.feed(err).result, uint32_t(kObdCrcError));
    EXPECT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9})).result, uint32_t(kObdSlotReady));
    EXPECT_EQ(a.slot(kSlot7E8).buffer, Counting(10));
}

// ---------------------------------------------------------------- protocol control byte

struct PciCase {
    std::initializer_list<uint8_t> bytes;
    uint32_t result;
};

TEST(ObdAssembler, ControlBytesOutsideIsoTpAreTypeErrors) {
    const PciCase cases[] = {
        {{0x08, 1, 2, 3, 4, 5, 6, 7}, kObdTypeError}, // single frame of 8
        {{0x0F, 1, 2, 3, 4, 5, 6, 7}, kObdTypeError},
        {{0x07, 1, 2, 3, 4, 5, 6, 7}, kObdSlotReady}, // the longest single frame
        {{0x40, 1, 2, 3, 4, 5, 6, 7}, kObdTypeError},
        {{0x4F, 1, 2, 3, 4, 5, 6, 7}, kObdTypeError},
        {{0x80, 1, 2, 3, 4, 5, 6, 7}, kObdTypeError},
        {{0xFF, 1, 2, 3, 4, 5, 6, 7}, kObdTypeError},
        {{0x10, 0x07, 1, 2, 3, 4, 5, 6}, kObdTypeError}, // first frame below 8 bytes
        {{0x10, 0x00, 1, 2, 3, 4, 5, 6}, kObdTypeError},
        {{0x10, 0x08, 1, 2, 3, 4, 5, 6}, 0u},
        {{0x30, 0x00, 0x00}, 0u}, // flow control
        {{0x3F, 0xFF, 0xFF}, 0u},
        {{0x21, 1, 2, 3, 4, 5, 6, 7}, 0u}, // consecutive frame without a first
    };
    for (const PciCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "PCI 0x" << int(*c.bytes.begin()));
        ObdAssembler a;
        EXPECT_EQ(a.feed(Std(0x7E0, c.bytes)).result, c.result);
        if (c.result != kObdSlotReady && c.result != 0u) {
            EXPECT_EQ(a.slot(1).sequence, kObdNoMessage);
        }
    }
}

TEST(ObdAssembler, FlowControlAndStrayConsecutiveFramesChangeNothing) {
    ObdAssembler a;
    EXPECT_EQ(a.feed(Std(0x7E8, {0x21, 1, 2, 3, 4, 5, 6, 7})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, kObdNoMessage);
    EXPECT_EQ(a.slot(kSlot7E8).received, 0);

    ASSERT_EQ(a.feed(Std(0x7E8, {0x10, 0x0A, 0, 1, 2, 3, 4, 5})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x30, 0x00, 0x00})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x30, 0x21, 0x21})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, 1);
    EXPECT_EQ(a.slot(kSlot7E8).received, 6);
}

// ---------------------------------------------------------------- single frames

TEST(ObdAssembler, SingleFramesOfRequestAndResponse) {
    ObdAssembler a;
    const ObdAssembler::Fed req = a.feed(Std(0x7DF, {0x02, 0x01, 0x0D}, counter_time(1000)));
    EXPECT_EQ(req.slot, kSlot7DF);
    EXPECT_EQ(req.result, uint32_t(kObdSlotReady));
    const ObdAssembler::Fed res = a.feed(Std(0x7E8, {0x03, 0x41, 0x0D, 0x32}, counter_time(2000)));
    EXPECT_EQ(res.slot, kSlot7E8);
    EXPECT_EQ(res.result, uint32_t(kObdSlotReady));

    const ObdMessageSlot& r = a.slot(kSlot7DF);
    EXPECT_EQ(r.direction, kObdRequest);
    EXPECT_EQ(r.ecu, kObdEcuAll);
    EXPECT_EQ(r.expectedLength, 2);
    EXPECT_EQ(r.received, 2);
    EXPECT_EQ(r.sequence, kObdClosed);
    EXPECT_EQ(r.buffer, (Bytes{0x01, 0x0D}));
    EXPECT_EQ(r.firstTime, counter_time(1000));
    EXPECT_EQ(uint32_t(r.firstRecord.dwId), 0x7DFu << 18);

    const ObdMessageSlot& s = a.slot(kSlot7E8);
    EXPECT_EQ(s.direction, kObdResponse);
    EXPECT_EQ(s.ecu, 1);
    EXPECT_EQ(s.expectedLength, 3);
    EXPECT_EQ(s.received, 3);
    EXPECT_EQ(s.buffer, (Bytes{0x41, 0x0D, 0x32})); // the 0xAA padding is not copied
    EXPECT_EQ(s.firstTime, counter_time(2000));
    EXPECT_EQ(a.slot(kObdHoldSlot).sequence, kObdNoMessage);
}

TEST(ObdAssembler, SingleFrameLengthsZeroToSeven) {
    for (uint8_t n = 0; n <= 7; ++n) {
        SCOPED_TRACE(int(n));
        ObdAssembler a;
        const CAPTURE_RECORD f = Std(0x7E8, {n, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16});
        EXPECT_EQ(a.feed(f).result, uint32_t(kObdSlotReady));
        const ObdMessageSlot& s = a.slot(kSlot7E8);
        EXPECT_EQ(s.expectedLength, n);
        EXPECT_EQ(s.received, n);
        EXPECT_EQ(s.sequence, kObdClosed);
        EXPECT_EQ(s.buffer, Counting(n, 0x10));
    }
}

// ---------------------------------------------------------------- multi-frame messages

TEST(ObdAssembler, VinOverThreeFramesCompletesOnTheThird) {
    ObdAssembler a;
    // 49 02 01 and a 17-character identification number: 20 bytes.
    const ObdAssembler::Fed ff =
        a.feed(Std(0x7E8, {0x10, 0x14, 0x49, 0x02, 0x01, 'W', 'B', 'A'}, counter_time(5)));
    EXPECT_EQ(ff.slot, kSlot7E8);
    EXPECT_EQ(ff.result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).expectedLength, 20);
    EXPECT_EQ(a.slot(kSlot7E8).received, 6);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, 1);

    EXPECT_EQ(a.feed(Std(0x7E8, {0x21, '3', 'N', '5', '1', '0', '2', '0'})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).received, 13);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, 2);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x22, 'A', 'B', '1', '2', '3', '4', '5'})).result,
              uint32_t(kObdSlotReady));

    const ObdMessageSlot& s = a.slot(kSlot7E8);
    const Bytes vin = {0x49, 0x02, 0x01, 'W', 'B', 'A', '3', 'N', '5', '1',
                       '0',  '2',  '0',  'A', 'B', '1', '2', '3', '4', '5'};
    EXPECT_EQ(s.buffer, vin);
    EXPECT_EQ(s.received, 20);
    EXPECT_EQ(s.sequence, 3); // complete, still open
    EXPECT_EQ(s.firstTime, counter_time(5));
    EXPECT_EQ(s.firstRecord.abData[0], 0x10);

    // The complete message stays: further consecutive frames are ignored ...
    EXPECT_EQ(a.feed(Std(0x7E8, {0x23, 1, 2, 3, 4, 5, 6, 7})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x25, 1, 2, 3, 4, 5, 6, 7})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).buffer, vin);
    // ... until the next message replaces it without a displacement.
    EXPECT_EQ(a.feed(Std(0x7E8, {0x02, 0x41, 0x00})).result, uint32_t(kObdSlotReady));
    EXPECT_EQ(a.slot(kSlot7E8).buffer, (Bytes{0x41, 0x00}));
    EXPECT_EQ(a.slot(kObdHoldSlot).sequence, kObdNoMessage);
}

TEST(ObdAssembler, LastConsecutiveFrameCopiesOnlyUpToTheLength) {
    ObdAssembler a;
    ASSERT_EQ(a.feed(Std(0x7E8, {0x10, 0x0F, 0, 1, 2, 3, 4, 5})).result, 0u);
    ASSERT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9, 10, 11, 12})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x22, 13, 14, 0x55, 0x55, 0x55, 0x55, 0x55})).result,
              uint32_t(kObdSlotReady));
    EXPECT_EQ(a.slot(kSlot7E8).buffer, Counting(15));
    EXPECT_EQ(a.slot(kSlot7E8).received, 15);
}

TEST(ObdAssembler, SequenceNumberAfterFifteenIsZero) {
    ObdAssembler a;
    // 120 bytes: 6 in the first frame, then 16 full consecutive frames and 2 bytes in the 18th
    // (numbers 1 ... 15, 0, 1, 2).
    const Bytes msg = Counting(120, 0x80);
    CAPTURE_RECORD ff = Std(0x7E8, {0x10, 0x78});
    for (int i = 0; i < 6; ++i)
        ff.abData[2 + i] = msg[static_cast<size_t>(i)];
    ASSERT_EQ(a.feed(ff).result, 0u);
    size_t pos = 6;
    int frames = 0;
    uint32_t last = 0;
    for (int seq = 1; pos < msg.size(); ++frames) {
        SCOPED_TRACE(frames);
        CAPTURE_RECORD cf = Std(0x7E8, {static_cast<uint8_t>(0x20 | seq)});
        for (int i = 0; i < 7 && pos < msg.size(); ++i)
            cf.abData[1 + i] = msg[pos++];
        last = a.feed(cf).result;
        if (pos < msg.size()) {
            ASSERT_EQ(last, 0u);
        }
        seq = (seq + 1) % 16;
    }
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(last, uint32_t(kObdSlotReady));
    EXPECT_EQ(a.slot(kSlot7E8).buffer, msg);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, 2);
}

TEST(ObdAssembler, SequenceSixteenIsNotAcceptedAfterFifteen) {
    ObdAssembler a;
    ASSERT_EQ(a.feed(Std(0x7E8, {0x11, 0x00, 0, 0, 0, 0, 0, 0})).result, 0u); // 256 bytes
    for (int seq = 1; seq <= 15; ++seq)
        ASSERT_EQ(a.feed(Std(0x7E8, {static_cast<uint8_t>(0x20 | seq)})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, 0);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x2F})).result, uint32_t(kObdIndexError | kObdSlotReady));
}

TEST(ObdAssembler, WrongSequenceNumberGivesPartialMessageThenIndexErrorsOnly) {
    ObdAssembler a;
    ASSERT_EQ(a.feed(Std(0x7E8, {0x10, 0x14, 0, 1, 2, 3, 4, 5})).result, 0u);
    ASSERT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9, 10, 11, 12})).result, 0u);
    // 3 where 2 is expected: the open message is printed with the index error.
    const ObdAssembler::Fed bad = a.feed(Std(0x7E8, {0x23, 20, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(bad.slot, kSlot7E8);
    EXPECT_EQ(bad.result, uint32_t(kObdIndexError | kObdSlotReady));
    const ObdMessageSlot& s = a.slot(kSlot7E8);
    EXPECT_EQ(s.sequence, kObdClosed);
    EXPECT_EQ(s.received, 13);
    EXPECT_EQ(s.expectedLength, 20);
    Bytes partial = Counting(13);
    partial.resize(20, 0);
    EXPECT_EQ(s.buffer, partial);

    // Closed: any further consecutive frame, even the number that was expected, is an index
    // error alone.
    EXPECT_EQ(a.feed(Std(0x7E8, {0x22, 13, 14, 15, 16, 17, 18, 19})).result,
              uint32_t(kObdIndexError));
    EXPECT_EQ(a.feed(Std(0x7E8, {0x24, 1, 2, 3, 4, 5, 6, 7})).result, uint32_t(kObdIndexError));
    EXPECT_EQ(a.slot(kSlot7E8).received, 13);
    EXPECT_EQ(a.slot(kSlot7E8).buffer, partial);

    // A closed message is not displaced by the next one.
    EXPECT_EQ(a.feed(Std(0x7E8, {0x10, 0x08, 0, 1, 2, 3, 4, 5})).result, 0u);
    EXPECT_EQ(a.slot(kObdHoldSlot).sequence, kObdNoMessage);
}

// ---------------------------------------------------------------- displacement

TEST(ObdAssembler, NewMessageMovesAnIncompleteOneIntoTheHoldSlot) {
    ObdAssembler a;
    ASSERT_EQ(a.feed(Std(0x7E8, {0x10, 0x14, 0, 1, 2, 3, 4, 5}, counter_time(10))).result, 0u);
    ASSERT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9, 10, 11, 12}, counter_time(11))).result, 0u);

    const ObdAssembler::Fed sf = a.feed(Std(0x7E8, {0x03, 0x41, 0x0D, 0x32}, counter_time(12)));
    EXPECT_EQ(sf.slot, kSlot7E8);
    EXPECT_EQ(sf.result, uint32_t(kObdHoldReady | kObdSlotReady));

    const ObdMessageSlot& hold = a.slot(kObdHoldSlot);
    EXPECT_EQ(hold.direction, kObdResponse);
    EXPECT_EQ(hold.ecu, 1);
    EXPECT_EQ(hold.expectedLength, 20);
    EXPECT_EQ(hold.received, 13);
    EXPECT_EQ(hold.sequence, 2);
    EXPECT_EQ(hold.firstTime, counter_time(10));
    EXPECT_EQ(hold.firstRecord.abData[0], 0x10);
    Bytes partial = Counting(13);
    partial.resize(20, 0);
    EXPECT_EQ(hold.buffer, partial);

    const ObdMessageSlot& s = a.slot(kSlot7E8);
    EXPECT_EQ(s.buffer, (Bytes{0x41, 0x0D, 0x32}));
    EXPECT_EQ(s.firstTime, counter_time(12));
    EXPECT_EQ(s.sequence, kObdClosed);

    // A first frame displacing an open message reports only the hold slot.
    ASSERT_EQ(a.feed(Ext(0x18DAF110, {0x10, 0x09, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5})).result, 0u);
    const ObdAssembler::Fed ff = a.feed(Ext(0x18DAF110, {0x10, 0x08, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ff.slot, kSlot18DAF110);
    EXPECT_EQ(ff.result, uint32_t(kObdHoldReady));
    // The hold slot now holds the 29-bit message, with that slot's direction and ECU.
    EXPECT_EQ(a.slot(kObdHoldSlot).direction, kObdResponse);
    EXPECT_EQ(a.slot(kObdHoldSlot).ecu, 0x10);
    EXPECT_EQ(a.slot(kObdHoldSlot).expectedLength, 9);
    EXPECT_EQ(a.slot(kObdHoldSlot).buffer, (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0, 0}));
    EXPECT_EQ(a.slot(kSlot18DAF110).received, 6);
    EXPECT_EQ(a.slot(kSlot18DAF110).buffer, Bytes(8, 0));
}

TEST(ObdAssembler, TypeErrorDoesNotStartOrDisplace) {
    ObdAssembler a;
    ASSERT_EQ(a.feed(Std(0x7E8, {0x10, 0x14, 0, 1, 2, 3, 4, 5})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x10, 0x05, 9, 9, 9, 9, 9, 9})).result, uint32_t(kObdTypeError));
    EXPECT_EQ(a.feed(Std(0x7E8, {0x08, 9, 9, 9, 9, 9, 9, 9})).result, uint32_t(kObdTypeError));
    EXPECT_EQ(a.slot(kObdHoldSlot).sequence, kObdNoMessage);
    EXPECT_EQ(a.slot(kSlot7E8).sequence, 1);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9, 10, 11, 12})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).received, 13);
}

// ---------------------------------------------------------------- several ECUs

TEST(ObdAssembler, InterleavedMessagesOfSeveralEcusKeepTheirOwnSlots) {
    ObdAssembler a;
    EXPECT_EQ(a.feed(Std(0x7DF, {0x02, 0x09, 0x02})).result, uint32_t(kObdSlotReady));
    EXPECT_EQ(a.feed(Std(0x7E8, {0x10, 0x14, 0, 1, 2, 3, 4, 5})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E9, {0x10, 0x0A, 100, 101, 102, 103, 104, 105})).result, 0u);
    EXPECT_EQ(a.feed(Ext(0x18DAF110, {0x10, 0x0D, 200, 201, 202, 203, 204, 205})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E9, {0x21, 106, 107, 108, 109, 0, 0, 0})).result,
              uint32_t(kObdSlotReady));
    EXPECT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9, 10, 11, 12})).result, 0u);
    EXPECT_EQ(a.feed(Ext(0x18DAF110, {0x21, 206, 207, 208, 209, 210, 211, 212})).result,
              uint32_t(kObdSlotReady));
    // ECU 2's complete message does not take ECU 1's numbers.
    EXPECT_EQ(a.feed(Std(0x7E9, {0x22, 1, 1, 1, 1, 1, 1, 1})).result, 0u);
    EXPECT_EQ(a.feed(Std(0x7E8, {0x22, 13, 14, 15, 16, 17, 18, 19})).result,
              uint32_t(kObdSlotReady));

    EXPECT_EQ(a.slot(kSlot7DF).buffer, (Bytes{0x09, 0x02}));
    EXPECT_EQ(a.slot(kSlot7E8).buffer, Counting(20));
    EXPECT_EQ(a.slot(kSlot7E9).buffer, Counting(10, 100));
    EXPECT_EQ(a.slot(kSlot7E9).ecu, 2);
    EXPECT_EQ(a.slot(kSlot18DAF110).buffer, Counting(13, 200));
    EXPECT_EQ(a.slot(kSlot18DAF110).ecu, 0x10);
    EXPECT_EQ(a.slot(kSlot18DAF110).direction, kObdResponse);
    EXPECT_EQ(a.slot(kObdHoldSlot).sequence, kObdNoMessage);
}

// ---------------------------------------------------------------- lifecycle and robustness

TEST(ObdAssembler, StartAndReleaseEmptyEverySlot) {
    ObdAssembler a;
    a.feed(Std(0x7E8, {0x10, 0x14, 0, 1, 2, 3, 4, 5}));
    a.feed(Std(0x7E8, {0x02, 0x41, 0x00})); // displaces into the hold slot
    ASSERT_EQ(a.slot(kObdHoldSlot).expectedLength, 20);

    a.start();
    for (int i : {kSlot7E8, kObdHoldSlot}) {
        EXPECT_EQ(a.slot(i).sequence, kObdNoMessage);
        EXPECT_EQ(a.slot(i).expectedLength, 0);
        EXPECT_EQ(a.slot(i).received, 0);
        EXPECT_TRUE(a.slot(i).buffer.empty());
    }
    EXPECT_EQ(a.slot(kSlot7E8).direction, kObdResponse);
    EXPECT_EQ(a.slot(kSlot7E8).ecu, 1);

    a.feed(Std(0x7E8, {0x10, 0x14, 0, 1, 2, 3, 4, 5}));
    a.release();
    EXPECT_EQ(a.slot(kSlot7E8).buffer.capacity(), 0u);
    // Nothing left to continue after the release.
    EXPECT_EQ(a.feed(Std(0x7E8, {0x21, 6, 7, 8, 9, 10, 11, 12})).result, 0u);
    EXPECT_EQ(a.slot(kSlot7E8).received, 0);
}

TEST(ObdAssembler, ArbitraryFramesKeepEverySlotConsistent) {
    std::mt19937 rng(20240611);
    const uint32_t stdIds[] = {0x7DF, 0x7E0, 0x7E8, 0x7E9};
    const uint32_t extIds[] = {0x18DB33F1, 0x18DAF110, 0x18DA10F1};
    ObdAssembler a;
    for (int n = 0; n < 20000; ++n) {
        CAPTURE_RECORD f = test::make_record(KIND_CAN1);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&f);
        for (size_t i = 0; i < sizeof f; ++i)
            bytes[i] = static_cast<uint8_t>(rng());
        // Mostly well-formed ISO-TP control bytes, so that messages get long and wrap.
        if (rng() % 4 != 0) {
            const uint8_t kinds[] = {0x00, 0x10, 0x20, 0x20, 0x20, 0x30};
            f.abData[0] = static_cast<uint8_t>(kinds[rng() % 6] | (rng() & 0x0F));
        }
        if (rng() % 4 != 0) f.cCount = 8;
        if (rng() % 2 != 0) f.bFrame &= 0xCF;
        if (rng() % 2 != 0) {
            f.bFrame &= 0x7F;
            f.dwId = stdIds[rng() % 4] << 18;
        } else {
            f.bFrame |= 0x80;
            f.dwId = extIds[rng() % 3];
        }
        const ObdAssembler::Fed fed = a.feed(f);
        ASSERT_GE(fed.slot, 0);
        ASSERT_LE(std::bitset<32>(fed.result & kObdErrorBits).count(), 1u);
        ASSERT_EQ(fed.result & ~uint32_t(kObdErrorBits | kObdSlotReady | kObdHoldReady), 0u);
        for (int i : {fed.slot, kObdHoldSlot}) {
            const ObdMessageSlot& s = a.slot(i);
            ASSERT_GE(s.received, 0);
            ASSERT_LE(s.received, s.expectedLength);
            ASSERT_EQ(s.buffer.size(), static_cast<size_t>(s.expectedLength));
            ASSERT_TRUE(s.sequence <= 15 || s.sequence == kObdClosed ||
                        s.sequence == kObdNoMessage);
        }
    }
}

} // namespace
} // namespace quibran
