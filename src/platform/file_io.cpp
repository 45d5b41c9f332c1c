#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quibran {

std::string OsError::text() const {
    return std::strerror(code);
}

namespace {

OsError Fail(const char* operation, int code = errno) {
    return OsError{code, operation};
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

OsError WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail("write");
        }
        if (w == 0) return Fail("write", EIO);
        p += w;
        n -= static_cast<size_t>(w);
    }
    return {};
}

} // namespace

std::variant<FileBytes, OsError> ReadWholeFile(const std::filesystem::path& path) {
    const int fd = OpenRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) return Fail("open");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        OsError e = Fail("stat");
        ::close(fd);
        return e;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail("read", EISDIR);
    }
    FileBytes file;
    file.size = static_cast<size_t>(st.st_size);
    file.data.reset(new (std::nothrow) uint8_t[file.size == 0 ? 1 : file.size]);
    if (!file.data) {
        ::close(fd);
        return Fail("read", ENOMEM);
    }
    size_t got = 0;
    while (got < file.size) {
        const ssize_t r = ::read(fd, file.data.get() + got, file.size - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            OsError e = Fail("read");
            ::close(fd);
            return e;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    // The file shrank while it was read: a short read, which the readers treat as failure.
    if (got != file.size) return Fail("read", EIO);
    return file;
}

OsError WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string name = ".";
    name.append(path.filename().string());
    name.append(".XXXXXX");
    std::string pattern = (folder / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Fail("create");
    // mkstemp creates 0600; give the file the permissions a plain create would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);

    OsError e = WriteAll(fd, bytes.data(), bytes.size());
    if (!e && ::fsync(fd) != 0) e = Fail("write");
    if (::close(fd) != 0 && !e) e = Fail("close");
    if (!e && ::rename(pattern.c_str(), path.c_str()) != 0) e = Fail("rename");
    if (e) ::unlink(pattern.c_str());
    return e;
}

OsError CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto r = ReadWholeFile(from);
    if (auto* e = std::get_if<OsError>(&r)) return *e;
    return WriteFileAtomically(to, std::get<FileBytes>(r).bytes());
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::variant<OutputFile, OsError> OutputFile::Open(const std::filesystem::path& path, Mode mode) {
    const int flags = O_WRONLY | O_CREAT | (mode == Mode::CreateNew ? O_EXCL : O_TRUNC);
    const int fd = OpenRetrying(path.c_str(), flags, 0666);
    if (fd < 0) return Fail("create");
    return OutputFile(fd);
}

OsError OutputFile::write(std::span<const uint8_t> bytes) {
    if (fd_ < 0) return Fail("write", EBADF);
    return WriteAll(fd_, bytes.data(), bytes.size());
}

OsError OutputFile::seek(uint64_t offset) {
    if (fd_ < 0) return Fail("seek", EBADF);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail("seek");
    return {};
}

OsError OutputFile::close() {
    if (fd_ < 0) return {};
    const int fd = fd_;
    fd_ = -1;
    OsError e;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) e = Fail("write");
    if (::close(fd) != 0 && !e) e = Fail("close");
    return e;
}

} // namespace quibran
