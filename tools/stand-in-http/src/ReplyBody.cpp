/*
 * gzipCompress deflates the whole input with zlib in a single Z_FINISH call. acceptsGzip walks the
 * Accept-Encoding list and uses qValue to read each item's weight. setSizedBody hands the body to
 * the HTTP library as a provider of known length, with an optional writer. statingRangeSupport
 * wraps a route and sets Accept-Ranges after it runs.
 */
#include "stand_in/ReplyBody.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "HeaderText.h"

namespace stand_in {
namespace {

// The q-value of one list item's parameters ("q=0.5"); 1 without one, 0 for a malformed one.
double qValue(std::string_view parameters) {
    while (!parameters.empty()) {
        const size_t semicolon = parameters.find(';');
        const std::string_view parameter = trimmedSpaces(parameters.substr(0, semicolon));
        // The parameter name matches in any case, so "Q=0.5" counts. The first q parameter found
        // decides.
        if (parameter.size() >= 2 && std::tolower(static_cast<unsigned char>(parameter[0])) == 'q' && parameter[1] == '=') {
            const std::string value(parameter.substr(2));
            char* end = nullptr;
            const double q = std::strtod(value.c_str(), &end);
            // "q=", "q=abc" and "q=1.5" all give 0, which reads as a refusal.
            return end && *end == '\0' && !value.empty() && q >= 0 && q <= 1 ? q : 0;
        }
        if (semicolon == std::string_view::npos) break;
        parameters.remove_prefix(semicolon + 1);
    }
    return 1;
}

}  // namespace

std::string gzipCompress(std::string_view data, int level) {
    z_stream stream{};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound, plus some slack, sizes the output so one Z_FINISH call can finish. A result
    // other than Z_STREAM_END gives an empty string.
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

bool acceptsGzip(std::string_view acceptEncoding) {
    std::optional<double> gzip, any;
    while (!acceptEncoding.empty()) {
        const size_t comma = acceptEncoding.find(',');
        const std::string_view item = acceptEncoding.substr(0, comma);
        const size_t semicolon = item.find(';');
        const std::string coding = lowered(trimmedSpaces(item.substr(0, semicolon)));
        // An item with no parameters has q = 1.
        const double q = semicolon == std::string_view::npos ? 1 : qValue(item.substr(semicolon + 1));
        // Only the first gzip or x-gzip item counts, and the same holds for "*".
        if ((coding == "gzip" || coding == "x-gzip") && !gzip) gzip = q;
        if (coding == "*" && !any) any = q;
        if (comma == std::string_view::npos) break;
        acceptEncoding.remove_prefix(comma + 1);
    }
    // An explicit gzip item decides on its own: "*;q=1, gzip;q=0" refuses gzip.
    if (gzip) return *gzip > 0;
    // A list that names neither gzip nor "*", such as "identity", gives false.
    return any && *any > 0;
}

void setSizedBody(httplib::Response& response, std::string body, const std::string& contentType, BodyWriter writer) {
    if (body.empty()) {
        // A provider of no bytes would send neither a length nor an end.
        response.set_header("Content-Length", "0");
        response.set_content(std::string(), contentType);
        return;
    }
    // The provider lambda captures the shared pointer, so the body lives as long as the provider
    // does.
    auto shared = std::make_shared<const std::string>(std::move(body));
    // Giving the size lets the library send a Content-Length instead of chunking the body.
    response.set_content_provider(
        shared->size(), contentType,
        [shared, writer = std::move(writer)](size_t offset, size_t length, httplib::DataSink& sink) {
            // A custom writer gets the whole body with the offset and length the library asks for,
            // so it can send fewer bytes or pace them.
            if (writer) return writer(*shared, offset, length, sink);
            return sink.write(shared->data() + offset, length);
        });
}

void markRangesTaken(httplib::Response& response) { response.set_header("Accept-Ranges", "bytes"); }

httplib::Server::Handler statingRangeSupport(httplib::Server::Handler route) {
    return [route = std::move(route)](const httplib::Request& request, httplib::Response& response) {
        route(request, response);
        // The check runs after the route, so a route that called markRangesTaken keeps "bytes".
        if (!response.has_header("Accept-Ranges")) response.set_header("Accept-Ranges", "none");
    };
}

}  // namespace stand_in
