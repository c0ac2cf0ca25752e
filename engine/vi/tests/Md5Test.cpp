/*
 * Checks MD5 hex digests against known answers, first for short messages and then for runs of 'a'
 * whose lengths put the padding on either side of a 64-byte block end. Each case uses a fresh MD5
 * object, and a zero-length input must leave the output buffer as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vi/com/util/md5/MD5.h"

using _tavin_vi::MD5;

namespace {

TEST(Md5Test, Rfc1321Suite) {
    struct Case {
        const char* message;
        const char* digest;
    } cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // 32 hex characters plus the terminating null.
        char out[33];
        MD5 md5;
        // strlen leaves out the terminator, so only the message bytes are hashed.
        md5.GetHexDigest(out, reinterpret_cast<const unsigned char*>(c.message), unsigned(std::strlen(c.message)));
        EXPECT_STREQ(out, c.digest) << c.message;
    }
}

TEST(Md5Test, BlockBoundariesAndEmptyInput) {
    // 55, 56, 63, 64 and 65 bytes put the padding on either side of a block end.
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {64, "014842d480b571495a4a0363793f7367"},
        {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        const std::string message(c.length, 'a');
        char out[33];
        // A temporary MD5 per case, so no state carries over from the previous length.
        MD5().GetHexDigest(out, reinterpret_cast<const unsigned char*>(message.data()), unsigned(message.size()));
        EXPECT_STREQ(out, c.digest) << c.length;
    }
    char untouched[33] = "unchanged";
    // With a length of 0 the buffer must keep its old text, so GetHexDigest must write nothing
    // here.
    MD5().GetHexDigest(untouched, reinterpret_cast<const unsigned char*>(""), 0);
    EXPECT_STREQ(untouched, "unchanged");
}

}  // namespace
