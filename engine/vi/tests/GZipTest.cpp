/*
 * These tests check GZipHelper::Decompress against gzip members produced by zlib. Input that is
 * not gzip comes back unchanged. One member or several concatenated members inflate to their
 * joined data, and optional header fields are skipped. Damaged input or bad arguments fail with 0
 * and leave the outputs untouched, and output beyond kMaxOutput is refused. On success the caller
 * frees the buffer with CVMem::Deallocate, and a zero byte follows the data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "vi/com/util/gzip/GZipHelper.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVMem;
using _tavin_vi::GZipHelper;
using Bytes = std::vector<unsigned char>;

namespace {

// One gzip member of data, as zlib writes it.
Bytes Gzip(const std::string& data) {
    z_stream s = {};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus slack lets the single Z_FINISH call below finish the stream; it returns
    // Z_STREAM_END only if all output fit.
    Bytes out(deflateBound(&s, data.size()) + 32);
    s.next_in = reinterpret_cast<Bytes::value_type*>(const_cast<char*>(data.data()));
    s.avail_in = unsigned(data.size());
    s.next_out = out.data();
    s.avail_out = unsigned(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

struct Result {
    int ok = 0;
    std::string data;
    bool zeroAfter = false;
};

Result Inflate(const Bytes& input) {
    Result r;
    unsigned char* out = nullptr;
    unsigned int length = 0;
    r.ok = GZipHelper::Decompress(input.data(), unsigned(input.size()), &out, &length);
    if (r.ok) {
        r.data.assign(reinterpret_cast<char*>(out), length);
        // This reads the byte just past the data, which Decompress is expected to set to zero.
        r.zeroAfter = out[length] == 0;
        CVMem::Deallocate(out);
    }
    return r;
}

std::string Sample(size_t n) {
    std::string s;
    // Gives varied but repetitive letters. For example, i = 0 gives 'a', i = 1 gives 'h', and i =
    // 13 gives (91 + 1) % 26 = 14, which is 'o'.
    for (size_t i = 0; i < n; ++i) s += char('a' + (i * 7 + i / 13) % 26);
    return s;
}

TEST(GZipTest, PlainBytesComeBackUnchanged) {
    // These bytes do not start with the gzip magic pair, so they are returned as is. A lone 0x1F,
    // the first magic byte alone, is likewise returned unchanged.
    const Bytes plain = {'h', 'i', 0x1F};
    const Result r = Inflate(plain);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.data, "hi\x1F");
    EXPECT_TRUE(r.zeroAfter);
    EXPECT_EQ(Inflate(Bytes{0x1F}).data, "\x1F");
}

TEST(GZipTest, MembersInflateAndConcatenate) {
    // n = 0 checks that an empty member still succeeds with empty data. 200000 gives a large
    // output.
    for (size_t n : {size_t(0), size_t(3000), size_t(200000)}) {
        const Result r = Inflate(Gzip(Sample(n)));
        EXPECT_EQ(r.ok, 1) << n;
        EXPECT_EQ(r.data, Sample(n)) << n;
        EXPECT_TRUE(r.zeroAfter) << n;
    }
    Bytes two = Gzip("first,");
    const Bytes second = Gzip(Sample(5000));
    two.insert(two.end(), second.begin(), second.end());
    const Result r = Inflate(two);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.data, "first," + Sample(5000));

    // Bytes after the last member that start no other member are ignored.
    two.push_back(0);
    EXPECT_EQ(Inflate(two).data, "first," + Sample(5000));
}

// The member of data with every optional header field: extra field, name, comment and
// the header CRC (the low 16 bits of the CRC-32 of the header before it).
Bytes GzipWithHeaderFields(const std::string& data) {
    const Bytes member = Gzip(data);
    Bytes header = {0x1F, 0x8B, 8, 0x04 | 0x08 | 0x10 | 0x02, 0, 0, 0, 0, 0, 3, 2, 0, 'x', 'y', 'n', 'a', 'm', 'e', 0,
                    'c', 0};
    // The header CRC covers every header byte before it, including the extra field, name and
    // comment, and only its low 16 bits are appended.
    const uLong crc = crc32(0, header.data(), uInt(header.size()));
    header.push_back(static_cast<unsigned char>(crc));
    header.push_back(static_cast<unsigned char>(crc >> 8));
    // zlib's own member begins with a 10-byte fixed header and no optional fields. Skipping it
    // joins the new header to zlib's deflate data and trailer.
    header.insert(header.end(), member.begin() + 10, member.end());
    return header;
}

TEST(GZipTest, OptionalHeaderFieldsAreSkipped) {
    const Result r = Inflate(GzipWithHeaderFields("payload"));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.data, "payload");
}

TEST(GZipTest, DamagedDataFails) {
    const Bytes good = Gzip(Sample(4000));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes badCrc = good;
    // The trailer is the CRC-32 and then the length, four bytes each, so size - 6 falls inside the
    // CRC-32.
    badCrc[badCrc.size() - 6] ^= 0x01;
    cases.push_back({"wrong CRC-32", badCrc});
    cases.push_back({"cut in the data", Bytes(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"cut in the trailer", Bytes(good.begin(), good.end() - 3)});
    cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 6)});
    Bytes method = good;
    // Byte 2 is the compression method, and only 8, deflate, is valid.
    method[2] = 7;
    cases.push_back({"method", method});
    Bytes flags = good;
    flags[3] = 0x20;
    cases.push_back({"reserved flag", flags});
    Bytes corrupt = good;
    for (size_t i = 10; i < 40; ++i) corrupt[i] = 0xFF;
    cases.push_back({"corrupt deflate data", corrupt});
    Bytes badHeaderCrc = GzipWithHeaderFields("payload");
    // Header bytes 0 to 20 are the fixed part, the extra field, the name and the comment, so byte
    // 21 is the low byte of the header CRC.
    badHeaderCrc[21] ^= 0x01;
    cases.push_back({"wrong header CRC", badHeaderCrc});
    Bytes secondBad = good;
    secondBad.insert(secondBad.end(), badCrc.begin(), badCrc.end());
    cases.push_back({"second member damaged", secondBad});
    for (const Case& c : cases) {
        // Non-null sentinel values show that a failed call writes neither output.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        unsigned int length = 77;
        EXPECT_EQ(GZipHelper::Decompress(c.bytes.data(), unsigned(c.bytes.size()), &out, &length), 0) << c.what;
        EXPECT_EQ(out, reinterpret_cast<unsigned char*>(1)) << c.what;
        EXPECT_EQ(length, 77u) << c.what;
    }
}

TEST(GZipTest, RefusesBadArgumentsAndOversizedOutput) {
    unsigned char* out = nullptr;
    unsigned int length = 0;
    const unsigned char byte = 'x';
    EXPECT_EQ(GZipHelper::Decompress(nullptr, 1, &out, &length), 0);
    EXPECT_EQ(GZipHelper::Decompress(&byte, 0, &out, &length), 0);
    EXPECT_EQ(GZipHelper::Decompress(&byte, 1, nullptr, &length), 0);

    // A small member that inflates past the output limit.
    z_stream s = {};
    ASSERT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes bomb(1 << 20);
    s.next_out = bomb.data();
    s.avail_out = unsigned(bomb.size());
    // One chunk more than kMaxOutput holds in 1 MiB chunks guarantees the inflated size exceeds
    // the limit. For example, a limit of 8 MiB gives 9 chunks, or 9 MiB of zeros.
    const unsigned chunks = GZipHelper::kMaxOutput / zeros.size() + 1;
    for (unsigned i = 0; i < chunks; ++i) {
        s.next_in = const_cast<unsigned char*>(zeros.data());
        s.avail_in = unsigned(zeros.size());
        ASSERT_EQ(deflate(&s, i + 1 == chunks ? Z_FINISH : Z_NO_FLUSH), i + 1 == chunks ? Z_STREAM_END : Z_OK);
    }
    bomb.resize(s.total_out);
    deflateEnd(&s);
    // The compressed bomb fits the single 1 MiB output buffer, so it is small even though it
    // inflates past the limit.
    EXPECT_LT(bomb.size(), 1u << 20);
    EXPECT_EQ(GZipHelper::Decompress(bomb.data(), unsigned(bomb.size()), &out, &length), 0);
}

}  // namespace
