// Exact request bytes of the engine's GET and POST.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ViTestSupport.h"
#include "vi/com/http/VHttpPost.h"
#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpUrl.h"

using namespace _tavin_vi;

namespace {

// Reads the whole request in one call, from offset 0 for the length GetDataLength reports. The
// check that ReadData returns exactly that length turns a short read into a failure instead of a
// string ending in NUL bytes.
std::string RequestBytes(CVHttpRequestBase& request) {
    const int length = request.GetDataLength();
    std::string out(size_t(length), '\0');
    EXPECT_EQ(request.ReadData(out.data(), 0, length), length);
    return out;
}

// The same bytes read back in small slices, as the socket sends them.
std::string BytesInSlices(CVHttpRequestBase& request, int slice) {
    // Gathers the request by reading at a rising offset until ReadData returns zero or less. The
    // slice must not exceed the 64-byte buffer. For example, slices of 7 over a 45-byte request
    // take six reads of 7 and one of 3, and the next read returns 0.
    std::string out;
    char buffer[64];
    for (int offset = 0;;) {
        const int n = request.ReadData(buffer, offset, slice);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
        offset += n;
    }
    return out;
}

}  // namespace

TEST(HttpRequest, ParsesUrlsIntoHostPortAndPath) {
    ASSERT_TRUE(vitest::EngineStarted());
    struct Case {
        const char* url;
        int ok;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    };
    // ParseUrl fills in port 80 when none is given and puts "/" in front of a bare query ("?q"
    // becomes "/?q"). It refuses port 0, port 65536 and a port with a non-digit.
    const Case cases[] = {
        {"http://h", 1, "HTTP", "h", 80, "/"},
        {"http://h:8080", 1, "HTTP", "h", 8080, "/"},
        {"http://a.b-c.d:81/x/y?q=1&r=2", 1, "HTTP", "a.b-c.d", 81, "/x/y?q=1&r=2"},
        {"http://h?q", 1, "HTTP", "h", 80, "/?q"},
        {"https://h/x", 1, "HTTPS", "h", 80, "/x"},
        {"http://h:0/", 0, "HTTP", "h", 80, "/"},
        {"http://h:65536/", 0, "HTTP", "h", 80, "/"},
        {"http://h:8x/", 0, "HTTP", "h", 80, "/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CVString scheme, host, path;
        int port = 0;
        EXPECT_EQ(CVHttpRequestBase::ParseUrl(CVString(c.url), scheme, host, path, port), c.ok);
        // A refused URL tells nothing about the outputs, so the scheme, host, port and path in the
        // refused rows are never compared.
        if (!c.ok) continue;
        EXPECT_EQ(scheme.Compare(c.scheme), 0);
        EXPECT_EQ(host.Compare(c.host), 0);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path.Compare(c.path), 0);
    }
}

