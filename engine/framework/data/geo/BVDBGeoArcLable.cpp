/*
 * Line labels are read in two steps. Read takes the text and keeps a pointer to the references
 * inside the block. ResolveArcs, which needs the whole block, turns each reference into an arc
 * held in arcBlock_ and listed in arcs_. The references pointer is dropped after resolving or
 * copying, so it does not outlive the block read.
 */
#include "framework/data/geo/BVDBGeoArcLable.h"

#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBGeoArc.h"

namespace _tavin_framework {

CBVDBGeoBArcLable& CBVDBGeoBArcLable::operator=(const CBVDBGeoBArcLable& other) {
    if (this == &other) return *this;
    ClearArcs();
    CBVDBGeoObj::operator=(other);
    std::memcpy(text, other.text, sizeof text);
    value = other.value;
    referenceCount = other.referenceCount;
    spareByte = other.spareByte;
    referenceBytes = other.referenceBytes;
    // The source's references point into its own block; a copy keeps only the arcs.
    references = nullptr;
    const int count = other.arcs_.GetSize();
    // If the arc block cannot be made, the copy keeps its text but no arcs.
    if (count == 0 || !arcBlock_.Create(ArcType(), uint32_t(count))) return *this;
    for (int i = 0; i < count; ++i) {
        arcBlock_.At(uint32_t(i))->CopyFrom(*other.arcs_[i]);
        arcs_.Add(arcBlock_.At(uint32_t(i)));
    }
    return *this;
}

void CBVDBGeoBArcLable::ClearArcs() {
    arcs_.RemoveAll();
    arcBlock_.Destroy();
}

int CBVDBGeoBArcLable::Read(const uint8_t* record, uint32_t length, uint32_t) {
    ClearArcs();
    references = nullptr;
    referenceCount = 0;
    referenceBytes = 0;
    std::memset(text, 0, sizeof text);
    if (!record || length < 4) return 0;
    const int8_t count = int8_t(record[3]);
    // Record: byte 0 mask, bytes 1-2 value, byte 3 signed count M, the text, then 6M bytes of
    // references. With length 20 and M = 2 the text is 4 bytes and the references start at byte 8.
    if (count < 0 || length < 4u + 6u * uint32_t(count)) return 0;
    levelMask = record[0];
    value = BVReadU16(record + 1);
    referenceCount = count;
    referenceBytes = 6u * uint32_t(count);
    const uint32_t textBytes = length - 4 - referenceBytes;
    // Text beyond 46 bytes is skipped, not stored.
    std::memcpy(text, record + 4, textBytes < sizeof text ? textBytes : sizeof text);
    references = record + 4 + textBytes;
    return int(length);
}

int CBVDBGeoBArcLable::ResolveArcs(const uint8_t* block, uint32_t blockLength) {
    // A label already resolved is left alone and returns 0.
    if (arcs_.GetSize() > 0 || referenceCount <= 0 || !references || !block) return 0;
    if (!arcBlock_.Create(ArcType(), uint32_t(referenceCount)) || !arcs_.SetSize(referenceCount)) {
        ClearArcs();
        return 0;
    }
    for (int i = 0; i < referenceCount; ++i) {
        const uint8_t* reference = references + 6 * i;
        // The offset is widened to 64 bits so offset + length cannot wrap.
        const uint64_t offset = BVReadU32(reference);
        const uint32_t length = BVReadU16(reference + 4);
        CBVDBGeoObj* arc = arcBlock_.At(uint32_t(i));
        bool whole = offset + length <= blockLength;
        if (whole) {
            const uint8_t* record = block + offset;
            const int used = geoType == kBVGeoArc3DLable ? static_cast<CBVDBGeoBArc3D*>(arc)->ReadWithHeights(record, length)
                                                         : arc->Read(record, length, 1000);
            // An arc must consume its whole record: a 2-D arc of 9 bytes (mask and 2 pairs)
            // passes, one of 10 bytes does not.
            whole = used > 0 && used == int(length);
        }
        if (!whole) {
            // One bad reference drops all arcs and the references, so the label cannot be resolved
            // again.
            ClearArcs();
            references = nullptr;
            return 0;
        }
        arcs_[i] = arc;
    }
    references = nullptr;
    return int(blockLength);
}

int CBVDBGeoBArcLable::Rarefy(int32_t tolerance, _tavin_vi::CVBuffer& scratch) {
    for (int i = arcs_.GetSize() - 1; i >= 0; --i) arcs_[i]->Rarefy(tolerance, scratch);
    return 1;
}

void CBVDBGeoBArcLable::CopyFrom(const CBVDBGeoObj& other) {
    // Both the class and geoType must match, so 2-D and 3-D labels never copy into each other.
    if (auto* o = dynamic_cast<const CBVDBGeoBArcLable*>(&other); o && o->geoType == geoType) *this = *o;
}

}  // namespace _tavin_framework
