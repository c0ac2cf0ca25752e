/*
 * Wraps a request body, held as bytes in memory or as a file, in an upload stream that the HTTP
 * layer pulls from, throttled on each read. Both factories pair a body with the shared
 * BandwidthMeter. Each read works in three steps. First it asks the meter, under one process-wide
 * lock, how many bytes it may take, and lets the request throttle. Then it reads from the body.
 * Last it reports to the meter the bytes that were actually read.
 */
#include "net/request/InputStream.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "net/request/BandwidthMeter.h"
#include "net/request/HTTPRequest.h"

namespace net {

namespace {

// One lock for every upload stream in the process, so concurrent reads check the throttle and take
// their allowance one at a time.
std::mutex gUploadReadLock;

class DataBody final : public http::BodyStream {
public:
    explicit DataBody(std::shared_ptr<const Bytes> data) : data_(std::move(data)) {}
    bool open() override {
        // Rewinding lets a second open read the body again from the start.
        offset_ = 0;
        return true;
    }
    long read(uint8_t* buffer, size_t maxLength) override {
        // offset_ never passes size(), so the subtraction cannot wrap. For example, a 10-byte body
        // read with maxLength 4 returns 4, 4, 2, then 0 for the end.
        const size_t n = std::min(maxLength, data_->size() - offset_);
        if (n) std::memcpy(buffer, data_->data() + offset_, n);
        offset_ += n;
        return static_cast<long>(n);
    }
    void close() override {}

private:
    std::shared_ptr<const Bytes> data_;
    size_t offset_ = 0;
};

class FileBody final : public http::BodyStream {
public:
    explicit FileBody(std::filesystem::path path) : path_(std::move(path)) {}
    ~FileBody() override { close(); }
    bool open() override {
        // A second open closes the earlier handle first, so it restarts at the beginning without
        // leaking the old one.
        close();
        file_ = std::fopen(path_.c_str(), "rb");
        return file_ != nullptr;
    }
    long read(uint8_t* buffer, size_t maxLength) override {
        if (!file_) return -1;
        size_t n = std::fread(buffer, 1, maxLength, file_);
        // A count of 0 with no error is end of file and is returned as is. -1 means a read error
        // or a body that was never opened.
        if (n == 0 && std::ferror(file_)) return -1;
        return static_cast<long>(n);
    }
    void close() override {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

std::shared_ptr<InputStream> InputStream::inputStreamWithFileAtPath(const std::filesystem::path& path, HTTPRequest* request) {
    return std::make_shared<InputStream>(std::make_unique<FileBody>(path), request, BandwidthMeter::shared());
}

std::shared_ptr<InputStream> InputStream::inputStreamWithData(std::shared_ptr<const Bytes> data, HTTPRequest* request) {
    return std::make_shared<InputStream>(std::make_unique<DataBody>(std::move(data)), request, BandwidthMeter::shared());
}

InputStream::InputStream(std::unique_ptr<http::BodyStream> stream, HTTPRequest* request, BandwidthMeter& meter)
    : stream_(std::move(stream)), request_(request), meter_(meter) {}

long InputStream::read(uint8_t* buffer, size_t maxLength) {
    size_t toRead = maxLength;
    {
        std::lock_guard lock(gUploadReadLock);
        if (meter_.isBandwidthThrottled()) {
            const unsigned long allowance = meter_.maxUploadReadLength();
            // An allowance of 0 still lets one byte through, so the upload keeps moving. For
            // example, maxLength 32768 with an allowance of 1000 reads at most 1000 bytes.
            toRead = allowance == 0 ? 1 : std::min<size_t>(maxLength, allowance);
            if (request_) request_->performThrottling();
        }
    }
    const long n = stream_->read(buffer, toRead);
    // Only bytes actually read count toward the meter. A 0 (end) or -1 (error) is passed back
    // untouched.
    if (n > 0) meter_.incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    return n;
}

}  // namespace net
