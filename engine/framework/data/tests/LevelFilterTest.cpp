#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "EntityFingerprint.h"
#include "framework/data/common/BVDataMode.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/data/geo/BVDBLevelMask.h"

using namespace _tavin_framework;
using datatest::BlockWriter;
using datatest::Bytes;
using datatest::LineRecord;

namespace {

// Reads the block as a unit of that base level and coordinate level.
void ReadUnit(CBVDBEntiy& entity, const Bytes& block, int baseLevel, int coordLevel) {
    CBVDBID id;
    id.baseLevel = int8_t(baseLevel);
    id.coordLevel = int8_t(coordLevel);
    entity.SetID(id);
    ASSERT_EQ(entity.Read(block.data(), uint32_t(block.size()), 1000), int(block.size()));
}

std::string Describe(const CBVDBGeoObj& object) {
    std::ostringstream out;
    datatest::DescribeObject(out, object);
    return out.str();
}

}  // namespace

TEST(LevelFilter, MaskBitsFollowTheBaseLevel) {
    struct Case {
        int level, base;
        uint32_t wantLowByte;
    };
    const Case cases[] = {
        {14, 10, 0x08},  // bit 3
        {16, 16, 0x80},  // the base level is bit 7
        {23, 16, 0x01},  // base + 7 is bit 0
        {24, 16, 0x00},  // past the band: no bit of the low byte
        {9, 10, 0x00},   // below the band: the count wraps modulo 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << "/" << c.base);
        EXPECT_EQ(BVDBLevelMask(c.level, c.base) & 0xFF, c.wantLowByte);
    }
    EXPECT_EQ(BVDBDeepZoomMask(12), 1u);
    EXPECT_EQ(BVDBSquaredTolerance(15, 18), 64);
    EXPECT_EQ(BVDBSquaredTolerance(18, 18), 1);
    EXPECT_EQ(BVDBSquaredTolerance(19, 18), 0);
}

TEST(LevelFilter, DropsObjectsOfOtherLevelsAndThinsTheRest) {
    // Three collinear points: thinned at a squared tolerance of at least 1 only.
    const Bytes straight = LineRecord(0x08, {{0, 0}, {5, 0}, {10, 0}});
    BlockWriter writer({{4, {{1, {straight, LineRecord(0x04, {{0, 0}, {1, 1}})}}}}});
    CBVDBEntiy entity;
    ReadUnit(entity, writer.Build(), 10, 15);
    _tavin_vi::CVBuffer scratch;
    entity.LevelFilter(14, scratch);  // bit 3; tolerance 2 (squared 4)
    auto& objects = entity.GetLayer(0)->GetSet(0)->GetObjects();
    ASSERT_EQ(objects.GetSize(), 2);
    ASSERT_NE(objects[0], nullptr);
    EXPECT_EQ(static_cast<CBVDBGeoBArc*>(objects[0])->pointCount, 2);
    EXPECT_EQ(objects[1], nullptr);  // bit 2 only: filtered, still owned by the set

    // At level 20 with base 12 nothing carries bit -1 (mod 32): the mask falls back to bit 0.
    BlockWriter deep({{4, {{1, {LineRecord(0x01, {{0, 0}, {5, 0}, {10, 0}}), LineRecord(0x80, {{0, 0}, {1, 1}})}}}}});
    CBVDBEntiy zoomed;
    ReadUnit(zoomed, deep.Build(), 12, 18);
    zoomed.LevelFilter(20, scratch);
    auto& kept = zoomed.GetLayer(0)->GetSet(0)->GetObjects();
    ASSERT_NE(kept[0], nullptr);
    EXPECT_EQ(kept[1], nullptr);
    EXPECT_EQ(static_cast<CBVDBGeoBArc*>(kept[0])->pointCount, 3);  // finer than the data: no thinning
}

TEST(LevelFilter, PointLabelsSortByPriorityWithoutTheFilteredOnes) {
    BVSetDataMode(1);
    std::vector<Bytes> records;
    const uint16_t priorities[] = {3, 9, 1, 9, 5};
    for (int i = 0; i < 5; ++i)
        records.push_back(datatest::PointLabelRecord(i == 2 ? 0x01 : 0x80, uint32_t(i), 0, priorities[i], 0x08, u"点"));
    BlockWriter writer({{3, {{1, records}}}});
    CBVDBEntiy entity;
    ReadUnit(entity, writer.Build(), 16, 18);
    _tavin_vi::CVBuffer scratch;
    entity.LevelFilter(16, scratch);
    entity.SortPointLabels();
    auto& labels = entity.GetLayer(0)->GetSet(0)->GetObjects();
    ASSERT_EQ(labels.GetSize(), 4);
    std::vector<int> order;
    for (int i = 0; i < labels.GetSize(); ++i) order.push_back(static_cast<CBVDBGeoMPointLable*>(labels[i])->priority);
    EXPECT_EQ(order, (std::vector<int>{9, 9, 5, 3}));
}

