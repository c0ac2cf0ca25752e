// Point labels of a layout: each label object of the entities' point-label layers.
#include <cmath>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/map/labels/LabelLayout.h"
#include "framework/map/labels/PointPlacement.h"
#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

// One reference on an existing or new texture of a label; the key is emptied when none
// could be taken, so that the element never releases what it does not hold.
void TakeTexture(CBaseLayer& cache, CVString& key, const tagLabelStyle& style, const CVString* text) {
    if (key.IsEmpty()) return;
    if (!cache.AddLabelTextureRef(key, const_cast<tagLabelStyle*>(&style), text)) key.Empty();
}

// The sizes placement works with: the icon image's and the text's as its texture will
// have them. A text that cannot be measured is dropped from the element.
tagPointLabelSizes SizesOf(tagLayoutContext& ctx, PoiMarkPointElement& element, const tagLabelLook& look) {
    tagPointLabelSizes sizes;
    sizes.hasIcon = !element.iconKey.IsEmpty();
    sizes.iconWidth = float(look.iconWidth);
    sizes.iconHeight = float(look.iconHeight);
    sizes.shield = look.shield;
    uint32_t w = 0, h = 0;
    if (!element.textKey.IsEmpty()) {
        if (ctx.measures->Get(element.textKey, element.name, look.text.fontSize, w, h)) {
            sizes.hasText = true;
            sizes.textWidth = float(w);
            sizes.textHeight = float(h);
        } else {
            ctx.cache->ReleaseTexture(element.textKey);
            element.textKey.Empty();
        }
    }
    return sizes;
}

// The label of one object, made for this layout or taken over from the previous one;
// null when the object gives no label here.
PoiMarkPointElement* MakeElement(tagLayoutContext& ctx, const CBVDBGeoMPointLable& object, const CVString& key,
                                 const tagLabelName& name, const tagLabelLook& look, int pass) {
    CVString iconKey = look.hasIcon ? look.icon.image.name : CVString();
    CVString textKey;
    if (name.length > 0 && look.hasText)
        textKey = MakeTextKey(int(object.styleId), ctx.styleFileIndex, look.textSize, look.textColour,
                              look.haloColour, name);
    if (pass == 0) {
        const PoiMarkPointElement* before = ctx.previous ? ctx.previous->FindPoint(key) : nullptr;
        if (!before || before->styleId != int32_t(object.styleId)) return nullptr;
        if (before->level != ctx.level && (before->iconKey != iconKey || before->textKey != textKey)) return nullptr;
        auto* element = _tavin_vi::VNew<PoiMarkPointElement>(V_FILE_LINE, *before);
        if (!element) return nullptr;
        TakeTexture(*ctx.cache, element->iconKey, look.icon, nullptr);
        TakeTexture(*ctx.cache, element->textKey, look.text, &element->name);
        return element;
    }
    auto* element = _tavin_vi::VNew<PoiMarkPointElement>(V_FILE_LINE);
    if (!element) return nullptr;
    element->name = NameText(name);
    element->styleId = int32_t(object.styleId);
    element->level = ctx.level;
    element->uidLow = object.valueA;
    element->uidHigh = object.valueB;
    element->x = int32_t(object.x);
    element->y = int32_t(object.y);
    element->direction = object.rank;
    element->iconKey = iconKey;
    element->textKey = textKey;
    TakeTexture(*ctx.cache, element->iconKey, look.icon, nullptr);
    TakeTexture(*ctx.cache, element->textKey, look.text, &element->name);
    return element;
}

void LayOutPointObject(tagLayoutContext& ctx, const CBVDBGeoMPointLable& object, int pass) {
    const int32_t x = int32_t(object.x), y = int32_t(object.y);
    float sx = 0, sy = 0;
    if (!ctx.Project(x, y, sx, sy)) return;
    const float rx = std::round(sx), ry = std::round(sy);
    if (!ctx.area.PtInRect(int(rx), int(ry))) return;
    const tagLabelName name = NameOfRecord(object.text, CBVDBGeoMPointLable::kTextUnits);
    const CVString key = MakePointLabelKey(x, y, ctx.styleFileIndex, name);
    if (ctx.work->HasPoint(key)) return;  // the first object of a key wins

    const tagLabelLook& look = ctx.looks->Get(object.styleId, ctx.level);
    PoiMarkPointElement* element = MakeElement(ctx, object, key, name, look, pass);
    if (!element) return;
    const tagPointLabelSizes sizes = SizesOf(ctx, *element, look);
    element->shield = sizes.IsShield() ? look.shield : tagShieldInsets();
    // Labels kept from before stand on whole pixels; new ones where they project.
    const float ax = pass == 0 ? rx : sx, ay = pass == 0 ? ry : sy;
    uint32_t direction = element->direction;
    CVRect claimed;
    if (!PlacePointLabel(*ctx.grid, ax, ay, ctx.LabelScale(ax, ay), sizes, direction, &claimed)) {
        DropLabel(*ctx.cache, element);
        return;
    }
    element->direction = direction;
    KeepLabel(ctx, key, element, claimed);
}

}  // namespace

void LayOutPointLabels(tagLayoutContext& ctx, CBVDBEntiySet& entities, int pass) {
    if (pass == 0 && !ctx.previous) return;
    ForEachLabelObject<CBVDBGeoMPointLable>(
        entities, kBVGeoPointLable,
        [&](const CBVDBGeoMPointLable& label, const CBVDBGeoObjSet&) { LayOutPointObject(ctx, label, pass); });
}

}  // namespace _tavin_framework
