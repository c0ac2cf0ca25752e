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

// The sizes placement works with: the icon image's, and the text's as its texture will have
// them. A text that cannot be measured counts as none (textKey is emptied).
tagPointLabelSizes SizesOf(tagLayoutContext& ctx, const CVString& iconKey, CVString& textKey,
                           const tagLabelName& name, const tagLabelLook& look) {
    tagPointLabelSizes sizes;
    sizes.hasIcon = !iconKey.IsEmpty();
    sizes.iconWidth = float(look.iconWidth);
    sizes.iconHeight = float(look.iconHeight);
    sizes.shield = look.shield;
    uint32_t w = 0, h = 0;
    if (textKey.IsEmpty()) return sizes;
    if (!ctx.measures->Get(textKey, name, look.text.fontSize, w, h)) {
        textKey.Empty();
        return sizes;
    }
    sizes.hasText = true;
    sizes.textWidth = float(w);
    sizes.textHeight = float(h);
    return sizes;
}

// The label a placed object becomes, holding its textures: the previous layout's taken over,
// or a new one.
PoiMarkPointElement* MakeElement(tagLayoutContext& ctx, const CBVDBGeoMPointLable& object,
                                 const PoiMarkPointElement* before, const tagLabelName& name, CVString iconKey,
                                 CVString textKey, const tagLabelLook& look) {
    auto* element = before ? _tavin_vi::VNew<PoiMarkPointElement>(V_FILE_LINE, *before)
                           : _tavin_vi::VNew<PoiMarkPointElement>(V_FILE_LINE);
    if (!element) return nullptr;
    if (!before) {
        element->name = NameText(name);
        element->styleId = int32_t(object.styleId);
        element->level = ctx.level;
        element->uidLow = object.valueA;
        element->uidHigh = object.valueB;
        element->x = int32_t(object.x);
        element->y = int32_t(object.y);
        element->iconKey = iconKey;
        element->textKey = textKey;
    }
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
    CVString iconKey = look.hasIcon ? look.icon.image.name : CVString();
    CVString textKey;
    if (name.length > 0 && look.hasText)
        textKey = MakeTextKey(int(object.styleId), ctx.styleFileIndex, look.textSize, look.textColour,
                              look.haloColour, name);
    const PoiMarkPointElement* before = nullptr;
    uint32_t direction = object.rank;
    if (pass == 0) {
        // Kept when the label stays what it was: at the same level, or with the same textures.
        before = ctx.previous->FindPoint(key);
        if (!before || before->styleId != int32_t(object.styleId)) return;
        if (before->level != ctx.level && (before->iconKey != iconKey || before->textKey != textKey)) return;
        iconKey = before->iconKey;
        textKey = before->textKey;
        direction = before->direction;
    }
    // Placed before anything is made or referenced: most candidates of a busy view find no
    // room.
    const tagPointLabelSizes sizes = SizesOf(ctx, iconKey, textKey, name, look);
    // Labels kept from before stand on whole pixels; new ones where they project.
    const float ax = pass == 0 ? rx : sx, ay = pass == 0 ? ry : sy;
    CVRect claimed;
    if (!PlacePointLabel(*ctx.grid, ax, ay, ctx.LabelScale(ax, ay), sizes, direction, &claimed)) return;
    PoiMarkPointElement* element = MakeElement(ctx, object, before, name, iconKey, textKey, look);
    if (!element) return;
    // A text that could not be measured is not drawn either.
    if (textKey.IsEmpty() && !element->textKey.IsEmpty()) {
        ctx.cache->ReleaseTexture(element->textKey);
        element->textKey.Empty();
    }
    element->direction = direction;
    element->shield = sizes.IsShield() ? look.shield : tagShieldInsets();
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
