// The layer base: its update rule on a clock the test moves, and its caches of textures
// and vertex buffers with real GL names.
#include "framework/map/layer/BaseLayer.h"

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "LayerTestSupport.h"
#include "MapTestSupport.h"
#include "StyleTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/text/TextRasterizer.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// Level 16 in a 640 x 960 window. Only the centre's x changes between steps, which is what a pan
// looks like.
CMapStatus At(double x) {
    CMapStatus s;
    s.fLevel = 16;
    s.ptCenter = {x, 0};
    s.winRound = CVRect(0, 0, 640, 960);
    return s;
}

TEST(BaseLayerUpdateRule, ReasonsOverTime) {
    ASSERT_TRUE(maptest::EngineStarted());
    // Each step: move the clock, look at the view at x, and expect a reason; the layer's
    // UpdateData clears a reason it acts on (as a real layer does).
    struct Step { uint32_t advanceMs; double x; uint32_t want; };
    struct Rule { const char* name; uint32_t flags, refreshMs; std::vector<Step> steps; };
    // Base map: a pan answers 2 at once. At rest, 100 + 400 = 500 ms still answers 0, and 501 ms
    // answers 4 just once. So a reload needs more than refreshMs. Traffic likewise gives 8 only at
    // 180001 ms.
    const Rule rules[] = {
        {"base map 6 / 500: a pan at once, then once at rest",
         6, 500, {{0, 0, 2}, {100, 0, 0}, {400, 0, 0}, {1, 0, 4}, {1000, 0, 0}, {5000, 0, 0}, {0, 50, 2}, {501, 50, 4}}},
        {"traffic 10 / 180000: a pan, then every period",
         10, 180000, {{0, 0, 2}, {0, 0, 8}, {179999, 0, 0}, {1, 0, 0}, {1, 0, 8}, {0, 30, 2}, {180001, 30, 8}}},
        {"poi 4 / 100: a pan only restarts the timer",
         4, 100, {{0, 0, 0}, {50, 10, 0}, {100, 10, 0}, {1, 10, 4}, {200, 10, 0}}},
        {"ground 0 / 0: never", 0, 0, {{0, 0, 0}, {100000, 99, 0}}},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.name);
        // The clock starts at an arbitrary large tick so that elapsed times never go below zero.
        maptest::ManualTickClock clock(1000000);
        maptest::TestLayer layer;
        layer.SetTickClock(clock);
        layer.SetUpdateRule(rule.flags, rule.refreshMs);
        int i = 0;
        for (const Step& step : rule.steps) {
            SCOPED_TRACE(i++);
            clock.Advance(step.advanceMs);
            EXPECT_EQ(layer.CheckUpdate(At(step.x)), step.want);
            // Clears what the layer would act on, as UpdateData does.
            layer.ClearUpdateState();
        }
    }
}

TEST(BaseLayerUpdateRule, ForcedHiddenAndWaitingStates) {
    ASSERT_TRUE(maptest::EngineStarted());
    maptest::ManualTickClock clock(5000);
    maptest::TestLayer layer;
    layer.SetTickClock(clock);
    layer.SetUpdateRule(6, 500);
    EXPECT_EQ(layer.CheckUpdate(At(0)), 2u);
    // Not acted on yet: the reason stays.
    EXPECT_EQ(layer.CheckUpdate(At(0)), 2u);
    layer.MarkForUpdate();
    // A forced update answers 1 ahead of the pending pan reason 2.
    EXPECT_EQ(layer.CheckUpdate(At(0)), 1u);
    layer.ClearUpdateState();
    // The forced reload restarted the rest timer.
    clock.Advance(501);
    // The 501 ms is counted from the forced reload, not from the first check.
    EXPECT_EQ(layer.CheckUpdate(At(0)), 4u);

    // Hidden: the stored state comes back as it is, even with data waiting.
    layer.MarkForUpdate();
    layer.SetShow(0);
    layer.GetDataControl().Publish();
    // While hidden, the stored forced state 1 is returned even though data is published.
    EXPECT_EQ(layer.CheckUpdate(At(100)), 1u);
    layer.SetShow(1);
    // Shown again with published data waiting, the answer is 16. After ClearReady it falls back to
    // the stored 1.
    EXPECT_EQ(layer.CheckUpdate(At(100)), 16u);
    layer.GetDataControl().ClearReady();
    EXPECT_EQ(layer.CheckUpdate(At(100)), 1u);
}

class BaseLayerCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        // A real 64 x 64 GL surface, so texture and buffer names can be checked with glIsTexture
        // and glIsBuffer.
        ASSERT_TRUE(frame.Open(64, 64));
        SetDisplayDensityScale(1.0f);
        // A 3 x 2 image padded to a 4 x 2 texture at 32 bits: 4 * 2 * 4 = 32 bytes, all set to
        // 200.
        image.width = 3;
        image.height = 2;
        image.texWidth = 4;
        image.texHeight = 2;
        image.bitsPerPixel = 32;
        image.pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(4 * 2 * 4, V_FILE_LINE));
        std::fill(image.pixels, image.pixels + 32, uint8_t(200));
    }

    maptest::PixelFrame frame;
    maptest::TestLayer layer;
    tagImageRes image;
};

TEST_F(BaseLayerCacheTest, TexturesLiveWhileUsedAndGoAtTheSweepAfterTheLastRelease) {
    const CVString key("icon");
    tagTextureRecord* record = layer.AddTextureRef(key, &image);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->width, 3u);
    EXPECT_EQ(record->texWidth, 4u);
    // AddTextureRef only records the texture. Its GL name is made by CreateTexture.
    EXPECT_EQ(record->texture.name, 0u);  // made later, on the render thread
    ASSERT_EQ(layer.AddTextureRef(key, &image), record);
    EXPECT_EQ(record->refs, 2);
    ASSERT_EQ(layer.CreateTexture(key, &image), record);
    const unsigned name = record->texture.name;
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsTexture(name));

    layer.ReleaseTexture(key);
    layer.SweepGLCache();
    EXPECT_EQ(layer.GetTexture(key), record);  // one user left
    EXPECT_TRUE(glIsTexture(name));
    layer.ReleaseTexture(key);
    layer.ReleaseTexture(key);
    // Extra releases stop at 0. The record turns idle and GetTexture hides it, but its GL name
    // stays until the next sweep.
    EXPECT_EQ(record->refs, 0);  // never below 0
    EXPECT_EQ(layer.GetTexture(key), nullptr);
    EXPECT_TRUE(glIsTexture(name));  // drawable until the sweep
    layer.SweepGLCache();
    EXPECT_FALSE(glIsTexture(name));
    // After the sweep the record is gone, so CreateTexture finds nothing to upload.
    EXPECT_EQ(layer.CreateTexture(key, &image), nullptr);  // the record is gone

    // An idle record taken again keeps its GL name.
    record = layer.AddTextureRef(key, &image);
    ASSERT_TRUE(layer.CreateTexture(key, &image));
    const unsigned second = record->texture.name;
    layer.ReleaseTexture(key);
    EXPECT_EQ(layer.AddTextureRef(key, &image), record);
    EXPECT_EQ(record->texture.name, second);
    EXPECT_EQ(record->refs, 1);

    // An empty key or a null image yields no record.
    EXPECT_EQ(layer.AddTextureRef(CVString(), &image), nullptr);
    EXPECT_EQ(layer.AddTextureRef(key, nullptr), nullptr);
}

TEST_F(BaseLayerCacheTest, ReuploadingReplacesTheOldTexture) {
    const CVString key("tile");
    tagTextureRecord* record = layer.AddTextureRef(key, &image);
    ASSERT_TRUE(layer.CreateTexture(key, &image));
    const unsigned first = record->texture.name;
    ASSERT_TRUE(layer.CreateTexture(key, &image));
    EXPECT_NE(record->texture.name, 0u);
    // The first name must be either deleted or reused as the new one.
    EXPECT_FALSE(glIsTexture(first) && first != record->texture.name);
}

