// One label layout of the POI label layer: the point labels and the labels along lines it
// placed, each holding one texture-cache reference on its icon and its text.
#pragma once

#include <cstdint>

#include "framework/map/base/VGeometry.h"
#include "framework/map/layer/BaseLayerData.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Where a point label's text sits beside its icon.
enum : uint32_t {
    kLabelTextBelow = 0,
    kLabelTextRight = 1,
    kLabelTextAbove = 2,
    kLabelTextLeft = 3,
    kLabelTextCentred = 4,
    kLabelTextAutomatic = 5,
    kLabelNoDirection = 255,  // the data gave none
};

// The stretchable plate of a shield style: its four insets cut the icon into 3 x 3
// pieces (left x, right x, top y, bottom y, in icon pixels).
struct tagShieldInsets {
    bool shield = false;
    int8_t left = 0, right = 0, top = 0, bottom = 0;
};

// One placed point label. Filled on the data thread; read-only once published.
struct PoiMarkPointElement {
    _tavin_vi::CVString iconKey;  // empty: no icon
    _tavin_vi::CVString textKey;  // empty: no text texture
    _tavin_vi::CVString name;
    int32_t styleId = 0;
    int32_t level = 0;
    uint32_t uidLow = 0;
    uint32_t uidHigh = 0;
    int32_t x = 0;  // plane position of the anchor
    int32_t y = 0;
    uint32_t direction = kLabelTextBelow;
    float opacity = 1.0f;
    tagShieldInsets shield;  // from the point style at layout
};

// One placed label along a line: an icon (or shield) on the road, or a name written
// glyph by glyph along it.
struct PoiMarkLineElement {
    PoiMarkLineElement() = default;
    PoiMarkLineElement(const PoiMarkLineElement& other) { *this = other; }
    PoiMarkLineElement& operator=(const PoiMarkLineElement& other);

    _tavin_vi::CVString iconKey;  // empty: a name along the road
    _tavin_vi::CVString textKey;  // the line-label key
    _tavin_vi::CVString name;
    int32_t styleId = 0;
    int32_t textSize = 0;  // pixels
    float level = 0;       // the map level at layout
    int32_t originX = 0;   // plane point: the icon, or where glyph offsets start
    int32_t originY = 0;
    float opacity = 1.0f;
    // Per character: plane offset of its centre from the origin, and the road's direction
    // there in degrees counter-clockwise from the plane's x axis.
    _tavin_vi::CVArray<_tavin_vi::_VPointF3, const _tavin_vi::_VPointF3&> glyphPositions;
    _tavin_vi::CVArray<float, float> glyphAngles;
    tagShieldInsets shield;
};

// A window box a label claimed on the collision grid, as the layout placed it.
struct tagPlacedBox {
    CVRect box;
    bool alongLine = false;
};

// The layer's data buffer. Maps are keyed by the label keys; the layer owns the buffer
// and its texture cache holds the textures the elements name.
class CPOIData : public CBaseLayerData {
public:
    CPOIData();
    ~CPOIData() override;
    CPOIData(const CPOIData&) = delete;
    CPOIData& operator=(const CPOIData&) = delete;

    // Releases the texture references of every label and empties the buffer.
    void Reset() override;

    // Takes over element under key; false (the element left to the caller) when the key
    // is taken or memory runs out.
    bool Add(const _tavin_vi::CVString& key, PoiMarkPointElement* element);
    bool Add(const _tavin_vi::CVString& key, PoiMarkLineElement* element);
    PoiMarkPointElement* FindPoint(const _tavin_vi::CVString& key) const;
    PoiMarkLineElement* FindLine(const _tavin_vi::CVString& key) const;
    bool HasPoint(const _tavin_vi::CVString& key) const { return FindPoint(key) != nullptr; }
    bool HasLine(const _tavin_vi::CVString& key) const { return FindLine(key) != nullptr; }
    int PointCount() const { return points_.GetCount(); }
    int LineCount() const { return lines_.GetCount(); }

    // Calls fn(key, element) for every label of a kind, in map order.
    template <class Fn>
    void ForEachPoint(Fn fn) const {
        ForEach(points_, [&](const _tavin_vi::CVString& key, void* e) { fn(key, *static_cast<PoiMarkPointElement*>(e)); });
    }
    template <class Fn>
    void ForEachLine(Fn fn) const {
        ForEach(lines_, [&](const _tavin_vi::CVString& key, void* e) { fn(key, *static_cast<PoiMarkLineElement*>(e)); });
    }

    uint32_t GetLevel() const { return level_; }
    void SetLevel(uint32_t level) { level_ = level; }
    // The boxes the layout claimed for the labels it kept, in placing order.
    const _tavin_vi::CVArray<tagPlacedBox, const tagPlacedBox&>& GetPlacedBoxes() const { return boxes_; }
    void AddPlacedBox(const CVRect& box, bool alongLine) { boxes_.Add({box, alongLine}); }

private:
    template <class Fn>
    static void ForEach(const _tavin_vi::CVMapStringToPtr& map, Fn fn) {
        void* position = map.GetStartPosition();
        while (position) {
            _tavin_vi::CVString key;
            void* element = nullptr;
            map.GetNextAssoc(position, key, element);
            fn(key, element);
        }
    }
    void ReleaseTextures(const _tavin_vi::CVString& iconKey, const _tavin_vi::CVString& textKey);

    uint32_t level_ = 0;  // the rounded level of the layout
    _tavin_vi::CVMapStringToPtr lines_{10};
    _tavin_vi::CVMapStringToPtr points_{10};
    _tavin_vi::CVArray<tagPlacedBox, const tagPlacedBox&> boxes_;
};

}  // namespace _tavin_framework
