// Binary style files: which record an object id is drawn with at a level, the fields of
// each record kind, and the files that are refused.
#include "framework/map/style/StyleFile.h"

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "PackFixtures.h"
#include "framework/map/style/StyleTable.h"

#ifdef PACKGEN_AVAILABLE

using namespace _tavin_framework;
using _tavin_vi::CVString;
using maptest::Bytes;
using packgen::StyleEntry;
using packgen::StyleFileModel;

namespace {

// One mode of the given levels over the given records of kinds 0-5.
StyleFileModel Model(std::vector<std::vector<StyleEntry>> levels, std::vector<std::vector<Bytes>> records) {
    // Records are indexed by kind, so resizing to six lets callers pass fewer kinds and leaves the
    // missing kinds with empty lists; each kind takes its record size from kRecordSizes, which a
    // test can overwrite on the model afterwards.
    StyleFileModel model;
    model.modes.push_back({{10, 20, 30, 255}, std::move(levels)});
    records.resize(6);
    for (size_t k = 0; k < 6; ++k) model.kinds.push_back({packgen::kRecordSizes[k], std::move(records[k])});
    return model;
}

// The parameters are ordered file, scale, dpi, mode so that most calls can stop early, but
// tagStyleFileSettings takes file, mode, dpi, scale, so they are reordered here.
tagStyleFileSettings Settings(int fileIndex = 0, float scale = 1.0f, int dpi = 160, int modeIndex = 0) {
    return {fileIndex, modeIndex, dpi, scale};
}

// A file whose level 1 lists 100 -> [text 1, point 2] and 101 -> [line 3], whose level 2
// lists 100 -> [no record 99, line 3], and whose level 3 is empty.
Bytes LookupFile() {
    packgen::TextRecord text;
    text.size = 10;
    packgen::ImageRecord point;
    point.name = "bank";
    packgen::LineRecord line;
    line.width = 4;
    // The record lists go by kind: index 0 holds the point with key 2, index 1 the line with key
    // 3, index 4 the text with key 1; kinds 2, 3 and 5 stay empty. Level 2 lists key 99, which no
    // record carries.
    return packgen::writeStyleFile(Model({{{100, {1, 2}}, {101, {3}}}, {{100, {99, 3}}}, {}},
                                         {{packgen::encodeRecord(2, 0, point)},
                                          {packgen::encodeRecord(3, line)},
                                          {},
                                          {},
                                          {packgen::encodeRecord(1, text)}}));
}

TEST(StyleFile, FindsTheFirstListedRecordOfTheAskedKind) {
    ASSERT_TRUE(maptest::EngineStarted());
    const Bytes bytes = LookupFile();
    CStyleFile file;
    ASSERT_TRUE(file.Parse(bytes.data(), bytes.size(), Settings()));
    // The empty third level still counts.
    EXPECT_EQ(file.GetLevelCount(), 3);
    // A wantKey of 0 means Find must return null.
    struct Case { uint32_t kind, id; int level; int wantKey; };
    // Levels are numbered from 1, so 0 and 4 fall outside this file's three. Kinds run 0-5, so 6
    // and 0xFFFFFFFF find nothing. 101 + 65536 would read as 101 if cut to 16 bits, but Find does
    // not match it.
    const Case cases[] = {
        {4, 100, 1, 1}, {0, 100, 1, 2}, {1, 100, 1, 0}, {1, 101, 1, 3},
        {1, 100, 2, 3},                  // the key without a record is passed over
        {4, 100, 2, 0}, {1, 100, 3, 0},  // not listed at that level
        {1, 101, 0, 0}, {1, 101, 4, 0},  // no such level
        {1, 101 + 65536, 1, 0},          // ids are 16-bit in the file
        {1, 555, 1, 0}, {6, 101, 1, 0}, {0xFFFFFFFF, 101, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id << " level " << c.level);
        tagStyleRecord* record = file.Find(c.id, c.level, c.kind);
        if (c.wantKey == 0) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->key, c.wantKey);
        EXPECT_EQ(record->kind, c.kind);
        // A second Find hands back the same pointer rather than a newly built record.
        EXPECT_EQ(file.Find(c.id, c.level, c.kind), record);  // parsed once
    }
    // File index 0 puts "MapRes/" before the name and ".png" after it. StyleRecordAs returns null
    // when the record is not of the asked type, as the next line shows.
    EXPECT_EQ(maptest::Ascii(StyleRecordAs<tagImageRes>(file.Find(100, 1, 0))->name), "MapRes/bank.png");
    EXPECT_EQ(StyleRecordAs<LineStyle>(file.Find(100, 1, 0)), nullptr);
    const float* background = file.GetBackground();
    // The background bytes {10, 20, 30, 255} come out divided by 255: 10 gives 10/255, 255 gives
    // 1.
    EXPECT_FLOAT_EQ(background[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(background[3], 1.0f);
}

TEST(StyleFile, UsesTheKeptModeOrModeZero) {
    // The one region record, key 1, is shared by every mode. Only the level lists differ: mode 0
    // lists id 1, mode 1 lists id 2, and mode 2 lists id 3 over two levels.
    StyleFileModel model = Model({{{1, {1}}}}, {{}, {}, {packgen::encodeRecord(1, packgen::RegionRecord{0x11})}});
    model.modes.push_back({{0, 0, 0, 1}, {{{2, {1}}}}});
    model.modes.push_back({{0, 0, 0, 2}, {{{3, {1}}}, {}}});
    const Bytes bytes = packgen::writeStyleFile(model);
    struct Case { int modeIndex; uint32_t id; int levels; };
    // Mode indexes 7 and -1 name no mode, so the file falls back to mode 0, with id 1 and one
    // level.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 2, 1}, Case{2, 3, 2}, Case{7, 1, 1}, Case{-1, 1, 1}}) {
        SCOPED_TRACE(c.modeIndex);
        CStyleFile file;
        ASSERT_TRUE(file.Parse(bytes.data(), bytes.size(), Settings(0, 1.0f, 160, c.modeIndex)));
        EXPECT_EQ(file.GetLevelCount(), c.levels);
        EXPECT_NE(file.Find(c.id, 1, kStyleKindRegion), nullptr);
    }
}

TEST(StyleFile, ReadsEachRecordKindAtItsOffsets) {
    ASSERT_TRUE(maptest::EngineStarted());
    // The last field picks the second texture's extension: 1 gives ".gif" here, and 7 gives none
    // on the next line.
    packgen::LineRecord line{0x11223344, 0x55667788, 0x11, 4, 6, 1, 0, "road", 0, "abcdefghij", 1};
    packgen::LineRecord thin{0, 0, 0, 1, 3, 0, 0, "", 0, "dash", 7};
    packgen::LineRecord wide{0, 0, 0, 200, 240, 0, 0, "", 0, "", 0};
    // The second image field is 0 here and gives ".png"; the icon below has 1 and gets ".gif".
    packgen::ImageRecord shield{"shield", 0, true, {6, -18, 5, 15}, 0};
    packgen::ImageRecord icon{"ties", 1, false, {}, 0xFFEEDDCC};
    // The 150 comes out as a height scale of 1.5 under every setting, so neither scale nor dpi
    // touches it.
    packgen::BuildingRecord building{12, 150, 0xA1, 0xA2, 0xA3};
    packgen::TextRecord text{0xFF102030, 0xFFFFFFFF, 0x80000000, 10, 2};
    // Level 1 lists id 1 with keys 1-6, one record of each kind, so every kind finds its own
    // record. Ids 2 and 3 reach the thin line (key 7) and the wide line (key 8).
    const Bytes bytes = packgen::writeStyleFile(Model(
        {{{1, {1, 2, 3, 4, 5, 6}}, {2, {7}}, {3, {8}}}},
        {{packgen::encodeRecord(2, 0, shield)},
         {packgen::encodeRecord(3, line), packgen::encodeRecord(7, thin), packgen::encodeRecord(8, wide)},
         {packgen::encodeRecord(5, packgen::RegionRecord{0x99})},
         {packgen::encodeRecord(6, building)},
         {packgen::encodeRecord(1, text)},
         {packgen::encodeRecord(4, 5, icon)}}));

    struct Setting {
        int fileIndex;
        float scale;
        int dpi;
        const char* folder;
        int width, casing, wideWidth;
        uint32_t size;
    };
    // File index chooses the folder. Line widths multiply by scale and stop at 255: 4 x 1.5 = 6,
    // and 200 x 2 = 400 becomes 255. Text size 10 becomes 10 x 1.2 x 1.5 = 18 at 180 dpi and 10 x
    // 1.3 x 2 = 26 at 320 dpi.
    for (const Setting& s : {Setting{0, 1.0f, 160, "MapRes/", 4, 6, 200, 12},
                             Setting{1, 2.0f, 320, "TrafficRes/", 8, 12, 255, 26},
                             Setting{2, 1.5f, 180, "SatelliteRes/", 6, 9, 255, 18}}) {
        SCOPED_TRACE(s.folder);
        CStyleFile file;
        ASSERT_TRUE(file.Parse(bytes.data(), bytes.size(), Settings(s.fileIndex, s.scale, s.dpi)));
        auto* l = StyleRecordAs<LineStyle>(file.Find(1, 1, kStyleKindLine));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->casingColour, 0x55667788u);
        EXPECT_EQ(l->colour, 0x11223344u);
        EXPECT_EQ(l->flags, 0x11);
        EXPECT_EQ(l->width, s.width);
        EXPECT_EQ(l->casingWidth, s.casing);
        EXPECT_EQ(l->capEnd, 1);
        EXPECT_EQ(maptest::Ascii(l->textureName), std::string(s.folder) + "road.png");
        EXPECT_EQ(maptest::Ascii(l->secondTextureName), std::string(s.folder) + "abcdefghij.gif");  // fills its field
        auto* t = StyleRecordAs<LineStyle>(file.Find(2, 1, kStyleKindLine));
        EXPECT_EQ(t->width, 1);  // a thin line is never scaled, nor its casing
        EXPECT_EQ(t->casingWidth, 3);
        EXPECT_EQ(maptest::Ascii(t->secondTextureName), std::string(s.folder) + "dash");  // no extension for format 7
        EXPECT_EQ(StyleRecordAs<LineStyle>(file.Find(3, 1, kStyleKindLine))->width, s.wideWidth);

        auto* p = StyleRecordAs<tagImageRes>(file.Find(1, 1, kStyleKindPoint));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(maptest::Ascii(p->name), std::string(s.folder) + "shield.png");
        EXPECT_TRUE(p->stretchable);
        // Insets are signed, so the -18 survives.
        EXPECT_EQ(p->StretchInset(0), 6);
        EXPECT_EQ(p->StretchInset(1), -18);
        EXPECT_EQ(p->StretchInset(3), 15);
        EXPECT_FLOAT_EQ(p->scale, s.scale);
        auto* i = StyleRecordAs<IconStyle>(file.Find(1, 1, kStyleKindIcon));
        EXPECT_EQ(maptest::Ascii(i->name), std::string(s.folder) + "ties.gif");
        EXPECT_EQ(i->Colour(), 0xFFEEDDCCu);
        EXPECT_FALSE(i->stretchable);

        EXPECT_EQ(StyleRecordAs<RegionStyle>(file.Find(1, 1, kStyleKindRegion))->colour, 0x99u);
        auto* b = StyleRecordAs<BuildingStyle>(file.Find(1, 1, kStyleKindBuilding));
        EXPECT_EQ(b->minHeight, 12);
        EXPECT_FLOAT_EQ(b->heightScale, 1.5f);
        EXPECT_EQ(b->outlineColour, 0xA1u);
        EXPECT_EQ(b->roofColour, 0xA2u);
        EXPECT_EQ(b->wallColour, 0xA3u);
        auto* x = StyleRecordAs<TextStyle>(file.Find(1, 1, kStyleKindText));
        EXPECT_EQ(x->textColour, 0xFF102030u);
        EXPECT_EQ(x->haloColour, 0xFFFFFFFFu);
        EXPECT_EQ(x->backgroundColour, 0x80000000u);
        EXPECT_EQ(x->size, s.size);  // size 10: x 1.2 below 181 dpi, x 1.3 from it
        EXPECT_EQ(x->extraBytes[0], 2);
    }
}

