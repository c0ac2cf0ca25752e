// The style engine component on one thread: creation by name, its getters over an opened
// pack and its style files, and the messages it does not take.
#include "framework/map/style/VStyle.h"

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "PackFixtures.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

#ifdef PACKGEN_AVAILABLE

using namespace _tavin_framework;
using _tavin_vi::CVString;
using maptest::BytesOf;

namespace {

const char kDescription[] = R"(
pack version=3
draw background_grid.png 8x8 grid
draw EmptyHeatMap.png 4x4 fill colour=#00000000
draw MapRes/bank.png 6x5 badge
draw location.png 3x3 fill colour=#3385FF
list-image 1 /location.png
list-point 1 image=1 size=3x3
list-line 60 colour=#102030 weight=5
[mapstyle.sty format=102 levels=20 background=#F5F2F0]
line 1001 levels=10-13 colour=#F8B85A casing=#D08A30 width=4 casing-width=6
place 5001 levels=16-20 icon=bank text=#2F3E56 size=9
)";

// When creation fails, the EXPECT records it and the null pointer is returned, so SetUp's
// ASSERT_NE stops the test.
CVStyle* NewStyle() {
    IVInterface* component = nullptr;
    EXPECT_EQ(CVStyle::CreateInstance(CVString(CVStyle::kInterfaceName), &component), 0u);
    return static_cast<CVStyle*>(component);
}

class VStyleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        maptest::WriteFiles(maptest::Generate(kDescription), dir.path());
        style = NewStyle();
        ASSERT_NE(style, nullptr);
    }
    // A count of zero shows the test held the only reference.
    void TearDown() override { EXPECT_EQ(style->Release(), 0); }
    // An ASSERT here leaves only Open, not the calling test, so a failed open still lets the
    // test's later checks run.
    void Open() {
        ASSERT_EQ(style->OpenPack(dir.Folder(), CVString("ResPack.rs")), 1);
        ASSERT_EQ(style->LoadStyles(), 1);
        ASSERT_EQ(style->SetMode(dir.Folder(), 160, 0, 1.0f), 1);
    }
    maptest::TempDir dir;
    CVStyle* style = nullptr;
};

// A reference from QueryInterface on the engine's own interface returns the same pointer and adds
// one, so the first Release leaves 1 and the second 0.
TEST_F(VStyleTest, IsMadeByNameAndAnswersOnlyItsInterface) {
    _tavin_vi::CVComServer::InitComServer();
    ASSERT_EQ(_tavin_vi::CVComServer::RegisterComponent(CVString(CVStyle::kComponentName), CVStyle::CreateInstance),
              0u);
    IVInterface* made = nullptr;
    ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString("tavin_map_style_0"), CVString("tavin_map_style_engine"),
                                                     &made),
              0u);
    ASSERT_NE(made, nullptr);
    IVInterface* again = nullptr;
    EXPECT_EQ(made->QueryInterface(CVString("tavin_map_style_engine"), &again), 0u);
    EXPECT_EQ(again, made);
    EXPECT_EQ(made->QueryInterface(CVString("tavin_map_vmap_control"), &again), _tavin_vi::kVComNoInterface);
    EXPECT_EQ(made->Release(), 1);
    EXPECT_EQ(made->Release(), 0);

    // Set to a non-null value so the check below shows that a refused request clears the out
    // pointer.
    IVInterface* refused = reinterpret_cast<IVInterface*>(&made);
    EXPECT_EQ(CVStyle::CreateInstance(CVString("tavin_map_style_interface"), &refused), _tavin_vi::kVComNoInterface);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(VStyleTest, AnswersNothingBeforeAPackIsOpen) {
    // Preset to ones so a sum of zero proves the call wrote zeros.
    float rgba[4] = {1, 1, 1, 1};
    style->GetBackgroundColour(0, rgba);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2] + rgba[3], 0.0f);
    EXPECT_EQ(style->GetStyle(1001, 10, kStyleKindLine, 0), nullptr);
    EXPECT_EQ(style->GetLineStyle(60), nullptr);
    EXPECT_EQ(style->GetPointImage(1), nullptr);
    tagImageRes grid(CVString("background_grid.png"));
    EXPECT_EQ(style->GetImage(grid), 0);
    uint8_t* bytes = nullptr;
    // Preset to 7 so the zero below shows the call resets it.
    uint32_t length = 7;
    EXPECT_EQ(style->GetEmptyHeatMapImage(&bytes, &length), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);

    struct Size { uint32_t w, h, w2, h2; };
    // Each side rounds up to a power of two on its own: 100 becomes 128, 64 stays 64, 1 stays 1
    // and 0 stays 0.
    for (const Size& s : {Size{1, 1, 1, 1}, Size{100, 64, 128, 64}, Size{0, 0, 0, 0}}) {
        uint32_t w2 = 9, h2 = 9;
        style->GetPowerOfTwoSize(s.w, s.h, &w2, &h2);
        EXPECT_EQ(w2, s.w2);
        EXPECT_EQ(h2, s.h2);
    }
}

