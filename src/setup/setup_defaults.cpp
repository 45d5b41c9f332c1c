#include "setup/setup_defaults.h"

#include <algorithm>
#include <cstring>

namespace quibran {

namespace {

template <typename Record>
void Zero(Record& r, uint32_t size = sizeof(Record)) {
    std::memset(&r, 0, sizeof r);
    StoreLe<uint32_t>(&r, size);
}

void SetContainer(ContainerHeader& h, uint32_t size, uint8_t count7) {
    std::memset(&h, 0, sizeof h);
    h.size = size;
    h.count7 = count7;
}

} // namespace

void SetDefaults(EmptyRecord& r) {
    r.size = 4;
}

void SetDefaults(FunctionSelect& r) {
    Zero(r);
    r.function = 0xFF;
    r.configuration = 0xFF;
}

void SetDefaults(IdFilterEntry& r) {
    Zero(r);
    r.format = 0;
    r.mask = 0;
    r.value = 0xFFFFFFFFu;
}

void SetDefaults(CanChannelSetup& r) {
    Zero(r);
    r.baudChoice = 5;
    r.baseClock = 15000000;
    r.pts = 5;
    r.pbs1 = 3;
    r.pbs2 = 3;
    r.sjw = 1;
    r.filterListSize = 4 + 8 * sizeof(CanFilterPair);
    for (auto& pair : r.filters) {
        SetDefaults(pair.pass);
        SetDefaults(pair.cut);
    }
}

void SetDefaults(LinChannelSetup& r) {
    Zero(r);
    r.baud = 96000;
    r.frameEndTime = 6;
    r.idTableSize = 264;
    for (int id = 0; id < 64; ++id)
        r.idTable[id].dataLength = static_cast<uint8_t>(id < 0x20 ? 2 : id < 0x30 ? 4 : 8);
}

void SetDefaults(CanContainer& r) {
    SetContainer(r.header, sizeof r, 2);
    for (auto& c : r.channel)
        SetDefaults(c);
}

void SetDefaults(LinContainer& r) {
    SetContainer(r.header, sizeof r, 2);
    for (auto& c : r.channel)
        SetDefaults(c);
}

void SetDefaults(ChannelSetup& r) {
    SetContainer(r.header, sizeof r, 2);
    SetDefaults(r.can);
    SetDefaults(r.lin);
}

void SetDefaults(AnalogParams& r) {
    Zero(r);
    r.intervalChoice = 9;
}

void SetDefaults(FunctionParams& r) {
    SetContainer(r.header, sizeof r, 3);
    SetDefaults(r.online);
    SetDefaults(r.manual);
    SetDefaults(r.analog);
}

void SetDefaults(ConditionBody& r) {
    Zero(r);
    for (auto& g : r.dataPattern)
        g.value = 0xFF;
}

void SetDefaults(ActionBody& r) {
    Zero(r);
    r.byte17 = 1;
    r.byte19 = 1;
}

void SetDefaults(TriggerCondition& r) {
    Zero(r);
    SetDefaults(r.condition);
    SetDefaults(r.action);
}

void SetDefaults(CounterRecord& r) {
    Zero(r);
    r.preset = 1;
    r.mode = 1;
}

void SetDefaults(ValueRecord& r) {
    Zero(r);
    r.value = 1;
}

void SetDefaults(TriggerSetup& r) {
    std::memset(&r.header, 0, sizeof r.header);
    r.header.size = sizeof r;
    r.header.count5 = 8;
    r.header.count6 = 4;
    r.header.count7 = 4;
    for (auto& c : r.conditions)
        SetDefaults(c);
    for (auto& c : r.counters)
        SetDefaults(c);
    for (auto& v : r.values)
        SetDefaults(v);
    SetDefaults(r.closing);
}

void SetDefaults(ProtocolSelect& r) {
    Zero(r);
    r.protocol[0] = kProtocolCanHighSpeed;
    r.protocol[1] = kProtocolCanHighSpeed;
    r.currentChannel = 0;
}

void SetDefaults(ProtocolContainer& r) {
    SetContainer(r.header, sizeof r, 1);
    SetDefaults(r.protocol);
}

void SetDefaults(MonitorOptions& r) {
    Zero(r);
    r.count14 = 3;
}

void SetDefaults(IdEntryTable& r) {
    Zero(r);
    r.analogInputsPresent = 1;
}

void SetDefaults(ReservedRecord16& r) {
    Zero(r);
}
void SetDefaults(ReservedConditionRecord& r) {
    Zero(r);
}

void SetDefaults(TextRecord& r) {
    Zero(r);
    std::memset(r.text, ' ', sizeof r.text);
    r.value16 = 1;
}

void SetDefaults(MiscOptions& r) {
    Zero(r);
    r.printerLineWidth = 80;
    r.printerPageLength = 66;
    r.byte11 = 1;
    r.byte12 = 4;
    r.byte13 = 1;
    r.startDay = 1;
    r.stopDay = 1;
    r.optionFlagA = 1;
    r.optionFlagACopy = 1;
    r.value32 = 1;
}

void SetDefaults(PanelOptions& r) {
    Zero(r);
    r.choice5 = 9;
    r.choice6 = 1;
    r.bits8 = 1;
    r.bits10 = 0;
    r.choice12 = 1;
    r.choice13 = 0;
}

void SetDefaults(LinSchedule& r) {
    Zero(r);
    r.value12 = 20;
    r.value16 = 1;
    r.flag20 = 1;
    for (int i = 0; i < 16; ++i) {
        r.slots[i].slotNumber = static_cast<uint8_t>(i);
        r.slots[i].frameNumber = 0xFF;
    }
}

void SetDefaults(DataVariation& r) {
    Zero(r);
    r.byte8 = 4;
}

void SetDefaults(StepVariation& r) {
    Zero(r);
    r.byte8 = 4;
}

void SetDefaults(CanFrameEntry& r) {
    Zero(r);
    r.value4 = 1;
    r.value8 = 100;
    SetDefaults(r.variation);
}

void SetDefaults(CanFrameStep& r) {
    Zero(r);
    r.value8 = 1;
    r.value12 = 1;
    r.value16 = 100;
    SetDefaults(r.variation);
}

void SetDefaults(LinFrameEntry& r) {
    Zero(r);
    SetDefaults(r.variation);
}

void SetDefaults(SetupMain& r) {
    r.size = sizeof r;
    SetDefaults(r.functionSelect);
    r.functionSelect.function = kFunctionOnline;
    r.functionSelect.configuration = kConfigurationCanLin;
    SetDefaults(r.channels);
    SetDefaults(r.functionParams);
    SetDefaults(r.trigger);
    SetDefaults(r.empty2568);
    SetDefaults(r.protocol);
    SetDefaults(r.monitorOptions);
    SetDefaults(r.idEntries);
    SetDefaults(r.reserved2856);
    SetDefaults(r.reserved2872);
    SetDefaults(r.empty3008);
    SetDefaults(r.text3012);
    SetDefaults(r.miscOptions);
    SetDefaults(r.panelOptions);
    SetDefaults(r.linSchedule);
}

void SetDefaults(CanFrameTable& r) {
    // The two containers of the CAN frame table count only their 8-byte header.
    SetContainer(r.entriesHeader, sizeof(ContainerHeader), 16);
    for (auto& e : r.entries)
        SetDefaults(e);
    SetContainer(r.stepsHeader, sizeof(ContainerHeader), 16);
    for (auto& row : r.steps)
        for (auto& s : row)
            SetDefaults(s);
}

void SetDefaults(LinFrameTable& r) {
    SetContainer(r.header, sizeof(ContainerHeader), 16);
    for (auto& e : r.entries)
        SetDefaults(e);
}

void SetDefaults(CaptureChannelPart& r) {
    std::memset(&r, 0, sizeof r);
    r.header.size = sizeof r;
    r.can.header.size = sizeof r.can;
    r.can.header.count7 = 2;
    r.lin.header.size = sizeof r.lin;
    r.lin.header.count7 = 2;
    for (auto& c : r.can.channel)
        c.size = sizeof c;
    for (auto& c : r.lin.channel)
        c.size = sizeof c;
}

void SetDefaults(FunctionParamPart& r) {
    std::memset(&r, 0, sizeof r);
    r.header.size = sizeof r;
    r.record.size = 4;
}

void SetDefaults(ProtocolPart& r) {
    std::memset(&r, 0, sizeof r);
    r.header.size = sizeof r;
    r.protocol.size = sizeof r.protocol;
}

void SetDefaults(CaptureSetupCopy& r) {
    std::memset(&r, 0, sizeof r);
    r.size = sizeof r;
    SetDefaults(r.functionSelect);
    SetDefaults(r.idEntries);
    SetDefaults(r.channels);
    SetDefaults(r.functionParams);
    SetDefaults(r.empty);
    SetDefaults(r.protocol);
}

void SetDefaults(TriggerStateRecord& r) {
    std::memset(&r, 0, sizeof r);
    r.size = sizeof r;
    for (auto& c : r.counters)
        SetDefaults(c.counter);
    for (auto& v : r.values)
        SetDefaults(v.record);
    r.functionRecord.size = 4;
}

void SetDefaults(DeviceInfo& r) {
    Zero(r);
    r.modelType = kModelZx7100;
}

void SetDefaults(StatisticsRecord12& r) {
    Zero(r);
}
void SetDefaults(StatisticsRecord72& r) {
    Zero(r);
}
void SetDefaults(StatisticsRecord56& r) {
    Zero(r);
}

void SetDefaults(DeviceInfoBlock& r) {
    r.size = sizeof r;
    SetDefaults(r.setup);
    SetDefaults(r.triggerState);
    SetDefaults(r.device);
    SetDefaults(r.record12);
    SetDefaults(r.record72);
    SetDefaults(r.record56);
}

SetupMain DefaultSetupMain(uint32_t model) {
    SetupMain m = Defaulted<SetupMain>();
    m.idEntries.analogInputsPresent = ModelHasAnalogInputs(model) ? 1 : 0;
    return m;
}

IdEntry GetIdEntry(const IdEntryTable& table, int i) {
    IdEntry e{};
    if (i < 0 || i >= kIdEntryCount) return e;
    const size_t offset = static_cast<size_t>(i) * sizeof(IdEntry);
    const size_t n = std::min(sizeof(IdEntry), sizeof table.entries - offset);
    std::memcpy(&e, table.entries + offset, n);
    return e;
}

void SetIdEntry(IdEntryTable& table, int i, const IdEntry& entry) {
    if (i < 0 || i >= kIdEntryCount) return;
    const size_t offset = static_cast<size_t>(i) * sizeof(IdEntry);
    const size_t n = std::min(sizeof(IdEntry), sizeof table.entries - offset);
    std::memcpy(table.entries + offset, &entry, n);
}

} // namespace quibran
