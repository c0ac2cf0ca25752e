// What the base-map tests share: a style engine answering from a table of records, a layer
// that owns draw objects' textures and buffers, and geometry layers made in memory.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "MapTestSupport.h"
#include "StyleTestSupport.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoImage.h"
#include "framework/data/geo/BVDBGeoLayer.h"
#include "framework/data/geo/BVDBGeoRegion.h"
#include "framework/map/basemap/GridDrawObj.h"
#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace maptest {

using _tavin_framework::_VPointS3;

// Records by (style id, kind) at every level from their first one, and images by name
// (width x height, 32 bits a pixel, each pixel its index).
class TableStyle : public NullStyle {
public:
    template <class Record>
    Record& Add(uint32_t id, int fromLevel = 1) {
        return Keep(id, fromLevel, std::make_unique<Record>());
    }
    // An icon repeated along the lines of id.
    _tavin_framework::IconStyle& AddIcon(uint32_t id, const char* name) {
        return Keep(id, 1, std::make_unique<_tavin_framework::IconStyle>(_tavin_vi::CVString(name),
                                                                          _tavin_framework::kStyleKindIcon));
    }
    void AddImage(const char* name, uint32_t width, uint32_t height) { images_[name] = {width, height}; }

    // Every style file lists the same records.
    _tavin_framework::tagStyleRecord* GetStyle(uint32_t id, int level, uint32_t kind, int) override {
        ++lookups;
        const auto it = records_.find({id, kind});
        return it != records_.end() && level >= it->second.first ? it->second.second.get() : nullptr;
    }
    int GetImage(_tavin_framework::tagImageRes& image) override {
        std::string name;
        for (int i = 0; i < image.name.GetLength(); ++i) name += char(image.name.GetAt(i));
        const auto it = images_.find(name);
        if (it == images_.end()) return 0;
        image.FreePixels();
        image.width = image.texWidth = it->second.first;
        image.height = image.texHeight = it->second.second;
        image.bitsPerPixel = 32;
        const uint32_t count = image.width * image.height;
        image.pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(count * 4, V_FILE_LINE));
        for (uint32_t p = 0; p < count * 4; ++p) image.pixels[p] = uint8_t(p / 4);
        return 1;
    }
    void GetBackgroundColour(int, float rgba[4]) override {
        for (int i = 0; i < 4; ++i) rgba[i] = background[i];
    }

    float background[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    int lookups = 0;

private:
    template <class Record>
    Record& Keep(uint32_t id, int fromLevel, std::unique_ptr<Record> record) {
        Record& kept = *record;
        const uint32_t kind = record->kind;
        records_[{id, kind}] = {fromLevel, std::move(record)};
        return kept;
    }

    std::map<std::pair<uint32_t, uint32_t>, std::pair<int, std::unique_ptr<_tavin_framework::tagStyleRecord>>>
        records_;
    std::map<std::string, std::pair<uint32_t, uint32_t>> images_;
};

// A layer whose caches receive the draw objects' references.
class OwnerLayer : public _tavin_framework::CBaseLayer {
public:
    explicit OwnerLayer(_tavin_framework::IVStyleInterface* style = nullptr) { SetStyle(style); }
    int Draw(const _tavin_framework::CMapStatus&, int) override { return 0; }
    int UpdateData(const _tavin_framework::CMapStatus&) override { return 0; }
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    int Pick(_tavin_vi::CVBundle&, const _tavin_framework::CVPoint&, int) override { return 0; }
    void ClearData() override {}

    // Users of a texture record; -1 when there is none.
    int TextureRefs(const char* key) {
        void* record = nullptr;
        if (!textures_.Lookup(_tavin_vi::CVString(key).GetBuffer(), record)) return -1;
        return static_cast<_tavin_framework::tagTextureRecord*>(record)->refs;
    }
    int TextureCount() const { return textures_.GetCount(); }
};

inline std::vector<uint8_t> U16s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
}

// Geometry layers built in memory, one object at a time.
class LayerMaker {
public:
    explicit LayerMaker(uint32_t type) { layer.SetLayerType(type); }

    // A line of (x, y) points (type 4), or of (x, y, z) points (type 12).
    LayerMaker& Arc(uint32_t style, const std::vector<_VPointS3>& points) {
        std::vector<uint8_t> record{255};
        for (const _VPointS3& p : points) {
            for (uint32_t v : {uint32_t(uint16_t(p.x)), uint32_t(uint16_t(p.y))}) Append(record, U16s({v}));
            if (layer.GetLayerType() == 12) Append(record, U16s({uint32_t(uint16_t(p.z))}));
        }
        if (layer.GetLayerType() == 12) {
            _tavin_framework::CBVDBGeoBArc3D arc;
            arc.ReadWithHeights(record.data(), uint32_t(record.size()));
            layer.AddCopy(12, style, arc);
        } else {
            _tavin_framework::CBVDBGeoBArc arc;
            arc.Read(record.data(), uint32_t(record.size()), 0);
            layer.AddCopy(4, style, arc);
        }
        return *this;
    }
    // A ring of (x, y) points, 2-D (type 7) or a building of a height (type 8).
    LayerMaker& Ring(uint32_t style, const std::vector<std::pair<int, int>>& points, uint16_t height = 0) {
        std::vector<uint8_t> record;
        if (layer.GetLayerType() == 8) Append(record, U16s({height}));
        record.push_back(255);
        for (auto [x, y] : points) Append(record, U16s({uint32_t(x), uint32_t(y)}));
        if (layer.GetLayerType() == 8) {
            _tavin_framework::CBVDBGeoBRegion3D region;
            region.Read(record.data(), uint32_t(record.size()), 0);
            layer.AddCopy(8, style, region);
        } else {
            _tavin_framework::CBVDBGeoBRegion2D region;
            region.Read(record.data(), uint32_t(record.size()), 0);
            layer.AddCopy(7, style, region);
        }
        return *this;
    }
    // An image of width x height at (x, y), 32 bits a pixel, each byte its offset's low 8 bits.
    LayerMaker& Image(int16_t x, int16_t y, uint32_t width, uint32_t height) {
        _tavin_framework::CBVDBGeoImage image;
        const uint32_t bytes = width * height * 4;
        auto* pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(bytes, V_FILE_LINE));
        for (uint32_t i = 0; i < bytes; ++i) pixels[i] = uint8_t(i);
        image.SetImageData(pixels, bytes, width, height, 32);
        image.value1 = uint16_t(x);
        image.value2 = uint16_t(y);
        layer.AddCopy(9, 0, image);
        return *this;
    }

    _tavin_framework::CBVDBGeoLayer layer;

private:
    static void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
};

// An identifier of a row-0 unit: coordinate level 18, the given bound.
inline _tavin_framework::CBVDBID UnitId(int left = 0, int top = 1024, int right = 1024, int bottom = 0) {
    _tavin_framework::CBVDBID id;
    id.dataType = 1;
    id.coordLevel = 18;
    id.level = 18;
    id.bound = _tavin_vi::CVRect(left, top, right, bottom);
    return id;
}

}  // namespace maptest