TEST(LevelFilter, WhatALevelShowsIsWhatFilteringAWholeCopyLeavesWithOnlyTheThinnedCopied) {
    // Bits 3 and 2 of base 10 (levels 14 and 15); bit 0 is what level 20 falls back to with
    // base 12, and nothing of base 10 carries bit 7 - 20 + 10. Lines, a region and a line
    // label (whose arcs thin) at coordinate level 15: thinned below level 16.
    BlockWriter writer({{4, {{1, {LineRecord(0x08, {{0, 0}, {5, 0}, {10, 0}}), LineRecord(0x04, {{0, 0}, {1, 1}})}},
                             {2, {LineRecord(0x01, {{0, 0}, {3, 0}, {9, 1}, {12, 0}})}}}},
                        {7, {{3, {LineRecord(0x0C, {{0, 0}, {4, 4}, {8, 0}}),
                                  LineRecord(0x0D, {{0, 0}, {6, 0}, {12, 0}, {12, 9}, {0, 9}})}}}},
                        {5, {{4, {datatest::LineLabelRecord(0x0F, 1, u"路", {{0, 13}})}}}}});
    writer.Build();
    writer.Layers()[2].sets[0].records[0] = datatest::LineLabelRecord(0x0F, 1, u"路", {{writer.RecordOffset(2, 0), 13}});
    const Bytes block = writer.Build();
    for (int baseLevel : {10, 12}) {
        for (int level : {12, 14, 15, 20}) {
            SCOPED_TRACE(testing::Message() << "base " << baseLevel << ", level " << level);
            CBVDBEntiy source;
            ReadUnit(source, block, baseLevel, 15);
            const std::string before = datatest::Fingerprint(source);
            _tavin_vi::CVArray<CBVDBGeoLayer*> layers;
            for (int i = 0; i < source.GetLayerCount(); ++i) layers.Add(source.GetLayer(i));
            _tavin_vi::CVBuffer scratch;
            CBVDBEntiy filtered, shown;
            filtered.SetID(source.GetID());
            shown.SetID(source.GetID());
            for (int i = 0; i < layers.GetSize(); ++i) ASSERT_EQ(filtered.AddLayerCopy(*layers[i]), 1);
            filtered.LevelFilter(level, scratch);
            shown.AddLayersShownAt(layers, level, scratch);
            EXPECT_EQ(datatest::Fingerprint(shown), datatest::Fingerprint(filtered));
            ASSERT_EQ(shown.GetLayerCount(), filtered.GetLayerCount());
            for (int l = 0; l < shown.GetLayerCount(); ++l) {
                ASSERT_EQ(shown.GetLayer(l)->GetSetCount(), filtered.GetLayer(l)->GetSetCount());
                for (int s = 0; s < shown.GetLayer(l)->GetSetCount(); ++s) {
                    const auto& want = filtered.GetLayer(l)->GetSet(s)->GetObjects();
                    const auto& got = shown.GetLayer(l)->GetSet(s)->GetObjects();
                    const auto& original = source.GetLayer(l)->GetSet(s)->GetObjects();
                    ASSERT_EQ(got.GetSize(), want.GetSize());
                    for (int o = 0; o < got.GetSize(); ++o) {
                        SCOPED_TRACE(testing::Message() << l << "/" << s << "/" << o);
                        ASSERT_EQ(got[o] == nullptr, want[o] == nullptr);
                        if (!got[o]) continue;
                        // Lines and regions are the source's own when the level leaves them as
                        // they are (labels are copied wherever they may thin).
                        if (got[o]->geoType == kBVGeoArcLable) continue;
                        const bool unchanged = Describe(*want[o]) == Describe(*original[o]);
                        EXPECT_EQ(got[o] == original[o], unchanged);
                    }
                }
            }
            shown.Clear();  // lets go of its copies only
            EXPECT_EQ(datatest::Fingerprint(source), before);
        }
    }
}
