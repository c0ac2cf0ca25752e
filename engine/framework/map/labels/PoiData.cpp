/*
 * Holds one layout's placed labels in two string-keyed pointer maps, one for point labels and one
 * for labels along lines, plus the boxes the layout claimed. Add takes ownership of an element
 * only when it returns true. Reset gives back each element's icon and text texture references
 * through the owning layer, deletes the element, and then empties both maps and the box list. The
 * destructor runs Reset, so a buffer never outlives the references it holds.
 */
#include "framework/map/labels/PoiData.h"

#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

using _tavin_vi::CVString;

// The self-assignment guard matters because the copy constructor is built on this operator; both
// glyph arrays are filled with Copy.
PoiMarkLineElement& PoiMarkLineElement::operator=(const PoiMarkLineElement& other) {
    if (this == &other) return *this;
    iconKey = other.iconKey;
    textKey = other.textKey;
    name = other.name;
    styleId = other.styleId;
    textSize = other.textSize;
    level = other.level;
    originX = other.originX;
    originY = other.originY;
    opacity = other.opacity;
    glyphPositions.Copy(other.glyphPositions);
    glyphAngles.Copy(other.glyphAngles);
    shield = other.shield;
    return *this;
}

namespace {

// The maps never rehash: a layout of thousands of labels needs more than their 17 buckets.
constexpr uint32_t kLabelBuckets = 2039;

}  // namespace

CPOIData::CPOIData() {
    // Both tables are sized here, while the maps are still empty.
    points_.InitHashTable(kLabelBuckets, false);
    lines_.InitHashTable(kLabelBuckets, false);
}

CPOIData::~CPOIData() { Reset(); }

void CPOIData::ReleaseTextures(const CVString& iconKey, const CVString& textKey) {
    // A buffer with no owner set releases nothing; its elements are still deleted by Reset.
    if (!owner_) return;
    owner_->ReleaseTexture(iconKey);
    owner_->ReleaseTexture(textKey);
}

void CPOIData::Reset() {
    // References are released before the delete because the keys are read from the element itself.
    ForEachPoint([&](const CVString&, PoiMarkPointElement& e) {
        ReleaseTextures(e.iconKey, e.textKey);
        _tavin_vi::VDelete(&e);
    });
    ForEachLine([&](const CVString&, PoiMarkLineElement& e) {
        ReleaseTextures(e.iconKey, e.textKey);
        _tavin_vi::VDelete(&e);
    });
    // Until these calls the maps still hold pointers to deleted elements, so nothing may walk them
    // between the loops and here.
    points_.RemoveAll();
    lines_.RemoveAll();
    boxes_.RemoveAll();
    level_ = 0;
}

bool CPOIData::Add(const CVString& key, PoiMarkPointElement* element) {
    // A null element or a key already present is refused, and the element stays with the caller.
    if (!element || HasPoint(key)) return false;
    void** slot = points_.Slot(key.GetBuffer());
    // A null slot means no entry could be made for the key.
    if (!slot) return false;
    *slot = element;
    return true;
}

bool CPOIData::Add(const CVString& key, PoiMarkLineElement* element) {
    if (!element || HasLine(key)) return false;
    void** slot = lines_.Slot(key.GetBuffer());
    if (!slot) return false;
    *slot = element;
    return true;
}

PoiMarkPointElement* CPOIData::FindPoint(const CVString& key) const {
    void* element = nullptr;
    // Null when the key is absent.
    return points_.Lookup(key.GetBuffer(), element) ? static_cast<PoiMarkPointElement*>(element) : nullptr;
}

PoiMarkLineElement* CPOIData::FindLine(const CVString& key) const {
    void* element = nullptr;
    return lines_.Lookup(key.GetBuffer(), element) ? static_cast<PoiMarkLineElement*>(element) : nullptr;
}

}  // namespace _tavin_framework
