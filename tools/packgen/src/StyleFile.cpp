/*
 * Serialises a style file model and builds its fixed-size records. The file begins with a 64-byte
 * head whose first 32 bytes take a hex MD5 of everything after the head. After it come the header
 * word, the format, the mode count and a table of 4-byte mode offsets. Each mode then adds its
 * background bytes, a level count, a kind-table offset and its levels, and the file ends with one
 * shared kind table and every record. Offsets are written as zero placeholders and patched with
 * setU32 once their target position is known. The encodeRecord overloads write little-endian
 * fields at fixed offsets into records sized from kRecordSizes, with the key in bytes 0 and 1.
 */
#include "packgen/StyleFile.h"

#include <algorithm>
#include <cstring>

#include "Bytes.h"
#include "packgen/Pack.h"

namespace packgen {

namespace {

// The head keeps the digest's 32 characters, then zero bytes up to this offset.
constexpr size_t kHeaderValueOffset = 64;

// Entries are grouped by their number of keys. The level first records the largest key count, then
// one count per group size from 1 up. Then comes each group's entries in input order, each as its
// objectId followed by its keys. Entries with no keys are never written. Example: key counts 1, 2,
// 1 give groups 2, counts 2 and 1, then the two one-key entries, then the two-key one.
void putLevel(std::vector<uint8_t>& out, const std::vector<StyleEntry>& entries) {
    size_t groups = 0;
    for (const StyleEntry& entry : entries) groups = std::max(groups, entry.keys.size());
    putU8(out, uint8_t(groups));
    for (size_t g = 1; g <= groups; ++g)
        putU16(out, uint16_t(std::count_if(entries.begin(), entries.end(),
                                           [g](const StyleEntry& e) { return e.keys.size() == g; })));
    for (size_t g = 1; g <= groups; ++g)
        for (const StyleEntry& entry : entries) {
            if (entry.keys.size() != g) continue;
            putU16(out, entry.objectId);
            for (const uint16_t key : entry.keys) putU16(out, key);
        }
}

// A record's bytes: its key, then the fields at their offsets.
class RecordBytes {
public:
    // The size must be at least 2 to hold the key. Every byte starts at zero, so unset fields and
    // name padding read as zero.
    RecordBytes(uint16_t key, size_t size) : bytes_(size, 0) { u16(0, key); }
    void u8(size_t at, uint8_t v) { bytes_[at] = v; }
    void u16(size_t at, uint16_t v) {
        bytes_[at] = uint8_t(v);
        bytes_[at + 1] = uint8_t(v >> 8);
    }
    void u32(size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    // Copies at most field bytes and adds no terminator; a shorter name leaves the rest of the
    // field zero.
    void text(size_t at, size_t field, const std::string& name) {
        std::memcpy(bytes_.data() + at, name.data(), std::min(field, name.size()));
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> writeStyleFile(const StyleFileModel& model) {
    std::vector<uint8_t> out(kHeaderValueOffset, 0);
    putU32(out, model.headerWord);
    putU32(out, model.format);
    putU8(out, uint8_t(model.modes.size()));
    const size_t modeOffsets = out.size();
    out.resize(out.size() + 4 * model.modes.size(), 0);
    std::vector<size_t> kindTableFields;
    for (size_t m = 0; m < model.modes.size(); ++m) {
        const StyleMode& mode = model.modes[m];
        // The mode's offset slot is patched to the position where the mode's bytes begin.
        setU32(out, modeOffsets + 4 * m, uint32_t(out.size()));
        out.insert(out.end(), mode.background.begin(), mode.background.end());
        putU8(out, uint8_t(mode.levels.size()));
        // Remembers where this mode's kind-table offset goes, since the table is written only
        // after every mode.
        kindTableFields.push_back(out.size());
        putU32(out, 0);
        for (const std::vector<StyleEntry>& level : mode.levels) putLevel(out, level);
    }
    // Every mode points at the same kind table, placed directly after the last mode.
    for (const size_t field : kindTableFields) setU32(out, field, uint32_t(out.size()));
    putU8(out, uint8_t(model.kinds.size()));
    for (const StyleRecordRun& run : model.kinds) {
        putU16(out, uint16_t(run.records.size()));
        putU8(out, run.recordSize);
    }
    for (const StyleRecordRun& run : model.kinds)
        for (const std::vector<uint8_t>& record : run.records) {
            // A record longer than its run's size is cut, and a shorter one is padded with zeros,
            // so each record takes exactly recordSize bytes.
            const size_t kept = std::min<size_t>(record.size(), run.recordSize);
            out.insert(out.end(), record.begin(), record.begin() + long(kept));
            out.resize(out.size() + (run.recordSize - kept), 0);
        }
    // The digest covers everything after the head, including the kind table and records.
    const std::string digest = md5Hex(out.data() + kHeaderValueOffset, out.size() - kHeaderValueOffset);
    std::memcpy(out.data(), digest.data(), 32);
    return out;
}

// Kind 0 gets a stretchable flag at byte 27 and four insets at bytes 28 to 31. Casting a negative
// inset keeps its bits, so -2 is stored as 0xFE. Every other kind gets a 32-bit colour at byte 27
// instead. The name field spans bytes 3 to 25.
std::vector<uint8_t> encodeRecord(uint16_t key, uint32_t kind, const ImageRecord& record) {
    RecordBytes r(key, kRecordSizes[kind]);
    r.u8(2, record.format);
    r.text(3, 23, record.name);  // byte 26 stays zero: the name always ends in its field
    if (kind == 0) {
        r.u8(27, record.stretchable ? 1 : 0);
        for (size_t i = 0; i < 4; ++i) r.u8(28 + i, uint8_t(record.insets[i]));
    } else {
        r.u32(27, record.colour);
    }
    return r.take();
}

std::vector<uint8_t> encodeRecord(uint16_t key, const LineRecord& record) {
    RecordBytes r(key, kRecordSizes[1]);
    r.u32(2, record.casingColour);
    r.u32(6, record.colour);
    r.u8(10, record.flags);
    r.u8(11, record.width);
    r.u8(12, record.casingWidth);
    r.u8(13, record.capEnd);
    r.u8(14, record.capCasing);
    // Each texture name gets a 10-byte field, and so does the second texture at byte 26.
    r.text(15, 10, record.texture);
    r.u8(25, record.textureFormat);
    r.text(26, 10, record.secondTexture);
    r.u8(36, record.secondFormat);
    return r.take();
}

std::vector<uint8_t> encodeRecord(uint16_t key, const RegionRecord& record) {
    RecordBytes r(key, kRecordSizes[2]);
    r.u32(2, record.colour);
    return r.take();
}

std::vector<uint8_t> encodeRecord(uint16_t key, const BuildingRecord& record) {
    RecordBytes r(key, kRecordSizes[3]);
    // Bytes 6 and 7 are left zero; the colours start at byte 8.
    r.u16(2, record.minHeight);
    r.u16(4, record.heightScaleHundredths);
    r.u32(8, record.outlineColour);
    r.u32(12, record.roofColour);
    r.u32(16, record.wallColour);
    return r.take();
}

std::vector<uint8_t> encodeRecord(uint16_t key, const TextRecord& record) {
    RecordBytes r(key, kRecordSizes[4]);
    r.u32(2, record.textColour);
    r.u32(6, record.haloColour);
    r.u32(10, record.backgroundColour);
    r.u8(14, record.size);
    r.u8(15, record.haloWidth);
    return r.take();
}

}  // namespace packgen