TEST(HttpRequest, RedirectTargetsAreResolvedAgainstTheRequestUrl) {
    ASSERT_TRUE(vitest::EngineStarted());
    struct Case {
        const char* base;
        const char* location;
        const char* url;
    };
    // Each row resolves the location against the base. A path starting with "/" replaces the whole
    // path. A relative path replaces the last segment ("start"), and dot segments collapse, never
    // above "/". A query alone keeps the base path. A fragment is always dropped. "//" keeps the
    // scheme but takes a new host. A scheme before the first slash keeps the location as it stands
    // ("a:b/c"), while a colon after a slash is just part of the path. A base without a scheme is
    // read as http.
    const Case cases[] = {
        {"http://h:81/dir/sub/start?x=1", "/one.bin", "http://h:81/one.bin"},
        {"http://h:81/dir/sub/start?x=1", "../one.bin", "http://h:81/dir/one.bin"},
        {"http://h:81/dir/sub/start?x=1", "target.txt", "http://h:81/dir/sub/target.txt"},
        {"http://h:81/dir/sub/start?x=1", "./a/./b/../c?y=2#part", "http://h:81/dir/sub/a/c?y=2"},
        {"http://h:81/dir/sub/start?x=1", "../../../../up", "http://h:81/up"},
        {"http://h:81/dir/sub/start?x=1", "..", "http://h:81/dir/"},
        {"http://h:81/dir/sub/start?x=1", "?y=2", "http://h:81/dir/sub/start?y=2"},
        {"http://h:81/dir/sub/start?x=1", "#top", "http://h:81/dir/sub/start?x=1"},
        {"http://h:81/dir/sub/start?x=1", "//other:82/p", "http://other:82/p"},
        {"http://h:81/dir/sub/start?x=1", "//other:82/a/../b/./c", "http://other:82/b/c"},
        {"http://h:81/dir/sub/start?x=1", "http://other/a/../b?q", "http://other/b?q"},
        {"http://h:81/dir/sub/start?x=1", "HTTP://other", "HTTP://other"},
        {"http://h:81/dir/sub/start?x=1", "a:b/c", "a:b/c"},
        {"http://h:81/dir/sub/start?x=1", "no/scheme:here", "http://h:81/dir/sub/no/scheme:here"},
        {"http://h", "x", "http://h/x"},
        {"http://h?q=1", "x", "http://h/x"},
        {"h/dir/file", "other", "http://h/dir/other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.location);
        const CVString url = V_HttpResolveUrl(CVString(c.base), CVString(c.location));
        // Builds the std::string from exactly GetLength characters of the buffer, so the
        // comparison does not depend on a terminator.
        EXPECT_EQ(std::string(url.GetBuffer(), url.GetBuffer() + url.GetLength()), c.url);
    }
}

TEST(HttpRequest, GetCarriesHostWithPortAndTheAgent) {
    ASSERT_TRUE(vitest::EngineStarted());
    // Headers come in the header map's order.
    CVHttpGet plain;
    ASSERT_EQ(plain.SetUrl(CVString("http://h/tile?x=1")), 1);
    EXPECT_EQ(RequestBytes(plain), "GET /tile?x=1 HTTP/1.1\r\nHost: h\r\nUser-Agent: VozuveVez\r\n\r\n");

    CVHttpGet ported;
    ASSERT_EQ(ported.SetUrl(CVString("http://h:8080")), 1);
    EXPECT_EQ(RequestBytes(ported), "GET / HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: VozuveVez\r\n\r\n");
    // Reading in slices of 7 must give the same bytes as one read, so ReadData has to honour its
    // offset across header boundaries.
    EXPECT_EQ(BytesInSlices(ported, 7), RequestBytes(ported));
}

TEST(HttpRequest, RefusesHttpsAndLineBreaksInHeaders) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpGet request;
    // SetUrl refuses https and ftp with 0, although ParseUrl itself accepts an https URL.
    EXPECT_EQ(request.SetUrl(CVString("https://h/secret")), 0);
    EXPECT_EQ(request.SetUrl(CVString("ftp://h/")), 0);
    ASSERT_EQ(request.SetUrl(CVString("http://h/")), 1);
    EXPECT_EQ(request.AddHeader(CVString("X-A"), CVString("v\r\nInjected: 1")), 0);
    EXPECT_EQ(request.AddHeader(CVString("X-B\n"), CVString("v")), 0);
    EXPECT_EQ(RequestBytes(request).find("Injected"), std::string::npos);
    EXPECT_EQ(request.AddHeader(CVString("X-C"), CVString("fine")), 1);
    // A URL (a redirect's Location, say) cannot carry a line break into the request line.
    EXPECT_EQ(request.SetUrl(CVString("http://h/a\nX-Injected: 1")), 0);
    EXPECT_EQ(RequestBytes(request).find("Injected"), std::string::npos);
}

