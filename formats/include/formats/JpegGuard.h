// The rules every JPEG decoder of the program reads by, kept in one place: the engine's decoder
// and the view layer's bound libjpeg here, so a mend reaches both.
//
// - Scans. Each scan of a JPEG is read over every block of the components it refines, so a file
//   of thousands of scans of a few bytes each (which refine nothing) holds a thread for seconds
//   even at a megapixel. Honest files have a dozen or two. A JPEG is refused past kMostJpegScans
//   scans, and past fewer where its blocks are so many that the scans would read more than
//   kMostJpegScanBlocks blocks in all (about a second's work).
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

// What libjpeg may hold for one decode besides the picture it makes, for a decoder whose
// largest picture has `mostPixels` pixels: every kind of such a picture fits, larger ones only
// with fewer or subsampled components.
constexpr uint64_t jpegDecoderBytesFor(uint64_t mostPixels) { return 8 * mostPixels + (8ull << 20); }

// libjpeg's progress hook for one decode, with its bound of scans. Trivially destructible, so
// that a decoder may hold it on the stack across the long jump libjpeg's errors take.
struct JpegScanBound {
    jpeg_progress_mgr manager;
    int mostScans;
};

// Once the header is read: bounds what libjpeg may hold to `mostBytes` and the scans it reads
// by the picture's blocks. Past either, libjpeg's error_exit runs (the decoder's long jump).
void boundJpegDecode(jpeg_decompress_struct& info, JpegScanBound& bound, uint64_t mostBytes);

}  // namespace formats
