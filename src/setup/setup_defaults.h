// Default values of every setup record, of the three setup bodies and of the device
// information block.
#pragma once

#include "setup/device_info_records.h"
#include "setup/setup_records.h"

namespace quibran {

constexpr uint32_t kModelZx7100 = 0x20503;  ///< "ZX-7100 + KB-54"
constexpr uint32_t kModelZx7100A = 0x20903; ///< "ZX-7100A + KB-54"

/// The two models whose setups this program edits, stores and transfers.
constexpr bool IsServedModel(uint32_t model) {
    return model == kModelZx7100 || model == kModelZx7100A;
}

/// Models whose analyzers carry the four analog and four digital inputs.
constexpr bool ModelHasAnalogInputs(uint32_t model) {
    return model == 0x12022 || model == 0x12023 || IsServedModel(model);
}

enum : uint8_t { kFunctionOnline = 0, kFunctionManual = 4, kFunctionAnalog = 16 };
enum : uint8_t { kConfigurationCanOnly = 7, kConfigurationCanLin = 9 };
enum : uint8_t { kProtocolCanLowSpeed = 0, kProtocolCanHighSpeed = 1, kProtocolLin = 2 };

// Record defaults. A record's default is its size and the default of every field; a
// container's is its header and the defaults of its children.
void SetDefaults(EmptyRecord& r);
void SetDefaults(FunctionSelect& r); ///< bare: function and configuration 0xFF (invalid)
void SetDefaults(IdFilterEntry& r);
void SetDefaults(CanChannelSetup& r);
void SetDefaults(LinChannelSetup& r);
void SetDefaults(CanContainer& r);
void SetDefaults(LinContainer& r);
void SetDefaults(ChannelSetup& r);
void SetDefaults(AnalogParams& r);
void SetDefaults(FunctionParams& r);
void SetDefaults(ConditionBody& r);
void SetDefaults(ActionBody& r);
void SetDefaults(TriggerCondition& r);
void SetDefaults(CounterRecord& r);
void SetDefaults(ValueRecord& r);
void SetDefaults(TriggerSetup& r);
void SetDefaults(ProtocolSelect& r);
void SetDefaults(ProtocolContainer& r);
void SetDefaults(MonitorOptions& r);
void SetDefaults(IdEntryTable& r); ///< analog inputs flag 1, as for both served models
void SetDefaults(ReservedRecord16& r);
void SetDefaults(ReservedConditionRecord& r);
void SetDefaults(TextRecord& r);
void SetDefaults(MiscOptions& r);
void SetDefaults(PanelOptions& r);
void SetDefaults(LinSchedule& r);
void SetDefaults(DataVariation& r);
void SetDefaults(StepVariation& r);
void SetDefaults(CanFrameEntry& r);
void SetDefaults(CanFrameStep& r);
void SetDefaults(LinFrameEntry& r);
/// The main setup: every record's default, then function ONLINE and configuration 9.
void SetDefaults(SetupMain& r);
void SetDefaults(CanFrameTable& r);
void SetDefaults(LinFrameTable& r);

// Device information parts.
void SetDefaults(CaptureChannelPart& r); ///< sizes only: no channel records are known
void SetDefaults(FunctionParamPart& r);  ///< holds an empty record
void SetDefaults(ProtocolPart& r);       ///< both protocols 0 (CAN low speed)
void SetDefaults(CaptureSetupCopy& r);
void SetDefaults(TriggerStateRecord& r);
void SetDefaults(DeviceInfo& r); ///< model 0x20503, nothing else known
void SetDefaults(StatisticsRecord12& r);
void SetDefaults(StatisticsRecord72& r);
void SetDefaults(StatisticsRecord56& r);
void SetDefaults(DeviceInfoBlock& r);

/// The main setup default for an analyzer of the given model (the analog inputs flag
/// follows the model).
SetupMain DefaultSetupMain(uint32_t model = kModelZx7100);

template <typename Record>
Record Defaulted() {
    Record r{};
    SetDefaults(r);
    return r;
}

} // namespace quibran