TEST_F(BaseLayerCacheTest, VertexBuffersAreSharedByKeyAndSweptByCount) {
    const float vertices[] = {0, 0, 1, 0, 0, 1};
    const CVString key("12_3_4_F3");
    // Six floats, 24 bytes. The same key returns the same GL buffer.
    const uint32_t name = layer.GetOrCreateVertexBuffer(key, vertices, sizeof vertices);
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsBuffer(name));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);  // client arrays of later draws stay client arrays
    EXPECT_EQ(layer.GetOrCreateVertexBuffer(key, vertices, sizeof vertices), name);
    EXPECT_EQ(layer.GetVertexBuffer(key), name);

    layer.ReleaseVertexBuffer(key);
    layer.SweepGLCache();
    EXPECT_TRUE(glIsBuffer(name));
    layer.ReleaseVertexBuffer(key);
    EXPECT_EQ(layer.GetVertexBuffer(key), 0u);
    layer.SweepGLCache();
    EXPECT_FALSE(glIsBuffer(name));

    // A zero size or an empty key creates nothing and returns 0.
    EXPECT_EQ(layer.GetOrCreateVertexBuffer(key, vertices, 0), 0u);
    EXPECT_EQ(layer.GetOrCreateVertexBuffer(CVString(), vertices, sizeof vertices), 0u);
    EXPECT_EQ(layer.GetVertexBuffer(key), 0u);
}

TEST_F(BaseLayerCacheTest, ForgettingTheContextKeepsRecordsAndUsers) {
    const CVString texKey("t"), vboKey("v");
    const float vertices[] = {0, 0, 1, 0, 0, 1};
    tagTextureRecord* record = layer.AddTextureRef(texKey, &image);
    ASSERT_TRUE(layer.CreateTexture(texKey, &image));
    record->texture.charEdges.Add(20);
    const unsigned oldTexture = record->texture.name;
    const uint32_t oldBuffer = layer.GetOrCreateVertexBuffer(vboKey, vertices, sizeof vertices);
    layer.GetOrCreateVertexBuffer(vboKey, vertices, sizeof vertices);

    // Models a lost GL context: names and character edges are cleared, nothing is deleted, and
    // records and their users remain.
    layer.ForgetGLNames();
    EXPECT_EQ(record->texture.name, 0u);
    EXPECT_EQ(record->texture.charEdges.GetSize(), 0);
    EXPECT_TRUE(glIsTexture(oldTexture));  // nothing deleted
    EXPECT_EQ(layer.GetTexture(texKey), record);
    // A new buffer for the forgotten one; its two users and the new one all count.
    const uint32_t renewed = layer.GetOrCreateVertexBuffer(vboKey, vertices, sizeof vertices);
    EXPECT_NE(renewed, 0u);
    for (int i = 0; i < 2; ++i) layer.ReleaseVertexBuffer(vboKey);
    EXPECT_EQ(layer.GetVertexBuffer(vboKey), renewed);
    // The forgotten names were never deleted, so the check deletes them itself.
    glDeleteTextures(1, &oldTexture);
    glDeleteBuffers(1, &oldBuffer);
}

// A style component that loads every named image as a 2 x 2 white square.
class SquareStyle : public maptest::NullStyle {
public:
    // Counts every load. An empty name fails. Pixels are allocated only when missing: 2 x 2 x 4 =
    // 16 bytes.
    int GetImage(tagImageRes& image) override {
        ++loads;
        if (image.name.IsEmpty()) return 0;
        if (!image.pixels) {
            image.pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(16, V_FILE_LINE));
            std::fill(image.pixels, image.pixels + 16, uint8_t(255));
        }
        image.width = image.height = image.texWidth = image.texHeight = 2;
        image.bitsPerPixel = 32;
        return 1;
    }
    int loads = 0;
};