TEST(HttpRequest, RangeInQueryAppendsTheEncodedRangeOnce) {
    ASSERT_TRUE(vitest::EngineStarted());
    struct Case {
        const char* url;
        const char* line;
    };
    const Case cases[] = {
        {"http://h/d?a=1", "GET /d?a=1&Range=bytes%3D0-99 HTTP/1.1\r\n"},
        {"http://h/d", "GET /d?Range=bytes%3D0-99 HTTP/1.1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CVHttpGet request;
        request.SetUrl(CVString(c.url));
        request.SetRangeInQuery(1);
        request.AddHeader(CVString("Range"), CVString("bytes=0-99"));
        const std::string bytes = RequestBytes(request);
        // rfind with position 0 returns 0 only when the bytes start with the expected request
        // line.
        EXPECT_EQ(bytes.rfind(c.line, 0), 0u) << bytes;
        EXPECT_NE(bytes.find("\r\nRange: bytes=0-99\r\n"), std::string::npos);
        // A clone rebuilds its text without a second parameter.
        CVHttpRequestBase* clone = request.Clone();
        EXPECT_EQ(RequestBytes(*clone), bytes);
        VDelete(clone);
    }
}

TEST(HttpRequest, FormPostEncodesFieldsAndCountsTheBody) {
    ASSERT_TRUE(vitest::EngineStarted());
    CVHttpPost post;
    post.SetUrl(CVString("http://h/p"));
    post.AddPostParam(CVString("a"), CVString("1"));
    post.AddPostParam(CVString("b"), CVString("x&y=z"));
    const std::string bytes = RequestBytes(post);
    const std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
    // The order of the fields is not fixed, so either order passes. '&' and '=' in a value are
    // percent-encoded.
    EXPECT_TRUE(body == "a=1&b=x%26y%3Dz" || body == "b=x%26y%3Dz&a=1") << body;
    // 15 is the body length: "a=1" (3) + "&" (1) + "b=x%26y%3Dz" (11).
    EXPECT_NE(bytes.find("Content-Length: 15\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
}

TEST(HttpRequest, MultipartPostLaysOutFieldsPartsAndTheClosingBoundary) {
    ASSERT_TRUE(vitest::EngineStarted());
    // Each part opens with "--" plus the boundary, and the body ends with the same string followed
    // by "--".
    const std::string dashes = std::string("--") + kVHttpBoundary;
    char path[] = "/tmp/vinet-part-XXXXXX";
    // mkstemp replaces the XXXXXX in place and opens the file. The file gets the four bytes "FILE"
    // used as the file part's content.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "FILE", 4), 4);
    close(fd);

    CVHttpPost dataOnly;
    dataOnly.SetUrl(CVString("http://h/up"));
    dataOnly.AddPostData(CVString("d"), "abc", 3);
    std::string bytes = RequestBytes(dataOnly);
    std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, dashes + "\r\nContent-Disposition: form-data; name=\"d\"\r\n\r\nabc\r\n" + dashes + "--");
    EXPECT_NE(bytes.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("Content-Type: multipart/form-data; boundary=" + std::string(kVHttpBoundary) + "\r\n"),
              std::string::npos);

    CVHttpPost mixed;
    mixed.SetUrl(CVString("http://h/up"));
    mixed.AddPostParam(CVString("k"), CVString("v"));
    mixed.AddPostFile(CVString("f"), CVString(path), CVString("image/png"));
    bytes = RequestBytes(mixed);
    body = bytes.substr(bytes.find("\r\n\r\n") + 4);
    // Dropping "/tmp/" leaves the base name, which is all the filename attribute carries.
    const std::string fileName = std::string(path).substr(5);
    // With a file added, the plain field "k" becomes a form-data part of its own, placed before
    // the file part. The file part gets its filename and its Content-Type.
    EXPECT_EQ(body, dashes + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv" + "\r\n" + dashes +
                        "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + fileName +
                        "\"\r\nContent-Type: image/png\r\n\r\nFILE\r\n" + dashes + "--");
    // Slices of 5 must match the single read even where a slice crosses from the headers into the
    // file's bytes.
    EXPECT_EQ(BytesInSlices(mixed, 5), bytes);
    // A double quote in a field name is refused with 0, since the name is written inside quotes.
    EXPECT_EQ(mixed.AddPostParam(CVString("bad\"name"), CVString("v")), 0);
    unlink(path);
}
