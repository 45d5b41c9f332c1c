#include "views/watch_table.h"

#include "settings/profile.h"

#include <fmt/format.h>

#include <cstring>

namespace quibran {

static_assert(kWatchRows == kWatchRowCount, "the profile completes one key set per table row");

namespace {

constexpr uint16_t kCanErrorBits = 0x03FF;    // form, CRC, ACK error and the rest of the low bits
constexpr uint16_t kCanCompleteBits = 0xF000; // DLC, data and CRC complete, and bit 15
constexpr uint16_t kCanIdCompleteBits = 0x0C00;
constexpr uint16_t kCanStandardIdComplete = 0x0400;
constexpr uint16_t kCanExtendedIdComplete = 0x0800;
constexpr uint8_t kCanExtendedFlag = 0x80;
constexpr uint8_t kCanErrorFrameBit = 0x10; // with bit 5 it marks an error frame
constexpr uint16_t kLinFrameStatusBits = 0xF800;
constexpr uint8_t kLinHeaderlessRun = 2;

std::string Key(int row, const char* name) {
    return fmt::format("No{}{}", row, name);
}

bool IsHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

uint8_t FrameTypeOfSelection(int selection) {
    return selection == 1 ? kWatchFrameExtended : kWatchFrameStandard;
}

} // namespace

namespace detail {

std::optional<WatchKey> WatchKeyOf(const CAPTURE_RECORD& record, bool allFrame) {
    const uint8_t kind = NormalizeKind(record.bKind);
    const uint16_t status = record.wStatus;
    const uint8_t frame = record.bFrame;
    if (IsLinKind(kind)) {
        const int8_t count = record.cCount;
        const bool watched = allFrame ? frame == 0 && count >= -1 &&
                                            (status & kLinFrameStatusBits) != kLinFrameStatusBits
                                      : frame != kLinHeaderlessRun && count >= 1 && status == 0;
        if (!watched) return std::nullopt;
        // Byte 13 is the protected identifier; the row holds the frame identifier (low 6 bits).
        const uint32_t pid = (static_cast<uint32_t>(record.dwId) >> 8) & 0xFF;
        return WatchKey{static_cast<uint8_t>(kind - 2), kWatchFrameStandard, pid & 0x3F};
    }
    if (IsCanKind(kind)) {
        const bool extended = (frame & kCanExtendedFlag) != 0;
        const uint16_t idComplete = extended ? kCanExtendedIdComplete : kCanStandardIdComplete;
        const bool watched =
            allFrame
                ? (status & kCanIdCompleteBits) == idComplete && (frame & kCanErrorFrameBit) == 0
                : (status & kCanErrorBits) == 0 && (status & kCanCompleteBits) == kCanCompleteBits;
        if (!watched) return std::nullopt;
        const uint32_t id = record.dwId;
        return WatchKey{kind, extended ? kWatchFrameExtended : kWatchFrameStandard,
                        extended ? id : id >> 18};
    }
    return std::nullopt;
}

int64_t ReadHexNumber(std::string_view text) {
    constexpr int64_t kSaturated = int64_t{1} << 32;
    size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        IsHexDigit(static_cast<unsigned char>(text[i + 2]))) {
        i += 2;
    }
    int64_t value = 0;
    for (; i < text.size() && IsHexDigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 16 + HexValue(text[i]);
        if (value >= kSaturated) {
            value = kSaturated;
            break;
        }
    }
    return negative ? -value : value;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// The table

WatchTable::WatchTable() = default;

void WatchTable::LoadWatchList(const IniFile& profile) {
    for (int n = 0; n < kWatchRowCount; ++n) {
        const std::string channel = profile.read(kWatchSection, Key(n, "ch"));
        const std::string frameType = profile.read(kWatchSection, Key(n, "frametype"));
        const std::string id = profile.read(kWatchSection, Key(n, "id"));
        std::lock_guard lock(mutex_);
        WatchEntry& row = rows_[static_cast<size_t>(n)];
        row.channel = channel == "Ch-2" ? 2 : 1;
        row.frameType = frameType == "Extended" ? kWatchFrameExtended : kWatchFrameStandard;
        row.enabled = id.empty() ? 0u : 1u;
        row.identifier = ParseWatchIdentifier(id);
    }
    const std::string all = profile.read(kWatchSection, "AllFrame");
    setAllFrame(!all.empty() && all != "0");
}

void WatchTable::ClearWatchRecords() {
    for (WatchEntry& row : rows_) {
        std::lock_guard lock(mutex_);
        row.hasRecord = 0u;
    }
}

void WatchTable::Match(const CAPTURE_RECORD& record, bool allFrame) {
    if ((record.bKind & kSampleFlag) != 0) {
        std::lock_guard lock(mutex_);
        sample_ = record;
        sampleSeen_ = true;
    }
    const std::optional<detail::WatchKey> key = detail::WatchKeyOf(record, allFrame);
    if (!key) return;
    for (size_t r = 0; r < rows_.size(); ++r) {
        std::lock_guard lock(mutex_);
        WatchEntry& row = rows_[r];
        if (row.channel != key->channel || row.frameType != key->frameType ||
            row.identifier != key->identifier) {
            continue;
        }
        latest_[r] = record;
        if (row.enabled != 0u) row.hasRecord = 1u;
    }
}

void WatchTable::MatchWatchRecords(const CAPTURE_RECORD* records, size_t count) {
    if (records == nullptr) return;
    const bool all = allFrame();
    for (size_t i = 0; i < count; ++i)
        Match(records[i], all);
}

void WatchTable::MatchWatchRecords(std::span<const uint8_t> block) {
    const bool all = allFrame();
    for (size_t at = 0; at + kCaptureRecordSize <= block.size(); at += kCaptureRecordSize)
        Match(RecordAt(block.data() + at), all);
}

WatchRowSnapshot WatchTable::Row(int row) const {
    WatchRowSnapshot s;
    if (row < 0 || row >= kWatchRowCount) return s;
    std::lock_guard lock(mutex_);
    s.entry = rows_[static_cast<size_t>(row)];
    s.latest = latest_[static_cast<size_t>(row)];
    return s;
}

std::array<WatchEntry, kWatchRowCount> WatchTable::Entries() const {
    std::array<WatchEntry, kWatchRowCount> entries;
    for (size_t r = 0; r < entries.size(); ++r) {
        std::lock_guard lock(mutex_);
        entries[r] = rows_[r];
    }
    return entries;
}

void WatchTable::SetEntry(int row, const WatchEntry& entry) {
    if (row < 0 || row >= kWatchRowCount) return;
    std::lock_guard lock(mutex_);
    rows_[static_cast<size_t>(row)] = entry;
}

std::optional<CAPTURE_RECORD> WatchTable::LatestSample() const {
    std::lock_guard lock(mutex_);
    if (!sampleSeen_) return std::nullopt;
    return sample_;
}

// ---------------------------------------------------------------------------------------------
// The dialog

WatchDialogCopy OpenWatchDialog(WatchTable& table, const IniFile& profile) {
    table.LoadWatchList(profile);
    WatchDialogCopy copy;
    copy.rows = table.Entries();
    copy.allFrame = table.allFrame();
    return copy;
}

WatchDialogRow ShowWatchRow(const WatchEntry& row) {
    WatchDialogRow shown;
    shown.channelSelection = row.channel == 2 ? 1 : 0;
    shown.frameTypeSelection = row.frameType == kWatchFrameExtended ? 1 : 0;
    if (row.enabled != 0u) shown.identifierText = WatchIdentifierText(row.identifier);
    return shown;
}

std::string WatchIdentifierText(uint32_t identifier) {
    return fmt::format("{:X}", identifier);
}

int WatchIdentifierLimit(uint8_t frameType) {
    return frameType == kWatchFrameExtended ? 8 : 3;
}

std::optional<char32_t> FilterWatchIdentifierChar(char32_t c) {
    constexpr char32_t kCtrlV = 22;
    constexpr char32_t kDelete = 127;
    if (c == kCtrlV) return std::nullopt;
    if (c < 32 || c == kDelete) return c;
    if (!IsHexDigit(c)) return std::nullopt;
    if (c >= 'a' && c <= 'f') return c - 'a' + 'A';
    return c;
}

WatchIdentifierEdit ReadWatchIdentifierEdit(std::string_view text, uint8_t frameType) {
    WatchIdentifierEdit edit;
    edit.enabled = !text.empty();
    const int64_t max =
        frameType == kWatchFrameExtended ? kWatchMaxExtendedId : kWatchMaxStandardId;
    int64_t value = detail::ReadHexNumber(text);
    value = value < 0 ? 0 : (value > max ? max : value);
    edit.identifier = static_cast<uint32_t>(value);
    if (edit.enabled) edit.text = WatchIdentifierText(edit.identifier);
    return edit;
}

std::string WatchIdentifierFocusLost(WatchEntry& row, std::string_view text) {
    WatchIdentifierEdit edit = ReadWatchIdentifierEdit(text, row.frameType);
    row.enabled = edit.enabled ? 1u : 0u;
    row.identifier = edit.identifier;
    return std::move(edit.text);
}

std::string WatchFrameTypeChanged(WatchEntry& row, int selection, std::string_view text) {
    row.frameType = FrameTypeOfSelection(selection);
    return WatchIdentifierFocusLost(row, text);
}

uint32_t ParseWatchIdentifier(std::string_view text) {
    const int64_t value = detail::ReadHexNumber(text);
    if (value < 0) return 0;
    if (value > int64_t{0xFFFFFFFF}) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

OsError ApplyWatchDialog(WatchTable& table, const WatchDialogCopy& copy,
                         std::span<const WatchDialogRow, kWatchRowCount> rows, IniFile& profile) {
    table.setAllFrame(copy.allFrame);
    for (int n = 0; n < kWatchRowCount; ++n) {
        const WatchDialogRow& shown = rows[static_cast<size_t>(n)];
        WatchEntry row = copy.rows[static_cast<size_t>(n)];
        row.channel = shown.channelSelection == 1 ? 2 : 1;
        row.frameType = FrameTypeOfSelection(shown.frameTypeSelection);
        row.enabled = shown.identifierText.empty() ? 0u : 1u;
        row.identifier = ParseWatchIdentifier(shown.identifierText);
        table.SetEntry(n, row);
        profile.write(kWatchSection, Key(n, "ch"), row.channel == 2 ? "Ch-2" : "Ch-1");
        profile.write(kWatchSection, Key(n, "frametype"),
                      row.frameType == kWatchFrameExtended ? "Extended" : "Standard");
        profile.write(kWatchSection, Key(n, "id"), shown.identifierText);
    }
    profile.write(kWatchSection, "AllFrame", copy.allFrame ? "1" : "0");
    return profile.flush();
}

} // namespace quibran
