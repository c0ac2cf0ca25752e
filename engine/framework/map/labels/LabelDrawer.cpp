/*
 * Gathers the label quads of one POI layer draw into batch_ and draws them. Each Draw entry point
 * walks the layer's data and builds quads through the Add methods. Point labels and road icons
 * become billboards around eye-space points, drawn under an identity matrix; road names are quads
 * on the map plane, drawn in the current GL matrix. Every texture lookup goes through IconTexture
 * or TextTexture, which upload a missing texture only while MayUpload allows it. A label whose
 * texture is not uploaded is skipped in this frame, and another frame is requested. uploads_
 * counts across every pass of one drawer.
 */
#include "framework/map/labels/LabelDrawer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/camera/MapCamera.h"
#include "framework/map/labels/GlyphRun.h"
#include "framework/map/layer/BaseLayer.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

constexpr uint32_t kAnotherFrame = 102;
// The text on an icon along a road reaches a little further into its texture.
constexpr float kIconTextOverreach = 0.01f;

// Gives the part of a texture an image uses as a texture coordinate: an image 100 wide in a
// texture 128 wide gives 0.78125. A zero whole gives 0 instead of a division by zero.
float Ratio(uint32_t part, uint32_t whole) { return whole ? float(part) / float(whole) : 0.0f; }

}  // namespace

bool CLabelDrawer::MayUpload() {
    // The count may pass the budget by one: uploads stop once it is above it.
    if (uploads_ > setup_.budget) {
        // Each refused call posts a draw request, so labels skipped for lack of budget can appear
        // on a later frame.
        if (setup_.gate) setup_.gate->PostMessage(kDrawRequestMessage, kAnotherFrame, 0);
        return false;
    }
    // With budget 3, calls pass while uploads_ is 0 through 3, so four uploads go through before
    // the first refusal.
    ++uploads_;
    return true;
}

tagTextureRecord* CLabelDrawer::IconTexture(const CVString& key, int32_t styleId, int level) {
    // A record that already has a GL name is returned as is, and a missing record comes back null;
    // neither touches the budget.
    tagTextureRecord* record = setup_.cache->GetTexture(key);
    if (!record || record->texture.name != 0) return record;
    if (!MayUpload()) return nullptr;
    const tagLabelLook& look = setup_.looks->Get(uint32_t(styleId), level);
    // A look without an icon, or whose icon image has another name than key, yields null. The
    // upload slot was already counted by then.
    if (!look.hasIcon || look.icon.image.name != key) return nullptr;
    return setup_.cache->CreateTexture(key, &look.icon.image);
}

tagTextureRecord* CLabelDrawer::TextTexture(const CVString& key, int32_t styleId, int level, const CVString& name) {
    tagTextureRecord* record = setup_.cache->GetTexture(key);
    if (!record || record->texture.name != 0) return record;
    if (!MayUpload()) return nullptr;
    const tagLabelLook& look = setup_.looks->Get(uint32_t(styleId), level);
    if (!look.hasText) return nullptr;
    return setup_.cache->CreateLabelTexture(key, const_cast<tagLabelStyle*>(&look.text), &name);
}

void CLabelDrawer::EyePoint(double x, double y, float eye[3]) const {
    // Takes the offset from the status centre in double, then applies the model-view's first two
    // columns and its translation (column-major, z of the point 0) to give an eye-space point.
    const float* m = setup_.camera->GetModelView();
    const float dx = float(x - setup_.status->ptCenter.x), dy = float(y - setup_.status->ptCenter.y);
    for (int i = 0; i < 3; ++i) eye[i] = m[12 + i] + dx * m[i] + dy * m[4 + i];
}

void CLabelDrawer::AddBillboard(CLabelQuadBatch::Layer layer, const tagTextureRecord& texture, const float eye[3],
                                float dx, float dy, float w, float h, float u1, float v1) {
    // Offsets and sizes come in logical pixels, and s turns them into eye-space units.
    const float s = setup_.camera->GetWorldScale();
    batch_.AddCentred(layer, texture.texture.name, eye[0] + s * dx, eye[1] + s * dy, eye[2], s * w, s * h, u1, v1);
}

