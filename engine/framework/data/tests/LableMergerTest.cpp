#include <gtest/gtest.h>

#include <memory>

#include "DataTestSupport.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/label/BVDTLableMerger.h"

using namespace _tavin_framework;
using datatest::BlockWriter;
using datatest::Bytes;
using datatest::LineLabelRecord;
using datatest::LineRecord;

namespace {

struct Street {
    std::u16string name;
    uint32_t style;
    std::vector<std::pair<uint16_t, uint16_t>> points;
};

// A unit of row 0 (1024 world units, coordinate level 18) at (left, bottom) shown at level
// 18, whose streets are each one arc under one line label.
std::unique_ptr<CBVDBEntiy> StreetUnit(int32_t left, int32_t bottom, const std::vector<Street>& streets,
                                       int level = 18, int coordLevel = 18) {
    datatest::SetSpec arcs{1, {}};
    std::vector<datatest::SetSpec> labels;
    for (const Street& s : streets) {
        arcs.records.push_back(LineRecord(0x80 >> (level - 16), s.points));
        labels.push_back({s.style, {LineLabelRecord(0xFF, 0, s.name, {{0, 0}})}});
    }
    BlockWriter writer({{4, {arcs}}});
    writer.Layers().push_back({5, labels});
    writer.Build();
    for (size_t i = 0; i < streets.size(); ++i)
        writer.Layers()[1].sets[i].records[0] =
            LineLabelRecord(0xFF, 0, streets[i].name, {{writer.RecordOffset(0, i), uint16_t(arcs.records[i].size())}});
    const Bytes block = writer.Build();
    auto entity = std::make_unique<CBVDBEntiy>();
    CBVDBID id;
    id.bound = {left, bottom + (1024 << (18 - coordLevel)), left + (1024 << (18 - coordLevel)), bottom};
    id.baseLevel = 16;
    id.coordLevel = int8_t(coordLevel);
    id.level = int8_t(level);
    entity->SetID(id);
    EXPECT_EQ(entity->Read(block.data(), uint32_t(block.size()), 1000), int(block.size()));
    return entity;
}

// Merged labels of a build: (style, world points) each.
std::vector<std::pair<uint32_t, std::vector<int32_t>>> Merged(CBVDBEntiy& labels) {
    std::vector<std::pair<uint32_t, std::vector<int32_t>>> out;
    if (labels.GetLayerCount() == 0) return out;
    CBVDBGeoLayer* layer = labels.GetLayer(0);
    for (int s = 0; s < layer->GetSetCount(); ++s) {
        auto& objects = layer->GetSet(s)->GetObjects();
        for (int i = 0; i < objects.GetSize(); ++i) {
            auto* m = static_cast<CBVDBGeoMArcLable*>(objects[i]);
            std::vector<int32_t> xy;
            for (int p = 0; p < m->pointCount; ++p) xy.push_back(m->points[3 * p]), xy.push_back(m->points[3 * p + 1]);
            out.push_back({layer->GetSet(s)->GetStyleId(), xy});
        }
    }
    return out;
}

// The merged labels built for level 18 from units of coordinate level 18 (not thinned).
std::vector<std::pair<uint32_t, std::vector<int32_t>>> BuildUnthinned(CBVDTLableMerger& merger) {
    _tavin_vi::CVBuffer scratch;
    CBVDBEntiy labels;
    labels.GetID().level = 18;
    labels.GetID().coordLevel = 18;
    EXPECT_EQ(merger.Build(&labels, scratch), 1);
    return Merged(labels);
}

}  // namespace

TEST(LableMerger, ArcsThatMeetEndToStartBecomeOneLabel) {
    // A street crossing from one unit into the next, and the same name in another style.
    auto west = StreetUnit(0, 0, {{u"长安街", 7, {{0, 100}, {500, 120}, {1024, 130}}}, {u"长安街", 8, {{0, 0}, {5, 5}}}});
    auto east = StreetUnit(1024, 0, {{u"长安街", 7, {{0, 130}, {300, 140}}}, {u"长安街", 8, {{0, 130}, {9, 9}}}});
    CBVDTLableMerger merger;
    ASSERT_EQ(merger.Collect(&east->GetID(), east->FindLabelLayer(5)), 1);
    ASSERT_EQ(merger.Collect(&west->GetID(), west->FindLabelLayer(5)), 1);
    const auto merged = BuildUnthinned(merger);
    ASSERT_EQ(merged.size(), 3u);  // style 7: one chain; style 8: two unlinked arcs
    EXPECT_EQ(merged[0].first, 7u);
    EXPECT_EQ(merged[0].second, (std::vector<int32_t>{0, 100, 500, 120, 1024, 130, 1324, 140}));  // shared point once
    EXPECT_EQ(merged[1].first, 8u);
    EXPECT_EQ(merged[2].first, 8u);
}

