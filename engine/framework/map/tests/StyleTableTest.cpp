// The style table's pack side: installing a waiting update, the JSON style lists, and the
// images decoded from the pack.
#include "framework/map/style/StyleTable.h"

#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "MapTestSupport.h"
#include "PackFixtures.h"
#include "framework/map/style/PackImages.h"

#ifdef PACKGEN_AVAILABLE

using namespace _tavin_framework;
using _tavin_vi::CVString;
using maptest::Bytes;
using maptest::BytesOf;

namespace {

// The second point leaves out srcID and keeps 7 from the item before. The third has no id, and
// GetPointImage(3) reaches it.
const char kPoints[] = R"([{"id":1,"srcID":7,"width":32,"height":30},{"id":2,"height":8},{"srcID":9}])";
// The second line leaves out g, b and weight, and keeps them from the first. The third has no id
// and is reached as 62, yet its own id field stays 61.
const char kLines[] = R"([{"id":60,"r":255,"g":128,"b":1,"weight":4,"opacity":0.5,"dashstyle":2},)"
                      R"({"id":61,"r":300,"opacity":7},{"endcap":1,"opacity":-1}])";
// Id 9 appears twice, and the later "/b.png" is the one kept.
const char kImages[] = R"([{"id":7,"src":"/location.png"},{"id":9,"src":"xbank.png"},{"id":9,"src":"/b.png"}])";

std::vector<packgen::PackEntry> Lists(const char* points = kPoints, const char* lines = kLines,
                                      const char* images = kImages) {
    return {{"point.sty", BytesOf(points)}, {"line.sty", BytesOf(lines)}, {"imgres.cfg", BytesOf(images)}};
}

// One table and folder serve a whole test; each Open overwrites ResPack.rs and reopens it with the
// same table.
class StyleTableTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(maptest::EngineStarted()); }
    int Open(const Bytes& pack) {
        maptest::WriteBytes(dir / "ResPack.rs", pack);
        return table.OpenPack(dir.Folder(), CVString("ResPack.rs"));
    }
    maptest::TempDir dir;
    CStyleTable table;
};

