// PNG files that would have a decoder allocate what a chunk claims or unpack and keep what it
// carries, in one table for the tests of every PNG decoder of the program. Each carries the
// same 3x2 picture and one kind of ancillary chunk that libpng allocates for (text, compressed
// text, profile, suggested palette, calibration, scale, camera data, and an unknown kind),
// before the image data or after it: small and honest, large (three chunks of a megabyte, or,
// for compressed text, of 7.5 MB once unpacked), or claiming more than the file holds. A
// decoder decodes the first two whole and refuses the third, holding no more than
// kMostPeakBytes at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/PngChunks.h"

namespace formats::testing {

using png_chunks::Bytes;

inline constexpr uint32_t kPictureWidth = 3;
inline constexpr uint32_t kPictureHeight = 2;

// What decoding any case may hold at its peak: a few row buffers and zlib's window, far below
// what its chunks claim or unpack to.
inline constexpr size_t kMostPeakBytes = size_t(2) << 20;

// The picture's pixels, 8-bit R, G, B, A, row by row.
inline const Bytes& pictureRgba() {
    static const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return rgba;
}

struct HostilePng {
    std::string name;
    Bytes png;
    bool whole;   // decodes to the picture; otherwise it is refused
};

namespace hostile_detail {

inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }
inline const Bytes kNul = {0};

inline Bytes pictureWith(const Bytes& before, const Bytes& after) {
    return png_chunks::RgbaPng(kPictureWidth, kPictureHeight, pictureRgba(), before, after);
}

// A chunk whose length field claims `claimed` bytes, of which the file holds only `body`.
inline Bytes claimingChunk(const char type[4], const Bytes& body, uint32_t claimed) {
    Bytes chunk(4);
    png_chunks::WriteU32(chunk.data(), claimed);
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    chunk.resize(chunk.size() + 4);
    png_chunks::WriteU32(&chunk[chunk.size() - 4], png_chunks::ChunkCrc(chunk.data() + 4, body.size()));
    return chunk;
}

struct Kind {
    const char* type;
    Bytes honest;   // a small, well-formed body
    Bytes large;    // the body of each of three large chunks
};

// Each kind's bodies: a keyword (with the compression and language fields of its kind) before
// its data.
inline std::vector<Kind> kinds() {
    const Bytes words = text("a few words");
    const Bytes megabyte(size_t(1) << 20, 'x');
    const Bytes unpacking = png_chunks::Zlib(Bytes(7'500'000, 'a'));   // 7.3 KB that libpng would unpack to 7.5 MB
    const Bytes zText = joined({text("Comment"), kNul, kNul});
    const Bytes iText = joined({text("Comment"), kNul, Bytes{1, 0}, kNul, kNul});   // compressed, no language
    const Bytes profile = joined({text("Profile"), kNul, kNul});
    const Bytes palette = joined({text("Suggested"), kNul, Bytes{8}});                 // 8-bit entries
    const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8};   // big-endian, the first directory right after
    const Bytes calibration = joined({text("Depth"), kNul, Bytes{0, 0, 0, 0, 0, 0, 0, 100, 0, 1}, text("m"), kNul});
    return {
        {"tEXt", joined({text("Comment"), kNul, words}), joined({text("Comment"), kNul, megabyte})},
        {"zTXt", joined({zText, png_chunks::Zlib(words)}), joined({zText, unpacking})},
        {"iTXt", joined({iText, png_chunks::Zlib(words)}), joined({iText, unpacking})},
        {"iCCP", joined({profile, png_chunks::Zlib(words)}), joined({profile, megabyte})},
        {"sPLT", joined({palette, Bytes{1, 2, 3, 4, 0, 1}}), joined({palette, Bytes((1u << 20) / 6 * 6, 7)})},
        {"pCAL", joined({calibration, text("1.5")}), joined({calibration, megabyte})},
        {"sCAL", joined({Bytes{1}, text("1.5"), kNul, text("2.5")}), joined({Bytes{1}, text("1.5"), kNul, Bytes((1u << 20), '5')})},
        {"eXIf", joined({exif, Bytes{0, 0, 0, 0}}), joined({exif, megabyte})},
        {"prIv", words, megabyte},   // unknown to libpng, ancillary, private, safe to copy
    };
}

}  // namespace hostile_detail

// A chunk's claimed length: far past what any of these files holds, and what a decoder that
// believed it would allocate and zero. Claims of 1.7 GB are kept as fuzz seeds; this one shows
// the same fault at a test's cost.
inline constexpr uint32_t kClaimedBytes = uint32_t(64) << 20;

inline std::vector<HostilePng> hostilePngs() {
    using namespace hostile_detail;
    std::vector<HostilePng> cases;
    for (const Kind& kind : kinds()) {
        Bytes honest, large;
        png_chunks::AppendChunk(honest, kind.type, kind.honest);
        for (int i = 0; i < 3; ++i) png_chunks::AppendChunk(large, kind.type, kind.large);
        const Bytes claiming = claimingChunk(kind.type, kind.honest, kClaimedBytes);
        for (const bool before : {true, false}) {
            const std::string where = std::string(kind.type) + (before ? " before" : " after") + " the image data";
            auto add = [&](const char* what, const Bytes& chunks, bool whole) {
                cases.push_back({std::string(what) + " " + where,
                                 before ? pictureWith(chunks, {}) : pictureWith({}, chunks), whole});
            };
            add("honest", honest, true);
            add("large", large, true);
            add("claiming", claiming, false);
        }
    }
    return cases;
}

}  // namespace formats::testing
