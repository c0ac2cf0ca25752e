/*
 * Checks the free helpers of the request layer one at a time, with no server and no loop. They
 * cover reading RFC 1123 dates, splitting a Content-Type into a MIME type and a charset, and
 * decoding text in a named charset. They also cover taking an expiry from cache headers, base64
 * encoding, finding a MIME type from a file on disk, and the codes and messages of the request
 * errors. Each test calls the helper directly and compares its result with fixed values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "net/request/HTTPRequestErrors.h"
#include "net/request/RequestHelpers.h"

using namespace net;

TEST(RequestHelpers, ReadsRfc1123DatesWithAndWithoutDayAndSeconds) {
    EXPECT_EQ(dateFromRFC1123String("Sun, 06 Nov 1994 08:49:37 GMT")->secondsSince1970(), 784111777);
    // Without the weekday and the seconds, the same minute reads 37 seconds earlier: 784111777 -
    // 37 = 784111740.
    EXPECT_EQ(dateFromRFC1123String("06 Nov 1994 08:49 GMT")->secondsSince1970(), 784111740);
    // A +0100 zone is one hour ahead of GMT, so the same clock reading is 3600 seconds earlier.
    EXPECT_EQ(dateFromRFC1123String("06 Nov 1994 08:49:37 +0100")->secondsSince1970(), 784111777 - 3600);
    // Empty text, text left over at the end, an unknown weekday or month, and an hour of 25 all
    // give no date.
    for (const char* bad : {"", "Sun 06 Nov 1994 08:49:37 GMT x", "Xyz, 06 Nov 1994 08:49:37 GMT", "06 Foo 1994 08:49 GMT", "06 Nov 1994 25:00 GMT"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(dateFromRFC1123String(bad));
    }
}

TEST(RequestHelpers, ContentTypeGivesMimeTypeAndKnownCharsets) {
    struct Case {
        std::optional<std::string> contentType;
        std::optional<std::string> mime;
        std::string encoding;
    };
    // The charset name is matched in any case and comes back in one spelling (gbk becomes GBK). An
    // unknown or empty charset keeps the encoding the caller had, and no header gives no MIME
    // type.
    const Case cases[] = {
        {"text/html; charset=UTF-8", "text/html", "UTF-8"},
        {"text/plain", "text/plain", "previous"},
        {"text/html; CHARSET=gbk; q=1", "text/html", "GBK"},
        {"text/html; charset=no-such-set", "text/html", "previous"},
        {"text/html; charset=", "text/html", "previous"},
        {std::nullopt, std::nullopt, "previous"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType.value_or("(none)"));
        std::optional<std::string> mime;
        // Seeded so that a case which leaves the encoding alone shows up as "previous".
        std::string encoding = "previous";
        parseMimeTypeAndResponseEncoding(mime, encoding, c.contentType);
        EXPECT_EQ(mime, c.mime);
        EXPECT_EQ(encoding, c.encoding);
    }
    EXPECT_EQ(decodeText(bytesOf("\xc4\xe3\xba\xc3"), "GBK"), "你好");
    EXPECT_EQ(decodeText(bytesOf("caf\xe9"), "ISO-8859-1"), "café");
    // Bytes that are not valid UTF-8 give no text at all.
    EXPECT_FALSE(decodeText(bytesOf("\xff\xfe\xfd"), "UTF-8"));
}

TEST(RequestHelpers, ExpiryComesFromMaxAgeThenExpires) {
    const foundation::Date now(1000000);
    HeaderMap maxAge{{"Cache-Control", "public, MAX-AGE=60"}};
    // The directive is found in any case among the others, giving 60 seconds after now.
    EXPECT_EQ(expiryDateFromHeaders(maxAge, 0, now), now.addingSeconds(60));
    // A nonzero second argument takes the place of the header's age: 5 seconds, not 60.
    EXPECT_EQ(expiryDateFromHeaders(maxAge, 5, now), now.addingSeconds(5));
    HeaderMap expires{{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}};
    // With no age, the Expires date is used as it stands, even when it lies before now.
    EXPECT_EQ(expiryDateFromHeaders(expires, 0, now)->secondsSince1970(), 784111777);
    EXPECT_FALSE(expiryDateFromHeaders(HeaderMap{}, 0, now));
    // A server's broken age reads as none instead of throwing.
    EXPECT_FALSE(expiryDateFromHeaders(HeaderMap{{"Cache-Control", "max-age=."}}, 0, now));
}

TEST(RequestHelpers, Base64AndMimeTypes) {
    // Three bytes make four characters with no padding; one byte needs two '=' and two bytes need
    // one.
    EXPECT_EQ(base64forData(bytesOf("abc")), "YWJj");
    EXPECT_EQ(base64forData(bytesOf(std::string(1, '\0'))), "AA==");
    EXPECT_EQ(base64forData(bytesOf("ab")), "YWI=");
    EXPECT_EQ(base64forData(bytesOf("")), "");

    const auto folder = std::filesystem::temp_directory_path();
    // A missing file gives no type, so the probes below are written to disk first.
    EXPECT_FALSE(mimeTypeForFileAtPath((folder / "no-such-file.png").string()));
    const auto png = folder / "mime-probe.png";
    const auto odd = folder / "mime-probe.zzqq";
    // Each temporary stream is closed at the end of its statement, so the byte is on disk before
    // the lookups.
    std::ofstream(png) << "x";
    std::ofstream(odd) << "x";
    EXPECT_EQ(mimeTypeForFileAtPath(png.string()), "image/png");
    // An extension with no known type falls back to the generic binary type.
    EXPECT_EQ(mimeTypeForFileAtPath(odd.string()), "application/octet-stream");
    std::filesystem::remove(png);
    std::filesystem::remove(odd);
}

TEST(RequestErrors, TableCodesAndMessages) {
    struct Case {
        const Error& error;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {requestTimedOutError(), 2, "The request timed out"},
        {authenticationError(), 3, "Authentication needed"},
        {requestCancelledError(), 4, "The request was cancelled"},
        {unableToCreateRequestError(), 5, "Unable to create request (bad url?)"},
        {tooMuchRedirectionError(), 9, "The request failed because it redirected too many times"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.domain, "HTTPRequestErrorDomain");
        EXPECT_EQ(c.error.code, c.code);
        EXPECT_EQ(c.error.description, c.text);
    }
}
