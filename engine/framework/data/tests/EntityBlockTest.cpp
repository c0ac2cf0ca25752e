/*
 * These tests run CBVDBEntiy::Read on blocks laid out by BlockWriter and check the result. Read
 * returns the number of bytes it used, which equals the block size on success, and 0 on failure,
 * after which no layers are left. The cases cover which layer types a block may hold and how each
 * record kind is read: regions closed, point labels ranked and filtered by the data mode, line
 * labels bound to arc records by byte offset, and images decoded. Damaged blocks are checked too,
 * against an entity that held a good block just before.
 */
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "framework/data/common/BVDataMode.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoImage.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/data/geo/BVDBGeoRegion.h"

using namespace _tavin_framework;
using datatest::ArcRef;
using datatest::BlockWriter;
using datatest::Bytes;
using datatest::LineLabelRecord;
using datatest::LineRecord;
using datatest::PointLabelRecord;

namespace {

// Passes label version 1000. Point labels need at least this, and the same block read with 999
// fails.
int ReadBlock(CBVDBEntiy& entity, const Bytes& block) {
    return entity.Read(block.data(), uint32_t(block.size()), 1000);
}

// Assumes the layer exists and has at least one set.
CBVDBGeoObjSet* FirstSet(CBVDBEntiy& entity, int layer) { return entity.GetLayer(layer)->GetSet(0); }

// Reads at most max units and stops at the first zero, so a terminated text gives only its
// characters.
std::u16string Text(const uint16_t* units, size_t max) {
    std::u16string s;
    for (size_t i = 0; i < max && units[i]; ++i) s += char16_t(units[i]);
    return s;
}

}  // namespace

TEST(EntityBlock, SmallestBlocksAndEmptySets) {
    CBVDBEntiy entity;
    const Bytes empty{0};
    // The one-byte block {0} declares no layers. The 1 returned is that block's whole length.
    EXPECT_EQ(ReadBlock(entity, empty), 1);  // no layers: a valid, empty entity
    EXPECT_EQ(entity.GetLayerCount(), 0);

    // A layer with set count 0 has no sets; a set body of two zero bytes is an empty set.
    BlockWriter writer({{4, {}}, {7, {{21, {}}}}});
    const Bytes block = writer.Build();
    // Success returns the block's length, not 1.
    ASSERT_EQ(ReadBlock(entity, block), int(block.size()));
    ASSERT_EQ(entity.GetLayerCount(), 2);
    EXPECT_EQ(entity.GetLayer(0)->GetSetCount(), 0);
    ASSERT_EQ(entity.GetLayer(1)->GetSetCount(), 1);
    EXPECT_EQ(FirstSet(entity, 1)->GetStyleId(), 21u);
    EXPECT_EQ(FirstSet(entity, 1)->GetObjects().GetSize(), 0);
}

TEST(EntityBlock, LayerTypesOutsideTheBlockTypesFailTheBlock) {
    // -1 goes out as the byte 0xFF, because BlockWriter stores the type as int8. Only 3, 4, 5, 7,
    // 8, 9, 12 and 13 are accepted.
    for (int type : {3, 4, 5, 7, 8, 9, 12, 13, 2, 6, 10, 11, 14, -1}) {
        SCOPED_TRACE(type);
        BlockWriter writer({{type, {}}});
        CBVDBEntiy entity;
        const bool accepted = type == 3 || type == 4 || type == 5 || type == 7 || type == 8 || type == 9 ||
                              type == 12 || type == 13;
        // A refused type fails the whole block, leaving no layer behind.
        EXPECT_EQ(ReadBlock(entity, writer.Build()) != 0, accepted);
        EXPECT_EQ(entity.GetLayerCount(), accepted ? 1 : 0);
    }
}

