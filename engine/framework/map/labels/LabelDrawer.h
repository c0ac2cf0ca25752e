// One pass of the POI label layer's drawing: point labels and icons on roads as
// billboards that face the viewer at a constant pixel size, names glyph by glyph on the
// map plane, the textures that are still missing uploaded within the frame's budget.
#pragma once

#include <cstdint>

#include "framework/map/labels/LabelLooks.h"
#include "framework/map/labels/LabelQuadBatch.h"
#include "framework/map/labels/PoiData.h"

namespace _tavin_framework {

class CBaseLayer;
class CMapCamera;
class IVMapRenderGate;
struct tagTextureRecord;

// Render thread, for one Draw call. The current GL matrix is the layer's (the frame's
// eye transform turned by the status's overlook and rotation).
class CLabelDrawer {
public:
    struct Setup {
        CBaseLayer* cache = nullptr;
        CLabelLooks* looks = nullptr;  // reset to the layer's style file by the caller
        IVMapRenderGate* gate = nullptr;
        const CMapCamera* camera = nullptr;
        const CMapStatus* status = nullptr;
        uint32_t budget = 0;
    };
    explicit CLabelDrawer(const Setup& setup) : setup_(setup) {}

    void DrawPointLabels(const CPOIData& data);
    // Icons and shields on roads.
    void DrawLineIcons(const CPOIData& data);
    // Names along roads.
    void DrawLineNames(const CPOIData& data);
    uint32_t GetUploadCount() const { return uploads_; }

private:
    // The record of a label's texture, uploaded first when it has no GL name yet; null
    // when it is missing, the upload failed or the frame's uploads are used up (another
    // frame is asked for).
    tagTextureRecord* IconTexture(const _tavin_vi::CVString& key, int32_t styleId, int level);
    tagTextureRecord* TextTexture(const _tavin_vi::CVString& key, int32_t styleId, int level,
                                  const _tavin_vi::CVString& name);
    bool MayUpload();
    // The eye-space point of a plane point; what billboards are placed around.
    void EyePoint(double x, double y, float eye[3]) const;
    // A billboard quad of w x h logical pixels centred (dx, dy) from an eye-space point.
    void AddBillboard(CLabelQuadBatch::Layer layer, const tagTextureRecord& texture, const float eye[3], float dx,
                      float dy, float w, float h, float u1, float v1);
    // A shield's plate stretched around a text of w x h, and the text on it.
    void AddShield(const tagTextureRecord& plate, const tagShieldInsets& insets, const tagTextureRecord& text,
                   const float eye[3]);
    void AddPointLabel(const PoiMarkPointElement& label);
    void AddLineIcon(const PoiMarkLineElement& label);
    void AddLineName(const PoiMarkLineElement& label);
    // Draws the billboards gathered, in eye space.
    void DrawBillboards();

    Setup setup_;
    uint32_t uploads_ = 0;
    CLabelQuadBatch batch_;
};

}  // namespace _tavin_framework