TEST(LableMerger, AnArcLinkedBothWaysStopsComparing) {
    // B closes a ring of two with A: it becomes A's previous only (a chain B, A, not a ring),
    // and is compared with no later record, so C, ending where B starts, stays alone.
    auto unit = StreetUnit(0, 0, {{u"桥", 4, {{0, 0}, {100, 50}}},      // A
                                  {u"桥", 4, {{300, 0}, {100, 50}}},    // C
                                  {u"桥", 4, {{100, 50}, {0, 0}}}});    // B
    CBVDTLableMerger merger;
    ASSERT_EQ(merger.Collect(&unit->GetID(), unit->FindLabelLayer(5)), 1);
    const auto merged = BuildUnthinned(merger);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].second, (std::vector<int32_t>{300, 0, 100, 50}));
    EXPECT_EQ(merged[1].second, (std::vector<int32_t>{100, 50, 0, 0, 100, 50}));
}

TEST(LableMerger, RingsHaveNoHeadAndThePoolHoldsEightHundred) {
    // Three arcs closing a ring: every record has a previous one, so nothing is built.
    auto ring = StreetUnit(0, 0, {{u"环路", 3, {{0, 0}, {100, 0}}}, {u"环路", 3, {{100, 0}, {50, 80}}},
                                  {u"环路", 3, {{50, 80}, {0, 0}}}});
    CBVDTLableMerger merger;
    ASSERT_EQ(merger.Collect(&ring->GetID(), ring->FindLabelLayer(5)), 1);
    _tavin_vi::CVBuffer scratch;
    CBVDBEntiy labels;
    EXPECT_EQ(merger.Build(&labels, scratch), 0);
    ASSERT_EQ(labels.GetLayerCount(), 1);  // the empty label layer stays
    EXPECT_EQ(labels.GetLayer(0)->GetLayerType(), 6u);

    // 801 separate arcs: the last is not collected.
    merger.Clear();
    std::vector<Street> many;
    for (int i = 0; i < 267; ++i) many.push_back({u"街", uint32_t(i % 5), {{uint16_t(i), 0}, {uint16_t(i), 1}}});
    std::vector<std::unique_ptr<CBVDBEntiy>> units;
    for (int u = 0; u < 3; ++u) {
        units.push_back(StreetUnit(u * 1024, 0, many));
        EXPECT_EQ(merger.Collect(&units.back()->GetID(), units.back()->FindLabelLayer(5)), 1);
    }
    auto last = StreetUnit(9000, 0, {{u"末", 99, {{0, 0}, {1, 1}}}});
    EXPECT_EQ(merger.Collect(&last->GetID(), last->FindLabelLayer(5)), 1);  // 801st: pool full
    CBVDBEntiy built;
    ASSERT_EQ(merger.Build(&built, scratch), 1);
    size_t count = 0;
    for (const auto& m : Merged(built)) {
        EXPECT_NE(m.first, 99u);
        ++count;
    }
    EXPECT_EQ(count, 800u);
}

TEST(LableMerger, MergedLabelsAreThinnedFromASquaredToleranceOfTwo) {
    // A slightly bent street in a unit of coordinate level 18, built for two levels.
    for (auto [level, wantPoints] : {std::pair{15, 2}, std::pair{18, 3}}) {
        SCOPED_TRACE(level);
        auto unit = StreetUnit(0, 0, {{u"路", 1, {{0, 0}, {500, 3}, {1000, 0}}}}, 16);
        CBVDTLableMerger merger;
        merger.Collect(&unit->GetID(), unit->FindLabelLayer(5));
        _tavin_vi::CVBuffer scratch;
        CBVDBEntiy labels;
        labels.GetID().level = int8_t(level);  // 15: tolerance 8, t2 = 64; 18: t2 = 1, no thinning
        labels.GetID().coordLevel = 18;
        ASSERT_EQ(merger.Build(&labels, scratch), 1);
        EXPECT_EQ(Merged(labels)[0].second.size(), size_t(2 * wantPoints));
    }
}

TEST(LableMerger, HiddenLabelsAreLeftOut) {
    // The label layer's masks show only base + 7 (bit 0); at level 18 nothing is collected.
    auto unit = StreetUnit(0, 0, {{u"路", 1, {{0, 0}, {10, 0}}}});
    CBVDBGeoLayer* layer = unit->FindLabelLayer(5);
    layer->GetSet(0)->GetObjects()[0]->levelMask = 0x01;
    CBVDTLableMerger merger;
    EXPECT_EQ(merger.Collect(&unit->GetID(), layer), 0);
    EXPECT_EQ(merger.Collect(nullptr, layer), 0);
}
