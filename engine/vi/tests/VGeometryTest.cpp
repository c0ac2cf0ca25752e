// Plane and screen value types: packing, edges that lie outside, centres, overlaps.
#include "vi/vos/VGeometry.h"

#include <gtest/gtest.h>

using namespace _tavin_vi;

// The packed form holds x in the low 16 bits and y in the high 16 bits, each read as signed: in
// 0xFFFF0001 the low 0x0001 gives x = 1 and the high 0xFFFF gives y = -1.
TEST(VGeometry, PackedPointKeepsTheSignOfBothHalves) {
    EXPECT_EQ(CVPoint(0xFFFF0001u), CVPoint(1, -1));
    EXPECT_EQ(CVPoint(0x0002FFFEu), CVPoint(-2, 2));
    EXPECT_EQ(CVPoint(5, 7) - CVPoint(2, 9), CVPoint(3, -2));
}

// The rectangle is half-open: for (0,0,10,20) the column x = 10 and the row y = 20 fall outside,
// while (9,19) is inside.
TEST(VGeometry, PointInRectExcludesRightAndBottomEdges) {
    const CVRect r(0, 0, 10, 20);
    struct Case { int x, y; bool inside; };
    const Case cases[] = {{0, 0, true}, {9, 19, true}, {10, 5, false}, {5, 20, false}, {-1, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(r.PtInRect(c.x, c.y), c.inside);
        EXPECT_EQ(r.PtInRect(CVPoint(c.x, c.y)), c.inside);
    }
}

TEST(VGeometry, SizesAndCentresOfEitherOrientation) {
    const CVRect plane(-100, 50, 100, -50);  // top above bottom
    EXPECT_EQ(plane.Width(), 200);
    EXPECT_EQ(plane.Height(), 100);
    EXPECT_EQ(plane.CenterPoint(), CVPoint(0, 0));
    // The centre halves toward zero, so (-3 + 0) / 2 gives -1, not -2.
    EXPECT_EQ(CVRect(-3, 0, 0, 0).CenterPoint(), CVPoint(-1, 0));  // toward zero
    // The two x values add to 4294966600, past the int range, yet the centre must still come out
    // as 2147483300.
    EXPECT_EQ(CVRect(2147483000, 0, 2147483600, 0).CenterPoint().x, 2147483300);
    EXPECT_TRUE(CVRect(3, 0, 3, 9).IsRectEmpty());
    EXPECT_FALSE(CVRect(CVPoint(0, 0), CVPoint(1, 1)).IsRectEmpty());

    CVRect r(0, 0, 10, 10);
    // Positive amounts push the left and right edges outward and negative ones pull the top and
    // bottom in: (0,0,10,10) becomes (-2,1,12,9).
    r.InflateRect(2, -1);
    EXPECT_EQ(r, CVRect(-2, 1, 12, 9));
    r.SetRectEmpty();
    EXPECT_EQ(r, CVRect());
}

// Two rectangles that share only the x = 10 edge do not intersect. A failed call or a null input
// leaves out untouched.
TEST(VGeometry, IntersectionNeedsOverlapNotJustAnEdge) {
    const CVRect a(0, 0, 10, 10);
    const CVRect touching(10, 0, 20, 10);
    const CVRect overlapping(5, -5, 15, 5);
    CVRect out(1, 2, 3, 4);
    EXPECT_FALSE(CVRect::IsIntersect(&a, &touching));
    EXPECT_FALSE(out.IntersectRect(&a, &touching));
    EXPECT_EQ(out, CVRect(1, 2, 3, 4));  // unchanged on failure
    EXPECT_FALSE(out.IntersectRect(&a, nullptr));
    EXPECT_FALSE(CVRect::IsIntersect(nullptr, &a));
    ASSERT_TRUE(out.IntersectRect(&a, &overlapping));
    EXPECT_EQ(out, CVRect(5, 0, 10, 5));
}

TEST(VGeometry, QuadrangleBoundHasTopAboveBottom) {
    const tagQuadrangle q{{-5, -7}, {-6, 9}, {8, -8}, {4, 10}};
    // The bound takes x from -6 to 8 and puts the largest y (10) in top and the smallest (-8) in
    // bottom.
    EXPECT_EQ(q.GetBoundRect(), CVRect(-6, 10, 8, -8));
}
