// Ground overlays: images taken from bundles (straight colour, padded to powers of two),
// add, update and remove by id, and where stretched and pinned overlays land on screen.
#include "framework/map/ground/GroundLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "GLTestSupport.h"
#include "LayerTestSupport.h"
#include "MapTestSupport.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

constexpr int kOverlayFrameSide = 256;
const gpu::RgbaPixel kRed{255, 0, 0, 255};
const gpu::RgbaPixel kBlue{0, 0, 255, 255};
const gpu::RgbaPixel kNothing{0, 0, 0, 0};

// w x h pixels in a block of the engine's allocator, as the map view hands them over.
uint8_t* Pixels(int w, int h, const std::vector<uint8_t>& rgba) {
    auto* p = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(w * h * 4), V_FILE_LINE));
    for (int i = 0; i < w * h * 4; ++i) p[i] = rgba[size_t(i) % rgba.size()];
    return p;
}

// Rows of red over rows of blue, opaque.
uint8_t* RedOverBlue(int w, int h) {
    auto* p = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(w * h * 4), V_FILE_LINE));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p + (y * w + x) * 4;
            const bool top = y < h / 2;
            q[0] = top ? 255 : 0;
            q[1] = 0;
            q[2] = top ? 0 : 255;
            q[3] = 255;
        }
    return p;
}

CVBundle Overlay(int id, int64_t index, uint8_t* pixels, int w, int h) {
    CVBundle b;
    b.SetInt(CVString("id"), id);
    b.SetInt(CVString("imgindex"), int(index));
    b.SetHandle(CVString("imgdata"), reinterpret_cast<unsigned long>(pixels));
    b.SetInt(CVString("w"), w);
    b.SetInt(CVString("h"), h);
    return b;
}

class GroundLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        layer = _tavin_vi::VNew<CGroundLayer>(V_FILE_LINE);
        IVInterface* out = nullptr;
        ASSERT_EQ(layer->QueryInterface(CVString(CGroundLayer::kInterfaceName), &out), 0u);
        layer->SetMapControl(&gate);
    }
    void TearDown() override { layer->Release(); }

    // The view at level over the plane point (1000, 1000), its centre in the middle of the frame.
    gpu::RgbaImage Frame(float level) {
        CMapStatus status;
        status.fLevel = level;
        status.ptCenter = {1000, 1000};
        layer->MarkForUpdate();
        EXPECT_EQ(layer->UpdateData(status), 1);
        frame.Clear();
        glPushMatrix();
        glTranslatef(kOverlayFrameSide / 2.0f, kOverlayFrameSide / 2.0f, 0);
        layer->Draw(status, 0);
        glPopMatrix();
        return frame.Read();
    }

    maptest::PixelFrame frame;
    maptest::CountingGate gate;
    CGroundLayer* layer = nullptr;
};

TEST_F(GroundLayerTest, ImagesBecomeStraightColourPaddedToPowersOfTwo) {
    layer->AddGroundData(Overlay(1, 11, Pixels(2, 1, {100, 50, 25, 128, 7, 8, 9, 0}), 2, 1));
    const tagImageRes* straight = layer->GetImage(11);
    ASSERT_NE(straight, nullptr);
    const uint8_t want[] = {199, 99, 49, 128, 7, 8, 9, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(straight->pixels[i], want[i]) << i;
    // A colour beyond its alpha (not a premultiplied pixel) stays within 8 bits.
    layer->AddGroundData(Overlay(2, 12, Pixels(1, 1, {200, 0, 0, 100}), 1, 1));
    EXPECT_EQ(layer->GetImage(12)->pixels[0], 255);

    layer->AddGroundData(Overlay(3, 13, RedOverBlue(100, 60), 100, 60));
    const tagImageRes* padded = layer->GetImage(13);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->texWidth, 128u);
    EXPECT_EQ(padded->texHeight, 64u);
    EXPECT_EQ(padded->width, 100u);
    EXPECT_EQ(padded->bitsPerPixel, 32u);
    EXPECT_EQ(padded->pixels[(59 * 128 + 99) * 4 + 2], 255);  // the image's last pixel, blue
    EXPECT_EQ(padded->pixels[(59 * 128 + 100) * 4 + 3], 0);   // padding to its right
    EXPECT_EQ(padded->pixels[(60 * 128) * 4 + 3], 0);         // and below
}

TEST_F(GroundLayerTest, OverlaysAreFoundByIdAndShareAnImageIndex) {
    layer->AddGroundData(Overlay(1, 5, Pixels(1, 1, {1, 2, 3, 255}), 1, 1));
    // The same image index again: its pixels are freed, the first image stays and is shared.
    layer->AddGroundData(Overlay(2, 5, Pixels(1, 1, {9, 9, 9, 255}), 1, 1));
    EXPECT_EQ(layer->GetOverlayCount(), 2);
    EXPECT_EQ(layer->GetImage(5)->pixels[0], 1);

    CVBundle missing;
    missing.SetInt(CVString("id"), 99);
    EXPECT_EQ(layer->RemoveGroundData(missing), 0);
    EXPECT_EQ(layer->UpdateGroundData(missing), 0);
    EXPECT_EQ(layer->GetOverlayCount(), 2);

    // Removing one of the two keeps the image the other shows.
    CVBundle first;
    first.SetInt(CVString("id"), 1);
    EXPECT_EQ(layer->RemoveGroundData(first), 1);
    ASSERT_NE(layer->GetImage(5), nullptr);
    CVBundle second;
    second.SetInt(CVString("id"), 2);
    EXPECT_EQ(layer->RemoveGroundData(second), 1);
    EXPECT_EQ(layer->GetImage(5), nullptr);
    EXPECT_EQ(layer->GetOverlayCount(), 0);
}

