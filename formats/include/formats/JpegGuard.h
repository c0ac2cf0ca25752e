// The rules every JPEG decoder of the program reads by, kept in one place: the engine's decoder
// and the view layer's bound libjpeg here, so a mend reaches both. A file past any of them is
// refused through libjpeg's error_exit (the decoder's long jump), with a message that says why
// (format_message gives it).
//
// - Pixels. A header claiming more than the decoder's largest picture is refused before anything
//   is taken for it.
// - Bytes. Every scan that codes DC values (the first of each component, and each refinement of
//   them) spends at least one bit on each of its blocks, whatever the picture: a Huffman code is
//   a bit at least, and a refinement is a raw bit; and every component's DC is coded. A file of
//   one colour as small as an encoder can make it comes within 1% of a bit a block (libjpeg with
//   a DC scan of its own; its simple progression spends two), so a picture, or a DC scan, whose
//   blocks the bytes left could not hold at a quarter of a bit a block is no picture. Such a
//   file is refused before the memory for its coefficients is taken: a few hundred bytes
//   claiming 8192 x 8192 would take hundreds of MB and seconds of a worker before their data is
//   seen to run out.
// - Arithmetic coding. It codes a picture of one colour in next to nothing (libjpeg writes 48 MP
//   in 364 bytes), so its bytes tell nothing of its blocks: a few hundred bytes claiming 8192 x
//   8192 took 4 s and 516 MB to make a picture of noise. No camera or editor writes it, and
//   browsers do not show it: it is refused.
// - Data. A block that needs bits the scan data does not have (libjpeg's "premature end of data
//   segment") ends the decode at once: the rest of the picture would be made up.
// - Scans. Each scan is read over every block of the components it codes, so a file of
//   thousands of scans of a few bytes each (which refine nothing) holds a thread for seconds
//   even at a megapixel. A JPEG is refused past kMostJpegScans scans, or once its scans have
//   read more than kMostJpegScanBlocks blocks in all (about a second's work). libjpeg's simple
//   progression, what editors write, reads each block six times in CMYK (18 scans), 25 M blocks
//   at 8192 x 8192.
// - Memory. A progressive JPEG (or one of several scans) keeps every coefficient of the whole
//   picture whatever size it is decoded at: 128 bytes for each 8 x 8 block of each component, 6
//   bytes a pixel in full colour and 8 in CMYK. libjpeg is held to what the decoder's largest
//   picture of any kind needs (jpegDecoderBytesFor); this libjpeg has no backing store, so a
//   file past it fails before the memory is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace formats {

inline constexpr int kMostJpegScans = 500;
inline constexpr uint64_t kMostJpegScanBlocks = 32ull << 20;
// Blocks of a DC scan a byte left may stand for: 8 at the least an encoder can spend, and room
// four times over.
inline constexpr uint64_t kMostDcBlocksPerByte = 32;

// What libjpeg may hold for one decode besides the picture it makes, for a decoder whose
// largest picture has `mostPixels` pixels: every kind of such a picture fits (8 bytes a pixel of
// CMYK's coefficients, and its working memory).
constexpr uint64_t jpegDecoderBytesFor(uint64_t mostPixels) { return 8 * mostPixels + (8ull << 20); }

struct JpegLimits {
    uint64_t mostPixels;   // the decoder's largest picture
    uint64_t mostBytes;    // what libjpeg may hold meanwhile: jpegDecoderBytesFor(mostPixels)
};

// libjpeg's hooks for one decode and what they have counted. Trivially destructible, so that a
// decoder may hold it on the stack across the long jump libjpeg's errors take.
struct JpegDecodeBound {
    jpeg_progress_mgr manager;   // first: libjpeg hands the hook a pointer to it
    void (*decoderMessage)(j_common_ptr, int);
    int scan;   // the last scan checked
    uint64_t blocksRead;
};

// Once the header is read, from memory (jpeg_mem_src: the bytes left are the file's): refuses a
// picture past `limits` or one its bytes cannot hold, and bounds what libjpeg may hold and the
// scans it reads after. Takes over the decoder's progress hook, and its message hook
// (the decoder's still gets every message but the one that ends the decode).
void boundJpegDecode(jpeg_decompress_struct& info, JpegDecodeBound& bound, const JpegLimits& limits);

}  // namespace formats
