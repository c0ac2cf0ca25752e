// Road bodies drawn as the base map draws them: the city pack's own body texture, filtered
// and blended over what lies under the road.
#include "PackFixtures.h"

#if PACKGEN_AVAILABLE

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "BaseMapTestSupport.h"
#include "GLTestSupport.h"
#include "framework/map/basemap/RibbonDraw.h"
#include "framework/map/basemap/Ribbons.h"
#include "framework/map/style/PackImages.h"
#include "framework/map/style/ResPackReader.h"

namespace {

using namespace _tavin_framework;
using maptest::PixelFrame;

uint8_t Channel(uint32_t rgb, int c) { return uint8_t(rgb >> (16 - 8 * c)); }

// The edges of a road fade into the ground under it: across the road every pixel lies
// between the ground's colour and the road's, channel by channel. A texture whose clear
// pixels are black greys the edges it filters (a river drawn on its own water got two dark
// lines along it, an expressway a dark rim inside its casing).
TEST(RibbonDraw, RoadEdgesFadeIntoTheGroundAndAreNeverDarkerThanEither) {
    maptest::TempDir dir;
    maptest::WriteFiles(maptest::CityFiles(), dir.path());
    CResPackReader pack;
    ASSERT_EQ(pack.Read(maptest::EnginePath(dir / "ResPack.rs")), CResPackReader::kReadOk);
    constexpr int kWidth = 64, kHeight = 32;
    PixelFrame frame;
    ASSERT_TRUE(frame.Open(kWidth, kHeight));
    tagImageRes image{_tavin_vi::CVString("roadhat.png")};
    ASSERT_EQ(DecodePackImage(pack, image), 1);
    unsigned body = 0;
    ASSERT_NE(GLCreateTextureFromMipAtlas(&body, image.texWidth, image.texHeight, image.bitsPerPixel, image.pixels),
              0u);
    maptest::OwnerLayer owner;

    struct Case {
        const char* what;
        uint32_t ground, road;  // 0xRRGGBB
        float width;            // pixels
        float offset;           // of the road's middle from a pixel row's middle
    };
    const Case cases[] = {
        {"a river on its own water", 0xA8CDEB, 0xA8CDEB, 5, 0},
        {"a river two pixels wide", 0xA8CDEB, 0xA8CDEB, 2, 0.3f},
        {"an expressway's body in its casing", 0xD08A30, 0xF8B85A, 8, 0.5f},
        {"a main street's body in its casing", 0xE0B850, 0xFFE08A, 6, 0.25f},
        {"a lane on the land", 0xF5F2F0, 0xFFFFFF, 3, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glClearColor(Channel(c.ground, 0) / 255.0f, Channel(c.ground, 1) / 255.0f, Channel(c.ground, 2) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GridDrawObj object;
        const _VPointS3 line[] = {{-8, 0, 0}, {kWidth + 8, 0, 0}};
        AppendRibbonIndexed(object, line, 2, c.width / 2, false, 0);
        tagDrawKey key;
        key.SetColour(0xFF000000 | uint32_t(Channel(c.road, 2)) << 16 | uint32_t(Channel(c.road, 1)) << 8 |
                      Channel(c.road, 0));
        key.count = uint32_t(object.ribbonIndices.GetSize());
        object.roadKeys.Add(key);
        glPushMatrix();
        glTranslatef(0, kHeight / 2 + c.offset, 0);
        CRibbonDrawer(owner, body, 0).Draw(object, true);
        glPopMatrix();

        const gpu::RgbaImage pixels = frame.Read();
        for (int y = 0; y < kHeight; ++y) {
            const gpu::RgbaPixel p = frame.At(pixels, kWidth / 2, y);
            const uint8_t got[3] = {p.r, p.g, p.b};
            for (int ch = 0; ch < 3; ++ch) {
                SCOPED_TRACE(::testing::Message() << "row " << y << ", channel " << ch);
                EXPECT_GE(got[ch] + 2, std::min(Channel(c.ground, ch), Channel(c.road, ch)));
                EXPECT_LE(got[ch], std::max(Channel(c.ground, ch), Channel(c.road, ch)) + 2);
            }
        }
        // The road is there: its middle is in its own colour.
        const gpu::RgbaPixel middle = frame.At(pixels, kWidth / 2, kHeight / 2);
        EXPECT_NEAR(middle.r, Channel(c.road, 0), 3);
        EXPECT_NEAR(middle.g, Channel(c.road, 1), 3);
        EXPECT_NEAR(middle.b, Channel(c.road, 2), 3);
    }
    GLDeleteTexture(&body);
}

}  // namespace

#endif
