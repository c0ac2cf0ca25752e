#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/NotificationCenter.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include <shell/ImageResources.h>

#include "KnowledgeMapTestSupport.h"
#include "knowledgemap/view/KnowledgeMapView.h"
#include "knowledgemap/view/LinesService.h"
#include "ui/AlertPanel.h"
#include "ui/Driver.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace knowledgemap {
namespace {

using testing::leaves;
using testing::node;

// Remembers the touches the map passes on.
class TouchRecorder : public ui::View {
public:
    using ui::View::View;
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { ++passedOn; }
    int passedOn = 0;
};

class MapViewTest : public ::testing::Test {
protected:
    MapViewTest() {
        shell::addImageResources();
        ui::Screen::setMain({320, 568});
        host_ = std::make_shared<TouchRecorder>(ui::Rect{0, 0, 320, 568});
        window_->addSubview(host_);
        window_->makeKeyAndVisible();
    }

    // Lays out `root` and gives every first-level group its layer, as the screen does.
    void show(const foundation::Value& root) {
        map_ = std::make_shared<KnowledgeMapView>(ui::Rect{0, 0, 320, 568});
        map_->update(testing::mapDocument(testing::document(root)));
        map_->setFrame({0, 0, static_cast<double>(map_->leftTotalWidth() + map_->rightTotalWidth()),
                        static_cast<double>(map_->totalHight() + 2 * kMapTopBand)});
        host_->addSubview(map_);
        for (const auto& group : map_->views()) {
            group->linesView = std::make_shared<LinesView>(group->lineServices, group->frame);
            group->linesView->drawViewContent();
            map_->addSubview(group->linesView);
            group->isShow = true;
        }
    }

    // The member showing `caption`, and its group.
    std::pair<std::shared_ptr<LinesService>, std::shared_ptr<LineService>> find(const std::string& caption) const {
        for (const auto& group : map_->views())
            for (const auto& member : *group->lineServices)
                if (member->children->caption() == caption) return {group, member};
        return {};
    }

    // Taps at a map point, moving the map so that the point lies in the middle of the window.
    void tapMapPoint(ui::Point p) {
        map_->setFrame({160 - p.x, 284 - p.y, map_->frame().width, map_->frame().height});
        driver_.tap({160, 284});
    }
    void tapControl(const std::string& caption) {
        auto [group, member] = find(caption);
        ASSERT_TRUE(member && member->contractInfo) << caption;
        const ui::Rect& c = member->contractInfo->frame;
        tapMapPoint({group->frame.x + c.x + c.width / 2, group->frame.y + c.y + c.height / 2});
    }
    void tapLabel(const std::string& caption) {
        auto [group, member] = find(caption);
        ASSERT_TRUE(member) << caption;
        const ui::Rect& l = member->nodeNameInfo.frame;
        tapMapPoint({group->frame.x + l.x + l.width / 2, group->frame.y + l.y + l.height / 2});
    }
    // A member's label top in map coordinates.
    double mapY(const std::string& caption) const {
        auto [group, member] = find(caption);
        return group->frame.y + member->nodeNameInfo.frame.y;
    }

    foundation::VirtualClock clock_;
    foundation::MainLoop loop_{clock_};
    std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    ui::Driver driver_{*window_, &clock_};
    std::shared_ptr<TouchRecorder> host_;
    std::shared_ptr<KnowledgeMapView> map_;
};

// Five first-level topics; "P" (6 below it) balances into the middle of the left half, and its
// middle child "Q" has children 20, 40 and 21 points high.
foundation::Value nestedMap() {
    return node("root", {node("o10", leaves("x", 10)), node("P", {node("q0"), node("Q", {node("k1"), node("k2"), node("k3")}), node("q2")}),
                         node("o5", leaves("y", 5)), node("o3", leaves("z", 3)), node("o1", leaves("w", 1))});
}

std::shared_ptr<testing::TableMeasurer> nestedMetrics() {
    return std::make_shared<testing::TableMeasurer>(std::map<std::string, ui::Size>{
        {"k1", {30, 20}}, {"k2", {30, 40}}, {"k3", {30, 21}}, {"q0", {30, 20}}, {"Q", {20, 20}}, {"q2", {30, 20}},
        {"P", {20, 20}}, {"o1", {30, 20}}, {"o5", {30, 20}}});
}

TEST_F(MapViewTest, DocumentsWithoutTopicsShowTheDataErrorAlert) {
    const MappingResult kmapOnly = JsonParser().toObjecta(foundation::Value(), "KMap", mindMapPropertyMap());
    const MappingResult childless = testing::mapDocument(testing::document(node("alone")));
    for (const MappingResult* result : {&kmapOnly, &childless}) {
        auto map = std::make_shared<KnowledgeMapView>(ui::Rect{0, 0, 320, 568});
        map->update(*result);
        EXPECT_TRUE(map->views().empty());
        EXPECT_EQ(map->totalHight(), 0);
        EXPECT_FALSE(map->mainNode());
        ui::AlertPanel* alert = driver_.visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), "数据出错，请查看其他");
        EXPECT_TRUE(driver_.tapAlertButton("确定"));
    }
}

