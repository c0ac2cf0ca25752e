// Byte transport under a stream: a non-blocking TCP socket, optionally with
// TLS on top. All calls return at once; the stream waits for the fd.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "http/NameLookups.h"
#include "http/StreamError.h"
#include "http/TlsSettings.h"

namespace http {

enum class Io { Done, WantRead, WantWrite, Closed, Failed };

class Transport {
public:
    virtual ~Transport();
    int fd() const { return fd_; }

    // Finishes connecting (and the TLS handshake). Done when ready for bytes.
    virtual Io handshake(StreamError& error) = 0;
    virtual Io read(char* buffer, size_t length, size_t& got, StreamError& error) = 0;
    virtual Io write(const char* buffer, size_t length, size_t& put, StreamError& error) = 0;

    // Starts a non-blocking connect to `port` of the host's addresses, each in turn until one
    // takes (the host names them in errors). Null with the error set when none does.
    static std::unique_ptr<Transport> connectTcp(const std::vector<HostAddress>& addresses, uint16_t port,
                                                 const std::string& host, StreamError& error);
    // Wraps an open transport in TLS for serverName.
    static std::unique_ptr<Transport> wrapTls(std::unique_ptr<Transport> inner, const std::string& serverName,
                                              const TlsSettings& settings, StreamError& error);

protected:
    explicit Transport(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace http
