// Line labels of a layout: each merged road label of the entities, as an icon or shield on
// the road or as its name written glyph by glyph along it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/map/labels/GlyphRun.h"
#include "framework/map/labels/LabelLayout.h"
#include "framework/map/labels/PointPlacement.h"
#include "framework/map/layer/BaseLayer.h"
#include "vi/com/gdi/GDI_Clip.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

constexpr int kBreak = -1;  // the clipper's mark between visible runs

bool IsBreak(const CVPoint& p) { return p.x == kBreak && p.y == kBreak; }

// Plane units per window pixel at a level, for a name's advance.
double PlanePerPixel(float level) { return std::exp2(18.0 - double(level)); }

// The label's road on the window, clipped to the label area: visible runs separated by
// break points. False when a point does not project or fewer than two points are left.
bool WindowPolyline(const tagLayoutContext& ctx, const CBVDBGeoMArcLable& label, std::vector<CVPoint>& out) {
    const int count = label.pointCount;
    if (count < 2 || !label.points) return false;
    std::vector<int> window(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        float sx = 0, sy = 0;
        if (!ctx.Project(label.points[3 * i], label.points[3 * i + 1], sx, sy)) return false;
        // Far-off points are held where the clipper's arithmetic stays exact.
        window[2 * i] = int(std::clamp(sx, -1.0e8f, 1.0e8f));
        window[2 * i + 1] = int(std::clamp(sy, -1.0e8f, 1.0e8f));
    }
    const int minCorner[2] = {ctx.area.left, ctx.area.top};
    const int maxCorner[2] = {ctx.area.right, ctx.area.bottom};
    std::vector<int> clipped(size_t(count - 1) * 4);
    const int written = _tavin_vi::GDI_ClipPolyline(minCorner, maxCorner, window.data(), clipped.data(), count);
    out.clear();
    for (int i = 0; i < written; ++i) out.push_back({clipped[2 * i], clipped[2 * i + 1]});
    int visible = 0;
    for (const CVPoint& p : out) visible += IsBreak(p) ? 0 : 1;
    return visible >= 2;
}

// The window box a label's icon (or shield) takes at a window point.
tagLabelRect IconLabelBox(const tagLayoutContext& ctx, float x, float y, const tagPointLabelSizes& sizes) {
    const float s = ctx.LabelScale(x, y);
    if (sizes.IsShield()) return ShieldBox(x, y, s, sizes);
    // The text is drawn centred on the icon: both are claimed.
    if (sizes.hasText) return IconBox(x, y, s, sizes).Union(TextBox(x, y, s, sizes, kLabelTextCentred));
    return IconBox(x, y, s, sizes);
}

// Claims the glyphs of a name: their centres' window box, grown by half the text's pixel
// size to be free and by as much again to be marked. Every glyph must lie whole within the
// window: its cell is as high as the text's row (rowHeight, logical pixels, halo and all) and
// no wider, turned any way, so it reaches half the cell's diagonal from its centre.
bool ClaimGlyphs(tagLayoutContext& ctx, int32_t originX, int32_t originY, const float* offsetX,
                 const float* offsetY, int count, int textSize, float rowHeight, CVRect* claimed) {
    if (count < 1) return false;
    CVRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int i = 0; i < count; ++i) {
        float sx = 0, sy = 0;
        if (!ctx.Project(double(originX) + offsetX[i], double(originY) + offsetY[i], sx, sy)) return false;
        const float reach = ctx.LabelScale(sx, sy) * rowHeight * float(std::numbers::sqrt2 / 2);
        if (!ctx.grid->LiesWithinWindow(sx - reach, sy - reach, sx + reach, sy + reach)) return false;
        const int x = int(std::clamp(sx, -1.0e8f, 1.0e8f)), y = int(std::clamp(sy, -1.0e8f, 1.0e8f));
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
    // Glyphs are drawn at the text size times the density, so is their room.
    const int half = int(float(textSize) * ctx.density) / 2;
    return ctx.grid->ClaimGrown(box, half, claimed);
}

// The icon on the road: from the middle of the visible road outwards, at every step along
// each segment, the first place where its box can be claimed.
bool PlaceIconOnRoad(tagLayoutContext& ctx, const std::vector<CVPoint>& road, const tagPointLabelSizes& sizes,
                     PoiMarkLineElement& element, CVRect* claimed) {
    const double step = std::max(1.0, double(element.textSize) * PlanePerPixel(ctx.status->fLevel));
    const int n = int(road.size()), m = n / 2;
    auto walk = [&](int from, int to) {
        const CVPoint& a = road[size_t(from)];
        const CVPoint& b = road[size_t(to)];
        if (IsBreak(a) || IsBreak(b)) return false;
        const double length = std::hypot(double(b.x - a.x), double(b.y - a.y));
        if (length < 0.01) return false;
        for (double d = 0; d <= length; d += step) {
            const float x = float(std::trunc(a.x + (b.x - a.x) * d / length));
            const float y = float(std::trunc(a.y + (b.y - a.y) * d / length));
            const tagLabelRect box = IconLabelBox(ctx, x, y, sizes);
            if (!ctx.grid->ClaimBox(box.left, box.top, box.right, box.bottom, claimed)) continue;
            double px = 0, py = 0;
            if (!ctx.Unproject(x, y, px, py)) continue;
            element.originX = int32_t(std::lround(px));
            element.originY = int32_t(std::lround(py));
            return true;
        }
        return false;
    };
    for (int i = 0; i < m; ++i) {
        if (walk(m - i - 1, m - i)) return true;
        if (m + i + 1 < n && walk(m + i + 1, m + i)) return true;
    }
    return false;
}

