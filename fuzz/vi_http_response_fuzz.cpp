// Engine HTTP response parser on arbitrary bytes (status line, headers, bodies of every
// framing, chunk trailers): never crashes or reads past what it was fed, and the bytes
// arriving in one piece or in many pieces give the same outcome. A Location header is
// resolved against the request's URL and must yield a request without a stray line break.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpResponse.h"
#include "vi/com/http/VHttpUrl.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_vi;

namespace {

struct Outcome {
    int result = 0;  // the first negative Feed result, else 0
    int status = 0;
    bool headers = false;
    bool complete = false;
    int contentLength = -1;
    int rangeStart = -1;
    int rangeEnd = -1;
    int rangeTotal = -1;
    std::string body;
    std::string trailer;

    bool operator==(const Outcome& o) const {
        return result == o.result && status == o.status && headers == o.headers && complete == o.complete &&
               contentLength == o.contentLength && rangeStart == o.rangeStart && rangeEnd == o.rangeEnd &&
               rangeTotal == o.rangeTotal && body == o.body && trailer == o.trailer;
    }
};

void Drain(CVHttpResponse& response, std::string& body) {
    char buffer[1024];
    for (int n; (n = response.ReadBody(buffer, int(sizeof(buffer)))) > 0;) body.append(buffer, size_t(n));
}

// Feeds bytes in pieces of the given sizes (the last piece takes the rest), reading the
// body out between pieces as the HTTP socket does, then closes the connection.
Outcome Parse(CVHttpResponse& response, const std::vector<uint8_t>& bytes, const std::vector<int>& pieces) {
    Outcome out;
    response.Reset();
    size_t at = 0;
    for (size_t k = 0; at < bytes.size(); ++k) {
        size_t n = k < pieces.size() ? size_t(pieces[k]) : bytes.size() - at;
        if (n > bytes.size() - at) n = bytes.size() - at;
        // An exact-size copy: a read past the piece is caught by the sanitizer.
        const std::vector<char> piece(bytes.begin() + long(at), bytes.begin() + long(at + n));
        at += n;
        const int result = response.Feed(piece.data(), int(piece.size()));
        Drain(response, out.body);
        if (result < 0) {
            out.result = result;
            break;
        }
    }
    if (out.result == 0) response.FinishAtClose();
    out.status = response.GetStatusCode();
    out.headers = response.HasHeaders();
    out.complete = response.IsComplete();
    out.contentLength = response.GetContentLength();
    out.rangeStart = response.GetRangeStart();
    out.rangeEnd = response.GetRangeEnd();
    out.rangeTotal = response.GetRangeTotal();
    int trailerLength = 0;
    const char* trailer = response.GetTrailer(&trailerLength);
    if (trailerLength > 0) out.trailer.assign(trailer, size_t(trailerLength));
    if (out.result == 0 && out.body.size() != size_t(response.GetReceivedCount())) std::abort();
    return out;
}

// A redirect target becomes the next request: its head may hold no line break but the
// ones that end its lines.
void FollowLocation(const CVHttpResponse& response) {
    CVString location;
    if (!response.GetHeader(CVString("Location"), location)) return;
    const CVString url = V_HttpResolveUrl(CVString("http://map.example.test:8080/dir/sub/start?x=1"), location);
    CVHttpGet request;
    if (!request.SetUrl(url)) return;
    std::vector<char> head(size_t(request.GetDataLength()) + 1, 0);
    const int length = request.ReadData(head.data(), 0, int(head.size()));
    const std::string text(head.data(), size_t(length < 0 ? 0 : length));
    if (text.find("\r\n\r\n") != text.size() - 4) std::abort();  // one blank line, at the end
    for (size_t i = 0; i < text.size(); ++i) {
        const bool lone = (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ||
                          (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        if (lone) std::abort();
    }
}

}  // namespace

// The first byte seeds the piece sizes; the rest is what the server sent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = CVCMMap::Init();
    (void)tables;
    if (size < 1) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<int> pieces;
    uint32_t state = data[0] * 2654435761u + 1;
    for (size_t total = 0; total < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const int n = 1 + int((state >> 16) % (data[0] & 1 ? 7 : 97));
        pieces.push_back(n);
        total += size_t(n);
    }
    static CVHttpResponse whole, split;  // reused, as a socket reuses its response
    const Outcome one = Parse(whole, bytes, {});
    const Outcome many = Parse(split, bytes, pieces);
    if (!(one == many)) std::abort();
    if (one.headers) FollowLocation(whole);
    return 0;
}
