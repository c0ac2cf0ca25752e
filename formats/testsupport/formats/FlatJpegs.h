// Progressive JPEGs of a camera's size, written here in milliseconds: a picture of one colour is
// one DC value a component and no AC coefficient, so its scans are written as an encoder writes
// them without transforming a pixel. libjpeg writing the same takes a second or more a photo and
// holds every coefficient while it does. The scans are libjpeg's simple progression (what
// editors write), or the fewest bytes a Huffman-coded file may hold: one DC scan at a bit a
// block, then one run of empty blocks a component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/HostileJpegs.h"

namespace formats::testing {

enum class JpegScans {
    SimpleProgression,   // libjpeg's jpeg_simple_progression: DC and AC in successive approximation
    Fewest,              // one DC scan, a bit a block, and one empty AC scan a component
};

namespace flat_detail {

struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
};

// libjpeg's scripts (jcparam.c), for the component counts written here.
inline std::vector<Scan> simpleProgression(int count, bool ycbcr) {
    std::vector<int> all;
    for (int c = 0; c < count; ++c) all.push_back(c);
    std::vector<Scan> scans;
    const auto eachComponent = [&](int ss, int se, int ah, int al) {
        for (int c = 0; c < count; ++c) scans.push_back({{c}, ss, se, ah, al});
    };
    if (ycbcr) {
        scans = {{all, 0, 0, 0, 1}, {{0}, 1, 5, 0, 2}, {{2}, 1, 63, 0, 1}, {{1}, 1, 63, 0, 1}, {{0}, 6, 63, 0, 2},
                 {{0}, 1, 63, 2, 1}, {all, 0, 0, 1, 0}, {{2}, 1, 63, 1, 0}, {{1}, 1, 63, 1, 0}, {{0}, 1, 63, 1, 0}};
        return scans;
    }
    scans.push_back({all, 0, 0, 0, 1});
    eachComponent(1, 5, 0, 2);
    eachComponent(6, 63, 0, 2);
    eachComponent(1, 63, 2, 1);
    scans.push_back({all, 0, 0, 1, 0});
    eachComponent(1, 63, 1, 0);
    return scans;
}

inline std::vector<Scan> fewest(int count) {
    std::vector<Scan> scans{{{}, 0, 0, 0, 0}};
    for (int c = 0; c < count; ++c) {
        scans[0].components.push_back(c);
        scans.push_back({{c}, 1, 63, 0, 0});
    }
    return scans;
}

// Entropy-coded bits, a 0xFF byte followed by a stuffed 0, the last byte padded with ones.
class BitWriter {
public:
    explicit BitWriter(JpegBytes& out) : out_(out) {}
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = uint8_t(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8) emit();
        }
    }
    // `count` zero bits, whole bytes at a time.
    void zeros(uint64_t count) {
        while (count > 0 && filled_ != 0) put(0, 1), --count;
        out_.insert(out_.end(), size_t(count / 8), 0);
        put(0, int(count % 8));
    }
    void finish() {
        if (filled_ != 0) put(0x7F, 8 - filled_);
    }

private:
    void emit() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0);
        byte_ = 0, filled_ = 0;
    }
    JpegBytes& out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// The magnitude category of a DC difference and its extra bits.
inline int categoryOf(int value) {
    int category = 0;
    for (int magnitude = value < 0 ? -value : value; magnitude > 0; magnitude >>= 1) ++category;
    return category;
}

inline void segment(JpegBytes& out, uint8_t marker, const std::vector<uint8_t>& body) {
    out.insert(out.end(), {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)});
    out.insert(out.end(), body.begin(), body.end());
}

inline uint8_t clamped(double value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value + 0.5); }

inline std::vector<uint8_t> ycc(int r, int g, int b) {
    return {clamped(0.299 * r + 0.587 * g + 0.114 * b), clamped(-0.168736 * r - 0.331264 * g + 0.5 * b + 128),
            clamped(0.5 * r - 0.418688 * g - 0.081312 * b + 128)};
}

}  // namespace flat_detail

