#include "net/codec/DataCompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "PackedZeros.h"
#include "TempDir.h"
#include "formats/InflateBound.h"
#include "net/codec/DataDecompressor.h"

using net::Bytes;
using net::ByteView;
using net::DataCompressor;
using net::DataDecompressor;
using testsupport::zlibOfZeros;

namespace {

// Text-like bytes that compress well but not trivially.
Bytes sampleBody(size_t size, unsigned seed = 1) {
    static const char* words[] = {"resource ", "title ", "\xe4\xb8\xad\xe6\x96\x87 ", "12345 ", "{\"id\":", "}, "};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[random() % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

// Inflates a whole gzip stream with zlib itself; empty unless the stream ends with its trailer.
std::optional<Bytes> inflateCompleteGzip(ByteView gzip) {
    z_stream zs{};
    if (inflateInit2(&zs, 31) != Z_OK) return std::nullopt;
    Bytes out(1 << 20);
    Bytes result;
    zs.next_in = const_cast<Bytef*>(gzip.data());
    zs.avail_in = static_cast<uInt>(gzip.size());
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        status = inflate(&zs, Z_NO_FLUSH);
        result.insert(result.end(), out.data(), out.data() + (out.size() - zs.avail_out));
    }
    inflateEnd(&zs);
    if (status != Z_STREAM_END || zs.avail_in != 0) return std::nullopt;
    return result;
}

Bytes zlibCompress(ByteView data) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    compress2(out.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

Bytes inflateInPieces(ByteView body, size_t pieceSize) {
    auto decompressor = DataDecompressor::decompressor();
    Bytes out;
    for (size_t at = 0; at < body.size(); at += pieceSize) {
        auto piece = decompressor->uncompressBytes(body.subspan(at, std::min(pieceSize, body.size() - at)));
        EXPECT_TRUE(piece) << "at " << at;
        if (!piece) return out;
        out.insert(out.end(), piece.value().begin(), piece.value().end());
    }
    return out;
}

// Inflates the body in pieces within `mostBytes`: what came out, and the error that ended it.
struct BoundedInflation {
    size_t inflated = 0;
    size_t largestPiece = 0;
    std::optional<net::Error> error;
    bool tooLarge = false;
};

BoundedInflation inflateWithin(ByteView body, size_t pieceSize, std::optional<uint64_t> mostBytes) {
    DataDecompressor decompressor;
    if (mostBytes) decompressor.setMostOutputBytes(*mostBytes);
    BoundedInflation result;
    for (size_t at = 0; at < body.size() && !result.error; at += pieceSize) {
        auto piece = decompressor.uncompressBytes(body.subspan(at, std::min(pieceSize, body.size() - at)));
        if (!piece) {
            result.error = piece.error();
            break;
        }
        result.inflated += piece.value().size();
        result.largestPiece = std::max(result.largestPiece, piece.value().size());
    }
    result.tooLarge = decompressor.isOutputTooLarge();
    return result;
}

}  // namespace

TEST(DataDecompressor, ABodyStopsAtItsBoundAsItInflates) {
    // Zeros pack a thousandfold: a body of 4 KB inflates to 4 MB. At its bound it all comes out;
    // a byte less, and it fails as it passes the bound, whole or in pieces, no piece holding more.
    const Bytes body = zlibOfZeros(4);
    struct Case {
        const char* name;
        uint64_t mostBytes;
        size_t pieceSize;
    };
    const Case cases[] = {{"at its size, whole", 4 << 20, body.size()},
                          {"a byte short, whole", (4 << 20) - 1, body.size()},
                          {"a byte short, in pieces", (4 << 20) - 1, 256},
                          {"a quarter, in pieces", 1 << 20, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundedInflation result = inflateWithin(body, c.pieceSize, c.mostBytes);
        EXPECT_LE(result.inflated, c.mostBytes);
        EXPECT_LE(result.largestPiece, c.mostBytes);
        if (c.mostBytes >= (4u << 20)) {
            EXPECT_FALSE(result.error);
            EXPECT_EQ(result.inflated, size_t(4) << 20);
            continue;
        }
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.tooLarge);
        EXPECT_EQ(result.error->code, 11);
        EXPECT_EQ(result.error->description,
                  "Decompressed data would be larger than the " + std::to_string(c.mostBytes) + " bytes allowed");
    }
}

TEST(DataDecompressor, EveryBodyStopsWhereTheEngineGzipReaderStops) {
    // Without a bound of its own, or with one above it, a body inflates no further than the
    // program's one bound: a quarter of a megabyte that would become 257 MB fails, read in the
    // pieces a request reads.
    const Bytes body = zlibOfZeros((formats::kMostInflatedBytes >> 20) + 1);
    for (const std::optional<uint64_t> asked : {std::optional<uint64_t>(), std::optional<uint64_t>(uint64_t(1) << 30)}) {
        SCOPED_TRACE(asked ? "a bound above the program's" : "no bound of its own");
        const BoundedInflation result = inflateWithin(body, 16384, asked);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.tooLarge);
        EXPECT_LE(result.inflated, size_t(formats::kMostInflatedBytes));
    }
}

TEST(DataDecompressor, ABodyInflatedOntoItsBufferTakesNoRoomPastItsBound) {
    // 40 MB of zeros, inflated onto one text in the pieces a request reads: at its bound it all
    // comes, a byte short or a quarter of it it fails, and the text never takes room past the
    // bound and the byte that shows it would pass it, also when it came with room ahead (which a
    // text's own growth would double past the bound).
    constexpr uint64_t kInflated = uint64_t(40) << 20;
    const Bytes body = zlibOfZeros(kInflated >> 20);
    const struct {
        uint64_t mostBytes;
        size_t roomAhead;
    } cases[] = {{kInflated, 0}, {kInflated - 1, 0}, {kInflated / 4, 0}, {kInflated, kInflated / 4 * 3}};
    for (const auto& [mostBytes, roomAhead] : cases) {
        SCOPED_TRACE(testing::Message() << mostBytes << " bytes at most, room ahead for " << roomAhead);
        DataDecompressor decompressor;
        decompressor.setMostOutputBytes(mostBytes);
        std::string inflated;
        inflated.reserve(roomAhead);
        std::optional<net::Error> error;
        for (size_t at = 0; at < body.size() && !error; at += 65536)
            error = decompressor.uncompressOnto(ByteView(body).subspan(at, std::min<size_t>(65536, body.size() - at)), inflated);
        EXPECT_LE(inflated.capacity(), mostBytes + 1);
        if (mostBytes >= kInflated) {
            EXPECT_FALSE(error);
            EXPECT_EQ(inflated.size(), kInflated);
            EXPECT_EQ(inflated.find_first_not_of('\0'), std::string::npos);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_TRUE(decompressor.isOutputTooLarge());
    }
}

TEST(DataCompressor, CompressedDataIsGzipAndInflatesBack) {
    const Bytes body = sampleBody(100000);
    auto gzip = DataCompressor::compressData(body);
    ASSERT_TRUE(gzip);
    ASSERT_GE(gzip.value().size(), 2u);
    EXPECT_EQ(gzip.value()[0], 0x1f);
    EXPECT_EQ(gzip.value()[1], 0x8b);
    EXPECT_EQ(inflateCompleteGzip(gzip.value()), body);
}

TEST(DataDecompressor, InflatesGzipAndZlibBodies) {
    const Bytes body = sampleBody(50000);
    auto gzip = DataCompressor::compressData(body);
    ASSERT_TRUE(gzip);
    for (const Bytes& encoded : {gzip.value(), zlibCompress(body)}) {
        auto inflated = DataDecompressor::uncompressData(encoded);
        ASSERT_TRUE(inflated);
        EXPECT_EQ(inflated.value(), body);
    }
}

TEST(DataDecompressor, BodyInPiecesEqualsBodyInOnePiece) {
    // Zeros inflate far beyond 1.5 times each piece, so every piece needs its buffer to grow.
    Bytes body = sampleBody(300000);
    body.insert(body.end(), 2000000, 0);
    auto gzip = DataCompressor::compressData(body);
    ASSERT_TRUE(gzip);
    const auto& encoded = gzip.value();
    const size_t third = encoded.size() / 3 + 1;
    EXPECT_EQ(inflateInPieces(encoded, encoded.size()), body);
    EXPECT_EQ(inflateInPieces(encoded, third), body);
    EXPECT_EQ(inflateInPieces(encoded, 16384), body);
}

TEST(DataDecompressor, InflatesOneBytePieces) {
    const Bytes body = sampleBody(20000);
    auto gzip = DataCompressor::compressData(body);
    ASSERT_TRUE(gzip);
    EXPECT_EQ(inflateInPieces(gzip.value(), 1), body);
}

TEST(DataCompressor, CompressesOneBytePieces) {
    const Bytes body = sampleBody(5000);
    auto compressor = DataCompressor::compressor();
    Bytes gzip;
    for (size_t i = 0; i < body.size(); ++i) {
        auto piece = compressor->compressBytes(ByteView(&body[i], 1), i + 1 == body.size());
        ASSERT_TRUE(piece) << "at " << i << ": " << piece.error().description;
        gzip.insert(gzip.end(), piece.value().begin(), piece.value().end());
    }
    EXPECT_EQ(inflateCompleteGzip(gzip), body);
    auto empty = compressor->compressBytes({}, true);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
}

TEST(DataDecompressor, CorruptInputGivesTheZlibDataError) {
    auto gzip = DataCompressor::compressData(sampleBody(10000));
    ASSERT_TRUE(gzip);
    Bytes corrupt = gzip.value();
    for (size_t i = 20; i < 60; ++i) corrupt[i] ^= 0x5a;
    auto result = DataDecompressor::uncompressData(corrupt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, "HTTPRequestErrorDomain");
    EXPECT_EQ(result.error().code, 11);
    EXPECT_EQ(result.error().description, "Decompression of data failed with code -3");
}

TEST(DataCompressor, StreamReadyFollowsSetupAndClose) {
    DataCompressor compressor;
    EXPECT_FALSE(compressor.streamReady());
    EXPECT_FALSE(compressor.setupStream());
    EXPECT_TRUE(compressor.streamReady());
    EXPECT_FALSE(compressor.closeStream());
    EXPECT_FALSE(compressor.streamReady());
    EXPECT_EQ(DataCompressor::deflateErrorWithCode(-2).description, "Compression of data failed with code -2");
}

TEST(DataCompressor, FilesOfEverySizeBecomeCompleteGzipFiles) {
    // Whole multiples of the 256 KiB chunk end without a short chunk; they still need the trailer.
    const size_t sizes[] = {0, 1, 262143, 262144, 262145, 2 * 262144};
    TempDir dir;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes body = sampleBody(size, static_cast<unsigned>(size));
        writeFile(dir / "source", body);
        EXPECT_FALSE(DataCompressor::compressDataFromFile(dir / "source", dir / "source.gz"));
        EXPECT_EQ(inflateCompleteGzip(readFile(dir / "source.gz")), body);

        EXPECT_FALSE(DataDecompressor::uncompressDataFromFile(dir / "source.gz", dir / "back"));
        EXPECT_EQ(readFile(dir / "back"), body);
    }
}

// The destination is replaced only by a whole result: a failure leaves what was there.
TEST(DataCompressor, MissingSourceFileLeavesTheDestinationAsItWas) {
    TempDir dir;
    auto error = DataCompressor::compressDataFromFile(dir / "missing", dir / "out.gz");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 11);
    EXPECT_EQ(error->description, "Compression of " + (dir / "missing").string() + " failed the file does not exist");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.gz"));