TEST_F(MapViewTest, RootLabelSitsOnTheAnchor) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    show(node("中心", leaves("t", 4)));
    const auto& label = map_->mainNode();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "中心");
    const ui::Rect f = label->frame();
    EXPECT_NEAR(f.x + f.width / 2, static_cast<double>(map_->leftTotalWidth()), 0.5);
    EXPECT_NEAR(f.y + f.height / 2, static_cast<double>(map_->totalHight() / 2 + kMapTopBand), 0.5);
}

TEST_F(MapViewTest, UnfoldingMakesRoomInEveryAncestorGroupAndFoldingTakesItBack) {
    ui::ScopedTextMeasurer metrics(nestedMetrics());
    show(nestedMap());
    tapControl("P");
    ASSERT_TRUE(find("Q").second);
    const double before[] = {mapY("q0"), mapY("Q"), mapY("q2"), mapY("o1"), mapY("P"), mapY("o5")};

    tapControl("Q");
    ASSERT_TRUE(find("k2").second);
    // (20 + 40 + 21 + 2 x 18) / 2 = 58 up above and down below, in Q's group and in P's.
    EXPECT_EQ(mapY("q0"), before[0] - 58);
    EXPECT_EQ(mapY("Q"), before[1]);
    EXPECT_EQ(mapY("q2"), before[2] + 58);
    EXPECT_EQ(mapY("o1"), before[3] - 58);
    EXPECT_EQ(mapY("P"), before[4]);
    EXPECT_EQ(mapY("o5"), before[5] + 58);
    // The connectors into the moved nodes follow them.
    EXPECT_EQ(find("q2").second->line->oraEndPoint.y, find("q2").first->frame.y +
                                                          find("q2").second->line->endPoint.y - 1);

    tapControl("Q");
    const double after[] = {mapY("q0"), mapY("Q"), mapY("q2"), mapY("o1"), mapY("P"), mapY("o5")};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(MapViewTest, FoldUnfoldFoldLeavesNoOrphanOrTouchableHiddenGroup) {
    ui::ScopedTextMeasurer metrics(nestedMetrics());
    show(nestedMap());
    tapControl("P");
    tapControl("Q");
    const size_t groups = map_->views().size();
    const double k2 = mapY("k2");

    tapControl("P");   // fold
    tapControl("P");   // unfold: the same groups come back, Q's branch still open
    EXPECT_EQ(map_->views().size(), groups);
    EXPECT_EQ(mapY("k2"), k2);
    EXPECT_FALSE(find("k2").first->linesView->isHidden());
    tapControl("P");   // fold again

    for (const auto& group : map_->views()) {
        if (auto parent = group->parentsLineSer.lock()) {
            EXPECT_EQ(parent->getLinesService(), group) << "every unfolded group belongs to its node";
            EXPECT_FALSE(group->isAddShow);
            EXPECT_TRUE(!group->linesView || group->linesView->isHidden());
        }
    }
    // Where the hidden labels lie, a touch highlights nothing.
    for (const char* caption : {"q0", "k2"}) {
        tapLabel(caption);
        EXPECT_FALSE(find(caption).second->isTouched) << caption;
    }
}

TEST_F(MapViewTest, ControlTouchesStayOnTheMapAndOneNodeIsHighlighted) {
    ui::ScopedTextMeasurer metrics(nestedMetrics());
    show(nestedMap());
    tapControl("P");
    EXPECT_EQ(host_->passedOn, 0);

    tapLabel("o1");
    EXPECT_EQ(host_->passedOn, 1);
    EXPECT_TRUE(find("o1").second->isTouched);
    tapLabel("q0");   // another group
    EXPECT_TRUE(find("q0").second->isTouched);
    EXPECT_FALSE(find("o1").second->isTouched);
    EXPECT_EQ(host_->passedOn, 2);

    int notices = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kViewNeedChange, nullptr, [&](const foundation::Notification&) { ++notices; });
    tapControl("P");   // folding asks the screen to look again
    EXPECT_EQ(notices, 1);
}

