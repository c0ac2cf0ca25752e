#include <gtest/gtest.h>

#include "KnowledgeMapTestSupport.h"
#include "knowledgemap/layout/KnowledgeMapInit.h"
#include "knowledgemap/view/LinesService.h"
#include "knowledgemap/view/ViewUtils.h"
#include "ui/Screen.h"

namespace knowledgemap {
namespace {

using testing::leaves;
using testing::node;

// A root whose children carry the given descendant counts; each child's id is its position.
std::shared_ptr<Children> rootWithCounts(const std::vector<int64_t>& counts) {
    auto root = std::make_shared<Children>();
    for (size_t i = 0; i < counts.size(); ++i) {
        auto child = std::make_shared<Children>();
        child->id = std::to_string(i);
        child->totalSubNum = counts[i];
        root->children.push_back(child);
    }
    return root;
}

std::string order(const Children& root) {
    std::string ids;
    for (const auto& child : root.children) ids += (ids.empty() ? "" : ",") + child->id;
    return ids;
}

TEST(Layout, BalancingSplitsTheFirstLevelIntoTwoHalves) {
    struct Case {
        std::vector<int64_t> counts;
        const char* order;   // incoming positions, right half first
        int64_t arrayFlag;
    };
    const Case cases[] = {
        {{1, 7, 2, 4}, "1,0,3,2", 2},            // 7,1 | 4,2: one exchange of 2 and 1
        {{2, 9, 1, 1}, "1,0,2,3", 1},            // 9 outweighs half of 13
        {{5, 5, 5, 5, 5}, "0,2,4,1,3", 2},       // equal counts keep their order in the deal
        {{0, 0, 4, 4}, "3,1,2,0", 2},            // the later four sorts first
        {{3, 3, 3}, "2,1,0", 1},                 // three: equal counts reverse
        {{1, 2, 3}, "2,1,0", 1},
        {{2, 3, 1}, "1,2,0", 1},
        {{3, 1, 2}, "0,1,2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.counts));
        auto root = rootWithCounts(c.counts);
        KnowledgeMapInit engine({});
        engine.resetChildArray(*root);
        EXPECT_EQ(order(*root), c.order);
        EXPECT_EQ(engine.arrayFlag, c.arrayFlag);
    }
}

TEST(Layout, MeasuringCountsHeightsAndWidths) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    // r ─ a (leaf), b ─ b1 ─ (x1, x2), b2 (leaf)
    const auto result = testing::mapDocument(testing::document(
        node("r", {node("a"), node("b", {node("b1", {node("x1"), node("x2")}), node("b2")})})));
    auto root = testing::rootOf(result);
    KnowledgeMapInit engine({});
    engine.calcNodeNum(root->children, root.get());
    const Children& a = *root->children[0];
    const Children& b = *root->children[1];
    const Children& b1 = *b.children[0];
    const Children& x1 = *b1.children[0];

    EXPECT_EQ(root->subNum, 2);
    EXPECT_EQ(root->totalSubNum, 6);
    EXPECT_EQ(b.totalSubNum, 4);
    EXPECT_EQ(b.levelNum, 2);
    EXPECT_EQ(b1.levelNum, 1);
    EXPECT_EQ(root->levelNum, 0);
    EXPECT_EQ(b.lastNodeNum, 3);
    EXPECT_EQ(b1.parent, &b);
    EXPECT_EQ(a.parent, root.get());

    // A leaf's subtree height loses the gap it never has; a first-level leaf is as wide as itself.
    EXPECT_EQ(a.totalHight, a.hight - 18);
    EXPECT_EQ(a.totalWidth, a.width);
    EXPECT_EQ(x1.totalWidth, x1.width);
    EXPECT_EQ(b1.totalWidth, b1.width + 100 + x1.width);
    EXPECT_EQ(b.totalWidth, b.width + 100 + b1.totalWidth + 200);
    EXPECT_EQ(b1.totalHight, 2 * x1.hight + 18);

    // The full recursive width pass agrees with the one the counting pass ran level by level.
    const int64_t before = b.totalWidth;
    engine.calculateLastNode(root->children, root.get());
    EXPECT_EQ(b.totalWidth, before);
    EXPECT_EQ(b1.totalWidth, b1.width + 100 + x1.width);
}

// The two leaves of the worked right half: A 50 x 22, B 80 x 44, B the longer caption.
struct WorkedHalf {
    ui::ScopedTextMeasurer metrics{std::make_shared<testing::TableMeasurer>(
        std::map<std::string, ui::Size>{{"A", {50, 22}}, {"Bb", {80, 44}}})};
    std::shared_ptr<Children> root = std::make_shared<Children>();
    KnowledgeMapInit engine{{}};
    Groups views;

