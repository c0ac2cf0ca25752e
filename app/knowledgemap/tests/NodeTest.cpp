#include <gtest/gtest.h>

#include <shell/ImageResources.h>

#include "KnowledgeMapTestSupport.h"
#include "knowledgemap/view/LineService.h"
#include "knowledgemap/view/LinesService.h"
#include "knowledgemap/view/ViewUtils.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace knowledgemap {
namespace {

std::shared_ptr<Line> lineFrom(ui::Point start, ui::Point end) {
    return std::make_shared<Line>(start, end, ui::Point{}, ui::Point{}, 2.0, ViewUtils::getColor("ff6000"));
}

TEST(Connector, PullsFortyPointsUnlessTheEndsAreLevel) {
    struct Case {
        ui::Point start, end, control1, control2;
    };
    const Case cases[] = {
        {{0, 50}, {100, 150}, {40, 50}, {60, 150}},        // rightward S-curve
        {{230, 50}, {130, 150}, {190, 50}, {170, 150}},    // leftward
        {{0, 50}, {100, 60}, {40, 50}, {60, 60}},          // 10 below: still a curve
        {{0, 50}, {100, 59.5}, {100, 59.5}, {100, 59.5}},  // 9.5 below: straight
        {{0, 50}, {100, 41}, {100, 41}, {100, 41}},        // 9 above: straight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.end.x << "," << c.end.y);
        const ConnectorPath path = lineFrom(c.start, c.end)->path();
        EXPECT_EQ(path.start, c.start);
        EXPECT_EQ(path.control1, c.control1);
        EXPECT_EQ(path.control2, c.control2);
        EXPECT_EQ(path.end, c.end);
    }
}

TEST(Colors, HexTextsBecomeOpaqueColours) {
    const ui::Color orange = ViewUtils::getColor("ff6000");
    EXPECT_EQ(orange, ui::Color::withRGB(1.0, 96.0f / 255.0f, 0, 1));
    // Texts the program never writes still give a colour, never a read past their end.
    EXPECT_EQ(ViewUtils::getColor("ff"), ui::Color::blackColor());
    EXPECT_EQ(ViewUtils::getColor("zz0000"), ui::Color::blackColor());
}

// The controls are JPEGs without transparency: their ground is the map's grey, not a white square.
TEST(Colors, TheFoldControlsLieOnTheMapsGrey) {
    shell::addImageResources();
    const ui::Color grey = ViewUtils::getColor("dcdcdc");
    for (const char* name : {"add.jpg", "dec.jpg"}) {
        SCOPED_TRACE(name);
        const ui::ImagePtr control = ui::Image::named(name);
        ASSERT_TRUE(control);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{control->pixelWidth() - 1, control->pixelHeight() - 1}}) {
            const auto pixel = control->rgbaAt(x, y);
            EXPECT_NEAR(pixel.r, grey.red() * 255, 10);   // JPEG, and white would be 35 off
            EXPECT_NEAR(pixel.g, grey.green() * 255, 10);
            EXPECT_NEAR(pixel.b, grey.blue() * 255, 10);
        }
    }
}

// A member with a label at (10, 20, 60, 22) and, when it has children, a control at (72, 20, 20, 22).
std::shared_ptr<LineService> member(const std::shared_ptr<LinesService>& group, bool hasChildren) {
    auto model = std::make_shared<Children>();
    model->text = std::make_shared<Text>();
    model->text->caption = "topic";
    model->subNum = hasChildren ? 1 : 0;
    auto node = std::make_shared<LineService>(lineFrom({0, 0}, {10, 31}), model, false, group);
    node->nodeNameInfo.frame = {10, 20, 60, 22};
    node->nodeNameInfo.nameBoxFrame = {6, 18, 60, 26};
    if (hasChildren) {
        node->contractInfo = std::make_unique<ContractInfo>();
        node->contractInfo->currentStatus = false;
        node->contractInfo->frame = {72, 20, 20, 22};
    }
    group->lineServices->push_back(node);
    return node;
}

