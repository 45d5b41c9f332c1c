// The ID watch table: sixteen rows of identifiers the user watches during online monitoring,
// the latest record that matched each row, the latest input sample, and the all-frames option.
// Monitoring feeds every block of records it receives through MatchWatchRecords; the ID list
// view reads the rows once a second; the watch list dialog edits the rows and stores them in
// the profile (section "WatchDataFuctor").
//
// Threads: records arrive on the device link's I/O thread, the view and the dialog run on the
// user-interface thread. Every row, its latest record and the latest sample sit behind one
// mutex that is held for one row copy at a time, so a snapshot never shows a record that was
// replaced half-way; the option is an atomic. All members may be called from any thread:
//   - MatchWatchRecords: the device link's I/O thread (one thread at a time, blocks in order).
//   - ClearWatchRecords: where monitoring starts (user-interface thread).
//   - LoadWatchList, SetEntry and the dialog functions below: the user-interface thread.
//   - Row, LatestSample, allFrame: any thread (the view's refresh timer, the analog graph).
// Rows are updated one at a time, so a reader that takes several rows while the dialog or
// the profile changes the table may see some rows old and some new; each row is whole.
#pragma once

#include "capture/capture_record.h"
#include "platform/os_error.h"
#include "settings/ini_file.h"
#include "views/watch_entry.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quibran {

/// One row as the view sees it: the entry and its latest record, copied together.
struct WatchRowSnapshot {
    WatchEntry entry{};
    CAPTURE_RECORD latest{};
};

namespace detail {
/// What a record is watched under: rows with this channel, frame type and identifier take it.
struct WatchKey {
    uint8_t channel = 0;
    uint8_t frameType = 0;
    uint32_t identifier = 0;
    friend bool operator==(const WatchKey&, const WatchKey&) = default;
};

/// The key of a record, or nullopt when the record is not watched. By default only complete,
/// error-free frames are watched; with allFrame also frames whose identifier arrived whole
/// although a later field failed, but never CAN error frames.
std::optional<WatchKey> WatchKeyOf(const CAPTURE_RECORD& record, bool allFrame);

/// Reads text as the C library's strtol reads base 16: leading white space, an optional sign,
/// an optional "0x", then hexadecimal digits up to the first other character; no digits read
/// as 0. A magnitude beyond 32 bits stops growing at 2^32, so that every clamp takes an
/// overlong text to its maximum (or to 0 when it is negative).
int64_t ReadHexNumber(std::string_view text);
} // namespace detail

class WatchTable {
public:
    WatchTable();
    WatchTable(const WatchTable&) = delete;
    WatchTable& operator=(const WatchTable&) = delete;

    /// Reads the sixteen rows and the option from the profile: "No%dch" ("Ch-2" is channel 2,
    /// anything else channel 1), "No%dframetype" ("Extended" is extended, anything else
    /// standard), "No%did" (non-empty enables the row; read as hexadecimal, not clamped) and
    /// "AllFrame" (missing or empty is off, any text but "0" is on). Has-record flags and
    /// latest records stay as they are.
    void LoadWatchList(const IniFile& profile);

    /// Sets every row's has-record flag to 0 (monitoring starts); the latest records stay, so
    /// a row keeps showing its old frame until a new one arrives.
    void ClearWatchRecords();

    /// Matches count records in order: a record with the sample flag becomes the latest sample;
    /// a watched frame becomes the latest record of every row with its key, and an enabled row
    /// that takes it gets has-record 1.
    void MatchWatchRecords(const CAPTURE_RECORD* records, size_t count);
    /// The same for a received block of bytes; a partial record at the end is ignored.
    void MatchWatchRecords(std::span<const uint8_t> block);

    /// A copy of row (0..15) and its latest record, taken under the lock.
    WatchRowSnapshot Row(int row) const;
    /// Every row's entry (for the dialog's copy).
    std::array<WatchEntry, kWatchRowCount> Entries() const;
    /// Replaces row (0..15)'s entry; its latest record stays.
    void SetEntry(int row, const WatchEntry& entry);

    /// The latest record that carried the sample flag; nullopt until one was seen.
    std::optional<CAPTURE_RECORD> LatestSample() const;

    bool allFrame() const { return allFrame_.load(std::memory_order_relaxed); }
    void setAllFrame(bool on) { allFrame_.store(on, std::memory_order_relaxed); }

private:
    void Match(const CAPTURE_RECORD& record, bool allFrame);