// Layer 8's record is a u16 height of 35 followed by a line record with mask 0x40. That line
// record lists three of the ring's points and does not repeat the first.
TEST(EntityBlock, RegionsAreClosedOnce) {
    BlockWriter writer({{7, {{1, {LineRecord(0x80, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
                                  LineRecord(0x80, {{0, 0}, {10, 0}, {10, 10}})}}}},
                        {8, {{2, {[] {
                                 Bytes r;
                                 datatest::PutU16(r, 35);
                                 const Bytes ring = LineRecord(0x40, {{1, 1}, {5, 1}, {5, 5}});
                                 r.insert(r.end(), ring.begin(), ring.end());
                                 return r;
                             }()}}}}});
    CBVDBEntiy entity;
    const Bytes block = writer.Build();
    ASSERT_EQ(ReadBlock(entity, block), int(block.size()));
    auto& regions = FirstSet(entity, 0)->GetObjects();
    ASSERT_EQ(regions.GetSize(), 2);
    EXPECT_EQ(static_cast<CBVDBGeoBRegion2D*>(regions[0])->pointCount, 4);  // already closed
    EXPECT_EQ(static_cast<CBVDBGeoBRegion2D*>(regions[1])->pointCount, 4);  // first point appended
    auto* building = static_cast<CBVDBGeoBRegion3D*>(FirstSet(entity, 1)->GetObjects()[0]);
    EXPECT_EQ(building->geoType, kBVGeoRegion3D);
    EXPECT_EQ(building->height, 35);
    EXPECT_EQ(building->levelMask, 0x40);
    ASSERT_EQ(building->pointCount, 4);
    // Points are stored as x, y, z triples. Index 2 is the first point's z, and indexes 9 and 10
    // are x and y of the fourth point, 3 × 3 = 9.
    EXPECT_EQ(building->points[2], 35);   // z of every point is the height
    EXPECT_EQ(building->points[9], 1);    // closing point = first point
    EXPECT_EQ(building->points[10], 1);
}

TEST(EntityBlock, PointLabelsTakeTheirRankFromTheDataModesNibble) {
    const std::u16string longName = u"一二三四五六七八九十一二三四五六七八九十一二三";  // 23 units = 46 bytes
    // The checks below pair nibble 0xC with rank 4 in mode 1 and nibble 9 with rank 1 in mode 2.
    // In each mode, a label is listed only when the nibble used has bit 3 set.
    BlockWriter writer({{3, {{501, {PointLabelRecord(0xFF, 100, 200, 5, 0x9C, u"银行"),  // low 0xC, high 0x9
                                    PointLabelRecord(0xFF, 1, 2, 9, 0x04, u"医院"),     // low 4: no bit 3
                                    PointLabelRecord(0xFF, 3, 4, 1, 0x0A, longName)}}}}});
    const Bytes block = writer.Build();
    // The data mode is process-wide, and BVSetDataMode below changes it. This guard puts back the
    // value held before the test.
    const datatest::ScopedDataMode dataMode;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        BVSetDataMode(mode);
        CBVDBEntiy entity;
        ASSERT_EQ(ReadBlock(entity, block), int(block.size()));
        auto& labels = FirstSet(entity, 0)->GetObjects();
        if (mode == 1) {
            ASSERT_EQ(labels.GetSize(), 2);  // the label without bit 3 is read but not listed
            EXPECT_EQ(static_cast<CBVDBGeoMPointLable*>(labels[0])->rank, 4);
            auto* named = static_cast<CBVDBGeoMPointLable*>(labels[1]);
            EXPECT_EQ(Text(named->text, 23), longName.substr(0, 22));  // 44 bytes and a terminator
            EXPECT_EQ(named->text[22], 0);
        } else {
            // Mode 2 reads the high nibbles: 9 for the first label, 0 for the second and third.
            // Only 9 has bit 3, so a single label is listed.
            ASSERT_EQ(labels.GetSize(), 1);  // high nibbles 9, 0, 0: only the first has bit 3
            auto* label = static_cast<CBVDBGeoMPointLable*>(labels[0]);
            EXPECT_EQ(label->rank, 1);
            EXPECT_EQ(label->x, 100u);
            EXPECT_EQ(label->y, 200u);
            EXPECT_EQ(label->valueA, 11u);
            EXPECT_EQ(label->styleId, 501u);  // copied from the set
            EXPECT_EQ(label->labelVersion, 1000);
            EXPECT_EQ(Text(label->text, 23), u"银行");
        }
    }
    // Fixes mode 1 so that the version check below does not depend on the mode the loop left
    // behind.
    BVSetDataMode(1);
    CBVDBEntiy entity;
    EXPECT_EQ(entity.Read(block.data(), uint32_t(block.size()), 999), 0);  // labels need version 1000
}