void CLabelDrawer::AddShield(const tagTextureRecord& plate, const tagShieldInsets& insets,
                             const tagTextureRecord& text, const float eye[3]) {
    const float s = setup_.camera->GetWorldScale();
    const float iw = float(plate.width), ih = float(plate.height);
    // Cuts held inside the icon, in order, whatever the style file says.
    const float left = std::clamp(float(insets.left), 0.0f, iw);
    // Clamping right to at least left, and bottom to at least top, keeps every column and row of
    // the plate non-negative.
    const float right = std::clamp(float(insets.right), left, iw);
    const float top = std::clamp(float(insets.top), 0.0f, ih);
    const float bottom = std::clamp(float(insets.bottom), top, ih);
    const float w = float(text.width), h = float(text.height);
    // Columns and rows of the plate (x right, y up) and the icon pixels each shows.
    const float xs[4] = {-w / 2 - left, -w / 2, w / 2, w / 2 + (iw - right)};
    const float us[4] = {0, left, right, iw};
    const float ys[4] = {h / 2 + top, h / 2, -h / 2, -h / 2 - (ih - bottom)};
    const float vs[4] = {0, top, bottom, ih};
    const float tw = float(plate.texWidth), th = float(plate.texHeight);
    // Without a texture size the coordinates would be infinite, so nothing of the shield is added,
    // not even the text.
    if (tw <= 0 || th <= 0) return;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float l = eye[0] + s * xs[col], r = eye[0] + s * xs[col + 1];
            const float t = eye[1] + s * ys[row], b = eye[1] + s * ys[row + 1];
            const float corners[12] = {l, t, eye[2], r, t, eye[2], r, b, eye[2], l, b, eye[2]};
            // Plates go to the under layer, and the text added after them goes over.
            batch_.Add(CLabelQuadBatch::kUnder, plate.texture.name, corners, us[col] / tw, vs[row] / th,
                       us[col + 1] / tw, vs[row + 1] / th);
        }
    }
    AddBillboard(CLabelQuadBatch::kOver, text, eye, 0, 0, w, h, Ratio(text.width, text.texWidth),
                 Ratio(text.height, text.texHeight));
}

void CLabelDrawer::AddPointLabel(const PoiMarkPointElement& label) {
    tagTextureRecord* text = nullptr;
    tagTextureRecord* icon = nullptr;
    // The text is fetched before the icon, so when the text is refused, the icon's texture is not
    // asked for either. An empty key means the label has no part of that kind.
    if (!label.textKey.IsEmpty() && !(text = TextTexture(label.textKey, label.styleId, label.level, label.name)))
        return;
    if (!label.iconKey.IsEmpty() && !(icon = IconTexture(label.iconKey, label.styleId, label.level))) return;
    float eye[3];
    EyePoint(label.x, label.y, eye);
    // A shield needs both images. A shield label that lacks either one is drawn as a plain icon or
    // text.
    if (label.shield.shield && icon && text) {
        AddShield(*icon, label.shield, *text, eye);
        return;
    }
    if (icon)
        AddBillboard(CLabelQuadBatch::kUnder, *icon, eye, 0, 0, float(icon->width), float(icon->height),
                     Ratio(icon->width, icon->texWidth), Ratio(icon->height, icon->texHeight));
    if (!text) return;
    const float w = float(text->width), h = float(text->height);
    float dx = 0, dy = 0;
    if (icon) {
        // Places the text just outside half the icon's larger side: for an icon 32 x 24 and a text
        // 50 x 20 placed right, dx is 16 + 25 = 41. y grows upward, so text below takes a negative
        // dy.
        const float g = float(std::max(icon->width, icon->height)) / 2;
        switch (label.direction) {
            case kLabelTextBelow: dy = -g - h / 2; break;
            case kLabelTextRight: dx = g + w / 2; break;
            case kLabelTextAbove: dy = g + h / 2; break;
            case kLabelTextLeft: dx = -g - w / 2; break;
            case kLabelTextCentred: break;
            // An unknown direction drops the text, while the icon already added stays in the
            // batch.
            default: return;
        }
    }
    AddBillboard(CLabelQuadBatch::kOver, *text, eye, dx, dy, w, h, Ratio(text->width, text->texWidth),
                 Ratio(text->height, text->texHeight));
}

void CLabelDrawer::AddLineIcon(const PoiMarkLineElement& label) {
    // The looks are chosen at the nearest whole level, so 12.5 rounds to 13.
    const int level = int(std::lround(label.level));
    // Needs both textures, and fetches the text first.
    tagTextureRecord* text = TextTexture(label.textKey, label.styleId, level, label.name);
    if (!text) return;
    tagTextureRecord* icon = IconTexture(label.iconKey, label.styleId, level);
    if (!icon) return;
    float eye[3];
    EyePoint(label.originX, label.originY, eye);
    if (label.shield.shield) {
        AddShield(*icon, label.shield, *text, eye);
        return;
    }
    AddBillboard(CLabelQuadBatch::kUnder, *icon, eye, 0, 0, float(icon->width), float(icon->height),
                 Ratio(icon->width, icon->texWidth), Ratio(icon->height, icon->texHeight));
    AddBillboard(CLabelQuadBatch::kOver, *text, eye, 0, 0, float(text->width), float(text->height),
                 Ratio(text->width, text->texWidth) + kIconTextOverreach, Ratio(text->height, text->texHeight));
}

