// The stream a request body is sent from: counts every read towards the
// bandwidth meter and, while bandwidth is throttled, reads no more than the
// throttle allows. Everything else goes to the wrapped stream.
#pragma once

#include <filesystem>
#include <memory>

#include <http/BodyStream.h>

#include "net/codec/Bytes.h"

namespace net {

class HTTPRequest;
class BandwidthMeter;

class InputStream final : public http::BodyStream {
public:
    static std::shared_ptr<InputStream> inputStreamWithFileAtPath(const std::filesystem::path& path, HTTPRequest* request);
    // The bytes are shared, not copied.
    static std::shared_ptr<InputStream> inputStreamWithData(std::shared_ptr<const Bytes> data, HTTPRequest* request);

    InputStream(std::unique_ptr<http::BodyStream> stream, HTTPRequest* request, BandwidthMeter& meter);

    bool open() override { return stream_->open(); }
    long read(uint8_t* buffer, size_t maxLength) override;
    void close() override { stream_->close(); }

    http::BodyStream& stream() { return *stream_; }
    HTTPRequest* request() const { return request_; }

private:
    std::unique_ptr<http::BodyStream> stream_;
    HTTPRequest* request_;   // not owned: the request owns this stream
    BandwidthMeter& meter_;
};

}  // namespace net
