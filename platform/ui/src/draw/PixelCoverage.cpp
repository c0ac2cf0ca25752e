/*
 * Builds per-pixel bitmaps of pictures and of a target, and answers whether a picture placed on
 * the target would show. PixelCoverage::of reads a picture's alpha into touched and opaque bits. A
 * CoveredPixels starts with every pixel covered, opens the pixels drawing reaches, from a mask or
 * from boxes, and records those it reaches whole. hides asks whether every touched bit of a
 * picture is already covered; add covers its opaque bits where drawing reaches whole, and keeps
 * the coarse band map in step so hides can rely on it.
 */
#include "draw/PixelCoverage.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

// Pixel x of row y is bit x % 64 of word y * words + x / 64: for a width of 100, words is 2 and
// pixel 70 is bit 6 of the row's second word. The flush makes pending drawing reach the memory
// read here. Without pixel data both bitmaps stay all zero, so the picture touches nothing.
PixelCoverage PixelCoverage::of(cairo_surface_t* surface) {
    PixelCoverage c;
    cairo_surface_flush(surface);
    c.width = cairo_image_surface_get_width(surface);
    c.height = cairo_image_surface_get_height(surface);
    c.words = (c.width + 63) / 64;
    c.touched.assign(size_t(c.words) * size_t(c.height), 0);
    c.opaque.assign(c.touched.size(), 0);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data) return c;
    for (int y = 0; y < c.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < c.width; ++x) {
            // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte.
            const uint32_t alpha = row[x] >> 24;
            const size_t word = size_t(y) * size_t(c.words) + size_t(x / 64);
            const uint64_t bit = uint64_t(1) << (x % 64);
            if (alpha > 0) c.touched[word] |= bit;
            if (alpha == 255) c.opaque[word] |= bit;
        }
    }
    return c;
}

namespace {

// Whether the 64 bytes from `bytes` on all hold `value`.
bool allBytesAre(const unsigned char* bytes, unsigned char value) {
    return std::all_of(bytes, bytes + 64, [value](unsigned char b) { return b == value; });
}

}  // namespace

// Every pixel starts covered and only those the mask gives an alpha above 0 are opened, so pixels
// outside the mask, and the bits of each row's last word past the width, stay covered. The mask's
// rectangle is clipped to the target first.
CoveredPixels::CoveredPixels(int width, int height, const ReachMask& reach)
    : width_(width), height_(height), words_((width + 63) / 64), covered_(size_t(words_) * size_t(height), ~uint64_t(0)),
      whole_(covered_.size(), 0) {
    const int top = std::max(reach.top, 0), bottom = std::min(reach.top + reach.height, height);
    const int left = std::max(reach.left, 0), right = std::min(reach.left + reach.width, width);
    for (int y = top; y < bottom; ++y) {
        // Offset back by the mask's left so that alpha[x] is the mask byte under target column x.
        const unsigned char* alpha = reach.data + size_t(y - reach.top) * size_t(reach.stride) - reach.left;
        uint64_t* covered = covered_.data() + size_t(y) * size_t(words_);
        uint64_t* whole = whole_.data() + size_t(y) * size_t(words_);
        for (int x = left; x < right;) {
            // A clip is mostly whole runs of pixels, open or shut: a word of them at a time.
            if (x % 64 == 0 && right - x >= 64) {
                if (allBytesAre(alpha + x, 255)) {
                    covered[x / 64] = 0;
                    whole[x / 64] = ~uint64_t(0);
                    x += 64;
                    continue;
                }
                // A shut word stays covered and out of whole_, just as the start values left it.
                if (allBytesAre(alpha + x, 0)) {
                    x += 64;
                    continue;
                }
            }
            const uint64_t bit = uint64_t(1) << (x % 64);
            if (alpha[x] > 0) covered[x / 64] &= ~bit;
            if (alpha[x] == 255) whole[x / 64] |= bit;
            ++x;
        }
    }
    // The coarse map is built once over the whole target, after every bit is set.
    full_.assign(size_t((height_ + kBandRows - 1) / kBandRows) * size_t(words_), 0);
    markFullBands(0, height_, 0, words_);
}

