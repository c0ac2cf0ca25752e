/*
 * Builds the ResPack.rs container: a fixed-size header, a JSON index of entry names, offsets and
 * lengths, then every entry's bytes back to back. Once the pack is assembled, packDigest takes an
 * MD5 of everything after the header and writePack stores it in the header as 32 hex digits.
 * Payloads over the whole-digest limit are digested from three samples rather than in full.
 */
#include "packgen/Pack.h"

#include <openssl/evp.h>

#include <cstring>

#include "Bytes.h"

namespace packgen {

namespace {

// 2 magic bytes and three 32-bit fields take 2 + 4 + 4 + 4 = 14 bytes, and the 32 hex digits
// written from offset 14 bring it to 46.
constexpr size_t kHeaderSize = 46;
constexpr size_t kWholeDigestLimit = 1048576;
constexpr size_t kSample = 204800;

// Names and numbers only: escapes quotation marks, backslashes and control bytes.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string md5Hex(const uint8_t* bytes, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes, size, digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string packDigest(const std::vector<uint8_t>& pack) {
    // A pack shorter than a header is given the digest of empty input.
    if (pack.size() < kHeaderSize) return md5Hex(nullptr, 0);
    const size_t payload = pack.size() - kHeaderSize;
    // Above the limit, a 2 MiB payload is digested from 600 KiB: 200 KiB right after the header,
    // 200 KiB from the middle of the pack and its last 200 KiB. The pack then exceeds twice
    // kSample, so each slice stays inside it.
    if (payload <= kWholeDigestLimit) return md5Hex(pack.data() + kHeaderSize, payload);
    std::vector<uint8_t> samples;
    for (const size_t at : {kHeaderSize, pack.size() / 2, pack.size() - kSample})
        samples.insert(samples.end(), pack.begin() + long(at), pack.begin() + long(at + kSample));
    return md5Hex(samples.data(), samples.size());
}

std::vector<uint8_t> writePack(const PackHeader& header, const std::vector<PackEntry>& entries) {
    // p counts from the first entry's data, not from the pack's start: entries of 10 and 5 bytes
    // get p 0 and 10.
    std::string index = "{\"ua\":" + std::to_string(header.updateKind) + ",\"files\":[";
    size_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) index += ',';
        index += "{\"n\":" + jsonString(entries[i].name) + ",\"p\":" + std::to_string(offset) +
                 ",\"l\":" + std::to_string(entries[i].bytes.size()) + "}";
        offset += entries[i].bytes.size();
    }
    index += "]}";

    std::vector<uint8_t> pack = {'R', 'S'};
    putU32(pack, header.version);
    putU32(pack, header.family);
    putU32(pack, uint32_t(index.size()));
    // Zero-fills the rest of the header, including the digest slot.
    pack.resize(kHeaderSize, 0);
    pack.insert(pack.end(), index.begin(), index.end());
    for (const PackEntry& entry : entries) pack.insert(pack.end(), entry.bytes.begin(), entry.bytes.end());
    const std::string digest = packDigest(pack);
    // The digest covers only bytes after the header, so storing it in the header leaves it valid.
    std::memcpy(pack.data() + 14, digest.data(), 32);
    return pack;
}

}  // namespace packgen
