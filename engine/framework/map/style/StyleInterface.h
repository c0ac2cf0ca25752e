// What the layer framework asks of the style component: the label style record it hands
// to the label-texture operations, and the loading of a named image into it.
#pragma once

#include <cstdint>

#include "framework/map/style/ImageRes.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// How a label looks: drawn text, or an image named by the style. Filled by the caller
// and, for images, by the style component's GetImage.
struct tagLabelStyle {
    static constexpr uint32_t kText = 4;
    static constexpr uint32_t kImage = 0;
    static constexpr uint32_t kIcon = 5;

    uint32_t kind = kText;
    // Packed with red in the lowest byte, then green, blue and alpha.
    uint32_t textColour = 0xFF000000;
    uint32_t haloColour = 0;
    uint32_t backgroundColour = 0;
    uint8_t fontSize = 0;   // points; the texture is drawn at points x the density scale
    uint8_t haloWidth = 0;  // non-zero: a halo in the halo colour
    _tavin_vi::CVString imageName;
    tagImageRes image;
};

// The style component. Its operations are called from the data and render threads; it
// guards itself.
class IVStyleInterface : public IVInterface {
public:
    // Loads the image named by style into style.image (power-of-two pixels); non-zero
    // when it holds pixels afterwards.
    virtual int GetImage(tagLabelStyle& style) = 0;

protected:
    ~IVStyleInterface() = default;
};

}  // namespace _tavin_framework