// A folded branch that was scrolled away and back opens again with the sub-branch that was open
// in it, without waiting for the next scroll.
TEST_F(MapViewTest, ReopeningAfterScrollingAwayAndBackShowsTheOpenSubBranch) {
    ui::ScopedTextMeasurer metrics(nestedMetrics());
    show(nestedMap());
    tapControl("P");
    tapControl("Q");
    tapControl("P");   // fold: Q's open branch is hidden with it
    const ui::Size whole = map_->frame().size();
    map_->keepGroupsNear({1e6, 1e6}, 1, {320, 568});   // far away: every layer goes
    map_->keepGroupsNear({0, 0}, 1, whole);            // and back: every group is near again
    tapControl("P");
    for (const char* caption : {"q0", "k2"}) {
        const auto group = find(caption).first;
        ASSERT_TRUE(group && group->linesView) << caption;
        EXPECT_EQ(group->linesView->superview(), map_.get()) << caption;
        EXPECT_FALSE(group->linesView->isHidden()) << caption;
        EXPECT_TRUE(group->isShow) << caption;
    }
}

// A random topic tree: `levels` below the root, up to `fanOut` children a node (at least one at
// the top), captions from one character to several lines long.
foundation::Value randomTree(std::mt19937& random, int levels, int fanOut, const std::string& name = "r") {
    static const std::vector<std::string> pieces = {"学", "习", "方法", "History", "复", "练习题", "第一章 ", "x"};
    std::string caption;
    const int length = std::uniform_int_distribution<int>(1, 40)(random);
    for (int i = 0; i < length; ++i) caption += pieces[random() % pieces.size()];
    std::vector<foundation::Value> children;
    const int count = levels == 0 ? 0 : std::uniform_int_distribution<int>(name == "r" ? 1 : 0, fanOut)(random);
    for (int i = 0; i < count; ++i) children.push_back(randomTree(random, levels - 1, fanOut, name + std::to_string(i)));
    return node(caption, std::move(children));
}

// Every box the map places, on the first level and in every column unfolded from it, lies inside
// the map view, where dragging can reach it: over the stand-in's maps and generated ones.
TEST_F(MapViewTest, TheMapAreaHoldsEveryPlacedBox) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    std::vector<std::pair<std::string, MappingResult>> maps;
    for (const char* id : {"1", "2", "3", "7", "8", "9"}) {
        std::ifstream in(std::string(MIRAVEL_CONTENT_DATA) + "/files/res/km/" + id + "/map.json");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto parsed = JsonParser().parser(text);
        ASSERT_TRUE(parsed) << id;
        maps.emplace_back(std::string("km/") + id, JsonParser().toObjecta(*parsed, "KMap", mindMapPropertyMap()));
    }
    std::mt19937 random(20140605);
    for (int i = 0; i < 40; ++i)
        maps.emplace_back("generated " + std::to_string(i),
                          testing::mapDocument(testing::document(randomTree(random, 1 + i % 4, 2 + i % 7))));
    maps.emplace_back("first level of leaves only", testing::mapDocument(testing::document(node("r", leaves("长长的叶子标题", 6)))));

    for (auto& [name, result] : maps) {
        SCOPED_TRACE(name);
        auto map = std::make_shared<KnowledgeMapView>(ui::Rect{0, 0, 320, 568});
        map->update(std::move(result));
        ASSERT_FALSE(map->views().empty());
        EXPECT_EQ(testing::firstBoxOutsideMap(*map), "") << "first level";
        // Unfold every node, column by column.
        for (size_t g = 0; g < map->views().size(); ++g) {
            const auto group = map->views()[g];
            const auto members = *group->lineServices;
            for (const auto& member : members)
                if (member->contractInfo && !member->currentStatus) map->unfold(member, group, member->isLeft);
        }
        EXPECT_EQ(testing::firstBoxOutsideMap(*map), "") << "unfolded";
    }
}

}  // namespace
}  // namespace knowledgemap
