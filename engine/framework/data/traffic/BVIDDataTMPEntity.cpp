/*
 * Decodes a traffic tile record into one entity in two steps. ParseGeometry reads the header,
 * version entries and geometry into a counted block of groups, each owning a counted block of
 * lines whose reserved word holds its sub-group's style. ApplyStatus then adds the packed values
 * of a record with the same bound and group count onto those words, and AddLayersTo copies each
 * group's lines into a layer of an entity. Block offsets and counts are checked with Fits before
 * they are followed, and any failure clears the entity through Fail.
 */
#include "framework/data/traffic/BVIDDataTMPEntity.h"

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/traffic/BVIDTileRecord.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {
namespace {

// A line takes at least its 2-byte length and one 4-byte point of the geometry block.
constexpr uint32_t kMinLineBytes = 6;

// The offset test comes first, so length - offset cannot wrap, and 64-bit arguments keep sums such
// as offset + 4 exact. Offset 10 and count 6 fit length 16; count 7 does not.
bool Fits(uint64_t offset, uint64_t count, uint32_t length) { return offset <= length && count <= length - offset; }

}  // namespace

// lines points into block_, so it is emptied before the block is freed.
void CBVIDDataTMPElement::Clear() {
    lines.RemoveAll();
    _tavin_vi::VDelete(block_);
    block_ = nullptr;
    totalLines = 0;
}

bool CBVIDDataTMPElement::Allocate(uint32_t count) {
    Clear();
    // Zero lines need no block and still succeed.
    if (count == 0) return true;
    block_ = _tavin_vi::VNewArray<CBVDBGeoBArc>(count, V_FILE_LINE);
    if (!block_) return false;
    totalLines = count;
    return true;
}

void CBVIDDataTMPEntity::Clear() {
    groups.RemoveAll();
    _tavin_vi::VDelete(groupBlock_);
    groupBlock_ = nullptr;
    entries.RemoveAll();
    geometryVersion = statusVersion = timeStamp = 0;
    statusBits = 0;
    validity = 0;
    bound.SetRectEmpty();
}

int CBVIDDataTMPEntity::Fail() {
    Clear();
    return -1;
}

int CBVIDDataTMPEntity::ParseGeometry(const uint8_t* record, uint32_t length) {
    Clear();
    tagBVIDTileHeader header;
    if (!header.Read(record, length) || header.kind != tagBVIDTileHeader::kKind) return Fail();
    const uint32_t geometryLength = header.GeometryLength();
    // A record shorter than the lengths its header declares is rejected before any block is read.
    if (geometryLength == 0 || header.TotalLength() > length) return Fail();
    geometryVersion = header.geometryVersion;
    statusBits = header.statusBits;
    statusVersion = header.statusVersion;
    timeStamp = header.timeStamp;
    validity = header.validity;
    bound = header.bound;
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        uint32_t key = 0, version = 0;
        tagBVIDTileHeader::ReadEntry(record, i, key, version);
        entries.SetAt(key, version);
    }
    const uint8_t* block = record + header.GeometryOffset();
    if (geometryLength < 2) return Fail();
    const uint32_t groupCount = BVReadU16(block);
    // The offset table must fit as well as the count: 3 groups need 2 + 12 bytes.
    if (groupCount == 0 || !Fits(2, 4 * uint64_t(groupCount), geometryLength)) return Fail();
    groupBlock_ = _tavin_vi::VNewArray<CBVIDDataTMPElement>(groupCount, V_FILE_LINE);
    if (!groupBlock_) return Fail();
    // Every line takes at least 6 bytes, so a 600-byte block admits at most 100 lines across all
    // groups. ReadGroup charges each group against this budget before allocating.
    uint64_t linesLeft = geometryLength / kMinLineBytes;
    for (uint32_t g = 0; g < groupCount; ++g) {
        if (!ReadGroup(block, geometryLength, BVReadU32(block + 2 + 4 * g), groupBlock_[g], linesLeft)) return Fail();
        // groups gains a group only after it parses; on failure, Fail frees groupBlock_ along with
        // it.
        groups.Add(&groupBlock_[g]);
    }
    return 0;
}

