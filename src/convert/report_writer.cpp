#include "convert/report_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quibran {

ReportWriter::ReportWriter() : buffer_(new char[kBufferSize]) {}

ReportWriter::~ReportWriter() {
    (void)close();
}

OsError ReportWriter::open(const std::filesystem::path& path) {
    (void)close();
    resetCounters();
    error_ = {};
    flushed_ = 0;
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return OsError{errno, "create"};
    fd_ = fd;
    return {};
}

void ReportWriter::putChar(char c) {
    if (c == '\n') return endLine();
    putRaw(&c, 1);
}

void ReportWriter::putText(std::string_view text) {
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (nl == std::string_view::npos) return putRaw(text.data(), text.size());
        putRaw(text.data(), nl);
        endLine();
        text.remove_prefix(nl + 1);
    }
}

void ReportWriter::writeDirect(const char* p, size_t n) {
    while (n > 0 && !error_) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = OsError{errno, "write"};
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
        flushed_ += static_cast<uint64_t>(w);
    }
}

void ReportWriter::flush() {
    if (used_ == 0) return;
    const size_t n = used_;
    used_ = 0;
    // After a failure the rest is dropped: the report is already incomplete.
    if (!error_) writeDirect(buffer_.get(), n);
}

void ReportWriter::flushFor(size_t) {
    flush();
}

OsError ReportWriter::close() {
    if (fd_ < 0) return error_;
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && !error_) error_ = OsError{errno, "close"};
    return error_;
}

} // namespace quibran
