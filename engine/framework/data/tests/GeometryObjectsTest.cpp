/*
 * Exercises the geometry objects read from map data blocks, through their public methods only. It
 * reads arcs from line records, merges the arc parts of neighbouring units into one
 * world-coordinate label and thins it, and deep-copies entities, layers and sets. It also appends
 * object pointers into label layers, joins entity bounds into a set and reads event labels from
 * JSON. The anonymous helpers build unit ids and feed encoded line records into arcs, so each test
 * only has to state its points. The event-label test needs the engine started first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DataTestSupport.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoEventLable.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "vi/com/util/json/VJson.h"
#include "vi/com/util/md5/MD5.h"

using namespace _tavin_framework;
using _tavin_vi::CVRect;
using datatest::Bytes;
using datatest::LineRecord;

namespace {

// Builds the id of a square unit 8192 units on a side whose lower-left corner is (left, bottom).
// The bound is given as left, top, right, bottom, the same order as the CVRect checked in
// EntitySetsRefuseEmptyBounds, so top is bottom + 8192.
CBVDBID UnitAt(int32_t left, int32_t bottom, int coordLevel) {
    CBVDBID id;
    id.bound = {left, bottom + 8192, left + 8192, bottom};
    id.coordLevel = int8_t(coordLevel);
    return id;
}

// Encodes the points as a line record with mask byte 0x80 and requires Read to consume the whole
// record. A failed ASSERT here only returns from this helper, so the calling test goes on.
void ReadArc(CBVDBGeoBArc& arc, std::vector<std::pair<uint16_t, uint16_t>> points) {
    const Bytes record = LineRecord(0x80, points);
    ASSERT_EQ(arc.Read(record.data(), uint32_t(record.size()), 1000), int(record.size()));
}

}  // namespace

TEST(MergedLabel, PartsBecomeOneWorldLineWithSharedPointsOnce) {
    // Two units of coordinate level 15 (8 world units a local unit), one west of the other,
    // on the negative side of the world.
    const CBVDBID west = UnitAt(-16384, -8192, 15), east = UnitAt(-8192, -8192, 15);
    CBVDBGeoBArc a, b;
    ReadArc(a, {{0, 10}, {1024, 20}});
    ReadArc(b, {{0, 20}, {100, 30}, {200, 31}});
    CBVDBGeoMArcLable label;
    EXPECT_EQ(label.Merge(), 0);  // no parts
    // A null arc is refused with 0 and adds no part; the point count of 4 below shows it left
    // nothing behind.
    EXPECT_EQ(label.AddPart(&west, nullptr), 0);
    ASSERT_EQ(label.AddPart(&west, &a), 1);
    ASSERT_EQ(label.AddPart(&east, &b), 1);
    ASSERT_EQ(label.Merge(), 1);
    ASSERT_EQ(label.pointCount, 4);
    EXPECT_EQ(label.byteSize, 48u);
    // Each point is three values: x, y and 0. At level 15 a local unit is 8 world units. So a's
    // (0,10) becomes (-16384, -8192 + 80) in the west unit, and its (1024,20) becomes (-16384 +
    // 8192, -8192 + 160). b's first point (0,20) in the east unit lands on that same spot, so it
    // appears once: 4 points, 4 × 3 × 4 bytes = 48.
    const int32_t want[] = {-16384, -8192 + 80, 0, -8192, -8192 + 160, 0, -8192 + 800, -8192 + 240, 0,
                            -8192 + 1600, -8192 + 248, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(label.points[i], want[i]) << i;

    // Thinning works in world units: the middle points are within 64 units of the chord.
    _tavin_vi::CVBuffer scratch;
    // The argument is 64 squared, so the tolerance is given as a squared distance; only the two
    // end points survive.
    label.Rarefy(64 * 64, scratch);
    EXPECT_EQ(label.pointCount, 2);
}

TEST(GeometryCopies, SetsLayersAndEntitiesCopyDeeply) {
    // Two layers: type 5 holds a style-9 set with one line label, and type 4 holds a style-8 set
    // with one line of points (3,4) and (5,6).
    datatest::BlockWriter writer({{5, {{9, {datatest::LineLabelRecord(0x80, 1, u"长安街", {{0, 9}})}}}},
                                  {4, {{8, {LineRecord(0x80, {{3, 4}, {5, 6}})}}}}});
    writer.Build();
    // The first Build fixes the layout so that RecordOffset(1, 0), the offset of the line record,
    // is known. The label is then rewritten to refer to that offset and the block is built again.
    writer.Layers()[0].sets[0].records[0] = datatest::LineLabelRecord(0x80, 1, u"长安街", {{writer.RecordOffset(1, 0), 9}});
    const Bytes block = writer.Build();
    auto original = std::make_unique<CBVDBEntiy>();
    ASSERT_EQ(original->Read(block.data(), uint32_t(block.size()), 1000), int(block.size()));

    CBVDBEntiy copy;
    for (int i = 0; i < original->GetLayerCount(); ++i) ASSERT_EQ(copy.AddLayerCopy(*original->GetLayer(i)), 1);
    original.reset();  // the copy owns everything it holds
    ASSERT_EQ(copy.GetLayerCount(), 2);
    auto* label = static_cast<CBVDBGeoBArcLable*>(copy.GetLayer(0)->GetSet(0)->GetObjects()[0]);
    EXPECT_EQ(copy.GetLayer(0)->GetSet(0)->GetStyleId(), 9u);
    ASSERT_EQ(label->GetArcs().GetSize(), 1);
    // Points hold three values each (x, y, 0), so index 3 is the second point's x, 5. The arc is
    // still readable after the original entity is gone.
    EXPECT_EQ(static_cast<CBVDBGeoBArc*>(label->GetArcs()[0])->points[3], 5);

    _tavin_vi::CVArray<CBVDBGeoLayer*> draw;
    EXPECT_EQ(copy.CollectDrawLayers(draw), 1);
    CBVDBGeoObjSet** sets = nullptr;
    EXPECT_EQ(copy.GetLabelSets(5, &sets), 1);
    // No layer of type 3 exists in the copy, so no sets are returned.
    EXPECT_EQ(copy.GetLabelSets(3, &sets), 0);
    EXPECT_EQ(copy.FindLabelLayer(4), nullptr);  // not a label type

    // Merged labels are held by pointer, in the first set of their type and style.
    CBVDBGeoLayer* labels = copy.AddEmptyLayer(6);
    CBVDBGeoMArcLable m1, m2, m3;
    labels->AddMerged(6, 100, &m1);
    labels->AddMerged(6, 200, &m2);
    labels->AddMerged(6, 100, &m3);
    // Styles 100 and 200 give two sets; m3, of style 100, joins m1's set rather than starting a
    // third.
    ASSERT_EQ(labels->GetSetCount(), 2);
    EXPECT_EQ(labels->GetSet(0)->GetObjects().GetSize(), 2);
    EXPECT_EQ(labels->GetSet(0)->GetObjects()[1], &m3);
}

TEST(GeometryReaders, TrafficArcsHaveNoLevelMask) {
    // Pairs from the first byte; a trailing partial pair is left unread.
    const Bytes record = {0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x10, 0x00, 0xAA, 0xBB, 0xCC};
    CBVDBGeoBArc arc;
    arc.levelMask = 0x40;
    // The 11 bytes hold two whole 4-byte points; the 3 bytes left over are not consumed, so the
    // result is 8.
    ASSERT_EQ(arc.ReadWithoutMask(record.data(), uint32_t(record.size())), 8);
    ASSERT_EQ(arc.pointCount, 2);
    // Two points × three 16-bit values × 2 bytes = 12; each point's third value is 0.
    EXPECT_EQ(arc.byteSize, 12u);
    const uint16_t want[] = {1, 2, 0, 0xFFFF, 16, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(arc.points[i], want[i]) << i;
    EXPECT_EQ(arc.levelMask, 0x40);  // no mask byte in this form

    // Below one pair, or no record: nothing, and the old points are gone.
    EXPECT_EQ(arc.ReadWithoutMask(record.data(), 3), 0);
    EXPECT_EQ(arc.pointCount, 0);
    EXPECT_EQ(arc.points, nullptr);
    // A null record is refused even with a nonzero length.
    EXPECT_EQ(arc.ReadWithoutMask(nullptr, 8), 0);
}

TEST(GeometryCopies, PointLabelLayersTakeOtherSetsObjectsByPointer) {
    CBVDBGeoObjSet source;
    source.SetGeoType(4);
    source.SetStyleId(7);
    CBVDBGeoBArc a, b;
    ReadArc(a, {{1, 1}, {2, 2}});
    ReadArc(b, {{3, 3}, {4, 4}});
    ASSERT_EQ(source.AddPointer(&a), 1);
    ASSERT_EQ(source.AddPointer(&b), 1);
    source.GetObjects()[1] = nullptr;  // filtered out: not taken
    // The source now holds a, a null slot and b.
    source.AddPointer(&b);

    CBVDBEntiy entity;
    CBVDBGeoLayer* labels = entity.AddEmptyLayer(3);
    // A type-3 layer takes only the non-null pointers. Having no set yet, it makes one with geo
    // type 3 and the source's style, 7.
    ASSERT_EQ(labels->AppendPointers(source), 1);
    ASSERT_EQ(labels->GetSetCount(), 1);  // a set of point labels made for them
    EXPECT_EQ(labels->GetSet(0)->GetGeoType(), 3u);
    EXPECT_EQ(labels->GetSet(0)->GetStyleId(), 7u);
    source.SetStyleId(9);
    ASSERT_EQ(labels->AppendPointers(source), 1);
    ASSERT_EQ(labels->GetSetCount(), 1);  // later ones join the first set
    const auto& held = labels->GetSet(0)->GetObjects();
    // Each append takes the two non-null entries, a and b, so two appends give 4.
    ASSERT_EQ(held.GetSize(), 4);
    EXPECT_EQ(held[0], &a);
    EXPECT_EQ(held[1], &b);
    EXPECT_EQ(held[3], &b);

    CBVDBGeoLayer* lines = entity.AddEmptyLayer(4);
    // A type-4 layer takes no pointers and makes no set.
    EXPECT_EQ(lines->AppendPointers(source), 0);
    EXPECT_EQ(lines->GetSetCount(), 0);
}

TEST(GeometryCopies, LineLayersAreThoseOfTypesFourAndTwelve) {
    CBVDBEntiy entity;
    for (uint32_t type : {3u, 4u, 7u, 12u, 5u, 4u, 14u}) ASSERT_NE(entity.AddEmptyLayer(type), nullptr);
    CBVDBGeoLayer before;
    _tavin_vi::CVArray<CBVDBGeoLayer*> lines;
    lines.Add(&before);  // appended to, not replaced
    // Types 4 and 12 sit at indices 1, 3 and 5; with the entry already in the array, the returned
    // size is 4, not the 3 added.
    EXPECT_EQ(entity.CollectLineLayers(lines), 4);
    EXPECT_EQ(lines[0], &before);
    EXPECT_EQ(lines[1], entity.GetLayer(1));
    EXPECT_EQ(lines[2], entity.GetLayer(3));
    EXPECT_EQ(lines[3], entity.GetLayer(5));
}

TEST(GeometryCopies, EntitySetsRefuseEmptyBounds) {
    CBVDBEntiySet set;
    CBVDBEntiy empty, a, b;
    a.GetID().bound = {0, 10, 10, 0};
    b.GetID().bound = {-5, 3, 2, -7};
    // The default entity's bound is empty, so Add refuses it and the set stays invalid.
    EXPECT_EQ(set.Add(&empty), 0);
    EXPECT_FALSE(set.IsValid());
    EXPECT_EQ(set.Add(&a), 1);
    EXPECT_EQ(set.Add(&b), 1);
    // The set's bound is the union: left min(0, -5), top max(10, 3), right max(10, 2), bottom
    // min(0, -7).
    EXPECT_EQ(set.GetBound(), (CVRect{-5, 10, 10, -7}));
    EXPECT_EQ(set.GetEntities().GetSize(), 2);
    set.Clear();
    EXPECT_FALSE(set.IsValid());
    EXPECT_EQ(set.GetEntities().GetSize(), 0);
}

TEST(EventLabel, ReadsAnEventAndKeysItByDigest) {
    ASSERT_TRUE(datatest::EngineStarted());
    const char* event =
        R"({"type":"2","title":"road works","des":"lane closed","geo":"1|12958000.5,4825000.4","style":7,)"
        R"("starttime":100,"endtime":200})";
    _tavin_vi::VJson* root = _tavin_vi::VJson_Parse(event);
    ASSERT_NE(root, nullptr);
    CBVDBGeoMEventLable label;
    label.eventNumber = 131;
    ASSERT_EQ(label.ReadJson(root), 0);
    EXPECT_EQ(label.x, 12958001);  // half away from zero
    EXPECT_EQ(label.y, 4825000);
    EXPECT_EQ(label.eventType, 2);
    EXPECT_EQ(label.pointCount, 1);
    // Key: "131_" and the digest of the UTF-16 text form, 31 characters in all.
    const std::u16string form = u"12958001,4825000,1,2,7,100,200road workslane closed";
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(form.data()),
                                  unsigned(form.size() * 2));
    // "131_" is 4 characters, so 27 digest characters make up the 31.
    EXPECT_EQ(std::string(label.key), "131_" + std::string(digest, 27));
    // The prefix is the number as a signed decimal; the digest fills the rest.
    label.eventNumber = 0x80000000u;
    ASSERT_EQ(label.ReadJson(root), 0);
    EXPECT_EQ(std::string(label.key), "-2147483648_" + std::string(digest, 19));
    _tavin_vi::VJson_Delete(root);

    struct Case {
        const char* name;
        const char* json;
    };
    // Each JSON lacks something ReadJson needs: a geo of kind 1, a comma between x and y, a text
    // title, an end time, or an object at the root.
    const Case bad[] = {
        {"geo of another kind", R"({"type":"2","title":"t","des":"d","geo":"2|1,2","style":7,"starttime":1,"endtime":2})"},
        {"geo without a comma", R"({"type":"2","title":"t","des":"d","geo":"1|12","style":7,"starttime":1,"endtime":2})"},
        {"title not text", R"({"type":"2","title":5,"des":"d","geo":"1|1,2","style":7,"starttime":1,"endtime":2})"},
        {"no end time", R"({"type":"2","title":"t","des":"d","geo":"1|1,2","style":7,"starttime":1})"},
        {"not an object", R"([1,2])"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        _tavin_vi::VJson* node = _tavin_vi::VJson_Parse(c.json);
        // The same label is reused; every refusal returns -1 and sets the same error code.
        EXPECT_EQ(label.ReadJson(node), -1);
        EXPECT_EQ(label.errorCode, CBVDBGeoMEventLable::kErrorNotAnEvent);
        _tavin_vi::VJson_Delete(node);
    }
}

TEST(PointLabelLayer, AppendsPointersInOrderOrFromTheLast) {
    // A set body: u16 count, the record lengths, the records.
    std::vector<Bytes> records;
    for (char16_t c : std::u16string(u"甲乙丙")) records.push_back(datatest::PointLabelRecord(0xFF, 1, 2, 3, 0x99, {c}));
    Bytes body;
    datatest::PutU16(body, uint16_t(records.size()));
    for (const Bytes& r : records) datatest::PutU16(body, uint16_t(r.size()));
    for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
    CBVDBGeoObjSet set;
    set.SetGeoType(3);
    // The set body is consumed whole: the count, three lengths and three records.
    ASSERT_EQ(set.Read(body.data(), uint32_t(body.size()), 1000), int(body.size()));
    const auto& objects = set.GetObjects();

    CBVDBGeoLayer layer;
    layer.SetLayerType(3);
    ASSERT_EQ(layer.AppendPointers(set), 1);
    // With the second argument true, the pointers are taken from the last object backwards, into
    // the same set.
    ASSERT_EQ(layer.AppendPointers(set, true), 1);
    ASSERT_EQ(layer.GetSetCount(), 1);
    const auto& held = layer.GetSet(0)->GetObjects();
    ASSERT_EQ(held.GetSize(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(held[i], objects[i]);
        // The reversed append puts objects[2], [1], [0] at indices 3 to 5.
        EXPECT_EQ(held[3 + i], objects[2 - i]);
    }
    CBVDBGeoLayer lines;
    lines.SetLayerType(4);
    // A line layer refuses point labels in either order.
    EXPECT_EQ(lines.AppendPointers(set, true), 0);
}
