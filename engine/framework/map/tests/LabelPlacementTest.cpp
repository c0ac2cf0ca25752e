// The collision grid, the label area, point placement by direction and the label keys.
#include <gtest/gtest.h>

#include <vector>

#include "MapTestSupport.h"
#include "framework/map/labels/CollisionGrid.h"
#include "framework/map/labels/LabelKeys.h"
#include "framework/map/labels/LayoutContext.h"
#include "framework/map/labels/PointPlacement.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// A grid for a window with the whole window as label area.
struct Grid {
    Grid(int width, int height) {
        EXPECT_TRUE(grid.Prepare(width, height));
        grid.SetArea({0, 0, width, height});
    }
    bool Taken(int x, int y) { return grid.Record().cells[size_t(y) * grid.Record().stride + size_t(x)] != 0; }
    CCollisionGrid grid;
};

TEST(CollisionGrid, HoldsOneByteAPixelWithAnExtraColumnAndRow) {
    CCollisionGrid grid;
    ASSERT_TRUE(grid.Prepare(640, 480));
    EXPECT_EQ(grid.Record().stride, 641u);
    EXPECT_EQ(grid.Record().rows, 481u);
    grid.SetArea({0, 0, 640, 480});
    ASSERT_TRUE(grid.ClaimBox(10, 10, 20, 20));
    // Prepared again at the same size: every cell freed.
    ASSERT_TRUE(grid.Prepare(640, 480));
    EXPECT_TRUE(grid.IsFree({0, 0, 641, 481}));
}

