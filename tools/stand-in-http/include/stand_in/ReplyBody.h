// How the stand-ins put a reply body on the wire: one sized body, gzip when it is asked for.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <zlib.h>

namespace stand_in {

// The gzip member of data (empty when compression fails).
std::string gzipCompress(std::string_view data, int level = Z_DEFAULT_COMPRESSION);

// Whether an Accept-Encoding value takes gzip: "gzip", "x-gzip" or "*" with a q-value above 0
// ("gzip;q=0" refuses it, and an explicit refusal wins over "*").
bool acceptsGzip(std::string_view acceptEncoding);

// Writes the bytes [offset, offset + length) of body, or fewer; false ends the reply there.
using BodyWriter = std::function<bool(const std::string& body, size_t offset, size_t length, httplib::DataSink& sink)>;

// Sends body as one sized body, so the library adds no encoding of its own; an empty body
// goes out as "Content-Length: 0". The writer (default: all at once) shapes how it arrives.
void setSizedBody(httplib::Response& response, std::string body, const std::string& contentType,
                  BodyWriter writer = {});

// Says that the reply's resource takes byte ranges ("Accept-Ranges: bytes"), on a reply a route
// would cut to a Range.
void markRangesTaken(httplib::Response& response);

// The route, with every reply saying whether its resource takes byte ranges: "none" unless the
// route marked them taken. So a HEAD says what its GET says: the HTTP library gives "bytes" to
// a HEAD reply whose route said nothing, and nothing to the GET.
httplib::Server::Handler statingRangeSupport(httplib::Server::Handler route);

}  // namespace stand_in
