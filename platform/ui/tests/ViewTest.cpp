#include "ui/View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Window.h"

namespace ui {
namespace {

struct TouchLog : View {
    using View::View;
    std::vector<std::string>* log = nullptr;
    std::string name;
    void touchesBegan(const TouchSet& t, const Event& e) override {
        log->push_back(name + " began");
        View::touchesBegan(t, e);
    }
    void touchesEnded(const TouchSet&, const Event&) override { log->push_back(name + " ended"); }
};

// Runs `onLayout` at each of its layouts.
struct LayoutProbe : View {
    using View::View;
    std::function<void()> onLayout;
    int layouts = 0;
    void layoutSubviews() override {
        ++layouts;
        if (onLayout) onLayout();
    }
};

}  // namespace

TEST(View, FrameFollowsCentreBoundsAndTransform) {
    View v({10, 20, 100, 50});
    EXPECT_EQ(v.center(), (Point{60, 45}));
    v.setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(v.frame(), (Rect{-40, -5, 200, 100}));
    EXPECT_EQ(v.bounds(), (Rect{0, 0, 100, 50}));  // the bounds keep the untransformed size
    v.setTransform({});
    v.setCenter({0, 0});
    EXPECT_EQ(v.frame(), (Rect{-50, -25, 100, 50}));
}

TEST(View, AFrameGivenToATurnedViewIsItsBoundingBox) {
    View v({0, 0, 320, 568});
    v.setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    v.setFrame({0, 0, 320, 568});   // portrait screen, the view turned to landscape inside it
    EXPECT_NEAR(v.bounds().width, 568, 1e-9);
    EXPECT_NEAR(v.bounds().height, 320, 1e-9);
    EXPECT_NEAR(v.frame().width, 320, 1e-9);
    EXPECT_NEAR(v.frame().height, 568, 1e-9);
    v.setTransform(AffineTransform::makeScale(2, 2));
    v.setFrame({0, 0, 200, 100});   // other transforms: the bounds take the frame's size
    EXPECT_EQ(v.bounds().size(), (Size{200, 100}));
}

TEST(View, SubviewOrderAndTagsFollowInsertAndBringToFront) {
    auto root = View::make({0, 0, 100, 100});
    auto a = View::make(), b = View::make(), c = View::make();
    a->setTag(1), b->setTag(2), c->setTag(3);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a.get());
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[0], c);
    root->bringSubviewToFront(c.get());
    EXPECT_EQ(root->subviews().back(), c);
    auto grand = View::make();
    grand->setTag(42);
    b->addSubview(grand);
    EXPECT_EQ(root->viewWithTag(42), grand.get());
    // Moving a view to another superview takes it out of the first.
    a->addSubview(grand);
    EXPECT_TRUE(b->subviews().empty());
    EXPECT_EQ(grand->superview(), a.get());
    // A view never becomes its own ancestor.
    grand->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
    a->removeFromSuperview();
    EXPECT_EQ(root->viewWithTag(42), nullptr);
}

TEST(View, HitTestSkipsHiddenTransparentAndNonInteractiveViewsAndRespectsBounds) {
    auto root = View::make({0, 0, 320, 480});
    auto panel = View::make({20, 20, 100, 100});
    auto child = View::make({10, 10, 30, 30});
    auto outside = View::make({90, 90, 50, 50});  // sticks out of the panel
    root->addSubview(panel);
    panel->addSubview(child);
    panel->addSubview(outside);
    EXPECT_EQ(root->hitTest({35, 35}, nullptr), child.get());
    EXPECT_EQ(root->hitTest({115, 115}, nullptr), outside.get());
    EXPECT_EQ(root->hitTest({125, 125}, nullptr), root.get());  // outside the panel: not hittable
    child->setHidden(true);
    EXPECT_EQ(root->hitTest({35, 35}, nullptr), panel.get());
    panel->setAlpha(0);
    EXPECT_EQ(root->hitTest({35, 35}, nullptr), root.get());
    panel->setAlpha(1);
    panel->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({35, 35}, nullptr), root.get());
}

