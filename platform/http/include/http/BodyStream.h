// The source a request body is read from while it is sent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace http {

// Read on the stream's thread as the socket takes bytes. read() answers the
// count read, 0 at the end, or a negative number on failure.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    virtual bool open() = 0;
    virtual long read(uint8_t* buffer, size_t maxLength) = 0;
    virtual void close() = 0;
};

}  // namespace http
