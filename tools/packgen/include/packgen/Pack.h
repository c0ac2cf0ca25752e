// Writing the resource pack "ResPack.rs": a header, a JSON index and the entries' bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packgen {

struct PackEntry {
    std::string name;  // e.g. "point.sty", "MapRes/bank.png"
    std::vector<uint8_t> bytes;
};

struct PackHeader {
    uint32_t version = 1;
    uint32_t family = 1;      // the engine's downloads check for 1
    uint32_t updateKind = 0;  // "ua": 0 a complete pack, else an update of an installed one
};

// "RS", version, family, index length, the digest of everything from byte 46 (32
// lower-case hex characters), the index {"ua":N,"files":[{"n":..,"p":..,"l":..}]} and the
// entries back to back in the given order.
std::vector<uint8_t> writePack(const PackHeader& header, const std::vector<PackEntry>& entries);

// The digest a pack download is checked with: the MD5 of the bytes from 46 on, or, when
// there are more than 1 MiB of them, of three 204800-byte samples at 46, at half the file
// length and at the end.
std::string packDigest(const std::vector<uint8_t>& pack);

// Lower-case hex MD5 of bytes.
std::string md5Hex(const uint8_t* bytes, size_t size);

}  // namespace packgen