    WorkedHalf() {
        for (auto [caption, height] : {std::pair{"A", 22}, std::pair{"Bb", 44}}) {
            auto child = std::make_shared<Children>();
            child->text = std::make_shared<Text>();
            child->text->caption = caption;
            child->hight = height;
            root->children.push_back(child);
        }
        engine.center = {300, 4500};
    }
    const LineService& member(size_t i) const { return *(*views.front()->lineServices)[i]; }
};

void expectRect(const ui::Rect& actual, ui::Rect expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST(Layout, WorkedRightHalfGivesTheListedRectangles) {
    WorkedHalf half;
    half.engine.makeServiceHalf(*half.root, 18, 100, {300, 4500}, 4449, half.views, 0, 2, 2.0, 2.0);
    ASSERT_EQ(half.views.size(), 1u);
    expectRect(half.views.front()->frame, {300, 4449, 210, 84});

    const LineService& a = half.member(0);
    EXPECT_EQ(a.line->startPoint, (ui::Point{0, 52}));
    EXPECT_EQ(a.line->endPoint, (ui::Point{100, 12}));
    EXPECT_EQ(a.line->oraEndPoint, (ui::Point{400, 4460}));
    expectRect(a.nodeNameInfo.frame, {104, 1, 60, 22});
    expectRect(a.nodeNameInfo.nameBoxFrame, {100, -1, 60, 26});
    EXPECT_FALSE(a.contractInfo);   // a leaf has no control
    EXPECT_FALSE(a.isLeft);

    const LineService& b = half.member(1);
    EXPECT_EQ(b.line->startPoint, (ui::Point{0, 52}));
    EXPECT_EQ(b.line->endPoint, (ui::Point{100, 63}));
    expectRect(b.nodeNameInfo.frame, {104, 41, 90, 44});
    expectRect(b.nodeNameInfo.nameBoxFrame, {100, 39, 90, 48});
}

TEST(Layout, WorkedLeftHalfEndsItsBoxesAtTheConnectors) {
    WorkedHalf half;
    half.engine.leftTotalW = 300;
    half.engine.makeServiceHalf(*half.root, 18, -100, {300, 4500}, 4449, half.views, 0, 2, 2.0, 2.0);
    EXPECT_EQ(half.views.front()->frame.x, 90);
    const LineService& a = half.member(0);
    EXPECT_EQ(a.line->startPoint, (ui::Point{210, 52}));
    EXPECT_EQ(a.line->endPoint, (ui::Point{110, 12}));
    EXPECT_TRUE(a.line->isLeft);
    EXPECT_TRUE(a.isLeft);
    EXPECT_EQ(a.nodeNameInfo.nameBoxFrame.x, 50);
    // The box ends exactly 100 points left of the anchor.
    EXPECT_EQ(90 + a.nodeNameInfo.nameBoxFrame.x + a.nodeNameInfo.nameBoxFrame.width, 300 - 100);
}

TEST(Layout, FirstLevelSizesCentresAndColoursTheMap) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    ui::Screen::setMain({320, 568});
    // Eleven leaves with a branch below the first: the eleventh wraps to the first colour.
    auto children = leaves("t", 10);
    children.insert(children.begin(), node("s", {node("s1")}));
    auto result = testing::mapDocument(testing::document(node("r", children)));
    auto root = testing::rootOf(result);
    KnowledgeMapInit engine({0, 0, 320, 568});
    Groups views;
    engine.initServiceForString("", views, *root);

    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(engine.viewsFlag, 1);
    // A small map is three screens high and centred on the anchor.
    EXPECT_EQ(engine.mapTotalHigh, 3 * 568);
    EXPECT_EQ(engine.center.y, 3 * 568 / 2 + 4000);
    EXPECT_EQ(engine.center.x, engine.leftTotalW);
    EXPECT_GT(engine.rightTotalW, 0);

    const auto& right = *views[0]->lineServices;
    const auto& left = *views[1]->lineServices;
    ASSERT_EQ(right.size() + left.size(), 11u);
    const size_t split = static_cast<size_t>(engine.arrayFlag);
    EXPECT_EQ(right.size(), split);
    for (size_t i = 0; i < 11; ++i) {
        const auto& member = i < split ? right[i] : left[i - split];
        EXPECT_EQ(member->line->lineColor, ViewUtils::getColor(firstLevelColor(i))) << i;
        EXPECT_EQ(static_cast<bool>(member->contractInfo), member->children->subNum != 0) << i;
    }
    EXPECT_EQ(left.front()->line->lineColor, ViewUtils::getColor(firstLevelColor(split)));
    EXPECT_EQ(firstLevelColor(10), std::string("72ff00"));
    // Right boxes start 100 points right of the anchor.
    EXPECT_EQ(views[0]->frame.x + right.front()->nodeNameInfo.nameBoxFrame.x, engine.center.x + 100);
}

TEST(Layout, ASingleFirstLevelLeafIsCountedAndCentredOnTheRight) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    ui::Screen::setMain({320, 568});
    auto result = testing::mapDocument(testing::document(node("r", {node("only")})));
    auto root = testing::rootOf(result);
    KnowledgeMapInit engine({0, 0, 320, 568});
    Groups views;
    engine.initServiceForString("", views, *root);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(engine.arrayFlag, 1);
    EXPECT_EQ(engine.leftTotalW, 0);
    EXPECT_GT(engine.rightTotalW, 0);
    const LineService& only = *views[0]->lineServices->front();
    // The node's centre lies on the anchor's height, give or take the half gap of the stack.
    EXPECT_NEAR(only.line->oraEndPoint.y, engine.center.y, 10);
}

TEST(Layout, UnfoldingPlacesTheChildrenAsAColumnBesideTheNode) {
    // Even heights: an odd one loses a point to the halving of the running top.
    ui::ScopedTextMeasurer metrics(std::make_shared<testing::TableMeasurer>(
        std::map<std::string, ui::Size>{{"c1", {30, 20}}, {"c22", {40, 40}}, {"c333", {50, 22}}}));
    ui::Screen::setMain({320, 568});
    auto result = testing::mapDocument(testing::document(
        node("r", {node("p", {node("c1"), node("c22"), node("c333")}), node("q"), node("z")})));
    auto root = testing::rootOf(result);
    KnowledgeMapInit engine({0, 0, 320, 568});
    Groups views;
    engine.initServiceForString("", views, *root);
    std::shared_ptr<LineService> parent;
    for (const auto& group : views)
        for (const auto& member : *group->lineServices)
            if (member->children->caption() == "p") parent = member;
    ASSERT_TRUE(parent);
    ASSERT_FALSE(parent->isLeft);

    engine.creatOtherNode(parent, views);
    ASSERT_EQ(views.size(), 3u);
    const LinesService& column = *views.back();
    EXPECT_EQ(parent->getLinesService().get(), &column);
    EXPECT_EQ(column.parentsLineSer.lock(), parent);
    ASSERT_EQ(column.lineServices->size(), 3u);

    const ui::Point end = parent->line->oraEndPoint;
    const double farEdge = end.x + parent->nodeNameInfo.frame.width;
    double previousBottom = 0;
    for (size_t i = 0; i < 3; ++i) {
        const LineService& child = *(*column.lineServices)[i];
        EXPECT_EQ(column.frame.x + child.nodeNameInfo.nameBoxFrame.x, farEdge + 100) << i;
        EXPECT_EQ(column.frame.x + child.line->startPoint.x, farEdge + 20) << i;
        EXPECT_EQ(child.line->lineColor, parent->line->lineColor) << i;
        const double top = child.nodeNameInfo.frame.y;
        if (i > 0) {
            EXPECT_EQ(top - previousBottom, 18) << i;
        }
        previousBottom = top + static_cast<double>(child.children->hight);
    }
    // The column is centred on the node's centre line.
    EXPECT_NEAR(column.frame.y + column.frame.height / 2, end.y, 0.5);

    // A node without children still gets an empty group.
    std::shared_ptr<LineService> leaf;
    for (const auto& member : *column.lineServices) leaf = member;
    engine.creatOtherNode(leaf, views);
    EXPECT_EQ(views.back()->frame.width, 111);
    EXPECT_EQ(views.back()->frame.height, static_cast<double>(leaf->children->hight - 18));
}

}  // namespace
}  // namespace knowledgemap