    writeFile(dir / "out", Bytes{'o', 'l', 'd'});
    error = DataDecompressor::uncompressDataFromFile(dir / "missing", dir / "out");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "Decompression of " + (dir / "missing").string() + " failed the file does not exist");
    EXPECT_EQ(readFile(dir / "out"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator((dir / "out").parent_path()), {}), 1);   // nothing half-made beside it

    error = DataCompressor::compressDataFromFile(dir / "missing", dir / "no-such-folder" / "out.gz");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "Compression of " + (dir / "missing").string() +
                                      " failed because we were to create a file at " +
                                      (dir / "no-such-folder" / "out.gz").string());
}

TEST(DataDecompressor, CutGzipFileFails) {
    TempDir dir;
    // Random bytes hardly compress: the gzip file spans two 256 KiB chunks.
    Bytes body(400000);
    std::mt19937 random(7);
    for (auto& byte : body) byte = static_cast<uint8_t>(random());
    writeFile(dir / "source", body);
    ASSERT_FALSE(DataCompressor::compressDataFromFile(dir / "source", dir / "whole.gz"));
    const Bytes whole = readFile(dir / "whole.gz");
    // Cut inside the data, in the second 256 KiB chunk, and inside the eight-byte trailer.
    for (size_t keep : {whole.size() / 2, size_t{262144 + 10}, whole.size() - 4, whole.size() - 1}) {
        SCOPED_TRACE(keep);
        ASSERT_LT(keep, whole.size());
        writeFile(dir / "cut.gz", Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
        const auto error = DataDecompressor::uncompressDataFromFile(dir / "cut.gz", dir / "out");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 11);
        EXPECT_EQ(error->description, "Decompression of data failed with code -5");
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));   // no part of a body passes for the whole
    }
}

TEST(DataDecompressor, CorruptFileFailsWithTheZlibError) {
    TempDir dir;
    writeFile(dir / "bad.gz", net::bytesOf("this is not gzip at all"));
    auto error = DataDecompressor::uncompressDataFromFile(dir / "bad.gz", dir / "out");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "Decompression of data failed with code -3");
}
