#include "HttpRules.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

namespace map_server {
namespace {

struct ByteRange {
    uint64_t first;
    std::optional<uint64_t> last;
};

// "bytes=N-" or "bytes=N-M"; nullopt for anything else (suffix ranges and lists included).
std::optional<ByteRange> parseRange(const std::string& value) {
    const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const char* p = value.data() + prefix.size();
    const char* end = value.data() + value.size();
    ByteRange range{};
    auto [afterFirst, error] = std::from_chars(p, end, range.first);
    if (error != std::errc() || afterFirst == end || *afterFirst != '-') return std::nullopt;
    if (afterFirst + 1 == end) return range;
    uint64_t last = 0;
    auto [afterLast, lastError] = std::from_chars(afterFirst + 1, end, last);
    if (lastError != std::errc() || afterLast != end || last < range.first) return std::nullopt;
    range.last = last;
    return range;
}

}  // namespace

std::string md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string gzipCompress(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&stream, uLong(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, const Pacing& pacing) {
    response.status = reply.status;
    if (reply.checkCodeOfBody) reply.checkCode = md5Hex(reply.body);
    if (reply.checkCode) response.set_header("CheckCode", *reply.checkCode);
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);

    const std::optional<ByteRange> range =
        reply.status == 200 && !reply.ignoreRanges && request.has_header("Range") ? parseRange(request.get_header_value("Range")) : std::nullopt;
    // Ranges are answered here, whole replies included (a test may send a 200 to a ranged
    // request); the library would otherwise cut the body a second time.
    const_cast<httplib::Request&>(request).ranges.clear();
    if (range) {
        const uint64_t total = reply.body.size();
        if (range->first >= total) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(total));
            reply.body.clear();
        } else {
            const uint64_t last = std::min<uint64_t>(range->last.value_or(total - 1), total - 1);
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(last) +
                                                     "/" + std::to_string(total));
            reply.body = reply.body.substr(size_t(range->first), size_t(last - range->first + 1));
        }
    } else if (request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos && !reply.body.empty()) {
        reply.body = gzipCompress(reply.body);
        response.set_header("Content-Encoding", "gzip");
    }

    if (reply.body.empty()) {
        response.set_header("Content-Length", "0");
        response.set_content(std::string(), reply.contentType);
        return;
    }
    auto body = std::make_shared<const std::string>(std::move(reply.body));
    response.set_content_provider(
        body->size(), reply.contentType, [body, pacing](size_t offset, size_t length, httplib::DataSink& sink) {
            const size_t piece = pacing.chunkBytes ? std::min(length, pacing.chunkBytes) : length;
            if (!sink.write(body->data() + offset, piece)) return false;
            if (pacing.pauseMs > 0 && offset + piece < body->size())
                std::this_thread::sleep_for(std::chrono::milliseconds(pacing.pauseMs));
            return true;
        });
}

}  // namespace map_server