TEST_F(GroundLayerTest, AStretchedOverlayCoversItsRectangleWithTheWholeImage) {
    ASSERT_TRUE(frame.Open(kOverlayFrameSide, kOverlayFrameSide));
    CVBundle b = Overlay(1, 7, RedOverBlue(100, 60), 100, 60);
    b.SetDouble(CVString("x"), 1000 - 50);
    b.SetDouble(CVString("y"), 1000 - 30);
    b.SetDouble(CVString("distancex"), 100);
    b.SetDouble(CVString("distancey"), 60);
    layer->AddGroundData(b);
    const gpu::RgbaImage image = Frame(18);  // a plane unit is a pixel
    // Anchored at (78, 98) from the lower-left corner, 100 x 60 pixels: red above, blue
    // below, no padding showing at its right or top.
    EXPECT_EQ(frame.At(image, 80, 155), kRed);
    EXPECT_EQ(frame.At(image, 175, 155), kRed);
    EXPECT_EQ(frame.At(image, 80, 100), kBlue);
    EXPECT_EQ(frame.At(image, 175, 100), kBlue);
    EXPECT_EQ(frame.At(image, 76, 120), kNothing);
    EXPECT_EQ(frame.At(image, 180, 120), kNothing);
    EXPECT_EQ(frame.At(image, 120, 160), kNothing);
    EXPECT_EQ(frame.At(image, 120, 96), kNothing);
    // At level 17 it covers half as many pixels around the same centre.
    const gpu::RgbaImage half = Frame(17);
    EXPECT_EQ(frame.At(half, 104, 140), kRed);
    EXPECT_EQ(frame.At(half, 150, 115), kBlue);
    EXPECT_EQ(frame.At(half, 101, 120), kNothing);
}

TEST_F(GroundLayerTest, APinnedOverlayKeepsItsPixelSizeAtItsLevelAndScalesAwayFromIt) {
    ASSERT_TRUE(frame.Open(kOverlayFrameSide, kOverlayFrameSide));
    CVBundle b = Overlay(1, 8, RedOverBlue(100, 60), 100, 60);
    b.SetDouble(CVString("x"), 1000 - 90);
    b.SetDouble(CVString("y"), 1000 - 50);
    b.SetBool(CVString("center"), 1);
    b.SetInt(CVString("level"), 17);
    layer->AddGroundData(b);
    struct Case {
        float level;
        int left, bottom, width, height;
    };
    // The anchor stays on its plane point; the picture is 2^(level - 17) times its size.
    for (const Case c : {Case{18, 38, 78, 200, 120}, Case{17, 83, 103, 100, 60}, Case{16, 105, 115, 50, 30}}) {
        SCOPED_TRACE(c.level);
        const gpu::RgbaImage image = Frame(c.level);
        EXPECT_EQ(frame.At(image, c.left + 2, c.bottom + c.height - 3), kRed);
        EXPECT_EQ(frame.At(image, c.left + c.width - 3, c.bottom + 2), kBlue);
        EXPECT_EQ(frame.At(image, c.left - 2, c.bottom + 5), kNothing);
        EXPECT_EQ(frame.At(image, c.left + c.width + 1, c.bottom + 5), kNothing);
        EXPECT_EQ(frame.At(image, c.left + 5, c.bottom + c.height + 1), kNothing);
    }
}

TEST_F(GroundLayerTest, AnUpdateReplacesTheImageInPlaceAndKeepsTheRectangle) {
    ASSERT_TRUE(frame.Open(kOverlayFrameSide, kOverlayFrameSide));
    for (int id : {1, 2}) {
        CVBundle b = Overlay(id, id, Pixels(4, 4, {255, 0, 0, 255}), 4, 4);
        b.SetDouble(CVString("x"), 1000 - 40 + 60 * (id - 1));
        b.SetDouble(CVString("y"), 1000 - 10);
        b.SetDouble(CVString("distancex"), 20);
        b.SetDouble(CVString("distancey"), 20);
        layer->AddGroundData(b);
    }
    EXPECT_EQ(frame.At(Frame(18), 98, 128), kRed);
    CVBundle update = Overlay(1, 1, Pixels(4, 4, {0, 0, 255, 255}), 4, 4);
    update.SetDouble(CVString("x"), 1000 - 40.7);
    update.SetDouble(CVString("y"), 1000 - 10);
    EXPECT_EQ(layer->UpdateGroundData(update), 1);
    EXPECT_EQ(layer->GetOverlayCount(), 2);
    const gpu::RgbaImage image = Frame(18);
    EXPECT_EQ(frame.At(image, 98, 128), kBlue);    // the first, in its new colour, 20 units wide
    EXPECT_EQ(frame.At(image, 158, 128), kRed);    // the second unchanged
    EXPECT_EQ(layer->GetImage(1)->pixels[2], 255);
}

}  // namespace