TEST_F(StyleTableTest, ReadsTheJsonListsKeepingValuesAnItemLeavesOut) {
    // The first argument of Pack is the version that GetPack().GetVersion() reports.
    ASSERT_EQ(Open(maptest::Pack(1, Lists())), 1);
    ASSERT_EQ(table.LoadStyles(), 1);

    tagImageRes* first = table.GetPointImage(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(maptest::Ascii(first->name), "location.png");  // the "src" without its first character
    EXPECT_EQ(table.GetPointImage(2), first);       // srcID kept from the item before
    EXPECT_EQ(maptest::Ascii(table.GetPointImage(3)->name), "b.png");  // a later item took id 9
    EXPECT_EQ(table.GetPointImage(0), nullptr);
    EXPECT_EQ(table.GetPointImage(4), nullptr);

    EXPECT_EQ(table.GetLineStyle(59), nullptr);
    const tagLineStyle* line = table.GetLineStyle(60);
    ASSERT_NE(line, nullptr);
    // From high byte to low: alpha 0x7F (trunc of 127.5), blue 0x01, green 0x80, red 0xFF.
    EXPECT_EQ(line->colour, 0x7F0180FFu);  // alpha = trunc(0.5 x 255)
    EXPECT_EQ(line->weight, 4u);
    EXPECT_EQ(line->dashstyle, 2u);
    const tagLineStyle* second = table.GetLineStyle(61);
    // 300 & 0xFF = 0x2C.
    EXPECT_EQ(second->colour, 0xFF01802Cu);  // red 300 keeps its low byte; opacity above 1 is opaque
    EXPECT_EQ(second->weight, 4u);
    const tagLineStyle* third = table.GetLineStyle(62);
    EXPECT_EQ(third->id, 61u);
    EXPECT_EQ(third->endcap, 1u);
    EXPECT_EQ(third->colour >> 24, 0u);
    EXPECT_EQ(table.GetLineStyle(63), nullptr);

    table.FreeStyles();
    EXPECT_EQ(table.GetPointImage(1), nullptr);
    EXPECT_EQ(table.GetLineStyle(60), nullptr);
}

TEST_F(StyleTableTest, AMissingOrMalformedListFailsTheLoad) {
    // The lists read before the failure stay (images come last, so no point has its image).
    struct Case { const char* what; std::vector<packgen::PackEntry> entries; bool linesKept; };
    // The lists are read points, then lines, then images. An empty point.sty or a broken line.sty
    // leaves no lines, while a failure in imgres.cfg keeps them.
    const Case cases[] = {
        {"no imgres.cfg", {{"point.sty", BytesOf("[]")}, {"line.sty", BytesOf(kLines)}}, true},
        {"empty point.sty", Lists(""), false},
        {"line.sty not JSON", Lists(kPoints, "[{"), false},
        {"imgres.cfg not an array", Lists(kPoints, kLines, R"({"id":1})"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Open(maptest::Pack(1, c.entries)), 1);
        EXPECT_EQ(table.LoadStyles(), 0);
        EXPECT_EQ(table.GetPointImage(1), nullptr);
        EXPECT_EQ(table.GetLineStyle(60) != nullptr, c.linesKept);
    }
    ASSERT_EQ(Open(maptest::Pack(1, Lists("[]", "[]", "[]"))), 1);
    EXPECT_EQ(table.LoadStyles(), 1);  // empty lists are lists
}

TEST_F(StyleTableTest, InstallsAWaitingUpdateThatReadsAndDropsOneThatDoesNot) {
    const Bytes installed = maptest::Pack(1, Lists());
    const Bytes update = maptest::Pack(2, Lists("[]"));
    struct Case { const char* what; Bytes waiting; bool download; uint32_t wantVersion; };
    // A waiting ResPack.rs_new that reads is installed. A damaged one is dropped. While
    // ResPack.rs_svc is present, version 1 stays, yet the waiting file is still removed.
    const Case cases[] = {
        {"an update", update, false, 2},
        {"a damaged update", BytesOf("RS damaged"), false, 1},
        {"an update with a download still to merge", update, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        maptest::WriteBytes(dir / "ResPack.rs_new", c.waiting);
        if (c.download) maptest::WriteBytes(dir / "ResPack.rs_svc", update);
        ASSERT_EQ(Open(installed), 1);
        EXPECT_EQ(table.GetPack().GetVersion(), c.wantVersion);
        EXPECT_FALSE(std::filesystem::exists(dir / "ResPack.rs_new"));
        // Removing the download keeps the next case from seeing it.
        std::filesystem::remove(dir / "ResPack.rs_svc");
    }
    // With no ResPack.rs_new in the folder, OpenNewPack returns 0.
    EXPECT_EQ(table.OpenNewPack(dir.Folder()), 0);
    maptest::WriteBytes(dir / "ResPack.rs_new", update);
    EXPECT_EQ(table.OpenNewPack(dir.Folder()), 1);
    EXPECT_EQ(table.GetPack().GetVersion(), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir / "ResPack.rs_new"));  // read, not installed
    // With the installed pack gone, the only readable pack left is the waiting update.
    std::filesystem::remove(dir / "ResPack.rs");
    EXPECT_EQ(table.OpenPack(dir.Folder(), CVString("no such pack")), 1);  // the update installed under it
    // The update was consumed by the previous open, so nothing is left to install.
    EXPECT_EQ(table.OpenPack(dir.Folder(), CVString("no such pack either")), 0);
}

// Every pixel byte holds its index plus 1, cut to 8 bits, so the placement of each byte can be
// checked after padding.
Bytes Png(int width, int height, int colorType) {
    const int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    vitest::PngImage image{width, height, colorType, 8, Bytes(size_t(width * height * channels))};
    for (size_t i = 0; i < image.rows.size(); ++i) image.rows[i] = uint8_t(i + 1);
    return vitest::EncodePng(image);
}

TEST(PackImages, PadsImagesToPowersOfTwo) {
    ASSERT_TRUE(maptest::EngineStarted());
    struct Size { uint32_t in, out; };
    // 0 stays 0, and 0x80000001 gives 0 because no 32-bit power of two lies above it.
    for (const Size& s : {Size{1, 1}, Size{5, 8}, Size{64, 64}, Size{100, 128}, Size{0, 0}, Size{0x80000001, 0}})
        EXPECT_EQ(PowerOfTwo(s.in), s.out) << s.in;

    maptest::TempDir dir;
    maptest::WriteBytes(dir / "pack", maptest::Pack(1, {{"odd.png", Png(5, 3, PNG_COLOR_TYPE_RGB)},
                                                        {"even.png", Png(4, 2, PNG_COLOR_TYPE_RGBA)},
                                                        {"wide.png", Png(4097, 1, PNG_COLOR_TYPE_RGB)},
                                                        {"broken.png", BytesOf("\x89PNG not really")}}));
    CResPackReader pack;
    ASSERT_EQ(pack.Read(maptest::EnginePath(dir / "pack")), 0);

    tagImageRes odd(CVString("odd.png"));
    ASSERT_EQ(DecodePackImage(pack, odd), 1);
    EXPECT_EQ(odd.width, 5u);
    EXPECT_EQ(odd.height, 3u);
    EXPECT_EQ(odd.texWidth, 8u);
    EXPECT_EQ(odd.texHeight, 4u);
    EXPECT_EQ(odd.bitsPerPixel, 24u);
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t x = 0; x < 8 * 3; ++x) {
            // The 5 x 3 RGB image has 15 bytes per row and is padded to 8 x 4, with 24 bytes per
            // row. Inside the image, byte (row, x) is row x 15 + x + 1, so row 1, x 0 is 16. The
            // padding is zero.
            const uint8_t want = row < 3 && x < 15 ? uint8_t(row * 15 + x + 1) : 0;
            ASSERT_EQ(odd.pixels[row * 24 + x], want) << row << "," << x;
        }
    uint8_t* const kept = odd.pixels;
    EXPECT_EQ(DecodePackImage(pack, odd), 1);  // held already: nothing decoded again
    EXPECT_EQ(odd.pixels, kept);

    tagImageRes even(CVString("even.png"));
    ASSERT_EQ(DecodePackImage(pack, even), 1);
    EXPECT_EQ(even.texWidth, 4u);
    EXPECT_EQ(even.bitsPerPixel, 32u);
    // The 4 x 2 RGBA image is already a power of two, so its 32 bytes are unpadded and the last
    // one holds 32.
    EXPECT_EQ(even.pixels[31], 32);

    for (const char* name : {"wide.png", "broken.png", "absent.png"}) {
        tagImageRes image{CVString(name)};
        // Each failure leaves the image empty: no pixels and a width of 0.
        EXPECT_EQ(DecodePackImage(pack, image), 0) << name;
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
    }

    tagImageRes bitmap(CVString("odd.png"));
    // DecodePackBitmap fills in only the size, leaving texWidth at 0 and pixels null, and it
    // succeeds again when called a second time.
    ASSERT_EQ(DecodePackBitmap(pack, bitmap), 1);
    EXPECT_EQ(bitmap.width, 5u);
    EXPECT_EQ(bitmap.height, 3u);
    EXPECT_EQ(bitmap.texWidth, 0u);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(DecodePackBitmap(pack, bitmap), 1);
    tagImageRes brokenBitmap(CVString("broken.png"));
    EXPECT_EQ(DecodePackBitmap(pack, brokenBitmap), 0);
}

}  // namespace

#endif