// Each box is split at word boundaries so each word is masked once per row: a box from x 60 to 70
// gives bits 60 to 63 of word 0, then bits 0 to 5 of word 1. Overlapping boxes open the same bits
// again.
CoveredPixels::CoveredPixels(int width, int height, const std::vector<PixelBox>& reached)
    : width_(width), height_(height), words_((width + 63) / 64), covered_(size_t(words_) * size_t(height), ~uint64_t(0)),
      whole_(covered_.size(), 0) {
    for (const PixelBox& box : reached) {
        const int top = std::max(box.top, 0), bottom = std::min(box.top + box.height, height);
        const int left = std::max(box.left, 0), right = std::min(box.left + box.width, width);
        for (int x = left; x < right;) {
            // The box's bits in the word of pixel x.
            const int word = x / 64, end = std::min(right, (word + 1) * 64);
            const int count = end - x;
            // A span of 64 takes its own mask because shifting by 64 is undefined.
            const uint64_t bits = (count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1) << (x % 64);
            for (int y = top; y < bottom; ++y) {
                covered_[size_t(y) * size_t(words_) + size_t(word)] &= ~bits;
                whole_[size_t(y) * size_t(words_) + size_t(word)] |= bits;
            }
            x = end;
        }
    }
    full_.assign(size_t((height_ + kBandRows - 1) / kBandRows) * size_t(words_), 0);
    markFullBands(0, height_, 0, words_);
}

// Starts at the band that holds fromRow, so a change to rows 10 to 12 rechecks band 1 (rows 8 to
// 15) whole; the last band is cut at the target's height.
void CoveredPixels::markFullBands(int fromRow, int toRow, int fromWord, int toWord) {
    fromWord = std::max(fromWord, 0);
    toWord = std::min(toWord, words_);
    for (int band = std::max(fromRow, 0) / kBandRows; band * kBandRows < std::min(toRow, height_); ++band) {
        const int end = std::min((band + 1) * kBandRows, height_);
        for (int word = fromWord; word < toWord; ++word) {
            bool full = true;
            for (int y = band * kBandRows; y < end && full; ++y)
                full = covered_[size_t(y) * size_t(words_) + size_t(word)] == ~uint64_t(0);
            full_[size_t(band) * size_t(words_) + size_t(word)] = full;
        }
    }
}

namespace {

// The word of a row that holds pixel `first`, and where in it that pixel lies.
struct WordPlace {
    int word, shift;
};
WordPlace placeOf(int first) {
    // Rounds toward negative infinity so shift is always 0 to 63: pixel 70 gives word 1, shift 6,
    // and pixel -10 gives word -1, shift 54.
    const int word = first >= 0 ? first / 64 : -((63 - first) / 64);
    return {word, first - 64 * word};
}

}  // namespace

bool CoveredPixels::coarselyHidden(const PixelCoverage& picture, int left, int fromRow, int toRow) const {
    // Spans the target words from the one holding the picture's first column to the one holding
    // the last column of its last word; words off the target count as full through isFull.
    const int firstWord = placeOf(left).word, lastWord = placeOf(left + 64 * picture.words - 1).word;
    for (int band = fromRow / kBandRows; band * kBandRows < toRow; ++band)
        for (int word = firstWord; word <= lastWord; ++word)
            if (!isFull(band, word)) return false;
    return true;
}

