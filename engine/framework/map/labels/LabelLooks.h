// What the style engine says about a label, read once per layout: the icon of its point
// style (or the stretchable plate of a shield) and the look of its text; and the sizes
// its text textures will have, measured before they are drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "framework/map/labels/LabelKeys.h"
#include "framework/map/labels/PoiData.h"
#include "framework/map/style/StyleInterface.h"
#include "vi/vos/vbase/VMapSimple.h"

namespace _tavin_framework {

// The two styles of one style id at one level of one style file.
struct tagLabelLook {
    // An icon whose image could be decoded: image.name is its pack entry, its sizes the
    // image's, and the decoded pixels stay for the texture cache.
    bool hasIcon = false;
    tagLabelStyle icon;
    uint32_t iconWidth = 0;
    uint32_t iconHeight = 0;
    tagShieldInsets shield;
    bool hasText = false;
    tagLabelStyle text;  // kText
    int32_t textSize = 0;
    uint32_t textColour = 0;
    uint32_t haloColour = 0;
};

// The looks asked for during one layout (data thread) or one frame (render thread), on
// the thread that made it. Records of the style engine are copied, not kept, so the cache
// may outlive them; Clear it when the styles may have changed.
class CLabelLooks {
public:
    void Reset(IVStyleInterface* style, int styleFileIndex);
    // The look of styleId at level; an empty look (no icon, no text) when the style engine
    // has neither style.
    const tagLabelLook& Get(uint32_t styleId, int level);
    int GetStyleFileIndex() const { return styleFileIndex_; }

private:
    std::unique_ptr<tagLabelLook> Read(uint32_t styleId, int level);

    IVStyleInterface* style_ = nullptr;
    int styleFileIndex_ = 0;
    std::unordered_map<uint64_t, std::unique_ptr<tagLabelLook>> looks_;
};

// Text sizes in logical pixels as the label texture of a text will have them (measured
// with the label font at the size it will be drawn at). One thread's; entries stay until
// the display density changes or there are too many.
class CTextMeasures {
public:
    CTextMeasures();
    // False when the text cannot be measured (no font, empty text).
    bool Get(const _tavin_vi::CVString& textKey, const tagLabelName& text, uint32_t fontSize, uint32_t& width,
             uint32_t& height);

private:
    _tavin_vi::CVMapStringToPtr sizes_{10};
    float density_ = 0;
};

}  // namespace _tavin_framework
