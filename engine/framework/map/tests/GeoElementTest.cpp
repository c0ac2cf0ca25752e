// Element records: defaults and what copying an attribute record takes along.
#include "framework/map/layer/GeoElement.h"

#include <gtest/gtest.h>

#include "MapTestSupport.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// The Attribute copy takes every field except key. Its diffLevels entries are added to the
// target's list rather than replacing it.
TEST(Attribute, CopyTakesEverythingButTheKeyAndAppendsLevelEntries) {
    ASSERT_TRUE(maptest::EngineStarted());
    const Attribute fresh;
    EXPECT_EQ(fresh.direction, -1);
    EXPECT_EQ(fresh.shown, 0);
    tag_DiffLevel level;
    EXPECT_EQ(level.values[0], -1);
    EXPECT_EQ(level.values[2], 0);

    Attribute source;
    source.uid = CVString("940eb4e048b4fa0e43f2344a");
    source.kind = 17;
    source.offsetValue = 3;
    source.text = CVString("west");
    // The key is set only so the test can show that the copy leaves it empty.
    source.key = CVString("kept apart");
    source.point = {120, -40};
    source.extraValues.SetInt(CVString("rank"), 5);
    // values[4] is set to a non-default value, so the copied entry can be told apart from a fresh
    // one.
    level.values[4] = 9;
    source.diffLevels.Add(level);

    const Attribute copy(source);
    EXPECT_TRUE(copy.uid == source.uid);
    EXPECT_EQ(copy.kind, 17);
    EXPECT_EQ(copy.offsetValue, 3);
    EXPECT_TRUE(copy.text == CVString("west"));
    EXPECT_TRUE(copy.key.IsEmpty());
    EXPECT_EQ(copy.point, CVPoint(120, -40));
    EXPECT_EQ(copy.extraValues.GetInt(CVString("rank")), 5);
    ASSERT_EQ(copy.diffLevels.GetSize(), 1);
    EXPECT_EQ(copy.diffLevels[0].values[4], 9);

    // Assigning onto a used record replaces the extra values but adds to its level list.
    Attribute target;
    // The target starts with one extra value and one level entry. After assignment it should lose
    // "old" and hold 1 + 1 = 2 level entries.
    target.extraValues.SetInt(CVString("old"), 1);
    target.diffLevels.Add(tag_DiffLevel());
    target = source;
    EXPECT_FALSE(target.extraValues.ContainsKey(CVString("old")));
    EXPECT_EQ(target.diffLevels.GetSize(), 2);
    // Self-assignment must not append the record's own level list to itself: the count stays at 2,
    // not 4.
    const auto& same = target;  // assigned to itself through another name
    target = same;
    EXPECT_EQ(target.diffLevels.GetSize(), 2);
}

TEST(GeoElement3D, ListsCopyElementsAndClearTheirGeometry) {
    ASSERT_TRUE(maptest::EngineStarted());
    CGeoElement3D event;
    event.attribute.kind = 22;
    event.textA = CVString("accident");
    _tavin_vi::CComplexPt3D::Part part;
    part.Add({100, 200, 0});
    ASSERT_TRUE(event.geometry.AddPart(&part));

    CGeoElement3DList list;
    // Add returns the new element's index, which is 0 in an empty list.
    ASSERT_EQ(list.elements.Add(event), 0);
    EXPECT_EQ(list.elements[0].attribute.kind, 22);
    EXPECT_TRUE(list.elements[0].textA == CVString("accident"));
    EXPECT_EQ(list.elements[0].geometry.GetPartSize(), 1);
    list.Clear();
    EXPECT_EQ(list.elements.GetSize(), 0);
    // The list holds its own copy of the geometry, so clearing the list leaves the original's
    // single part in place.
    EXPECT_EQ(event.geometry.GetPartSize(), 1);  // the original keeps its own
}

}  // namespace