void CLabelDrawer::AddLineName(const PoiMarkLineElement& label) {
    const int chars = label.glyphPositions.GetSize();
    // Every glyph needs both a position and an angle.
    if (chars < 1 || label.glyphAngles.GetSize() != chars) return;
    const CMapStatus& status = *setup_.status;
    const CMapCamera& camera = *setup_.camera;
    // Plane offsets of the glyph centres from the status centre.
    auto centre = [&](int i, double& x, double& y) {
        x = double(label.originX) - status.ptCenter.x + label.glyphPositions[i].x;
        y = double(label.originY) - status.ptCenter.y + label.glyphPositions[i].y;
    };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    centre(0, x0, y0);
    centre(chars - 1, x1, y1);
    float p0x = 0, p0y = 0, p1x = 0, p1y = 0;
    // Projects only the first and last glyph centres; if either projection fails, the name is
    // dropped.
    if (!camera.ProjectToScreen(float(x0), float(y0), 0, p0x, p0y) ||
        !camera.ProjectToScreen(float(x1), float(y1), 0, p1x, p1y))
        return;
    const CVRect& window = status.winRound;
    // Draws the name when at least one end lies in the window.
    if (!window.PtInRect(int(p0x), int(p0y)) && !window.PtInRect(int(p1x), int(p1y))) return;

    tagTextureRecord* text = TextTexture(label.textKey, label.styleId, int(std::lround(label.level)), label.name);
    if (!text) return;
    // The texture's character edges must match the glyph count. Otherwise they are emptied and the
    // name is skipped for this frame.
    if (text->texture.charEdges.GetSize() != chars || text->texture.texelWidth == 0) {
        text->texture.charEdges.RemoveAll();
        return;
    }
    std::vector<tagGlyphPlacement> plan(static_cast<size_t>(chars));
    PlanUprightGlyphs(p0x, p0y, p1x, p1y, &label.glyphAngles[0], chars, plan.data());
    // Scales plane offsets by 2^(fLevel - 18): at level 18 one plane unit is one unit, and at
    // level 17 it is a half.
    const float scale = std::exp2(status.fLevel - 18);
    const float density = GetDisplayDensityScale();
    const float texel = float(text->texture.texelWidth);
    const float h = float(text->height);
    const float v1 = Ratio(text->height, text->texHeight);
    const float pi = 3.14159265f;
    for (int position = 0; position < chars; ++position) {
        const tagGlyphPlacement& glyph = plan[size_t(position)];
        const int k = glyph.character;
        // charEdges holds each character's right edge in texels, so character k spans from the
        // previous edge (0 for the first) to its own. Edges 12 and 30 make the second character 18
        // texels wide.
        const float left = k > 0 ? float(text->texture.charEdges[k - 1]) : 0.0f;
        const float right = float(text->texture.charEdges[k]);
        // Dividing the texel width by the display density gives the quad width: with density 2, 18
        // texels make a quad 9 wide.
        const float w = (right - left) / density;
        double cx = 0, cy = 0;
        centre(position, cx, cy);
        const float px = float(cx * scale), py = float(cy * scale);
        const float c = std::cos(glyph.degrees * pi / 180), s = std::sin(glyph.degrees * pi / 180);
        const float local[4][2] = {{-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}, {-w / 2, -h / 2}};
        float corners[12];
        for (int i = 0; i < 4; ++i) {
            // Turns the local corners by the glyph's degrees and moves them to its centre. z is 0,
            // on the map plane.
            corners[3 * i] = px + local[i][0] * c - local[i][1] * s;
            corners[3 * i + 1] = py + local[i][0] * s + local[i][1] * c;
            corners[3 * i + 2] = 0;
        }
        const float u0 = left / texel, u1 = right / texel;
        // A turned glyph shows its image upside down in its quad: upright on the window.
        if (glyph.turned)
            batch_.Add(CLabelQuadBatch::kOver, text->texture.name, corners, u1, v1, u0, 0);
        else
            batch_.Add(CLabelQuadBatch::kOver, text->texture.name, corners, u0, 0, u1, v1);
    }
}

void CLabelDrawer::DrawBillboards() {
    if (batch_.IsEmpty()) return;
    // Billboard corners are eye-space points.
    glPushMatrix();
    // Loads identity because EyePoint already took the corners through the model-view. The pop
    // restores the layer's matrix for the passes that follow.
    glLoadIdentity();
    batch_.Draw();
    glPopMatrix();
}

void CLabelDrawer::DrawPointLabels(const CPOIData& data) {
    data.ForEachPoint([&](const CVString&, const PoiMarkPointElement& label) { AddPointLabel(label); });
    DrawBillboards();
}

void CLabelDrawer::DrawLineIcons(const CPOIData& data) {
    data.ForEachLine([&](const CVString&, const PoiMarkLineElement& label) {
        // Draws road labels with an icon here; those without an icon are names, drawn by
        // DrawLineNames.
        if (!label.iconKey.IsEmpty()) AddLineIcon(label);
    });
    DrawBillboards();
}

void CLabelDrawer::DrawLineNames(const CPOIData& data) {
    data.ForEachLine([&](const CVString&, const PoiMarkLineElement& label) {
        if (label.iconKey.IsEmpty()) AddLineName(label);
    });
    // Draws in the layer's matrix as it stands, because name corners are plane points rather than
    // eye-space points.
    batch_.Draw();
}

}  // namespace _tavin_framework
