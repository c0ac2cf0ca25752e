/*
 * Turns a Reply into an httplib response. It sets the status, headers and CheckCode, then chooses
 * one body form: a single byte range (206 or 416), a cached gzip form, or the identity body with
 * its ETag. Finally it either sets the body whole or streams it through a provider that cuts it
 * into chunks, pauses between them and can park at a ReplyHold. ReplyHold coordinates the writing
 * thread with a test thread through one mutex and condition variable: arm, then waitUntilParked,
 * then release or shutDown.
 */
#include "HttpRules.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "stand_in/ByteRanges.h"
#include "stand_in/ReplyBody.h"

namespace map_server {
namespace {

// "bytes=N-" or "bytes=N-M". Anything else (another unit, a list, a suffix, a malformed
// value) is nullopt: the range is ignored and the whole reply sent, as HTTP allows.
std::optional<stand_in::AskedRange> singleRange(const std::string& value) {
    const std::optional<std::vector<stand_in::AskedRange>> asked = stand_in::parseByteRanges(value);
    if (!asked || asked->size() != 1 || !asked->front().first) return std::nullopt;
    return asked->front();
}

// A quoted lowercase hex MD5 of the identity body, so equal bodies get equal tags across requests.
std::string entityTag(const std::string& body) { return "\"" + md5Hex(body) + "\""; }

// The range applies when there is no If-Range, or when it names the reply's entity tag
// (compared strongly). A date never matches: replies carry no Last-Modified.
bool rangeStillApplies(const httplib::Request& request, const std::string& tag) {
    return !request.has_header("If-Range") || request.get_header_value("If-Range") == tag;
}

}  // namespace

std::string md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // For MD5, size comes back as 16, which gives 32 hex characters.
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

void ReplyHold::arm(size_t afterBytes) {
    std::lock_guard hold(mutex_);
    // Resetting released_ keeps an earlier release from letting the next park go straight through.
    armed_ = true;
    released_ = false;
    at_ = afterBytes;
}

size_t ReplyHold::limit(size_t offset, size_t length) const {
    std::lock_guard hold(mutex_);
    // For example, after arm(100), a 256-byte piece at offset 0 is cut to 100 bytes, so the next
    // piece starts exactly at 100 and parks there.
    return armed_ && offset < at_ ? std::min(length, at_ - offset) : length;
}

void ReplyHold::passAt(size_t offset) {
    std::unique_lock hold(mutex_);
    if (!armed_ || offset < at_ || shutDown_) return;
    // Disarming before waiting makes only the first writer to reach the hold point park.
    armed_ = false;
    parked_ = true;
    // Wakes waitUntilParked. The wait then drops the mutex so release or shutDown can take it.
    changed_.notify_all();
    changed_.wait(hold, [&] { return released_ || shutDown_; });
    parked_ = false;
}

bool ReplyHold::waitUntilParked(std::chrono::milliseconds patience) {
    std::unique_lock hold(mutex_);
    // Returns true only if a reply is parked at the moment the predicate is checked within
    // patience.
    return changed_.wait_for(hold, patience, [&] { return parked_; });
}

void ReplyHold::release() {
    std::lock_guard hold(mutex_);
    released_ = true;
    changed_.notify_all();
}

void ReplyHold::shutDown() {
    std::lock_guard hold(mutex_);
    shutDown_ = true;
    changed_.notify_all();
}

void writeReply(const httplib::Request& request, httplib::Response& response, Reply reply, const Pacing& pacing,
                RecentlyMade& gzipForms) {
    response.status = reply.status;
    // CheckCode is taken before any range or gzip, so it always covers the full uncompressed body.
    if (reply.checkCodeOfBody) reply.checkCode = md5Hex(reply.body);
    if (reply.checkCode) response.set_header("CheckCode", *reply.checkCode);
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    const bool takesRanges = reply.status == 200 && !reply.ignoreRanges;
    if (takesRanges) stand_in::markRangesTaken(response);
    // A 200 with a body comes in forms that depend on Accept-Encoding: caches must keep them apart.
    const bool hasForms = reply.status == 200 && !reply.body.empty();
    if (hasForms) response.set_header("Vary", "Accept-Encoding");
    // Only 200 replies get a tag. It comes from the uncompressed body and serves as the If-Range
    // match, the ETag and the gzip cache key.
    const std::string tag = reply.status == 200 ? entityTag(reply.body) : std::string();
    const std::optional<stand_in::AskedRange> range =
        takesRanges && request.has_header("Range") && rangeStillApplies(request, tag)
            ? singleRange(request.get_header_value("Range"))
            : std::nullopt;
    if (range) {
        const uint64_t total = reply.body.size();
        const std::vector<stand_in::ByteSpan> spans = stand_in::satisfiableSpans({*range}, total);
        // No satisfiable span: 416 with the unsatisfied Content-Range form and an empty body.
        if (spans.empty()) {
            response.status = 416;
            response.set_header("Content-Range", stand_in::contentRangeOf(std::nullopt, total));
            reply.body.clear();
        } else {
            const stand_in::ByteSpan span = spans.front();
            response.status = 206;
            response.set_header("ETag", tag);
            response.set_header("Content-Range", stand_in::contentRangeOf(span, total));
            // Spans are inclusive, so bytes 10-19 become substr(10, 10).
            reply.body = reply.body.substr(size_t(span.first), size_t(span.last - span.first + 1));
        }
    } else if (hasForms && stand_in::acceptsGzip(request.get_header_value("Accept-Encoding"))) {
        // Compressed once for all who ask for the same body: compressing it again for each
        // of many clients at once costs more than serving them.
        reply.body = gzipForms.get(tag, [&] { return stand_in::gzipCompress(reply.body); });
        response.set_header("Content-Encoding", "gzip");
        // A tag "abc" (with its quotes) becomes "abc-gzip", placing the suffix before the closing
        // quote.
        response.set_header("ETag", tag.substr(0, tag.size() - 1) + "-gzip\"");  // another form, another tag
    } else if (hasForms) {
        response.set_header("ETag", tag);
    }

    // Without chunking, pauses or a hold, the body is set in one go.
    if (pacing.chunkBytes == 0 && pacing.pauseMs <= 0 && !pacing.hold)
        return stand_in::setSizedBody(response, std::move(reply.body), reply.contentType);
    stand_in::setSizedBody(response, std::move(reply.body), reply.contentType,
                           [pacing](const std::string& body, size_t offset, size_t length, httplib::DataSink& sink) {
                               size_t piece = pacing.chunkBytes ? std::min(length, pacing.chunkBytes) : length;
                               if (pacing.hold) {
                                   // passAt comes before limit: if the hold point is 0, the first
                                   // call parks at once and then disarms, so limit leaves the
                                   // piece whole.
                                   pacing.hold->passAt(offset);
                                   piece = pacing.hold->limit(offset, piece);
                               }
                               if (!sink.write(body.data() + offset, piece)) return false;
                               // There is no pause after the final piece.
                               if (pacing.pauseMs > 0 && offset + piece < body.size()) pacing.pause(pacing.pauseMs);
                               return true;
                           });
}

}  // namespace map_server
