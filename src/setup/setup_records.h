// The analyzer setup as the program holds, edits, stores and transfers it: the main setup
// body "SUP2", the CAN frame table "STBC" and the LIN frame table "STBL". Every record starts
// with its own u32 size; the layouts are the stored byte layouts, so no record may be
// reordered or resized.
#pragma once

#include "platform/le_types.h"

#include <cstddef>
#include <cstdint>

namespace quibran {

#pragma pack(push, 1)

/// Header of a container record: its size and up to three child counts (+5, +6, +7).
struct ContainerHeader {
    LeU32 size;
    uint8_t reserved;
    uint8_t count5;
    uint8_t count6;
    uint8_t count7; ///< the child count of a container with one list
};

/// A record that is only its size (4).
struct EmptyRecord {
    LeU32 size;
};

/// {care mask, value} over one byte of an identifier or a data byte.
struct MaskValueGroup {
    uint8_t mask;
    uint8_t value;
    uint8_t reserved[2];
};

struct FunctionSelect {
    LeU32 size;
    uint8_t function;      ///< 0 ONLINE, 4 MANUAL, 16 ANALOG
    uint8_t configuration; ///< 9 two CAN and two LIN channels, 7 CAN only
    uint8_t reserved[2];
};

struct IdFilterEntry {
    LeU32 size;
    uint8_t format; ///< 0 standard 11-bit, 1 extended 29-bit
    uint8_t reserved[3];
    LeU32 mask;  ///< one nibble per hexadecimal digit: 0xF must match, 0 wildcard
    LeU32 value; ///< 0xFFFFFFFF marks an empty entry
};

struct CanFilterPair {
    IdFilterEntry pass;
    IdFilterEntry cut;
};

struct CanChannelSetup {
    LeU32 size;
    uint8_t baudChoice; ///< 0 custom timing, 1..8 "33.3k" .. "1M"
    uint8_t sampling;   ///< 0 once, 1 three times
    uint8_t acceptanceOn;
    uint8_t reserved7;
    LeU32 baseClock; ///< time-quantum clock in 0.1 Hz
    int8_t pts;
    int8_t pbs1;
    int8_t pbs2;
    int8_t sjw;
    MaskValueGroup acceptance[4]; ///< ID bits 31..24 first
    uint8_t reserved32[3];
    uint8_t filterMode; ///< bit 0 pass, bit 1 cut, bit 2 acceptance
    LeU32 filterListSize;
    CanFilterPair filters[8];
};

struct LinIdTableEntry {
    uint8_t dataLength;
    uint8_t checksum; ///< 0 classic, 1 enhanced
    uint8_t reserved[2];
};

struct LinChannelSetup {
    LeU32 size;
    LeU32 baud;           ///< 0.1 bit/s
    uint8_t frameEndMode; ///< 0 by time, 1 by the ID table
    uint8_t reserved9[3];
    LeU32 frameEndTime; ///< ms
    uint8_t checksum;
    uint8_t reserved17;
    uint8_t idFilterMask;
    uint8_t idFilterValue;
    uint8_t reserved20[4];
    LeU32 idTableSize;
    LinIdTableEntry idTable[64];
    uint8_t reserved284[4];
};

struct CanContainer {
    ContainerHeader header;
    CanChannelSetup channel[2];
};

struct LinContainer {
    ContainerHeader header;
    LinChannelSetup channel[2];
};

struct ChannelSetup {
    ContainerHeader header;
    CanContainer can;
    LinContainer lin;
};

struct AnalogParams {
    LeU32 size;
    uint8_t reserved4[2];
    uint8_t intervalChoice; ///< 0..12
    uint8_t reserved7;
};

struct FunctionParams {
    ContainerHeader header;
    EmptyRecord online;
    EmptyRecord manual;
    AnalogParams analog;
};

struct ConditionBody {
    LeU32 size;
    uint8_t kind;
    uint8_t reserved5[2];
    uint8_t flags7;
    uint8_t byte8;
    uint8_t reserved9[3];
    MaskValueGroup idPattern[4];
    uint8_t reserved28[12];
    MaskValueGroup dataPattern[8];
    MaskValueGroup groups72[3];
    uint8_t byte84;
    uint8_t reserved85[3];
    MaskValueGroup groups88[4];
    uint8_t reserved104[12];
    uint8_t byte116;
    uint8_t byte117;
    uint8_t byte118;
    uint8_t reserved119;
    uint8_t byte120; ///< also the mask of a {mask, value} group with +121
    uint8_t byte121;
    uint8_t reserved122[2];
};

struct ActionBody {
    LeU32 size;
    uint8_t kind;
    uint8_t reserved5[2];
    uint8_t byte7;
    LeU16 word8;
    LeU16 word10;
    uint8_t byte12;
    uint8_t byte13;
    uint8_t byte14;
    uint8_t byte15;
    uint8_t byte16;
    uint8_t byte17;
    uint8_t byte18;
    uint8_t byte19;
    uint8_t byte20;
    uint8_t reserved21[3];
};

struct TriggerCondition {
    LeU32 size;
    uint8_t enabled;
    uint8_t reserved5[3];
    ConditionBody condition;
    ActionBody action;
};

struct CounterRecord {
    LeU32 size;
    LeU32 preset;
    uint8_t mode;
    uint8_t reserved9[3];
};

struct ValueRecord {
    LeU32 size;
    LeU32 value;
};

struct TriggerSetup {
    ContainerHeader header; ///< counts: +5 conditions, +6 counters, +7 values
    TriggerCondition conditions[8];
    CounterRecord counters[4];
    ValueRecord values[4];
    EmptyRecord closing;
};

struct ProtocolSelect {
    LeU32 size;
    uint8_t protocol[2]; ///< per channel: 0 CAN low speed, 1 CAN high speed, 2 LIN
    uint8_t reserved6[6];
    uint8_t currentChannel;
    uint8_t reserved13[3];
};

struct ProtocolContainer {
    ContainerHeader header;
    ProtocolSelect protocol;
};

struct MonitorOptions {
    LeU32 size;
    uint8_t choice4;
    uint8_t flag5;
    uint8_t flag6;
    uint8_t flag7;
    uint8_t flag8;
    uint8_t reserved9[2];
    uint8_t flag11;
    uint8_t flag12;
    uint8_t choice13;
    LeU16 count14;
    uint8_t choice16;
    uint8_t choice17;
    uint8_t reserved18[2];
};

struct IdEntry {
    uint8_t enabled;
    uint8_t channel;
    uint8_t reserved2[2];
    uint8_t linId;
    uint8_t format;
    LeU16 standardId;
    LeU32 extendedId;
    uint8_t reserved12[4];
};

constexpr int kIdEntryCount = 14;

struct IdEntryTable {
    LeU32 size;
    uint8_t reserved4;
    uint8_t timeStampMode;
    uint8_t analogInputsPresent;
    uint8_t reserved7[13];
    /// Fourteen entries of 16 bytes, the last one cut to its first 12: use
    /// GetIdEntry/SetIdEntry.
    uint8_t entries[13 * sizeof(IdEntry) + 12];
};

struct ReservedRecord16 {
    LeU32 size;
    uint8_t bytes[12];
};

struct ReservedConditionRecord {
    LeU32 size;
    uint8_t bytes[132];
};

struct TextRecord {
    LeU32 size;
    uint8_t text[8];
    uint8_t reserved12[4];
    LeU32 value16;
};

struct MiscOptions {
    LeU32 size;
    uint8_t reserved4[2];
    LeU16 printerLineWidth;
    LeS16 printerPageLength;
    uint8_t printerOption;
    uint8_t byte11;
    uint8_t byte12;
    uint8_t byte13;
    uint8_t reserved14[6];
    uint8_t startTimerOn;
    uint8_t startMinute;
    uint8_t startHour;
    uint8_t startDay;
    uint8_t stopTimerOn;
    uint8_t stopMinute;
    uint8_t stopHour;
    uint8_t stopDay;
    uint8_t optionFlagA;
    uint8_t optionFlagACopy;
    uint8_t optionValue30;
    uint8_t optionFlag31;
    LeU32 value32;
    uint8_t timerRepetition;
    uint8_t optionFlag37;
    uint8_t optionValue38;
    uint8_t byte39;
    uint8_t optionChoice40;
    uint8_t reserved41[2];
    uint8_t optionFlag43;
    uint8_t startTimerOption1;
    uint8_t startTimerOption2;
    uint8_t reserved46[2];
};

struct PanelOptions {
    LeU32 size;
    uint8_t byte4;
    uint8_t choice5;
    uint8_t choice6;
    uint8_t choice7;
    LeU16 bits8;
    LeU16 bits10;
    uint8_t choice12;
    uint8_t choice13;
    uint8_t reserved14[18];
    uint8_t value32;
    uint8_t reserved33;
    uint8_t choice34;
    uint8_t choice35;
};

struct LinScheduleSlot {
    uint8_t slotNumber;
    uint8_t frameNumber; ///< 16 or more: slot empty
    uint8_t slotOn;
    uint8_t secondPresent;
    uint8_t secondValue;
    uint8_t thirdPresent;
    uint8_t thirdValue;
    uint8_t reserved7;
};

struct LinSchedule {
    LeU32 size;
    uint8_t mode;
    uint8_t reserved5;
    uint8_t value6;
    uint8_t value7;
    uint8_t value8;
    uint8_t reserved9[3];
    LeU32 value12;
    LeU32 value16;
    uint8_t flag20;
    LinScheduleSlot slots[16];
    uint8_t reserved149[3];
};

struct SetupMain {
    LeU32 size;
    FunctionSelect functionSelect;
    ChannelSetup channels;
    FunctionParams functionParams;
    TriggerSetup trigger;
    EmptyRecord empty2568;
    ProtocolContainer protocol;
    MonitorOptions monitorOptions;
    IdEntryTable idEntries;
    ReservedRecord16 reserved2856;
    ReservedConditionRecord reserved2872;
    EmptyRecord empty3008;
    TextRecord text3012;
    MiscOptions miscOptions;
    PanelOptions panelOptions;
    LinSchedule linSchedule;
};

struct VariationRow {
    LeU32 value0;
    LeS32 value4;
    LeU32 value8;
};

struct DataVariation {
    LeU32 size;
    uint8_t on; ///< variation switch "OFF"/"ON"
    uint8_t choice5;
    uint8_t choice6;
    uint8_t choice7;
    uint8_t byte8;
    uint8_t reserved9[3];
    VariationRow rows[33];
};

struct StepVariation {
    LeU32 size;
    uint8_t on;
    uint8_t reserved5[3];
    uint8_t byte8;
    uint8_t reserved9[3];
    VariationRow rows[4];
};

struct CanFrameEntry {
    LeU32 size;
    LeU32 value4;
    LeU32 value8;
    LeU32 extendedId;
    LeU16 standardId;
    uint8_t frameType; ///< 0 std data, 1 ext data, 2 std remote, 3 ext remote
    uint8_t reserved19;
    uint8_t remoteLength;
    uint8_t dataCount;
    uint8_t data[8];
    uint8_t reserved30[2];
    DataVariation variation;
};

struct CanFrameStep {
    LeU32 size;
    uint8_t on;
    uint8_t reserved5[3];
    LeU32 value8;
    LeU32 value12;
    LeU32 value16;
    LeU32 extendedId;
    LeU16 standardId;
    uint8_t frameType;
    uint8_t remoteLength;
    uint8_t dataCount;
    uint8_t reserved29[3];
    uint8_t data[8];
    StepVariation variation;
};

struct CanFrameTable {
    ContainerHeader entriesHeader; ///< size 8: the header alone
    CanFrameEntry entries[16];
    ContainerHeader stepsHeader; ///< size 8
    CanFrameStep steps[16][16];
};

struct LinFrameEntry {
    LeU32 size;
    LeU32 value4;
    uint8_t linId;
    uint8_t hexFlag;
    uint8_t hexValue;
    uint8_t mode;
    uint8_t reserved12[3];
    uint8_t dataCount;
    uint8_t data[8];
    DataVariation variation;
};

struct LinFrameTable {
    ContainerHeader header;
    LinFrameEntry entries[16];
};

#pragma pack(pop)

// The stored sizes and the offsets the analyzer and stored files rely on.
static_assert(sizeof(ContainerHeader) == 8);
static_assert(sizeof(FunctionSelect) == 8);
static_assert(sizeof(IdFilterEntry) == 16);
static_assert(sizeof(CanChannelSetup) == 296);
static_assert(offsetof(CanChannelSetup, baseClock) == 8);
static_assert(offsetof(CanChannelSetup, acceptance) == 16);
static_assert(offsetof(CanChannelSetup, filterMode) == 35);
static_assert(offsetof(CanChannelSetup, filterListSize) == 36);
static_assert(offsetof(CanChannelSetup, filters) == 40);
static_assert(sizeof(LinChannelSetup) == 288);
static_assert(offsetof(LinChannelSetup, frameEndTime) == 12);
static_assert(offsetof(LinChannelSetup, idFilterMask) == 18);
static_assert(offsetof(LinChannelSetup, idTable) == 28);
static_assert(sizeof(CanContainer) == 600);
static_assert(sizeof(LinContainer) == 584);
static_assert(sizeof(ChannelSetup) == 1192);
static_assert(sizeof(FunctionParams) == 24);
static_assert(sizeof(ConditionBody) == 124);
static_assert(offsetof(ConditionBody, dataPattern) == 40);
static_assert(offsetof(ConditionBody, groups72) == 72);
static_assert(offsetof(ConditionBody, byte84) == 84);
static_assert(offsetof(ConditionBody, groups88) == 88);
static_assert(offsetof(ConditionBody, byte116) == 116);
static_assert(offsetof(ConditionBody, byte120) == 120);
static_assert(sizeof(ActionBody) == 24);
static_assert(offsetof(ActionBody, word8) == 8);
static_assert(offsetof(ActionBody, byte20) == 20);
static_assert(sizeof(TriggerCondition) == 156);
static_assert(offsetof(TriggerCondition, action) == 132);
static_assert(sizeof(CounterRecord) == 12);
static_assert(sizeof(ValueRecord) == 8);
static_assert(sizeof(TriggerSetup) == 1340);
static_assert(offsetof(TriggerSetup, counters) == 1256);
static_assert(offsetof(TriggerSetup, values) == 1304);
static_assert(offsetof(TriggerSetup, closing) == 1336);
static_assert(sizeof(ProtocolSelect) == 16);
static_assert(offsetof(ProtocolSelect, currentChannel) == 12);
static_assert(sizeof(ProtocolContainer) == 24);
static_assert(sizeof(MonitorOptions) == 20);
static_assert(offsetof(MonitorOptions, count14) == 14);
static_assert(sizeof(IdEntry) == 16);
static_assert(sizeof(IdEntryTable) == 240);
static_assert(offsetof(IdEntryTable, entries) == 20);
static_assert(sizeof(ReservedRecord16) == 16);
static_assert(sizeof(ReservedConditionRecord) == 136);
static_assert(sizeof(TextRecord) == 20);
static_assert(sizeof(MiscOptions) == 48);
static_assert(offsetof(MiscOptions, printerPageLength) == 8);
static_assert(offsetof(MiscOptions, startTimerOn) == 20);
static_assert(offsetof(MiscOptions, value32) == 32);
static_assert(offsetof(MiscOptions, timerRepetition) == 36);
static_assert(offsetof(MiscOptions, startTimerOption2) == 45);
static_assert(sizeof(PanelOptions) == 36);
static_assert(offsetof(PanelOptions, value32) == 32);
static_assert(sizeof(LinSchedule) == 152);
static_assert(offsetof(LinSchedule, slots) == 21);

static_assert(sizeof(SetupMain) == 3268);
static_assert(offsetof(SetupMain, functionSelect) == 4);
static_assert(offsetof(SetupMain, channels) == 12);
static_assert(offsetof(SetupMain, channels.can) == 20);
static_assert(offsetof(SetupMain, channels.can.channel) == 28);
static_assert(offsetof(SetupMain, channels.lin) == 620);
static_assert(offsetof(SetupMain, channels.lin.channel) == 628);
static_assert(offsetof(SetupMain, functionParams) == 1204);
static_assert(offsetof(SetupMain, functionParams.online) == 1212);
static_assert(offsetof(SetupMain, functionParams.manual) == 1216);
static_assert(offsetof(SetupMain, functionParams.analog) == 1220);
static_assert(offsetof(SetupMain, trigger) == 1228);
static_assert(offsetof(SetupMain, trigger.counters) == 2484);
static_assert(offsetof(SetupMain, trigger.values) == 2532);
static_assert(offsetof(SetupMain, empty2568) == 2568);
static_assert(offsetof(SetupMain, protocol) == 2572);
static_assert(offsetof(SetupMain, protocol.protocol) == 2580);
static_assert(offsetof(SetupMain, monitorOptions) == 2596);
static_assert(offsetof(SetupMain, idEntries) == 2616);
static_assert(offsetof(SetupMain, reserved2856) == 2856);
static_assert(offsetof(SetupMain, reserved2872) == 2872);
static_assert(offsetof(SetupMain, empty3008) == 3008);
static_assert(offsetof(SetupMain, text3012) == 3012);
static_assert(offsetof(SetupMain, miscOptions) == 3032);
static_assert(offsetof(SetupMain, panelOptions) == 3080);
static_assert(offsetof(SetupMain, linSchedule) == 3116);

static_assert(sizeof(VariationRow) == 12);
static_assert(sizeof(DataVariation) == 408);
static_assert(sizeof(StepVariation) == 60);
static_assert(sizeof(CanFrameEntry) == 440);
static_assert(offsetof(CanFrameEntry, variation) == 32);
static_assert(sizeof(CanFrameStep) == 100);
static_assert(offsetof(CanFrameStep, data) == 32);
static_assert(offsetof(CanFrameStep, variation) == 40);
static_assert(sizeof(CanFrameTable) == 32656);
static_assert(offsetof(CanFrameTable, stepsHeader) == 7048);
static_assert(offsetof(CanFrameTable, steps) == 7056);
static_assert(sizeof(LinFrameEntry) == 432);
static_assert(offsetof(LinFrameEntry, variation) == 24);
static_assert(sizeof(LinFrameTable) == 6920);

constexpr uint32_t kSetupMainSize = sizeof(SetupMain);
constexpr uint32_t kCanFrameTableSize = sizeof(CanFrameTable);
constexpr uint32_t kLinFrameTableSize = sizeof(LinFrameTable);

/// Entry i (0..13) of the ID entry table; the fourteenth has only 12 stored bytes, its last
/// four read as zero and are never written.
IdEntry GetIdEntry(const IdEntryTable& table, int i);
void SetIdEntry(IdEntryTable& table, int i, const IdEntry& entry);

} // namespace quibran