TEST(StyleFile, ShortRecordsReadOnlyTheirOwnBytes) {
    ASSERT_TRUE(maptest::EngineStarted());
    packgen::ImageRecord shield{"plate", 0, true, {1, 2, 3, 4}, 0};
    struct Case { uint8_t pointSize, regionSize; bool stretchable; uint32_t insets; };
    // Each record is cut to the given size, and only fields that lie wholly inside it are read.
    // With 27 bytes the stretch flag is gone, so it sits at offset 27. With 28, 30 and 32 bytes
    // none, two and four one-byte insets appear, at offsets 28-31. The insets 1, 2, 3, 4 pack
    // little-endian into 0x04030201. With 3 bytes even the name is lost. A region colour needs at
    // least 6 bytes.
    const Case cases[] = {{32, 11, true, 0x04030201}, {30, 7, true, 0x0201}, {28, 6, true, 0}, {27, 6, false, 0},
                          {3, 2, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pointSize));
        StyleFileModel model = Model({{{1, {1, 2}}}}, {{packgen::encodeRecord(1, 0, shield)}, {},
                                                      {packgen::encodeRecord(2, packgen::RegionRecord{0xABCDEF})}});
        model.kinds[0].recordSize = c.pointSize;
        model.kinds[2].recordSize = c.regionSize;
        const Bytes bytes = packgen::writeStyleFile(model);
        CStyleFile file;
        ASSERT_TRUE(file.Parse(bytes.data(), bytes.size(), Settings()));
        auto* p = StyleRecordAs<tagImageRes>(file.Find(1, 1, kStyleKindPoint));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->stretchable, c.stretchable);
        EXPECT_EQ(p->value, c.insets);
        EXPECT_EQ(maptest::Ascii(p->name), c.pointSize > 3 ? "MapRes/plate.png" : "");
        auto* r = StyleRecordAs<RegionStyle>(file.Find(1, 1, kStyleKindRegion));
        EXPECT_EQ(r->colour, c.regionSize >= 6 ? 0xABCDEFu : 0u);
    }
}