TEST_F(VStyleTest, AnswersFromTheOpenedPackAndStyleFiles) {
    Open();
    auto* line = StyleRecordAs<LineStyle>(style->GetStyle(1001, 12, kStyleKindLine, 0));
    ASSERT_NE(line, nullptr);
    // The colour #F8B85A is stored with alpha 0xFF in the top byte and red 0xF8 in the lowest
    // byte.
    EXPECT_EQ(line->colour, 0xFF5AB8F8u);
    EXPECT_EQ(line->width, 4);
    // Level 14 lies outside the record's levels 10 to 13.
    EXPECT_EQ(style->GetStyle(1001, 14, kStyleKindLine, 0), nullptr);
    auto* bank = StyleRecordAs<tagImageRes>(style->GetStyle(5001, 18, kStyleKindPoint, 0));
    ASSERT_NE(bank, nullptr);
    // The badge is 6 x 5, so the texture rounds up to 8 x 8 while width keeps 6.
    ASSERT_EQ(style->GetImage(*bank), 1);  // the table's record now holds the icon's pixels
    EXPECT_EQ(bank->width, 6u);
    EXPECT_EQ(bank->texWidth, 8u);
    EXPECT_EQ(bank->texHeight, 8u);
    // The same pointer again shows the getter hands out the table's own record, which GetImage
    // filled above.
    EXPECT_EQ(style->GetStyle(5001, 18, kStyleKindPoint, 0), bank);

    float rgba[4];
    style->GetBackgroundColour(0, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0xF5 / 255.0f);
    // Asking with 4 gives all zeros, as the getter does before any pack is open.
    style->GetBackgroundColour(4, rgba);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2] + rgba[3], 0.0f);

    EXPECT_EQ(style->GetLineStyle(59), nullptr);
    ASSERT_NE(style->GetLineStyle(60), nullptr);
    EXPECT_EQ(style->GetLineStyle(60)->weight, 5u);
    tagImageRes* point = style->GetPointImage(1);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(style->GetBitmap(*point), 1);
    EXPECT_EQ(point->width, 3u);

    tagImageRes grid(CVString("background_grid.png"));
    ASSERT_EQ(style->GetImage(grid), 1);
    EXPECT_EQ(grid.bitsPerPixel, 24u);  // an opaque image is stored without alpha
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(style->GetEmptyHeatMapImage(&bytes, &length), 1);
    // The buffer starts with the PNG signature, and the caller frees it with CVMem::Deallocate.
    EXPECT_EQ(std::string(bytes, bytes + 4), "\x89PNG");
    _tavin_vi::CVMem::Deallocate(bytes);
    EXPECT_EQ(style->GetSatelliteEmptyImage(&bytes, &length), 0);  // this pack has none

    // ClearLevels drops the style records, and FreeStyles drops the list tables too.
    style->ClearLevels();
    EXPECT_EQ(style->GetStyle(1001, 12, kStyleKindLine, 0), nullptr);
    style->FreeStyles();
    EXPECT_EQ(style->GetLineStyle(60), nullptr);
}

TEST_F(VStyleTest, TakesOnlyStyleUpdatesForItsStateOrFromTheDataEngine) {
    Open();
    style->SetState(1);
    // A download of version 4 with update kind 1 waits in ResPack.rs_svc, and no case below may
    // merge it.
    const auto download = maptest::Pack(4, {{"line.sty", BytesOf(R"([{"id":60,"weight":9}])")}}, 1);
    maptest::WriteBytes(dir / "ResPack.rs_svc", download);
    struct Case { const char* what; uintptr_t sender; uint32_t msgId; int64_t wparam, lparam; };
    // Each case differs in one field from the data engine's notice that starts a reload: sender 0,
    // message 65289, sub-code 13, lparam 0.
    const Case cases[] = {
        {"another sub-code", 0, 65289, 11, 0},
        {"another message", 0, 65290, 13, 0},
        {"another sender", 2, 65289, 13, 0},
        {"the loader's own notice", 1, 65289, 13, 1},
        {"the loader's own notice, as it posts it", 0, 65289, 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(style->Update(reinterpret_cast<void*>(c.sender), c.msgId, c.wparam, c.lparam), 0);
        EXPECT_FALSE(style->IsBusy());
        // The download still lying there shows that nothing was merged and no loader started.
        EXPECT_TRUE(std::filesystem::exists(dir / "ResPack.rs_svc"));  // nothing merged
    }
}

}  // namespace

#endif
