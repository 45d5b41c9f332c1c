#include "cli_context.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <unistd.h>

namespace quibran::cli {

std::optional<FileBytes> ReadInputFile(const std::filesystem::path& path) {
    auto r = ReadWholeFile(path);
    if (auto* e = std::get_if<OsError>(&r)) {
        fmt::print(stderr, "zxdatcnv: {}: cannot {}: {}\n", path.string(),
                   e->operation == "open" ? "open" : "read", e->text());
        return std::nullopt;
    }
    return std::get<FileBytes>(std::move(r));
}

void ReportNotCaptureFile(const CliContext& ctx, const std::filesystem::path& path) {
    fmt::print(stderr, "zxdatcnv: {}: {}\n", path.string(), ctx.strings.get(kStrNotCaptureFile));
}

namespace {
constexpr size_t kFlushAt = 1 << 20;
} // namespace

BufferedStdout::BufferedStdout() {
    buffer_.reserve(kFlushAt + 4096);
}

BufferedStdout::~BufferedStdout() {
    (void)finish();
}

void BufferedStdout::write(const char* p, size_t n) {
    buffer_.append(p, n);
    if (buffer_.size() >= kFlushAt) (void)finish();
}

bool BufferedStdout::finish() {
    const char* p = buffer_.data();
    size_t n = buffer_.size();
    while (n > 0 && !failed_) {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            // A closed pipe (zxdatcnv list ... | head) is the reader's choice, not a failure.
            if (errno != EPIPE)
                fmt::print(stderr, "zxdatcnv: cannot write output: {}\n", std::strerror(errno));
            failed_ = true;
            break;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    buffer_.clear();
    return !failed_;
}

} // namespace quibran::cli