// A progressive JPEG of `colour`, written as an encoder writes it in `scans`. A JFIF file; CMYK
// and YCCK ones also carry Adobe's marker, with the inks stored inverted as jpegOf stores them.
inline JpegBytes flatJpeg(JpegColour colour, int width, int height, JpegKind kind,
                          JpegScans scans = JpegScans::SimpleProgression) {
    using namespace flat_detail;
    std::vector<uint8_t> samples;   // each component's one value
    switch (kind) {
    case JpegKind::Grey: samples = {greyOf(colour)}; break;
    case JpegKind::Subsampled:
    case JpegKind::FullColour: samples = ycc(colour.r, colour.g, colour.b); break;
    case JpegKind::Cmyk: samples = {uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b), 255}; break;
    case JpegKind::Ycck:
        samples = ycc(255 - colour.r, 255 - colour.g, 255 - colour.b);
        samples.push_back(255);
        break;
    }
    const int count = int(samples.size());
    const int hMax = kind == JpegKind::Subsampled ? 2 : 1, vMax = hMax;
    const auto sampling = [&](int c) { return c == 0 ? hMax : 1; };
    const auto blocksAcross = [&](int c) { return (uint64_t(width) * sampling(c) + 8 * hMax - 1) / (8 * hMax); };
    const auto blocksDown = [&](int c) { return (uint64_t(height) * sampling(c) + 8 * vMax - 1) / (8 * vMax); };

    JpegBytes out{0xFF, 0xD8};
    segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    if (count == 4) segment(out, 0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, uint8_t(kind == JpegKind::Ycck ? 2 : 0)});
    // One table of eights: a flat block's DC coefficient is its sample less 128.
    std::vector<uint8_t> quantisation{0};
    quantisation.insert(quantisation.end(), 64, 8);
    segment(out, 0xDB, quantisation);
    std::vector<uint8_t> frame{8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), uint8_t(count)};
    for (int c = 0; c < count; ++c) frame.insert(frame.end(), {uint8_t(c + 1), uint8_t(sampling(c) << 4 | sampling(c)), 0});
    segment(out, 0xC2, frame);
    // DC: category 0 in one bit ("0"), the others in five ("10000" on). AC: the end-of-band runs
    // EOB0..EOB14 in four bits each.
    std::vector<uint8_t> tables{0x00};   // DC table 0: how many codes of each length, then the symbols
    const uint8_t dcLengths[16] = {1, 0, 0, 0, 11};
    tables.insert(tables.end(), dcLengths, dcLengths + 16);
    for (int category = 0; category <= 11; ++category) tables.push_back(uint8_t(category));
    tables.push_back(0x10);   // AC table 0
    const uint8_t acLengths[16] = {0, 0, 0, 15};
    tables.insert(tables.end(), acLengths, acLengths + 16);
    for (int n = 0; n <= 14; ++n) tables.push_back(uint8_t(n << 4));
    segment(out, 0xC4, tables);

    const std::vector<Scan> script =
        scans == JpegScans::Fewest ? fewest(count) : simpleProgression(count, count == 3);
    for (const Scan& scan : script) {
        std::vector<uint8_t> header{uint8_t(scan.components.size())};
        for (const int c : scan.components) header.insert(header.end(), {uint8_t(c + 1), 0});
        header.insert(header.end(), {uint8_t(scan.ss), uint8_t(scan.se), uint8_t(scan.ah << 4 | scan.al)});
        segment(out, 0xDA, header);
        BitWriter bits(out);
        if (scan.ss > 0) {
            // Every block of the component empty: runs of at most 32,767 blocks.
            for (uint64_t left = blocksAcross(scan.components[0]) * blocksDown(scan.components[0]); left > 0;) {
                const uint32_t run = uint32_t(left < 32767 ? left : 32767);
                const int n = categoryOf(int(run)) - 1;
                bits.put(uint32_t(n), 4);
                bits.put(run - (1u << n), n);
                left -= run;
            }
        } else {
            // In MCU order: each component's blocks of the MCU in turn (one block an MCU alone).
            const bool interleaved = scan.components.size() > 1;
            const uint64_t mcus = interleaved ? (uint64_t(width) + 8 * hMax - 1) / (8 * hMax) *
                                                    ((uint64_t(height) + 8 * vMax - 1) / (8 * vMax))
                                              : blocksAcross(scan.components[0]) * blocksDown(scan.components[0]);
            const auto blocksInMcu = [&](int c) { return interleaved ? sampling(c) * sampling(c) : 1; };
            const auto dcOf = [&](int c) { return (int(samples[size_t(c)]) - 128) >> scan.al; };
            if (scan.ah == 0) {
                // The first block of each component codes its value, every later one a zero difference.
                for (const int c : scan.components) {
                    const int value = dcOf(c), category = categoryOf(value);
                    bits.put(category == 0 ? 0 : 16 + uint32_t(category) - 1, category == 0 ? 1 : 5);
                    bits.put(uint32_t(value < 0 ? value + (1 << category) - 1 : value), category);
                    bits.zeros(uint64_t(blocksInMcu(c) - 1));
                }
                uint64_t perMcu = 0;
                for (const int c : scan.components) perMcu += uint64_t(blocksInMcu(c));
                bits.zeros((mcus - 1) * perMcu);
            } else {
                // A refining bit a block.
                for (uint64_t m = 0; m < mcus; ++m)
                    for (const int c : scan.components) bits.put(uint32_t(-(dcOf(c) & 1)), blocksInMcu(c));
            }
        }
        bits.finish();
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace formats::testing