TEST(StyleFile, RefusesFilesThatReachPastTheirEnd) {
    const Bytes good = LookupFile();
    // Offsets from the writer's layout: 72 mode count, 73 mode offset, block: 4 colour
    // bytes, level count, kind table offset, level blocks.
    const uint32_t block = uint32_t(good[73] | good[74] << 8);
    const uint32_t kindTable = uint32_t(good[block + 5] | good[block + 6] << 8);
    struct Case { const char* what; size_t at; std::vector<uint8_t> bytes; size_t cut; };
    const Case cases[] = {
        {"no modes", 72, {0}, 0},
        {"mode block past the end", 73, {0xF0, 0xFF, 0, 0}, 0},
        {"level count past the blocks", block + 4, {200}, 0},
        {"entry count past the end", block + 10, {0xFF, 0xFF}, 0},
        {"kind table past the end", block + 5, {0xFF, 0xFF, 0xFF, 0x7F}, 0},
        {"record count past the end", kindTable + 1, {0xFF, 0x7F}, 0},
        {"record size below 2", kindTable + 3, {1}, 0},
        {"cut in the records", 0, {}, 3},
        {"cut before the mode count", 0, {}, good.size() - 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        // Each case first overwrites bytes at its offset, then cuts bytes off the end. Cutting
        // good.size() - 72 leaves bytes 0-71, so the mode count at 72 is gone.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
        bytes.resize(bytes.size() - c.cut);
        CStyleFile file;
        // A refused file must also report itself unloaded and answer every Find with null.
        EXPECT_FALSE(file.Parse(bytes.data(), bytes.size(), Settings()));
        EXPECT_FALSE(file.IsLoaded());
        EXPECT_EQ(file.Find(101, 1, kStyleKindLine), nullptr);
    }
}

// The table reads the style files of its folder on first use, for the settings of SetMode.
TEST(StyleTable, ReadsStyleFilesWhenFirstAskedAndAgainAfterAFailure) {
    ASSERT_TRUE(maptest::EngineStarted());
    maptest::TempDir dir;
    CStyleTable table;
    EXPECT_EQ(table.GetStyle(101, 1, kStyleKindLine, 0), nullptr);  // no SetMode yet
    // SetMode succeeds on an empty folder, because the files are read only when GetStyle first
    // asks.
    ASSERT_EQ(table.SetMode(dir.Folder(), 160, 0, 1.0f), 1);
    EXPECT_EQ(table.GetStyle(101, 1, kStyleKindLine, 0), nullptr);  // no file yet
    maptest::WriteBytes(dir / "mapstyle.sty", LookupFile());
    maptest::WriteBytes(dir / "street.sty", LookupFile());
    // The earlier failed read is not remembered, so the files written since are read now.
    EXPECT_NE(table.GetStyle(101, 1, kStyleKindLine, 0), nullptr);
    // The last argument selects a style file: 0 and 3 are in range, while 4 and -1 give null.
    EXPECT_NE(table.GetStyle(101, 1, kStyleKindLine, 3), nullptr);
    EXPECT_EQ(table.GetStyle(101, 1, kStyleKindLine, 4), nullptr);
    EXPECT_EQ(table.GetStyle(101, 1, kStyleKindLine, -1), nullptr);
    EXPECT_EQ(table.GetHeaderValue()[4], 102);  // the format number's low byte

    float rgba[4];
    table.GetBackgroundColour(0, rgba);
    // The green byte 20 from Model's background, divided by 255.
    EXPECT_FLOAT_EQ(rgba[1], 20 / 255.0f);
    table.GetBackgroundColour(4, rgba);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2] + rgba[3], 0.0f);
    table.GetBackgroundColour(1, rgba);  // no traffic style file
    EXPECT_EQ(rgba[3], 0.0f);

    // After ClearLevels, GetStyle gives null even though the files remain, until SetMode is called
    // again.
    table.ClearLevels();
    EXPECT_EQ(table.GetStyle(101, 1, kStyleKindLine, 0), nullptr);
    table.SetMode(dir.Folder(), 160, 0, 1.0f);
    EXPECT_NE(table.GetStyle(101, 1, kStyleKindLine, 0), nullptr);
}

}  // namespace

#endif