bool CBVIDDataTMPEntity::ReadGroup(const uint8_t* block, uint32_t blockLength, uint32_t groupOffset,
                                   CBVIDDataTMPElement& element, uint64_t& linesLeft) {
    if (!Fits(groupOffset, 4, blockLength)) return false;
    const uint32_t subCount = BVReadU32(block + groupOffset);
    if (!Fits(uint64_t(groupOffset) + 4, 4 * uint64_t(subCount), blockLength)) return false;
    // First the sub-groups' spans, so the lines are counted before anything is allocated.
    uint64_t total = 0;
    for (uint32_t c = 0; c < subCount; ++c) {
        // Sub-group offsets count from the group start and are summed in 64 bits.
        const uint64_t sub = uint64_t(groupOffset) + BVReadU32(block + groupOffset + 4 + 4 * c);
        if (!Fits(sub, 6, blockLength)) return false;
        const int count = BVReadI16(block + sub + 4);
        if (count < 0 || !Fits(sub + 6, 2 * uint64_t(count), blockLength)) return false;
        uint64_t records = 0;
        for (int i = 0; i < count; ++i) {
            const int recordLength = BVReadI16(block + sub + 6 + 2 * i);
            // Each record is whole (x, y) pairs of u16, at least one pair: 12 bytes hold three
            // points.
            if (recordLength < 4 || recordLength % 4 != 0) return false;
            records += uint32_t(recordLength);
        }
        if (!Fits(sub + 6 + 2 * uint64_t(count), records, blockLength)) return false;
        total += uint32_t(count);
    }
    // linesLeft is shared by reference, so the budget spans every group.
    if (total > linesLeft) return false;
    linesLeft -= total;
    if (!element.Allocate(uint32_t(total))) return false;
    uint32_t next = 0;
    for (uint32_t c = 0; c < subCount; ++c) {
        const uint64_t sub = uint64_t(groupOffset) + BVReadU32(block + groupOffset + 4 + 4 * c);
        const uint32_t style = BVReadU32(block + sub);
        const int count = BVReadI16(block + sub + 4);
        const uint8_t* record = block + sub + 6 + 2 * uint64_t(count);
        for (int i = 0; i < count; ++i) {
            const uint32_t recordLength = uint32_t(BVReadI16(block + sub + 6 + 2 * i));
            CBVDBGeoBArc& line = element.Line(next++);
            // A line must consume exactly its record length; its reserved word then takes the
            // sub-group's style.
            if (line.ReadWithoutMask(record, recordLength) != int(recordLength)) return false;
            line.reserved = style;
            element.lines.Add(&line);
            record += recordLength;
        }
    }
    return true;
}

// Does not clear first: a successful call changes the parsed lines, while a failing one clears the
// whole entity through Fail.
int CBVIDDataTMPEntity::ApplyStatus(const uint8_t* record, uint32_t length) {
    tagBVIDTileHeader header;
    if (!header.Read(record, length) || header.kind != tagBVIDTileHeader::kKind) return Fail();
    const uint32_t statusLength = header.StatusLength();
    // Together with the check further down, only 2 or 4 bits a line can pass.
    if (statusLength == 0 || header.statusBits % 2 != 0 || header.statusBits > 8) return Fail();
    if (header.StatusOffset() > length || header.TotalLength() > length || !(header.bound == bound)) return Fail();
    const uint8_t* block = record + header.StatusOffset();
    if (statusLength < 2) return Fail();
    const uint32_t groupCount = BVReadU16(block);
    if (groupCount == 0 || groupCount != uint32_t(groups.GetSize()) ||
        !Fits(2, 4 * uint64_t(groupCount), statusLength))
        return Fail();
    // When a version map is attached, a record it reports as outdated for the header's entries is
    // rejected.
    if (versionMap_.Get() && versionMap_->IsOutdated(record, header.entryCount)) return Fail();
    const uint32_t bits = header.statusBits;
    if (bits != 2 && bits != 4) return Fail();
    // Every group is checked before any line changes.
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint32_t offset = BVReadU32(block + 2 + 4 * g);
        if (!Fits(offset, 2, statusLength)) return Fail();
        const uint32_t lines = BVReadU16(block + offset);
        if (lines != groups[int(g)]->totalLines) return Fail();
        // Packed bytes round up: 5 lines at 4 bits need (20 + 7) / 8 = 3 bytes.
        if (!Fits(uint64_t(offset) + 2, (uint64_t(lines) * bits + 7) / 8, statusLength)) return Fail();
    }
    // Header fields are taken over only once every group has passed its checks.
    statusBits = header.statusBits;
    statusVersion = header.statusVersion;
    timeStamp = header.timeStamp;
    validity = header.validity;
    // 2 bits give 4 values a byte under mask 3; 4 bits give 2 values a byte under mask 15.
    const uint32_t perByte = 8 / bits, mask = (1u << bits) - 1;
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint8_t* values = block + BVReadU32(block + 2 + 4 * g) + 2;
        CBVIDDataTMPElement& element = *groups[int(g)];
        for (uint32_t i = 0; i < element.totalLines; ++i) {
            const uint32_t shift = 8 - bits * (i % perByte + 1);
            element.lines[int(i)]->reserved += (values[i / perByte] >> shift) & mask;
        }
    }
    return 0;
}

int CBVIDDataTMPEntity::AddLayersTo(CBVDBEntiy& entity) const {
    int added = 0;
    for (int g = 0; g < groups.GetSize(); ++g) {
        // A layer that cannot be added stops the loop, so the count returned can fall short of the
        // group count.
        CBVDBGeoLayer* layer = entity.AddEmptyLayer(kBVGeoArc);
        if (!layer) break;
        ++added;
        const CBVIDDataTMPElement& element = *groups[g];
        for (int i = 0; i < element.lines.GetSize(); ++i)
            layer->AddCopy(kBVGeoArc, element.lines[i]->reserved, *element.lines[i]);
    }
    return added;
}

}  // namespace _tavin_framework