TEST(View, ConvertsPointsThroughBoundsOriginsAndTransforms) {
    auto root = View::make({0, 0, 320, 480});
    auto scroller = View::make({0, 100, 320, 200});
    scroller->setBounds({0, 50, 320, 200});  // scrolled down by 50
    auto item = View::make({10, 60, 20, 20});
    root->addSubview(scroller);
    scroller->addSubview(item);
    EXPECT_EQ(item->convertPointTo({0, 0}, root.get()), (Point{10, 110}));
    EXPECT_EQ(item->convertPointFrom({15, 115}, nullptr), (Point{5, 5}));
    scroller->setTransform(AffineTransform::makeScale(2, 2));
    const Point p = item->convertPointTo({0, 0}, nullptr);
    EXPECT_DOUBLE_EQ(p.x, -140);  // centre 160 stays, x doubles from it
    EXPECT_DOUBLE_EQ(p.y, 20);
    const Point back = item->convertPointFrom(p, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(View, AutoresizingSharesGrowthAmongFlexibleParts) {
    auto root = View::make({0, 0, 100, 100});
    auto fill = View::make({10, 10, 80, 80});
    fill->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto pinnedRight = View::make({70, 0, 30, 10});
    pinnedRight->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    root->addSubview(fill);
    root->addSubview(pinnedRight);
    root->setFrame({0, 0, 200, 150});
    EXPECT_EQ(fill->frame(), (Rect{10, 10, 180, 130}));
    EXPECT_EQ(pinnedRight->frame(), (Rect{170, 0, 30, 10}));
}

TEST(View, TouchesTravelUpTheResponderChainToTheFirstHandler) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    std::vector<std::string> log;
    auto outer = std::make_shared<TouchLog>(Rect{0, 0, 200, 200});
    outer->log = &log, outer->name = "outer";
    auto inner = View::make({10, 10, 50, 50});  // plain views pass touches on
    window->addSubview(outer);
    outer->addSubview(inner);
    window->beginTouch(1, {20, 20});
    window->endTouch(1, {20, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"outer began", "outer ended"}));
}

}  // namespace ui

namespace ui {

TEST(View, WindowHooksReachTheWholeSubtreeOnceEachWay) {
    struct Hooked : View {
        using View::View;
        std::vector<std::string> calls;
        void willMoveToWindow(Window* w) override { calls.push_back(w ? "will enter" : "will leave"); }
        void didMoveToWindow() override { calls.push_back(window() ? "entered" : "left"); }
    };
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto parent = View::make({0, 0, 100, 100});
    auto child = std::make_shared<Hooked>(Rect{0, 0, 10, 10});
    parent->addSubview(child);
    EXPECT_TRUE(child->calls.empty());  // no window involved yet
    window->addSubview(parent);
    EXPECT_EQ(child->window(), window.get());
    parent->removeFromSuperview();
    EXPECT_EQ(child->calls, (std::vector<std::string>{"will enter", "entered", "will leave", "left"}));
}

// A layout walk goes where a layout is pending and nowhere else: beside thousands of pins laid out
// already, one view that wants a layout neither walks them nor holds them.
TEST(View, ALayoutWalksOnlyTheBranchesWhereALayoutIsPending) {
    auto top = View::make({0, 0, 100, 100});
    auto wanting = std::make_shared<LayoutProbe>();
    auto laidOut = std::make_shared<LayoutProbe>();
    auto deep = std::make_shared<LayoutProbe>();
    top->addSubview(wanting);
    top->addSubview(laidOut);
    laidOut->addSubview(deep);
    top->layoutIfNeeded();
    ASSERT_EQ(wanting->layouts, 1);
    ASSERT_EQ(deep->layouts, 1);

    long heldWhileLaidOut = 0;
    wanting->onLayout = [&] { heldWhileLaidOut = laidOut.use_count(); };
    wanting->setNeedsLayout();
    top->layoutIfNeeded();
    EXPECT_EQ(wanting->layouts, 2);
    EXPECT_EQ(heldWhileLaidOut, 2) << "the branch laid out was walked";   // its superview and the test
    EXPECT_EQ(laidOut->layouts, 1);
    EXPECT_EQ(deep->layouts, 1);

    // Pending far down; in a view moved in with its layout pending; made so by a layout earlier
    // in the same walk: reached.
    deep->setNeedsLayout();
    top->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 2);
    EXPECT_EQ(wanting->layouts, 2);
    auto movedIn = std::make_shared<LayoutProbe>();
    laidOut->addSubview(movedIn);
    top->layoutIfNeeded();
    EXPECT_EQ(movedIn->layouts, 1);
    wanting->onLayout = [&] { deep->setNeedsLayout(); };
    wanting->setNeedsLayout();
    top->layoutIfNeeded();
    EXPECT_EQ(wanting->layouts, 3);
    EXPECT_EQ(deep->layouts, 3);
    for (const View* view : std::initializer_list<const View*>{top.get(), wanting.get(), laidOut.get(), deep.get(),
                                                                movedIn.get()})
        EXPECT_FALSE(view->needsLayout());
}