bool CoveredPixels::hides(const PixelCoverage& picture, int left, int top) const {
    // Wholly off the target: every pixel counts as hidden, without a walk down its rows.
    if (left >= width_ || top >= height_ || left <= -picture.width || top <= -picture.height) return true;
    // The picture's rows that lie on the target; rows outside them count as hidden without being
    // read.
    const int from = std::max(0, -top), to = std::min(picture.height, height_ - top);
    // A false here only means the rows must be read.
    if (coarselyHidden(picture, left, top + from, top + to)) return true;
    for (int k = 0; k < picture.words; ++k) {
        // Each row's 64 covered bits from the picture's word on: pixels off the target read as
        // covered, and so do the words past a row's ends and the bits of its last word past the
        // target's width, which were never opened.
        const auto [w, shift] = placeOf(left + 64 * k);
        const bool lowOn = w >= 0 && w < words_, highOn = w + 1 >= 0 && w + 1 < words_;
        const uint64_t* touched = picture.touched.data() + k;
        for (int y = from; y < to; ++y) {
            const uint64_t* row = covered_.data() + size_t(top + y) * size_t(words_);
            const uint64_t low = lowOn ? row[w] : ~uint64_t(0), high = highOn ? row[w + 1] : ~uint64_t(0);
            // The picture word that starts at target pixel 64w + shift takes bit j from bit shift
            // + j of row word w, or of word w + 1 past 63. Shift 0 is taken apart since shifting
            // by 64 is undefined. With left -10, w is -1 and shift 54: low reads as covered and
            // bit 0 of row word 0 lands in bit 10.
            const uint64_t covered = shift == 0 ? low : low >> shift | high << (64 - shift);
            // Any touched pixel left uncovered means the picture would show.
            if (touched[size_t(y) * size_t(picture.words)] & ~covered) return false;
        }
    }
    return true;
}

void CoveredPixels::add(const PixelCoverage& picture, int left, int top) {
    const int from = std::max(0, -top), to = std::min(picture.height, height_ - top);
    for (int k = 0; k < picture.words; ++k) {
        // Only pixels drawing reaches whole, all of them on the target, are hidden.
        const auto [w, shift] = placeOf(left + 64 * k);
        // With shift 0 the whole word lands in row word w and nothing spills into w + 1; opaque
        // bits over words off the target are dropped.
        const bool lowOn = w >= 0 && w < words_, highOn = shift != 0 && w + 1 >= 0 && w + 1 < words_;
        const uint64_t* opaque = picture.opaque.data() + k;
        for (int y = from; y < to; ++y) {
            const size_t row = size_t(top + y) * size_t(words_);
            const uint64_t bits = opaque[size_t(y) * size_t(picture.words)];
            if (lowOn) covered_[row + size_t(w)] |= bits << shift & whole_[row + size_t(w)];
            if (highOn) covered_[row + size_t(w) + 1] |= bits >> (64 - shift) & whole_[row + size_t(w) + 1];
        }
    }
    // Only the rows and words just written are rechecked; markFullBands clamps the word range to
    // the target.
    markFullBands(top + from, top + to, placeOf(left).word, placeOf(left + 64 * picture.words - 1).word + 1);
}

bool CoveredPixels::reachesWhole(int left, int top, int width, int height) const {
    // Rejects a box with a negative size or any part off the target. An empty box inside the
    // target passes, since its column masks are empty or its row loop never runs.
    if (left < 0 || top < 0 || width < 0 || height < 0 || left > width_ - width || top > height_ - height) return false;
    for (int word = left / 64; word < words_ && 64 * word < left + width; ++word) {
        // The box's columns within this word.
        const int from = std::max(left - 64 * word, 0), to = std::min(left + width - 64 * word, 64);
        // The box's columns within this word: for left 60 and width 10, bits 60 to 63 of word 0,
        // then bits 0 to 5 of word 1.
        const uint64_t columns = (to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1) & ~((uint64_t(1) << from) - 1);
        for (int row = top; row < top + height; ++row)
            if ((whole_[size_t(row) * size_t(words_) + size_t(word)] & columns) != columns) return false;
    }
    return true;
}

}  // namespace ui