// The window points of a run as plane points; false when one misses the ground.
bool PlaneRun(const tagLayoutContext& ctx, const CVPoint* points, int count, std::vector<tagPlanePoint>& out) {
    out.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        if (!ctx.Unproject(float(points[i].x), float(points[i].y), out[size_t(i)].x, out[size_t(i)].y)) return false;
    return true;
}

void StoreGlyphs(const tagGlyphRun& run, PoiMarkLineElement& element) {
    const int n = int(run.angles.size());
    element.originX = run.originX;
    element.originY = run.originY;
    element.glyphPositions.SetSize(n);
    element.glyphAngles.SetSize(n);
    for (int i = 0; i < n && i < element.glyphPositions.GetSize() && i < element.glyphAngles.GetSize(); ++i) {
        element.glyphPositions[i] = {run.offsetX[size_t(i)], run.offsetY[size_t(i)], 0};
        element.glyphAngles[i] = run.angles[size_t(i)];
    }
}

// The name along the road: single segments from the middle outwards first (near enough
// the view, where one straight stretch may hold it), then every run of three points or
// more in turn, sliding the name along each.
bool PlaceNameAlongRoad(tagLayoutContext& ctx, const std::vector<CVPoint>& road, PoiMarkLineElement& element,
                        float rowHeight, CVRect* claimed) {
    const int glyphs = element.name.GetLength();
    const double advance = double(element.textSize) * PlanePerPixel(element.level);
    if (glyphs < 1 || !(advance > 0)) return false;
    auto accept = [&](const tagGlyphRun& run) {
        return ClaimGlyphs(ctx, run.originX, run.originY, run.offsetX.data(), run.offsetY.data(),
                           int(run.angles.size()), element.textSize, rowHeight, claimed);
    };
    std::vector<tagPlanePoint> plane;
    tagGlyphRun placed;
    auto slide = [&](const CVPoint* points, int count) {
        if (!PlaneRun(ctx, points, count, plane)) return false;
        if (!SlideGlyphsAlongRun(plane.data(), count, glyphs, advance, accept, placed)) return false;
        StoreGlyphs(placed, element);
        return true;
    };

    const int n = int(road.size());
    // The name's length on the window, for choosing segments worth a try.
    const double namePixels = double(glyphs) * element.textSize * ctx.density;
    auto trySegment = [&](int from) {
        if (from < 0 || from + 1 >= n) return false;
        const CVPoint& a = road[size_t(from)];
        const CVPoint& b = road[size_t(from + 1)];
        if (IsBreak(a) || IsBreak(b) || std::hypot(double(b.x - a.x), double(b.y - a.y)) < namePixels) return false;
        return slide(&road[size_t(from)], 2);
    };
    if (ctx.status->fLevel > 15 && n > 1) {
        for (int k = 0; k < n / 2; ++k) {
            if (trySegment(n / 2 - 1 - k)) return true;
            if (trySegment(n / 2 + k)) return true;
        }
    }
    int first = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && !IsBreak(road[size_t(i)])) continue;
        if (i - first >= 3 && slide(&road[size_t(first)], i - first)) return true;
        first = i + 1;
    }
    return false;
}

tagPointLabelSizes SizesOf(tagLayoutContext& ctx, const PoiMarkLineElement& element, const tagLabelLook& look) {
    tagPointLabelSizes sizes;
    sizes.hasIcon = !element.iconKey.IsEmpty();
    sizes.iconWidth = float(look.iconWidth);
    sizes.iconHeight = float(look.iconHeight);
    sizes.shield = look.shield;
    uint32_t w = 0, h = 0;
    const tagLabelName name{element.name.GetBuffer(), element.name.GetLength()};
    if (ctx.measures->Get(element.textKey, name, look.text.fontSize, w, h)) {
        sizes.hasText = true;
        sizes.textWidth = float(w);
        sizes.textHeight = float(h);
    }
    return sizes;
}

// The height of a name's glyph cells in logical pixels: its text's row.
float GlyphRowHeight(tagLayoutContext& ctx, const PoiMarkLineElement& element, const tagLabelLook& look) {
    const tagPointLabelSizes sizes = SizesOf(ctx, element, look);
    return sizes.hasText ? sizes.textHeight : float(element.textSize);
}

