// A connection as the HTTP library serves it: the request, read whole before, then its end; the
// reply goes to the socket, each wait bounded.
#pragma once

#include <httplib.h>

#include <string>

namespace stand_in {

class WholeRequestStream final : public httplib::Stream {
public:
    // A write sends all it is given or fails, each wait for room at most ioTimeoutMs. Reads
    // never wait: the request is all there is.
    WholeRequestStream(int fd, std::string request, int ioTimeoutMs);

    bool is_readable() const override { return true; }
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    bool waitUntilWritable() const;

    int fd_;
    std::string request_;
    size_t used_ = 0;  // bytes of request_ handed out
    int ioTimeoutMs_;
};

}  // namespace stand_in