// A layout that moves its siblings in the list (itself to the front, a later one to the back, a
// new one in before it) leaves none of them waiting: one walk lays each out once.
TEST(View, ALayoutWalkLaysOutTheViewsASiblingsLayoutMovesBeforeIt) {
    struct Views {
        std::shared_ptr<View> top = View::make({0, 0, 100, 100});
        std::shared_ptr<LayoutProbe> a = std::make_shared<LayoutProbe>(), b = std::make_shared<LayoutProbe>(),
                                     c = std::make_shared<LayoutProbe>(), added = std::make_shared<LayoutProbe>();
    };
    struct Case {
        const char* what;
        std::function<void(Views&)> move;   // set up before the walk
    };
    const Case cases[] = {
        {"its own layout brings it to the front",
         [](Views& v) { v.a->onLayout = [&v] { v.top->bringSubviewToFront(v.a.get()); }; }},
        {"a later one sent to the back", [](Views& v) { v.a->onLayout = [&v] { v.top->sendSubviewToBack(v.c.get()); }; }},
        {"swapped with the one after it", [](Views& v) { v.b->onLayout = [&v] { v.top->exchangeSubviews(1, 2); }; }},
        {"a new one put in before it", [](Views& v) { v.b->onLayout = [&v] { v.top->insertSubview(v.added, 0); }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Views v;
        for (const auto& view : {v.a, v.b, v.c}) v.top->addSubview(view);
        c.move(v);
        v.top->layoutIfNeeded();
        for (const auto& view : {v.a, v.b, v.c}) {
            EXPECT_EQ(view->layouts, 1);
            EXPECT_FALSE(view->needsLayout());
        }
        EXPECT_EQ(v.added->layouts, v.added->superview() ? 1 : 0);
    }
}

// What a walk costs is what is pending, not the views laid out beside it: one pin pending among
// forty thousand laid out, in two hundred branches, costs a walk little beside a walk that lays
// them all out; a walk that went into every branch cost twenty such walks as much as that one.
TEST(View, ALayoutWalkCostsWhatIsPendingNotWhatIsLaidOutBesideIt) {
    constexpr int kBranches = 200, kLeaves = 200, kWalks = 20;
    auto top = View::make({0, 0, 100, 100});
    std::vector<std::vector<std::shared_ptr<LayoutProbe>>> leaves(kBranches);
    for (auto& branch : leaves) {
        auto holder = View::make();
        top->addSubview(holder);
        for (int i = 0; i < kLeaves; ++i) {
            branch.push_back(std::make_shared<LayoutProbe>());
            holder->addSubview(branch.back());
        }
    }
    top->layoutIfNeeded();
    // Each on this thread's clock, the least of a few rounds: a stall of the machine falls on one.
    double everyLeaf = 1e9, oneLeafAtATime = 1e9;
    for (int round = 1; round <= 3; ++round) {
        for (const auto& branch : leaves)
            for (const auto& leaf : branch) leaf->setNeedsLayout();
        double start = testing::threadMilliseconds();
        top->layoutIfNeeded();
        everyLeaf = std::min(everyLeaf, testing::threadMilliseconds() - start);
        double walks = 0;
        for (int walk = 0; walk < kWalks; ++walk) {
            leaves[size_t(walk * (kBranches / kWalks))][size_t(walk)]->setNeedsLayout();
            start = testing::threadMilliseconds();
            top->layoutIfNeeded();
            walks += testing::threadMilliseconds() - start;
        }
        oneLeafAtATime = std::min(oneLeafAtATime, walks);
        // Every leaf laid out at each walk that had it pending, and no other.
        EXPECT_EQ(leaves[0][0]->layouts, 1 + 2 * round);
        EXPECT_EQ(leaves[0][1]->layouts, 1 + round);
        EXPECT_EQ(leaves[kBranches - 1][kLeaves - 1]->layouts, 1 + round);
    }
    EXPECT_LT(oneLeafAtATime, everyLeaf) << kWalks << " walks of one pending leaf against one walk of all";
}

// A cell's layout that makes views of its own changes the tree below the cell, not its
// superview's list: the walk over thousands of such cells reads that list once. Read again from
// its start after each, the walk cost as many times the cells as there were.
TEST(View, AWalkOverCellsWhoseLayoutsMakeTheirOwnViewsReadsTheListOnce) {
    constexpr int kCells = 20000;
    // Each cell's layout makes a view: into the cell, or kept aside (the same work, the tree as it was).
    const auto walkMilliseconds = [&](bool intoTheCell) {
        auto top = View::make({0, 0, 100, 100});
        std::vector<std::shared_ptr<View>> aside;
        for (int i = 0; i < kCells; ++i) {
            auto cell = std::make_shared<LayoutProbe>();
            LayoutProbe* raw = cell.get();
            cell->onLayout = [raw, intoTheCell, &aside] {
                auto made = View::make();
                intoTheCell ? raw->addSubview(made) : aside.push_back(made);
            };
            top->addSubview(cell);
        }
        const double start = testing::threadMilliseconds();
        top->layoutIfNeeded();
        const double spent = testing::threadMilliseconds() - start;
        EXPECT_EQ(static_cast<LayoutProbe&>(*top->subviews().back()).layouts, 1);
        return spent;
    };
    // Each on this thread's clock, the least of a few rounds: a stall of the machine falls on one.
    double intoTheCells = 1e9, aside = 1e9;
    for (int round = 0; round < 3; ++round) {
        intoTheCells = std::min(intoTheCells, walkMilliseconds(true));
        aside = std::min(aside, walkMilliseconds(false));
    }
    EXPECT_LT(intoTheCells, 3 * aside) << "views made into the cells against the same views kept aside";
}

}  // namespace ui