// A label of the previous layout at the same level, claiming its place again.
PoiMarkLineElement* KeepElement(tagLayoutContext& ctx, const CVString& key, const tagLabelLook& look,
                                CVRect& claimed) {
    const PoiMarkLineElement* before = ctx.previous ? ctx.previous->FindLine(key) : nullptr;
    if (!before) return nullptr;
    auto* element = _tavin_vi::VNew<PoiMarkLineElement>(V_FILE_LINE, *before);
    if (!element) return nullptr;
    if (!ctx.cache->AddLabelTextureRef(element->textKey, const_cast<tagLabelStyle*>(&look.text), &element->name))
        element->textKey.Empty();
    if (!element->iconKey.IsEmpty() &&
        !ctx.cache->AddLabelTextureRef(element->iconKey, const_cast<tagLabelStyle*>(&look.icon), nullptr))
        element->iconKey.Empty();
    bool kept = false;
    if (element->level == ctx.status->fLevel && !element->textKey.IsEmpty()) {
        if (!element->iconKey.IsEmpty()) {
            float sx = 0, sy = 0;
            if (ctx.Project(element->originX, element->originY, sx, sy)) {
                const tagLabelRect box = IconLabelBox(ctx, sx, sy, SizesOf(ctx, *element, look));
                kept = ctx.grid->ClaimBox(box.left, box.top, box.right, box.bottom, &claimed);
            }
        } else {
            const int n = element->glyphPositions.GetSize();
            std::vector<float> offsetX(static_cast<size_t>(n)), offsetY(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                offsetX[size_t(i)] = element->glyphPositions[i].x;
                offsetY[size_t(i)] = element->glyphPositions[i].y;
            }
            kept = ClaimGlyphs(ctx, element->originX, element->originY, offsetX.data(), offsetY.data(), n,
                               element->textSize, GlyphRowHeight(ctx, *element, look), &claimed);
        }
    }
    if (!kept) {
        DropLabel(*ctx.cache, element);
        return nullptr;
    }
    return element;
}

// A label new to this layout, placed on the road; null when it finds no room.
PoiMarkLineElement* PlaceNewElement(tagLayoutContext& ctx, const CVString& key, const CBVDBGeoMArcLable& label,
                                    uint32_t styleId, const tagLabelLook& look, const std::vector<CVPoint>& road,
                                    CVRect& claimed) {
    // A text size of 0 would give the name no length to slide by.
    if (!look.hasText || look.textSize <= 0) return nullptr;
    auto* element = _tavin_vi::VNew<PoiMarkLineElement>(V_FILE_LINE);
    if (!element) return nullptr;
    element->name = NameText(NameOfRecord(label.text, CBVDBGeoMArcLable::kTextUnits));
    element->textKey = key;
    if (!ctx.cache->AddLabelTextureRef(key, const_cast<tagLabelStyle*>(&look.text), &element->name)) {
        element->textKey.Empty();
        DropLabel(*ctx.cache, element);
        return nullptr;
    }
    element->styleId = int32_t(styleId);
    element->textSize = look.textSize;
    element->level = ctx.status->fLevel;
    if (look.hasIcon &&
        ctx.cache->AddLabelTextureRef(look.icon.image.name, const_cast<tagLabelStyle*>(&look.icon), nullptr))
        element->iconKey = look.icon.image.name;
    bool placed = false;
    if (!element->iconKey.IsEmpty()) {
        const tagPointLabelSizes sizes = SizesOf(ctx, *element, look);
        element->shield = sizes.IsShield() ? look.shield : tagShieldInsets();
        placed = PlaceIconOnRoad(ctx, road, sizes, *element, &claimed);
    } else {
        placed = PlaceNameAlongRoad(ctx, road, *element, GlyphRowHeight(ctx, *element, look), &claimed);
    }
    if (!placed) {
        DropLabel(*ctx.cache, element);
        return nullptr;
    }
    return element;
}

void LayOutLineObject(tagLayoutContext& ctx, const CBVDBGeoMArcLable& label, uint32_t styleId, int pass,
                      std::vector<CVPoint>& road) {
    const tagLabelName name = NameOfRecord(label.text, CBVDBGeoMArcLable::kTextUnits);
    if (name.length == 0 || label.pointCount == 0) return;
    if (!WindowPolyline(ctx, label, road)) return;
    const CVString key = MakeLineLabelKey(int(styleId), ctx.level, ctx.styleFileIndex, name);
    if (ctx.work->HasLine(key)) return;
    const tagLabelLook& look = ctx.looks->Get(styleId, ctx.level);
    CVRect claimed;
    PoiMarkLineElement* element =
        pass == 0 ? KeepElement(ctx, key, look, claimed) : PlaceNewElement(ctx, key, label, styleId, look, road, claimed);
    if (element) KeepLabel(ctx, key, element, claimed);
}

}  // namespace

void LayOutLineLabels(tagLayoutContext& ctx, CBVDBEntiySet& entities, int pass) {
    if (pass == 0 && !ctx.previous) return;
    std::vector<CVPoint> road;
    ForEachLabelObject<CBVDBGeoMArcLable>(entities, kBVGeoMergedArcLable,
                                          [&](const CBVDBGeoMArcLable& label, const CBVDBGeoObjSet& set) {
                                              LayOutLineObject(ctx, label, set.GetStyleId(), pass, road);
                                          });
}

}  // namespace _tavin_framework
