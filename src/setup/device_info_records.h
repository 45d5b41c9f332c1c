// The device information block "DINF": what the analyzer and the setup in force were while a
// capture was taken. It travels with every capture data file and arrives from the analyzer
// when monitoring stops.
#pragma once

#include "setup/setup_records.h"

namespace quibran {

#pragma pack(push, 1)

/// A size-prefixed part that wraps further records (channel, parameter and protocol parts).
struct PartHeader {
    LeU32 size;
};

struct CaptureChannelPart {
    PartHeader header;
    CanContainer can;
    LinContainer lin;
};

struct FunctionParamPart {
    PartHeader header;
    AnalogParams record; ///< the empty ONLINE/MANUAL record (4 bytes) or the ANALOG record
};

struct ProtocolPart {
    PartHeader header;
    ProtocolSelect protocol;
};

struct CaptureSetupCopy {
    LeU32 size;
    LeU16 reserved4;
    uint8_t informationKind; ///< the protocol part means something only for 32 and 33
    uint8_t reserved7;
    FunctionSelect functionSelect;
    IdEntryTable idEntries;
    CaptureChannelPart channels;
    FunctionParamPart functionParams;
    EmptyRecord empty;
    ProtocolPart protocol;
};

struct CounterState {
    LeU32 value;
    CounterRecord counter;
};

struct ValueState {
    LeU32 value;
    ValueRecord record;
};

struct TriggerStateRecord {
    LeU32 size;
    LeU32 value4;
    LeU32 value8;
    CounterState counters[2];
    ValueState values[2];
    AnalogParams functionRecord; ///< empty (size 4) for ONLINE and MANUAL, 8 bytes for ANALOG
};

struct CaptureTime {
    uint8_t second;
    uint8_t minute;
    uint8_t hour;
    uint8_t day;
    uint8_t month;
    LeU16 year; ///< 0: no time
};

struct DeviceInfo {
    LeU32 size;
    uint8_t byte4;
    CaptureTime start;
    uint8_t byte12;
    CaptureTime stop;
    uint8_t bytes20[4];
    LeU32 modelType;
    uint8_t bytes28[4];
    char serialNumber[16]; ///< NUL-terminated ASCII; empty = none
    LeU32 firmwareVersion; ///< 0 = none
};

/// Counter statistics per trigger counter, as the analyzer reports them.
struct CounterStatistics {
    LeU32 reported; ///< information grid column 2
    LeU32 value4;
    LeU32 preset; ///< information grid column 1
    uint8_t mode; ///< information grid column 3
    uint8_t reserved13[3];
};

struct StatisticsRecord12 {
    LeU32 size;
    LeU32 value4;
    LeU32 value8;
};

struct StatisticsRecord72 {
    LeU32 size;
    LeU32 value4;
    CounterStatistics counters[4];
};

struct ValueStatistics {
    LeU32 reported; ///< information grid column 2
    LeU32 value4;
    LeU32 preset; ///< information grid column 1
};

struct StatisticsRecord56 {
    LeU32 size;
    LeU32 value4;
    ValueStatistics values[4];
};

struct DeviceInfoBlock {
    LeU32 size;
    CaptureSetupCopy setup;
    TriggerStateRecord triggerState;
    DeviceInfo device;
    StatisticsRecord12 record12;
    StatisticsRecord72 record72;
    StatisticsRecord56 record56;
};

/// The outer header of every tagged block ("SUP2", "STBC", "STBL", "DINF").
struct SetupBlockHeader {
    uint8_t tag[4];
    LeU32 bodySize;
};

/// A device information block with its "DINF" header, ready to be written as a chunk.
struct DeviceInfoChunk {
    SetupBlockHeader header;
    DeviceInfoBlock body;
};

#pragma pack(pop)

static_assert(sizeof(CaptureChannelPart) == 1188);
static_assert(sizeof(FunctionParamPart) == 12);
static_assert(sizeof(ProtocolPart) == 20);
static_assert(sizeof(CaptureSetupCopy) == 1480);
static_assert(offsetof(CaptureSetupCopy, informationKind) == 6);
static_assert(offsetof(CaptureSetupCopy, functionSelect) == 8);
static_assert(offsetof(CaptureSetupCopy, idEntries) == 16);
static_assert(offsetof(CaptureSetupCopy, channels) == 256);
static_assert(offsetof(CaptureSetupCopy, functionParams) == 1444);
static_assert(offsetof(CaptureSetupCopy, empty) == 1456);
static_assert(offsetof(CaptureSetupCopy, protocol) == 1460);
static_assert(sizeof(TriggerStateRecord) == 76);
static_assert(offsetof(TriggerStateRecord, counters) == 12);
static_assert(offsetof(TriggerStateRecord, values) == 44);
static_assert(offsetof(TriggerStateRecord, functionRecord) == 68);
static_assert(sizeof(DeviceInfo) == 52);
static_assert(offsetof(DeviceInfo, start) == 5);
static_assert(offsetof(DeviceInfo, stop) == 13);
static_assert(offsetof(DeviceInfo, modelType) == 24);
static_assert(offsetof(DeviceInfo, serialNumber) == 32);
static_assert(offsetof(DeviceInfo, firmwareVersion) == 48);
static_assert(sizeof(StatisticsRecord72) == 72);
static_assert(sizeof(StatisticsRecord56) == 56);

static_assert(sizeof(DeviceInfoBlock) == 1752);
static_assert(offsetof(DeviceInfoBlock, setup) == 4);
static_assert(offsetof(DeviceInfoBlock, setup.functionSelect.function) == 16);
static_assert(offsetof(DeviceInfoBlock, setup.idEntries.timeStampMode) == 25);
static_assert(offsetof(DeviceInfoBlock, setup.idEntries.analogInputsPresent) == 26);
static_assert(offsetof(DeviceInfoBlock, setup.channels) == 260);
static_assert(offsetof(DeviceInfoBlock, setup.channels.can) == 264);
static_assert(offsetof(DeviceInfoBlock, setup.channels.can.channel) == 272);
static_assert(offsetof(DeviceInfoBlock, setup.channels.lin.channel) == 872);
static_assert(offsetof(DeviceInfoBlock, setup.functionParams) == 1448);
static_assert(offsetof(DeviceInfoBlock, setup.empty) == 1460);
static_assert(offsetof(DeviceInfoBlock, setup.protocol) == 1464);
static_assert(offsetof(DeviceInfoBlock, setup.protocol.protocol.protocol) == 1472);
static_assert(offsetof(DeviceInfoBlock, triggerState) == 1484);
static_assert(offsetof(DeviceInfoBlock, triggerState.functionRecord) == 1552);
static_assert(offsetof(DeviceInfoBlock, device) == 1560);
static_assert(offsetof(DeviceInfoBlock, record12) == 1612);
static_assert(offsetof(DeviceInfoBlock, record12.value4) == 1616);
static_assert(offsetof(DeviceInfoBlock, record72) == 1624);
static_assert(offsetof(DeviceInfoBlock, record72.counters[0].reported) == 1632);
static_assert(offsetof(DeviceInfoBlock, record72.counters[0].preset) == 1640);
static_assert(offsetof(DeviceInfoBlock, record72.counters[0].mode) == 1644);
static_assert(offsetof(DeviceInfoBlock, record56) == 1696);
static_assert(offsetof(DeviceInfoBlock, record56.values[0].reported) == 1704);
static_assert(offsetof(DeviceInfoBlock, record56.values[0].preset) == 1712);
static_assert(offsetof(DeviceInfoBlock, record56.values[3].preset) == 1748);
static_assert(sizeof(SetupBlockHeader) == 8);
static_assert(sizeof(DeviceInfoChunk) == 1760);

constexpr uint32_t kDeviceInfoBlockSize = sizeof(DeviceInfoBlock);

} // namespace quibran