TEST(EntityBlock, LineLabelsResolveTheirArcsAnywhereInTheBlock) {
    // 24 units take 48 bytes. The label keeps 23 units, 46 bytes.
    const std::u16string longName(24, u'路');  // 48 text bytes: 46 kept
    // A mask byte and then the points (1, 2, 30) and (4, 5, 40): 1 + 12 = 13 bytes. That is the
    // length the 3-D label's reference gives.
    Bytes arc3d{0x80};
    for (uint16_t v : {1, 2, 30, 4, 5, 40}) datatest::PutU16(arc3d, v);
    // Each 2-D line record is 1 + 2 × 4 = 9 bytes, which is the length the references below give.
    BlockWriter writer({{4, {{301, {LineRecord(0x80, {{0, 0}, {100, 0}}), LineRecord(0x80, {{100, 0}, {100, 90}})}}}},
                        {12, {{302, {arc3d}}}},
                        {5, {{401, {LineLabelRecord(0x80, 7, longName, {{0, 9}, {0, 9}})}}}},
                        {13, {{402, {LineLabelRecord(0x80, 8, u"高架", {{0, 13}})}}}}});
    // This first Build only fixes the record offsets. The placeholder references point at 0 but
    // have the same sizes, so a second Build puts every record at the same place.
    writer.Build();
    // Point the references at the arc records now that their offsets are known.
    writer.Layers()[2].sets[0].records[0] =
        LineLabelRecord(0x80, 7, longName, {{writer.RecordOffset(0, 0), 9}, {writer.RecordOffset(0, 1), 9}});
    writer.Layers()[3].sets[0].records[0] = LineLabelRecord(0x80, 8, u"高架", {{writer.RecordOffset(1, 0), 13}});
    const Bytes block = writer.Build();

    CBVDBEntiy entity;
    ASSERT_EQ(ReadBlock(entity, block), int(block.size()));
    auto* label = static_cast<CBVDBGeoBArcLable*>(FirstSet(entity, 2)->GetObjects()[0]);
    EXPECT_EQ(Text(label->text, 23), longName.substr(0, 23));
    EXPECT_EQ(label->value, 7);
    ASSERT_EQ(label->GetArcs().GetSize(), 2);
    EXPECT_EQ(label->references, nullptr);  // dropped once resolved
    auto* second = static_cast<CBVDBGeoBArc*>(label->GetArcs()[1]);
    // At three values per point, index 4 is the second point's y, 90. This comes from the second
    // 2-D line (100, 0) to (100, 90).
    EXPECT_EQ(second->points[4], 90);

    // The block's 3-D line has z zeroed; the arc a 3-D label refers to keeps it.
    auto* line3d = static_cast<CBVDBGeoBArc3D*>(FirstSet(entity, 1)->GetObjects()[0]);
    // Index 2 is the first point's z, 30 in the record but 0 in the layer's own object.
    EXPECT_EQ(line3d->points[2], 0);
    auto* label3d = static_cast<CBVDBGeoBArcLable*>(FirstSet(entity, 3)->GetObjects()[0]);
    ASSERT_EQ(label3d->GetArcs().GetSize(), 1);
    // Index 5 is the second point's z, 40, kept in the arc the 3-D label resolved.
    EXPECT_EQ(static_cast<CBVDBGeoBArc3D*>(label3d->GetArcs()[0])->points[5], 40);

    // A reference past the block, or one that does not cover one whole record, leaves the
    // label without arcs; the block still reads.
    for (ArcRef bad : {ArcRef{uint32_t(block.size()) - 4, 9}, ArcRef{writer.RecordOffset(0, 0), 8}}) {
        // The first reference stays valid, yet a single bad one leaves the label with no arcs at
        // all.
        writer.Layers()[2].sets[0].records[0] = LineLabelRecord(0x80, 7, longName, {{writer.RecordOffset(0, 0), 9}, bad});
        const Bytes broken = writer.Build();
        ASSERT_EQ(ReadBlock(entity, broken), int(broken.size()));
        auto* unresolved = static_cast<CBVDBGeoBArcLable*>(FirstSet(entity, 2)->GetObjects()[0]);
        EXPECT_EQ(unresolved->GetArcs().GetSize(), 0);
        EXPECT_EQ(FirstSet(entity, 2)->GetObjects().GetSize(), 1);
    }
}

