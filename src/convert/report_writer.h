// The report writer: one report file at a time, every line end CR LF (on every OS, as the
// reports Windows users get), a line counter within the 66-line page and a page counter.
//
// Output goes through a large buffer; the first write failure is remembered, later writes are
// dropped, and close reports it, so a report cut short by a full disk never counts as written.
//
// Thread: one run at a time on its worker thread; nothing here is shared.
#pragma once

#include "platform/os_error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace quibran {

class ReportWriter {
public:
    static constexpr uint32_t kLinesPerPage = 66;

    ReportWriter();
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    /// Creates (or replaces) the report file and resets the counters. On failure the writer
    /// stays closed and every write is dropped.
    [[nodiscard]] OsError open(const std::filesystem::path& path);
    bool isOpen() const { return fd_ >= 0; }
    /// A write has failed: what follows is dropped and close will report it.
    bool failed() const { return static_cast<bool>(error_); }

    /// One character; '\n' becomes the line end with page counting.
    void putChar(char c);
    /// Text that may hold '\n' line ends.
    void putText(std::string_view text);
    /// Text without line ends (a whole report line), copied as it is.
    void putRaw(const char* p, size_t n) {
        if (fd_ < 0) return;
        if (n > kBufferSize - used_) flushFor(n);
        if (n > kBufferSize - used_) return writeDirect(p, n);
        std::memcpy(buffer_.get() + used_, p, n);
        used_ += n;
    }
    /// The line end: CR LF, counted.
    void endLine() {
        if (fd_ < 0) return;
        if (kBufferSize - used_ < 2) flushFor(2);
        buffer_[used_++] = '\r';
        buffer_[used_++] = '\n';
        if (++line_ == kLinesPerPage) {
            line_ = 0;
            ++page_;
        }
    }

    uint32_t line() const { return line_; }
    uint64_t page() const { return page_; }
    void resetCounters() { line_ = 0, page_ = 0; }
    /// Bytes handed to the file so far (written or buffered).
    uint64_t bytesWritten() const { return flushed_ + used_; }

    /// Flushes, closes and reports the first failure of any write or of the close.
    [[nodiscard]] OsError close();

private:
    static constexpr size_t kBufferSize = size_t{1} << 20;

    void flushFor(size_t n);
    void flush();
    void writeDirect(const char* p, size_t n);

    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    uint64_t flushed_ = 0;
    int fd_ = -1;
    OsError error_;
    uint32_t line_ = 0;
    uint64_t page_ = 0;
};

} // namespace quibran