// Screens whose label area is larger than 786432 pixels keep labels 20 pixels apart.
TEST(CollisionGrid, OnlyAreasLargerThan786432PixelsKeepTheWideMargin) {
    struct Case { int width, height; bool wide; };
    const Case cases[] = {{1024, 768, false}, {1024, 769, true}, {640, 960, false}, {1242, 2208, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Grid g(c.width, c.height);
        CVRect claimed;
        ASSERT_TRUE(g.grid.ClaimBox(300.7f, 300.2f, 400.9f, 340.5f, &claimed));
        EXPECT_EQ(claimed, CVRect(300, 300, 400, 340));  // truncated to whole pixels
        const int marked = c.wide ? 24 : 4;
        EXPECT_TRUE(g.Taken(300 - marked, 300 - marked));
        EXPECT_TRUE(g.Taken(400 + marked - 1, 340 + marked - 1));
        EXPECT_FALSE(g.Taken(300 - marked - 1, 320));
        EXPECT_FALSE(g.Taken(400 + marked, 320));
        // A box 10 pixels to the right of the first fits only without the wide margin.
        EXPECT_EQ(g.grid.ClaimBox(410, 300, 450, 340), !c.wide);
        // 44 pixels away it fits on both.
        EXPECT_TRUE(g.grid.ClaimBox(500, 300, 540, 340));
    }
}

TEST(CollisionGrid, BoxesAreHeldToTheLabelArea) {
    Grid g(200, 100);
    g.grid.SetArea({0, 25, 200, 100});
    EXPECT_FALSE(g.grid.ClaimBox(10, 0, 50, 20));  // wholly in the cut-off band
    CVRect claimed;
    ASSERT_TRUE(g.grid.ClaimBox(10, 15, 50, 35, &claimed));
    EXPECT_EQ(claimed, CVRect(10, 25, 50, 35));
    EXPECT_FALSE(g.Taken(10, 24));  // marks stop at the area too
    EXPECT_FALSE(g.grid.ClaimBox(-50, 40, -10, 60));
}

// A label is drawn whole or not at all: a box reaching past any edge of the window by any part
// of a pixel is refused, one that meets the edges is claimed.
TEST(CollisionGrid, BoxesMustLieWholeWithinTheWindow) {
    struct Case { float left, top, right, bottom; bool claimed; };
    const Case cases[] = {{190, 60, 260, 80, false}, {-0.5f, 60, 30, 80, false}, {100, -0.25f, 130, 20, false},
                          {100, 90, 130, 100.5f, false}, {170, 40, 200.1f, 50, false}, {0, 0, 30, 20, true},
                          {170, 80, 200, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom);
        Grid g(200, 100);
        EXPECT_EQ(g.grid.ClaimBox(c.left, c.top, c.right, c.bottom), c.claimed);
        EXPECT_EQ(g.grid.IsFree({0, 0, 201, 101}), !c.claimed);
    }
}

TEST(CollisionGrid, GlyphRunsNeedTheirGrowthFreeAndMarkTwiceIt) {
    Grid g(300, 300);
    CVRect claimed;
    ASSERT_TRUE(g.grid.ClaimGrown({100, 100, 150, 110}, 5, &claimed));
    EXPECT_EQ(claimed, CVRect(95, 95, 155, 115));
    EXPECT_TRUE(g.Taken(90, 90));
    EXPECT_FALSE(g.Taken(89, 100));
    EXPECT_FALSE(g.grid.ClaimGrown({160, 100, 200, 110}, 5));  // its growth meets the marks
    EXPECT_TRUE(g.grid.ClaimGrown({170, 100, 200, 110}, 5));
}

TEST(LabelArea, ATiltedMapLeavesItsHorizonBandFree) {
    const CVRect window(0, 0, 640, 960);
    EXPECT_EQ(LabelArea(window, 0), window);
    EXPECT_EQ(LabelArea(window, -60).top, 240);  // a quarter of the height
    EXPECT_EQ(LabelArea(window, -60).bottom, 960);
    EXPECT_EQ(LabelArea(window, -45).top, 140);
}

tagPointLabelSizes IconAndText(float iconSide, float textWidth, float textHeight) {
    tagPointLabelSizes sizes;
    sizes.hasIcon = sizes.hasText = true;
    sizes.iconWidth = sizes.iconHeight = iconSide;
    sizes.textWidth = textWidth;
    sizes.textHeight = textHeight;
    return sizes;
}

TEST(PointPlacement, TextSitsOnItsSideHalfTheIconAway) {
    const tagPointLabelSizes sizes = IconAndText(20, 60, 12);
    struct Case { uint32_t direction; tagLabelRect text; };
    const Case cases[] = {
        {kLabelTextBelow, {70, 110, 130, 122}},
        {kLabelTextRight, {110, 94, 170, 106}},
        {kLabelTextAbove, {70, 78, 130, 90}},
        {kLabelTextLeft, {30, 94, 90, 106}},
        {kLabelTextCentred, {70, 94, 130, 106}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const tagLabelRect r = TextBox(100, 100, 1.0f, sizes, c.direction);
        EXPECT_FLOAT_EQ(r.left, c.text.left);
        EXPECT_FLOAT_EQ(r.top, c.text.top);
        EXPECT_FLOAT_EQ(r.right, c.text.right);
        EXPECT_FLOAT_EQ(r.bottom, c.text.bottom);
    }
    // A wide icon keeps the text as far as it is drawn: half its larger side.
    tagPointLabelSizes wide = sizes;
    wide.iconWidth = 40;
    EXPECT_FLOAT_EQ(TextBox(100, 100, 1.0f, wide, kLabelTextRight).left, 120);
    // Twice the scale, twice the sizes and distances.
    EXPECT_FLOAT_EQ(TextBox(100, 100, 2.0f, sizes, kLabelTextBelow).bottom, 144);
}

TEST(PointPlacement, DirectionsAreTriedAsAskedThenBelowAboveRightLeft) {
    // Icon 20 x 20 at (100, 100); text 60 x 12 on its side, 10 pixels from the anchor.
    const tagPointLabelSizes sizes = IconAndText(20, 60, 12);
    const CVRect belowTaken(70, 112, 130, 130), aboveTaken(70, 70, 130, 88);
    const CVRect rightTaken(150, 95, 160, 105), leftTaken(40, 95, 50, 105);
    struct Case {
        uint32_t asked;
        std::vector<CVRect> taken;  // before the label comes
        bool placed;
        uint32_t side;
    };
    const Case cases[] = {
        {kLabelTextRight, {}, true, kLabelTextRight},
        {kLabelTextRight, {rightTaken}, true, kLabelTextBelow},  // the asked side is taken
        {kLabelTextAutomatic, {}, true, kLabelTextBelow},
        {kLabelTextAutomatic, {belowTaken}, true, kLabelTextAbove},
        {kLabelTextAutomatic, {belowTaken, aboveTaken}, true, kLabelTextRight},
        {kLabelTextAutomatic, {belowTaken, aboveTaken, rightTaken}, true, kLabelTextLeft},
        {kLabelTextAutomatic, {belowTaken, aboveTaken, rightTaken, leftTaken}, false, 0},
        {kLabelTextCentred, {}, true, kLabelTextCentred},
        {kLabelTextCentred, {{65, 95, 75, 105}}, false, 0},  // no other side is tried
        {kLabelNoDirection, {}, false, 0},
        {6, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked << ", " << c.taken.size() << " taken");
        Grid g(400, 300);
        for (const CVRect& r : c.taken) g.grid.Mark(r);
        uint32_t direction = c.asked;
        EXPECT_EQ(PlacePointLabel(g.grid, 100, 100, 1.0f, sizes, direction, nullptr), c.placed);
        if (c.placed) {
            EXPECT_EQ(direction, c.side);
        }
    }
}

TEST(PointPlacement, ATextOrAnIconAloneIsCentredAndAShieldClaimsItsPlate) {
    Grid g(400, 300);
    tagPointLabelSizes text;
    text.hasText = true;
    text.textWidth = 40;
    text.textHeight = 10;
    uint32_t direction = kLabelNoDirection;  // no direction is needed without an icon
    CVRect claimed;
    ASSERT_TRUE(PlacePointLabel(g.grid, 100, 100, 1.0f, text, direction, &claimed));
    EXPECT_EQ(claimed, CVRect(80, 95, 120, 105));

    tagPointLabelSizes icon;
    icon.hasIcon = true;
    icon.iconWidth = icon.iconHeight = 16;
    ASSERT_TRUE(PlacePointLabel(g.grid, 200, 100, 1.0f, icon, direction, &claimed));
    EXPECT_EQ(claimed, CVRect(192, 92, 208, 108));

    tagPointLabelSizes shield = IconAndText(24, 40, 10);
    shield.iconHeight = 20;
    shield.shield = {true, 6, 18, 5, 15};
    ASSERT_TRUE(PlacePointLabel(g.grid, 300, 200, 1.0f, shield, direction, &claimed));
    EXPECT_EQ(claimed, CVRect(274, 190, 326, 210));  // (40 + 6 + 6) x (10 + 5 + 5)

    tagPointLabelSizes nothing;
    EXPECT_FALSE(PlacePointLabel(g.grid, 50, 250, 1.0f, nothing, direction, nullptr));
}

TEST(LabelKeys, AreFormattedWithTheNameAtTheEnd) {
    ASSERT_TRUE(maptest::EngineStarted());
    const std::u16string name = u"明都银行";
    const tagLabelName n{reinterpret_cast<const unsigned short*>(name.data()), int(name.size())};
    EXPECT_EQ(MakePointLabelKey(12959744, -5, 2, n), CVString("12959744_-5_2") + NameText(n));
    EXPECT_EQ(MakeTextKey(5001, 0, 10, 0xFF563E2F, 0xFFFFFFFF, n), CVString("5001_0_10_-11125201_-1") + NameText(n));
    EXPECT_EQ(MakeLineLabelKey(4002, 18, 0, n), CVString("4002_18_0") + NameText(n));
    const uint16_t record[4] = {u'路', u'口', 0, u'x'};
    EXPECT_EQ(NameOfRecord(record, 4).length, 2);
    const uint16_t full[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(NameOfRecord(full, 3).length, 3);
}

}  // namespace
