/*
 * Reads a file whole and inflates it when its name ends in ".gz", gzip-compresses bytes with zlib,
 * and converts between bytes and base64 text. XmlTree::newXmlTreeWithXMLFile parses what
 * dataWithUncompressedContentsOfFile returns, so a gzip file and a plain one load the same way.
 */
#include "net/xml/XmlTreeData.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

#include "codec/Base64Alphabet.h"
#include "net/codec/DataDecompressor.h"

namespace net {
namespace {

// In zlib, 15 is the largest window and adding 16 asks for a gzip header and trailer instead of
// the zlib wrapper.
constexpr int kGzipWindowBits = 15 + 16;
constexpr size_t kDeflateStep = 16384;

std::optional<Bytes> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error gives no result instead of a partial one; an empty file gives empty bytes.
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<Bytes> dataWithUncompressedContentsOfFile(const std::filesystem::path& path) {
    auto bytes = readFile(path);
    // The extension test is exact: "doc.gz" is inflated, "doc.GZ" or "doc.gzip" is returned as
    // read.
    if (!bytes || path.extension() != ".gz") return bytes;
    return gzipInflate(*bytes);
}

std::optional<Bytes> gzipInflate(ByteView data) {
    if (data.empty()) return Bytes{};
    // The request library's inflater, with its bound on what a body may inflate to.
    DataDecompressor inflater;
    auto inflated = inflater.uncompressBytes(data);
    // Output from a stream that never reaches its end, such as a cut-off file, counts as failure.
    if (!inflated || !inflater.streamEnded()) return std::nullopt;
    return std::move(inflated).value();
}

std::optional<Bytes> gzipDeflate(ByteView data) {
    if (data.empty()) return Bytes{};
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    Bytes out;
    int status = Z_OK;
    while (status == Z_OK) {
        // The buffer grows by kDeflateStep only once deflate has filled it: the first pass resizes
        // 0 to 16384.
        if (zs.total_out >= out.size()) out.resize(out.size() + kDeflateStep);
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        // Z_FINISH is repeated while deflate answers Z_OK, meaning it wants more room; any other
        // status ends the loop and only Z_STREAM_END succeeds.
        status = deflate(&zs, Z_FINISH);
    }
    const size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

Bytes newDataWithBase64EncodedString(std::string_view text) {
    return *base64::decode(text, {.stopAtPadding = true, .refuseNonAscii = false});
}

std::string base64EncodingWithLineLength(ByteView data, size_t lineLength) {
    std::string out;
    // Example: 10 bytes and lineLength 76 reserve 16 characters for four groups plus 1 for a
    // break.
    out.reserve((data.size() + 2) / 3 * 4 + (lineLength ? data.size() / lineLength + 1 : 0));
    size_t lineUsed = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        base64::appendGroup(out, data.data() + i, std::min<size_t>(3, data.size() - i));
        lineUsed += 4;
        // Breaks are checked once per 4-character group, so with lineLength 10 lines come out 12
        // characters long; 0 means no breaks, and a break can end the output.
        if (lineLength != 0 && lineUsed >= lineLength) {
            out.push_back('\n');
            lineUsed = 0;
        }
    }
    return out;
}

}  // namespace net
