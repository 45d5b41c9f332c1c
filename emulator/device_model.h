// The virtual analyzer itself: who it is, its setup image, the measurement it runs by that
// setup, its capture memory, its clock, its front panel and the fault switches tests set.
//
// Thread safety: a VirtualAnalyzer is not synchronised; the device session that serves a
// client owns it while it runs, the server hands it from one session to the next, and tests
// look at it through EmulatorServer::withDevice (which holds the server's lock).
#pragma once

#include "capture/capture_record.h"
#include "emulator/front_panel.h"
#include "emulator/scenario.h"
#include "emulator/traffic.h"
#include "setup/device_info_records.h"
#include "setup/setup_image.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quibran::emu {

struct DeviceIdentity {
    uint32_t model = 0x20503;     ///< ModelType: 0x20503 ZX-7100, 0x20903 ZX-7100A
    uint32_t firmware = 0x116000; ///< reads 1.16
    uint32_t board = 13;          ///< the CAN/LIN option board
    std::string serialNumber = "ZX7100E0001";
};

/// Misbehaviour for tests; all off by default.
struct FaultSwitches {
    uint32_t dropEveryNthPacket = 0;   ///< a monitor packet is not sent (a gap in the stream)
    uint32_t closeAfterSeconds = 0;    ///< the link is cut this long after the handshake
    uint32_t closeAfterPackets = 0;    ///< the link is cut after this many monitor packets
    bool stall = false;                ///< after the handshake nothing is answered or sent
    uint32_t corruptEveryNthFrame = 0; ///< a byte of every Nth frame sent is flipped
    bool refuseModel = false;          ///< identifies as a model no program serves (0x12345)
    bool oldFirmware = false;          ///< identifies with firmware 1.00 (0x100000)
    uint32_t statusErrorCode = 0;      ///< the status query reports this error code
    uint32_t overrunEverySeconds = 0;  ///< an OVERRUN record every this many seconds
    /// bench: while measuring, stream this many records of the capture memory (over and over,
    /// from its first record) as fast as the link takes them, instead of the measured buses
    uint32_t floodRecords = 0;
};

/// A capture memory of this many records (32 MiB); a longer measurement keeps streaming but
/// records no more.
inline constexpr size_t kCaptureMemoryRecords = 1u << 20;

class VirtualAnalyzer {
public:
    using Clock = std::chrono::steady_clock;

    VirtualAnalyzer(DeviceIdentity identity, Scenario scenario, FaultSwitches faults);

    const DeviceIdentity& identity() const { return identity_; }
    const FaultSwitches& faults() const { return faults_; }
    /// What IDENTIFY says, with the fault switches applied.
    uint32_t reportedModel() const;
    uint32_t reportedFirmware() const;

    // ---- setup image ------------------------------------------------------------------
    /// The block of a receive of kind 0x2000, 0x6000 or 0x6100 (header and body); empty for
    /// another kind.
    std::vector<uint8_t> setupBlock(uint32_t kind) const;
    /// Takes a sent block as the setup when its reader accepts all of it; false otherwise
    /// (the setup stays as it was).
    bool acceptSetupBlock(uint32_t kind, std::span<const uint8_t> block);
    const SetupBlockImages& setup() const { return setup_; }

    // ---- measurement ----------------------------------------------------------------
    bool measuring() const { return measuring_; }
    uint32_t statusFlags() const;
    void startMeasurement(Clock::time_point now);
    void stopMeasurement(Clock::time_point now);
    /// The records the buses produced up to now, appended to out (and kept in the capture
    /// memory while it has room).
    void produce(Clock::time_point now, std::vector<CAPTURE_RECORD>& out);
    uint64_t recordsProduced() const;
    void countLostPacket() { ++lostPackets_; }

    // ---- capture memory and upload ----------------------------------------------------
    /// The data of an upload part: 0x8100 the "DINF" chunk, 0x8102 the records chunk's header,
    /// 0x8101 the records, 0x8103 the end (nothing); empty for another kind.
    std::vector<uint8_t> uploadPart(uint32_t kind) const;
    size_t memoryRecords() const { return memory_.size(); }
    /// The capture memory's records (what the bench's flood streams).
    std::span<const CAPTURE_RECORD> memory() const { return memory_; }
    /// Fills the capture memory as a finished measurement would have (at most
    /// kCaptureMemoryRecords are kept).
    void loadMemory(std::vector<CAPTURE_RECORD> records);
    /// The device information block of the last measurement (start and stop time, model,
    /// serial number, firmware).
    DeviceInfoBlock deviceInformation() const;

    // ---- values, clock, panel -------------------------------------------------------
    /// The measurement values of kind 0xE000 (key, value pairs).
    std::vector<std::pair<uint16_t, uint32_t>> deviceValues(Clock::time_point now) const;
    /// The four-word clock command: {year | month << 16, weekday | day << 16,
    /// hour | minute << 16, second | milliseconds << 16}. False for a date or time that does
    /// not exist.
    bool setClock(const uint32_t (&words)[4], Clock::time_point now);
    /// The analyzer's clock now: local time of the host plus what setClock moved it by.
    std::chrono::system_clock::time_point clockNow() const;
    FrontPanel& panel() { return panel_; }
    /// Updates the panel's status screen from the analyzer's state.
    void refreshPanel(bool linkConnected, Clock::time_point now);

private:
    CaptureTime captureTimeAt(std::chrono::system_clock::time_point t) const;

    DeviceIdentity identity_;
    Scenario scenario_;
    FaultSwitches faults_;
    SetupBlockImages setup_;
    bool measuring_ = false;
    Clock::time_point startedAt_{};
    std::optional<TrafficGenerator> traffic_;
    std::vector<CAPTURE_RECORD> memory_;
    /// Frames and faulty frames per channel in the capture memory, counted as records go in
    /// (the measurement values go out every second, the memory holds up to 1 Mi records).
    struct MemoryCounts {
        uint32_t frames[2] = {};
        uint32_t errors[2] = {};
        void count(const CAPTURE_RECORD& r);
    } memoryCounts_;
    std::chrono::system_clock::duration clockOffset_{};
    CaptureTime startTime_{};
    CaptureTime stopTime_{};
    uint64_t lostPackets_ = 0;
    uint64_t nextOverrunSecond_ = 0;
    FrontPanel panel_;
};

} // namespace quibran::emu
