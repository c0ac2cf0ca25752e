// The digest a downloaded file carries of its data: MD5 of the data, or of three samples of
// it when the data exceed 1 MiB, so checking a large file reads at most 600 KiB.
#pragma once

#include <cstdint>

#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

constexpr uint32_t kBVDCWholeDigestLimit = 1048576;
constexpr uint32_t kBVDCDigestSample = 204800;

// The MD5 hex (32 characters and a zero into out) of the file's data from dataStart to its
// length L: all of it when L - dataStart <= 1 MiB, else 204800 bytes at dataStart, at L / 2
// and at L - 204800, taken as one message. 0 for a file no longer than dataStart, a short
// read or no memory.
int BVDCFileDigest(_tavin_vi::CVFile& file, uint32_t dataStart, char out[33]);

// One run of a file's bytes that a digest covers.
struct tagBVDCPiece {
    uint64_t start;
    uint32_t count;
};
// The MD5 hex of the pieces read in order as one message. 0 for a short read or no memory.
int BVDCPiecesDigest(_tavin_vi::CVFile& file, const tagBVDCPiece* pieces, int pieceCount, char out[33]);

}  // namespace _tavin_framework