TEST(NodeViews, LeavesGetNoControlAndNodesShowTheirState) {
    shell::addImageResources();
    auto group = std::make_shared<LinesService>();
    auto leaf = member(group, false);
    auto branch = member(group, true);
    branch->contractInfo->currentStatus = true;   // unfolded when the layer was dropped

    LinesView layer(group->lineServices, {0, 0, 200, 100});
    layer.drawViewContent();
    ASSERT_EQ(layer.subviews().size(), 3u + 4u);   // fill, box, label; and the control
    EXPECT_TRUE(leaf->boxa && leaf->box && leaf->name);
    EXPECT_TRUE(leaf->contract.expired());
    EXPECT_EQ(leaf->name->text(), "topic");
    EXPECT_EQ(leaf->boxa->alpha(), 0.2);
    auto control = branch->contract.lock();
    ASSERT_TRUE(control);
    // Made again, the control shows the unfolded image as its state says.
    EXPECT_EQ(control->image()->size(), ui::Image::named("dec.jpg")->size());
    EXPECT_EQ(control->frame().x, 72);

    branch->nodeIstouched();
    EXPECT_EQ(branch->boxa->alpha(), 1.0);
    EXPECT_EQ(branch->name->textColor(), ViewUtils::getColor("ffffff"));
    branch->nodeIsReleaseTouched();
    EXPECT_EQ(branch->boxa->alpha(), 0.2);
    EXPECT_EQ(branch->box->layer().borderColor(), branch->line->lineColor);
}

TEST(HitTests, ControlsAndLabelsAreHitStrictlyInside) {
    auto group = std::make_shared<LinesService>();
    group->frame = {100, 1000, 200, 100};
    auto leaf = member(group, false);
    auto branch = member(group, true);
    const ui::Rect origin = group->frame;

    // The control grown by 15 points: 15 left of it is out, 14 is in.
    EXPECT_FALSE(branch->isTouchInContractView({100 + 72 - 15, 1030}, origin));
    EXPECT_TRUE(branch->isTouchInContractView({100 + 72 - 14, 1030}, origin));
    EXPECT_FALSE(leaf->isTouchInContractView({100 + 80, 1030}, origin));

    // Labels: the left edge is out, one point inside is in; the box around the label is not a hit.
    EXPECT_FALSE(group->isTouchIn({100 + 10, 1030}));
    EXPECT_TRUE(group->isTouchIn({100 + 11, 1030}));
    EXPECT_EQ(group->lineService.lock(), leaf);
    EXPECT_FALSE(group->isTouchIn({100 + 8, 1030}));   // inside the box, outside the label
    EXPECT_EQ(group->lineService.lock(), leaf);       // a miss keeps the last hit

    // Overlapping groups answer only for their own members.
    auto other = std::make_shared<LinesService>();
    other->frame = {150, 1000, 200, 100};
    member(other, false);
    EXPECT_TRUE(other->isTouchIn({150 + 11, 1030}));
    EXPECT_FALSE(group->isTouchIn({100 + 75, 1030}));

    LinesView layer(group->lineServices, group->frame);
    EXPECT_TRUE(layer.isTouchIn({111, 1030}));
    EXPECT_EQ(layer.lineService(), leaf);
}

TEST(Folding, HidesEveryUnfoldedBranchBelowAndShowsThemAgain) {
    // node ─ group g1 ─ child (unfolded) ─ g2 ─ grandchild (unfolded) ─ g3; a folded sibling's g4.
    auto top = std::make_shared<LinesService>();
    auto node = member(top, true);
    std::vector<std::shared_ptr<LinesService>> groups;
    auto parent = node;
    for (int level = 0; level < 3; ++level) {
        auto group = std::make_shared<LinesService>();
        group->linesView = std::make_shared<LinesView>(group->lineServices, ui::Rect{});
        parent->linesService = group;
        parent->currentStatus = true;
        groups.push_back(group);
        parent = member(group, true);
    }
    auto folded = member(groups[0], true);
    auto closed = std::make_shared<LinesService>();
    closed->linesView = std::make_shared<LinesView>(closed->lineServices, ui::Rect{});
    closed->isAddShow = false;
    closed->linesView->setHidden(true);
    folded->linesService = closed;

    node->showOrHide();   // fold
    EXPECT_FALSE(node->currentStatus);
    for (const auto& group : groups) {
        EXPECT_TRUE(group->linesView->isHidden());
        EXPECT_FALSE(group->isAddShow);
    }
    node->showOrHide();   // unfold
    EXPECT_TRUE(node->currentStatus);
    for (const auto& group : groups) {
        EXPECT_FALSE(group->linesView->isHidden());
        EXPECT_TRUE(group->isAddShow);
    }
    EXPECT_TRUE(closed->linesView->isHidden());   // a folded descendant stays folded
    EXPECT_FALSE(closed->isAddShow);
}

}  // namespace
}  // namespace knowledgemap