    mutable std::mutex mutex_; // guards everything below but the option
    std::array<WatchEntry, kWatchRowCount> rows_{};
    std::array<CAPTURE_RECORD, kWatchRowCount> latest_{};
    CAPTURE_RECORD sample_{};
    bool sampleSeen_ = false;
    std::atomic<bool> allFrame_{false};
};

// ---------------------------------------------------------------------------------------------
// The watch list dialog's rules, for the dialog widget to call. The dialog works on a copy of
// the table and the option; only OK writes them back (to the table and the profile). Cancel
// needs nothing: opening loaded the profile into the live table, which keeps it.

/// The dialog's copy of the table and the option.
struct WatchDialogCopy {
    std::array<WatchEntry, kWatchRowCount> rows{};
    bool allFrame = false;
};

/// One row as the dialog's controls show it.
struct WatchDialogRow {
    int channelSelection = 0;   ///< 0 channel 1, 1 channel 2
    int frameTypeSelection = 0; ///< 0 standard, 1 extended
    std::string identifierText; ///< the identifier edit's text
};

/// Opening: reads the profile into the live table and returns the copy the dialog edits.
WatchDialogCopy OpenWatchDialog(WatchTable& table, const IniFile& profile);

/// How a row of the copy is shown: selection 1 for channel 2 and for extended, else 0; the
/// identifier as "%X" when the row is enabled, else empty.
WatchDialogRow ShowWatchRow(const WatchEntry& row);

/// "%X" of an identifier.
std::string WatchIdentifierText(uint32_t identifier);

/// The identifier edit's length limit: 8 characters for an extended row, 3 for a standard one.
int WatchIdentifierLimit(uint8_t frameType);

/// What the subclassed identifier edit does with a typed character: nullopt swallows it
/// (Ctrl+V, 22, and every character that is not a hexadecimal digit), control characters
/// below 32 and DEL (127) pass unchanged (editing keys), hexadecimal digits pass upper-cased.
/// The edit also has no context menu, so text is never pasted through it.
std::optional<char32_t> FilterWatchIdentifierChar(char32_t c);

/// The identifier edit's text read back when it loses the focus.
struct WatchIdentifierEdit {
    bool enabled = false;    ///< the text was not empty
    uint32_t identifier = 0; ///< clamped to the row's range
    std::string text;        ///< what the edit shows now: "%X", or empty for a disabled row
};
/// Enabled when the text is not empty; read as hexadecimal and clamped to 0..0x1FFFFFFF for
/// an extended and 0..0x7FF for a standard row (negative values become 0, and a text too long
/// for 32 bits becomes the maximum), so "800" on a standard row becomes "7FF".
WatchIdentifierEdit ReadWatchIdentifierEdit(std::string_view text, uint8_t frameType);

/// The identifier edit of a row of the copy lost the focus: stores enabled and identifier in
/// the row and returns the text to show.
std::string WatchIdentifierFocusLost(WatchEntry& row, std::string_view text);

/// The frame type list of a row changed to selection (1 extended, else standard): sets the
/// row's type, then reads the identifier again as WatchIdentifierFocusLost does. The caller
/// sets the edit's limit to WatchIdentifierLimit(row.frameType).
std::string WatchFrameTypeChanged(WatchEntry& row, int selection, std::string_view text);

/// A row's identifier as the profile and OK store it: the text read as hexadecimal, not
/// clamped to the row's range; negative values give 0 and values beyond 32 bits 0xFFFFFFFF.
uint32_t ParseWatchIdentifier(std::string_view text);

/// OK: copies the dialog's copy over the live table and option (so has-record flags return to
/// what they were when the dialog opened), then stores each row from the controls (channel
/// selection 1 is channel 2, else channel 1; frame type selection 1 is extended, else
/// standard; enabled when the text is not empty, identifier parsed as ParseWatchIdentifier
/// does) and writes "No%dch" ("Ch-1"/"Ch-2"), "No%dframetype" ("Standard"/"Extended"),
/// "No%did" (the text as typed) and "AllFrame" ("1"/"0") to the profile, which it flushes.
/// The table is updated even when the profile cannot be written; the error is returned for
/// the caller to report.
[[nodiscard]] OsError ApplyWatchDialog(WatchTable& table, const WatchDialogCopy& copy,
                                       std::span<const WatchDialogRow, kWatchRowCount> rows,
                                       IniFile& profile);

} // namespace quibran