TEST_F(BaseLayerCacheTest, LabelsAreSizedFromTheirTextThenFromTheDrawnTexture) {
    tagLabelStyle style;
    style.fontSize = 20;
    struct Case { const char16_t* text; uint32_t width, height; };
    // At font size 20 each character is 20 wide. A backslash splits lines, and a multi-line label
    // adds 10 each way. Three single-character lines are 20 + 10 = 30 wide and 3 * 20 + 10 = 70
    // tall. "defg" is the widest line at 4 * 20 + 10 = 90.
    const Case cases[] = {
        {u"中关村", 60, 20},
        {u"中关\\村", 50, 50},          // two lines: 2 x 20 + 10 each way
        {u"中\\关\\村", 30, 70},
        {u"a\\bc\\defg", 90, 70},      // every line measured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const CVString key(reinterpret_cast<const unsigned short*>(c.text));
        tagTextureRecord* record = layer.AddLabelTextureRef(key, &style, nullptr);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->width, c.width);
        EXPECT_EQ(record->height, c.height);
        EXPECT_EQ(record->refs, 1);
    }

    // Drawn at twice the density: rasterised at 40 pixels, sizes back in logical pixels.
    SetDisplayDensityScale(2.0f);
    const CVString key("label");
    const CVString text(reinterpret_cast<const unsigned short*>(u"西直门"));
    ASSERT_TRUE(layer.AddLabelTextureRef(key, &style, &text));
    tagTextureRecord* record = layer.CreateLabelTexture(key, &style, &text);
    ASSERT_TRUE(record);
    EXPECT_NE(record->texture.name, 0u);
    CTextBitmap drawn;
    // Renders the same text separately to get the sizes the record must halve.
    ASSERT_TRUE(RenderTextBitmap(text.GetBuffer(), 40, {uint32_t(style.textColour), 0, 0}, 0, drawn));
    EXPECT_EQ(record->width, uint32_t(drawn.textWidth / 2));
    EXPECT_EQ(record->height, uint32_t(drawn.textHeight / 2));
    EXPECT_EQ(record->texWidth, uint32_t(drawn.textureWidth / 2));
    // Taken again while idle with its texture: only the count changes.
    layer.ReleaseTexture(key);
    // Re-taken while idle with its texture, only the count changes. The sizes are not recomputed.
    EXPECT_EQ(layer.AddLabelTextureRef(key, &style, &text), record);
    EXPECT_EQ(record->width, uint32_t(drawn.textWidth / 2));
    SetDisplayDensityScale(1.0f);
}

TEST_F(BaseLayerCacheTest, ImageLabelsComeFromTheStyleComponent) {
    SquareStyle styleComponent;
    layer.SetStyle(&styleComponent);
    tagLabelStyle icon;
    icon.kind = tagLabelStyle::kIcon;
    icon.image.name = CVString("poi_bank.png");
    tagTextureRecord* record = layer.AddLabelTextureRef(CVString("bank"), &icon, nullptr);
    ASSERT_TRUE(record);
    // The width of 2 comes from the style component's square, not from any text.
    EXPECT_EQ(record->width, 2u);
    ASSERT_EQ(layer.CreateLabelTexture(CVString("bank"), &icon, nullptr), record);
    EXPECT_TRUE(glIsTexture(record->texture.name));

    tagLabelStyle unnamed;
    unnamed.kind = tagLabelStyle::kImage;
    // An image label with no name fails, and nothing is cached under its key.
    EXPECT_EQ(layer.AddLabelTextureRef(CVString("none"), &unnamed, nullptr), nullptr);
    EXPECT_EQ(layer.GetTexture(CVString("none")), nullptr);
    tagLabelStyle other;
    other.kind = 7;
    // An unknown kind yields no record.
    EXPECT_EQ(layer.AddLabelTextureRef(CVString("other"), &other, nullptr), nullptr);
}

TEST_F(BaseLayerCacheTest, TheBufferLeavingTheFrontSweepsItsLayer) {
    const CVString key("road");
    ASSERT_TRUE(layer.AddTextureRef(key, &image));
    ASSERT_TRUE(layer.CreateTexture(key, &image));
    const unsigned name = layer.GetTexture(key)->texture.name;
    layer.ReleaseTexture(key);

    layer.GetDataControl().Publish();
    int waiting = 0;
    // The work buffer was published and is drawn now; the old front swept the layer.
    EXPECT_EQ(layer.GetDataControl().AcquireFront(CMapStatus(), &waiting), &layer.buffers[2]);
    EXPECT_EQ(layer.buffers[2].mergedFrom, &layer.buffers[0]);
    EXPECT_EQ(waiting, 0);
    EXPECT_FALSE(glIsTexture(name));
}

}  // namespace