TEST(EntityBlock, ImagesAreDecodedWhileReading) {
    // The record is a mask byte, two u16 values (3 and 4), and a u32 with the declared image
    // length above its low four bits (5 in those bits), followed by the image bytes.
    auto imageRecord = [](const Bytes& png, uint32_t declared) {
        Bytes r{0x80};
        datatest::PutU16(r, 3);
        datatest::PutU16(r, 4);
        datatest::PutU32(r, declared << 4 | 0x5);
        r.insert(r.end(), png.begin(), png.end());
        return r;
    };
    const Bytes& png = datatest::TinyPng();
    BlockWriter writer({{9, {{77, {imageRecord(png, uint32_t(png.size()))}}}}});
    CBVDBEntiy entity;
    const Bytes block = writer.Build();
    ASSERT_EQ(ReadBlock(entity, block), int(block.size()));
    auto* image = static_cast<CBVDBGeoImage*>(FirstSet(entity, 0)->GetObjects()[0]);
    const uint8_t* pixels = nullptr;
    uint32_t w = 0, h = 0, d = 0;
    ASSERT_EQ(image->GetImageData(&pixels, &w, &h, &d), 1);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(d, 32u);
    EXPECT_EQ(pixels[0], 255);
    // With a null height pointer, GetImageData returns 0 and gives no image.
    EXPECT_EQ(image->GetImageData(&pixels, &w, nullptr, &d), 0);

    struct Case {
        const char* name;
        Bytes record;
    };
    Bytes damaged = png;
    // Flips one byte inside the image data, so the image no longer decodes.
    damaged[40] ^= 0xFF;
    const Case cases[] = {
        {"declared length past the record", imageRecord(png, uint32_t(png.size()) + 1)},
        {"declared length shorter than the record", imageRecord(png, uint32_t(png.size()) - 1)},
        {"damaged image", imageRecord(damaged, uint32_t(damaged.size()))},
        {"record under 9 bytes", Bytes{0x80, 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockWriter bad({{9, {{77, {c.record}}}}});
        // Each bad image record fails the whole block.
        EXPECT_EQ(ReadBlock(entity, bad.Build()), 0);
        EXPECT_EQ(entity.GetLayerCount(), 0);
    }
}

TEST(EntityBlock, MalformedBlocksFailCleanly) {
    // A good block to damage: two layers, three sets.
    BlockWriter writer({{4, {{1, {LineRecord(0x80, {{0, 0}, {9, 9}})}}, {2, {LineRecord(0x80, {{1, 1}, {2, 2}})}}}},
                        {7, {{3, {LineRecord(0x80, {{0, 0}, {5, 0}, {5, 5}})}}}}});
    const Bytes good = writer.Build();
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        for (uint8_t v : bytes) b[at++] = v;
        return b;
    };
    // A count byte plus 3 header bytes for each of the two layers puts the set directory at offset
    // 7, with 8 bytes per set (style, then start offset). So directory + 4 is the first set's
    // start, directory + 8 + 4 is the second set's start, directory + 8 × 3 is the first set's
    // record count, and 2 bytes past that is its first record length.
    const size_t directory = 1 + 3 * 2;
    struct Case {
        const char* name;
        Bytes block;
    };
    const Case cases[] = {
        {"layer headers past the end", Bytes{3, 1, 0, 4}},
        {"set directory past the end", Bytes(good.begin(), good.begin() + long(directory + 8))},
        {"huge set count, tiny block", Bytes{1, 0xFF, 0x7F, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"next set starts before this one", patched(directory + 8 + 4, {uint8_t(good.size() - 1), 0, 0, 0})},
        {"set starts past the block", patched(directory + 4, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"start offset makes the length wrap", patched(directory + 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"record count larger than the body", patched(directory + 8 * 3, {9, 0})},
        {"record length past the body", patched(directory + 8 * 3 + 2, {0xF0, 0})},
        {"block cut in the last record", Bytes(good.begin(), good.end() - 1)},
        {"empty 2-D line record", [] {
             BlockWriter w({{4, {{1, {Bytes{}}}}}});
             return w.Build();
         }()},
        {"3-D region shorter than its ring", [] {
             BlockWriter w({{8, {{1, {Bytes{5, 0}}}}}});
             return w.Build();
         }()},
        {"line label with a negative reference count", [] {
             BlockWriter w({{5, {{1, {Bytes{0x80, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6, 7}}}}}});
             return w.Build();
         }()},
        {"line label too short for its references", [] {
             BlockWriter w({{5, {{1, {Bytes{0x80, 0, 0, 2, 1, 2, 3, 4, 5, 6}}}}}});
             return w.Build();
         }()},
        {"point label under 20 bytes", [] {
             BlockWriter w({{3, {{1, {Bytes(19, 0x88)}}}}});
             return w.Build();
         }()},
    };
    CBVDBEntiy entity;
    ASSERT_EQ(ReadBlock(entity, good), int(good.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the good block before each bad one checks that a failed Read also clears layers
        // an earlier success left.
        ReadBlock(entity, good);
        EXPECT_EQ(ReadBlock(entity, c.block), 0);
        EXPECT_EQ(entity.GetLayerCount(), 0);  // left cleared
    }
    // A negative set count is a layer without sets and adds no directory entries.
    const Bytes negative{1, 0xFE, 0xFF, 4};
    EXPECT_EQ(ReadBlock(entity, negative), 4);
    ASSERT_EQ(entity.GetLayerCount(), 1);
    EXPECT_EQ(entity.GetLayer(0)->GetSetCount(), 0);
    // A null data pointer or a size of 0 both return 0.
    EXPECT_EQ(entity.Read(nullptr, 5, 1000), 0);
    EXPECT_EQ(entity.Read(good.data(), 0, 1000), 0);
}
