/*
 * Tests free helpers that change a single part of a view's frame and that ask about a view's
 * direct subviews. Each setter case starts from a fresh frame of 10, 20, 30 and 40 and compares
 * the whole frame, so a setter that touched another field would fail. The subview checks cover
 * depth, null and exact-class matching.
 */
#include "shell/ViewConvenience.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using ui::Rect;
using ui::View;

TEST(ViewConvenience, EachSetterChangesOnlyItsPart) {
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case { const char* what; void (*set)(View&); Rect want; };
    const Case cases[] = {
        {"origin", [](View& v) { setFrameOrigin(v, {1, 2}); }, {1, 2, 30, 40}},
        {"size", [](View& v) { setFrameSize(v, {5, 6}); }, {10, 20, 5, 6}},
        {"x", [](View& v) { setFrameX(v, -3); }, {-3, 20, 30, 40}},
        {"y", [](View& v) { setFrameY(v, 7); }, {10, 7, 30, 40}},
        {"right", [](View& v) { setFrameRight(v, 100); }, {70, 20, 30, 40}},  // a 30-wide view lands at 70
        {"bottom", [](View& v) { setFrameBottom(v, 100); }, {10, 60, 30, 40}},
        {"width", [](View& v) { setFrameWidth(v, 8); }, {10, 20, 8, 40}},
        {"height", [](View& v) { setFrameHeight(v, 9); }, {10, 20, 30, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view per case keeps one setter's change from carrying into the next case.
        View view(Rect{10, 20, 30, 40});
        c.set(view);
        EXPECT_EQ(view.frame(), c.want);
    }
    View view(Rect{10, 20, 30, 40});
    // Right is 10 + 30 and bottom is 20 + 40.
    EXPECT_EQ(frameRight(view), 40);
    EXPECT_EQ(frameBottom(view), 60);
}

class LabelLike : public View {};
class FancyLabel : public LabelLike {};

TEST(ViewConvenience, SubviewQuestionsLookOnlyOneLevelDownAndAtTheExactClass) {
    auto parent = View::make();
    auto child = View::make();
    auto grandchild = View::make();
    auto fancy = std::make_shared<FancyLabel>();
    parent->addSubview(child);
    child->addSubview(grandchild);
    parent->addSubview(fancy);

    EXPECT_TRUE(containsSubView(*parent, child.get()));
    EXPECT_FALSE(containsSubView(*parent, grandchild.get()));
    EXPECT_FALSE(containsSubView(*parent, nullptr));
    EXPECT_TRUE(containsSubViewOfClassType<FancyLabel>(*parent));
    // Only the exact dynamic class matches: the FancyLabel instance does not count as a LabelLike,
    // and child holds only a plain View.
    EXPECT_FALSE(containsSubViewOfClassType<LabelLike>(*parent));  // only a subclass is there
    EXPECT_FALSE(containsSubViewOfClassType<FancyLabel>(*child));
}

}  // namespace
}  // namespace shell
