/*
 * Checks that Rect containment is half-open and that intersection clips and inset shrinks a rect;
 * for AffineTransform it checks the order of composition, inversion, rotation and the singular
 * case.
 */
#include "ui/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {

TEST(Geometry, RectContainsIsHalfOpenAndIntersectionClips) {
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_FALSE(r.contains({40, 30}));  // maxX is outside
    EXPECT_FALSE(r.contains({20, 60}));  // maxY is outside
    // The overlap starts at 30,50 and ends at r's far corner 40,60, giving 10 by 10.
    EXPECT_EQ(r.intersection({30, 50, 100, 100}), (Rect{30, 50, 10, 10}));
    EXPECT_TRUE(r.intersection({100, 100, 5, 5}).isEmpty());
    // The insets read top 1, left 2, bottom 3, right 4: x is 10+2, y is 20+1, width is 30-2-4 and
    // height is 40-1-3.
    EXPECT_EQ(r.inset({1, 2, 3, 4}), (Rect{12, 21, 24, 36}));
}

TEST(Geometry, TransformsComposeInOrderAndInvert) {
    // The scale applies first, then the translation: the point 1,1 scales to 2,3 and then moves to
    // 7,10.
    const AffineTransform t = AffineTransform::makeScale(2, 3).concat(AffineTransform::makeTranslation(5, 7));
    const Point p = t.apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 7);
    EXPECT_DOUBLE_EQ(p.y, 10);
    const Point back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // A quarter turn carries the x axis onto the y axis.
    const Point turned = AffineTransform::makeRotation(M_PI / 2).apply(Point{1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
    // A singular transform inverts to identity rather than to infinities.
    EXPECT_TRUE(AffineTransform::makeScale(0, 1).inverted().isIdentity());
}

}  // namespace ui
