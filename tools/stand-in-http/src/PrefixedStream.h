// A connection as the HTTP library reads it: the bytes already read first, then the socket,
// each wait bounded.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace stand_in {

class PrefixedStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // Reads wait at most ioTimeoutMs each and end at readDeadline; writes wait at most
    // ioTimeoutMs each.
    PrefixedStream(int fd, std::string prefix, int ioTimeoutMs, Clock::time_point readDeadline);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

    // What was read but not used: the start of a next request on a kept connection.
    std::string takeUnread();

private:
    bool waitFor(short events, bool reading) const;

    int fd_;
    std::string prefix_;
    size_t used_ = 0;  // bytes of prefix_ handed out
    int ioTimeoutMs_;
    Clock::time_point readDeadline_;
};

}  // namespace stand_in
