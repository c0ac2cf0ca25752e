// Label data and styles for the POI label tests and the label bench: point labels and road
// names as the data give them, gathered into entities; a data engine that answers the
// layer's label query with them; and label styles made by hand.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NullDataEngine.h"
#include "StyleTestSupport.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/map/labels/LabelKeys.h"
#include "vi/vos/VMem.h"

namespace maptest {

using _tavin_framework::CBVDBEntiy;
using _tavin_framework::CBVDBEntiySet;
using _tavin_framework::CBVDBGeoMArcLable;
using _tavin_framework::CBVDBGeoMPointLable;

inline _tavin_vi::CVString Text16(const std::u16string& text) {
    return _tavin_vi::CVString(reinterpret_cast<const unsigned short*>(text.c_str()));
}

inline _tavin_framework::tagLabelName LabelNameOf(const std::u16string& text) {
    return {reinterpret_cast<const unsigned short*>(text.data()), int(text.size())};
}

inline std::u16string Utf16Of(const _tavin_vi::CVString& text) {
    if (text.IsEmpty()) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetBuffer()), size_t(text.GetLength()));
}

// A point label as the data give it.
struct PointLabel {
    int32_t x = 0, y = 0;
    uint32_t style = 0;
    std::u16string name;
    uint8_t direction = 255;
    uint32_t uidLow = 0, uidHigh = 0;
};

// A road name as the label merger gives it: its points in plane units.
struct RoadLabel {
    uint32_t style = 0;
    std::u16string name;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// Entities the layout reads, in order; each holds point labels, road names or both.
class LabelEntities {
public:
    // A new entity at the end of the set.
    LabelEntities& NewEntity() {
        auto entity = std::make_unique<CBVDBEntiy>();
        entity->GetID().bound = {-(1 << 25), 1 << 25, 1 << 25, -(1 << 25)};
        entities_.push_back(std::move(entity));
        set_.Add(entities_.back().get());
        return *this;
    }
    LabelEntities& Add(const PointLabel& p) {
        if (entities_.empty()) NewEntity();
        CBVDBGeoMPointLable label;
        label.x = uint32_t(p.x);
        label.y = uint32_t(p.y);
        label.styleId = p.style;
        label.valueA = p.uidLow;
        label.valueB = p.uidHigh;
        label.rank = p.direction;
        for (size_t i = 0; i < p.name.size() && i + 1 < size_t(CBVDBGeoMPointLable::kTextUnits); ++i)
            label.text[i] = p.name[i];
        Layer(_tavin_framework::kBVGeoPointLable).AddCopy(_tavin_framework::kBVGeoPointLable, p.style, label);
        return *this;
    }
    LabelEntities& Add(const RoadLabel& r) {
        if (entities_.empty()) NewEntity();
        CBVDBGeoMArcLable label;
        for (size_t i = 0; i < r.name.size() && i + 1 < size_t(CBVDBGeoMArcLable::kTextUnits); ++i)
            label.text[i] = r.name[i];
        label.pointCount = uint16_t(r.points.size());
        label.byteSize = uint32_t(r.points.size() * 12);
        label.points = static_cast<int32_t*>(_tavin_vi::CVMem::Allocate(label.byteSize, V_FILE_LINE));
        for (size_t i = 0; i < r.points.size(); ++i) {
            label.points[3 * i] = r.points[i].first;
            label.points[3 * i + 1] = r.points[i].second;
            label.points[3 * i + 2] = 0;
        }
        Layer(_tavin_framework::kBVGeoMergedArcLable).AddCopy(_tavin_framework::kBVGeoMergedArcLable, r.style, label);
        return *this;
    }
    CBVDBEntiySet& Set() { return set_; }

private:
    _tavin_framework::CBVDBGeoLayer& Layer(uint32_t type) {
        CBVDBEntiy& entity = *entities_.back();
        if (auto* layer = entity.FindLabelLayer(type)) return *layer;
        return *entity.AddEmptyLayer(type);
    }
    std::vector<std::unique_ptr<CBVDBEntiy>> entities_;
    CBVDBEntiySet set_;
};

// A data engine that answers the layer's label query with one set (null: nothing).
class LabelDataEngine : public NullDataEngine {
public:
    CBVDBEntiySet* GetLabelEntitySet(uint32_t, int level, const _tavin_vi::tagQuadrangle*, int) override {
        lastLevel = level;
        ++queries;
        return set;
    }
    CBVDBEntiySet* set = nullptr;
    int lastLevel = 0;
    int queries = 0;
};

// Label styles made by hand: per style id a text style (size in pixels), an icon (a square
// image of a side in pixels) or a shield plate, at every level. Set them up before use;
// afterwards any thread may read them.
class LabelStyles : public NullStyle {
public:
    void SetText(uint32_t id, uint32_t size) {
        auto& text = texts_[id];
        text = std::make_unique<_tavin_framework::TextStyle>();
        text->textColour = 0xFF202020;
        text->haloColour = 0xFFFFFFFF;
        text->size = size;
        text->extraBytes[0] = 2;  // halo width
    }
    void SetIcon(uint32_t id, int side) {
        sides_[id] = side;
        auto& icon = icons_[id];
        icon = std::make_unique<_tavin_framework::tagImageRes>(
            _tavin_vi::CVString(("MapRes/icon" + std::to_string(id) + ".png").c_str()));
    }
    void SetShield(uint32_t id, int side, int8_t left, int8_t right, int8_t top, int8_t bottom) {
        SetIcon(id, side);
        auto& icon = *icons_[id];
        icon.stretchable = true;
        icon.value = uint8_t(left) | uint32_t(uint8_t(right)) << 8 | uint32_t(uint8_t(top)) << 16 |
                     uint32_t(uint8_t(bottom)) << 24;
    }

    _tavin_framework::tagStyleRecord* GetStyle(uint32_t id, int, uint32_t kind, int) override {
        if (kind == _tavin_framework::kStyleKindText) {
            auto found = texts_.find(id);
            return found == texts_.end() ? nullptr : found->second.get();
        }
        if (kind == _tavin_framework::kStyleKindPoint) {
            auto found = icons_.find(id);
            return found == icons_.end() ? nullptr : found->second.get();
        }
        return nullptr;
    }
    // A side x side green square (the style id read from the name), its power-of-two rest
    // transparent.
    int GetImage(_tavin_framework::tagImageRes& image) override {
        std::string name;
        for (int i = 0; i < image.name.GetLength(); ++i) name += char(image.name.GetAt(i));
        const size_t digits = name.find_first_of("0123456789");
        if (digits == std::string::npos) return 0;
        auto found = sides_.find(uint32_t(std::stoul(name.substr(digits))));
        if (found == sides_.end()) return 0;
        const uint32_t side = uint32_t(found->second);
        uint32_t texSide = 1;
        while (texSide < side) texSide <<= 1;
        image.FreePixels();
        image.width = image.height = side;
        image.texWidth = image.texHeight = texSide;
        image.bitsPerPixel = 32;
        image.pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(texSide * texSide * 4, V_FILE_LINE));
        for (uint32_t i = 0; i < texSide * texSide; ++i) {
            uint8_t* p = image.pixels + 4 * i;
            p[0] = 0, p[1] = 160, p[2] = 60, p[3] = (i % texSide < side && i / texSide < side) ? 255 : 0;
        }
        return 1;
    }

private:
    std::map<uint32_t, std::unique_ptr<_tavin_framework::TextStyle>> texts_;
    std::map<uint32_t, std::unique_ptr<_tavin_framework::tagImageRes>> icons_;
    std::map<uint32_t, int> sides_;
};

}  // namespace maptest
