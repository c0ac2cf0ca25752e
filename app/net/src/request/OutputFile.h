// A file the request writes a body into, opened for writing or appending.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace net {

// Unbuffered: a write that fails (a full disk) says so at once. The first failure sticks, a
// file that could not be opened included: later writes do nothing and return it.
class OutputFile {
public:
    OutputFile(const std::string& path, bool append)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666)) {
        if (fd_ < 0) error_ = lastError();
    }
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::error_code write(const void* bytes, size_t count) {
        const char* at = static_cast<const char*>(bytes);
        while (!error_ && count > 0) {
            const ssize_t written = ::write(fd_, at, count);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                error_ = lastError();
                break;
            }
            at += written;
            count -= size_t(written);
        }
        return error_;
    }
    // Flushes the file to the disk and closes it: the first failure of its life, none when it
    // holds every byte written.
    std::error_code finish() {
        if (fd_ < 0) return error_;
        if (!error_ && ::fsync(fd_) != 0) error_ = lastError();
        if (::close(fd_) != 0 && !error_) error_ = lastError();
        fd_ = -1;
        return error_;
    }

private:
    static std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

    int fd_;
    std::error_code error_;
};

}  // namespace net
