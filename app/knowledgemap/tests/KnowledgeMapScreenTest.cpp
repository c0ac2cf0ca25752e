#include <gtest/gtest.h>

#include <cstdlib>

#include <net/service/CommUtils.h>
#include <shell/BackNavigation.h>
#include <shell/HeaderControls.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>
#include <shell/testsupport/ScreenTest.h>
#include <shell/widgets/CommentViewController.h>

#include <shell/widgets/ProgressHUD.h>

#include "knowledgemap/Registration.h"
#include "knowledgemap/model/Models.h"
#include "knowledgemap/view/KnowledgeMapView.h"
#include "knowledgemap/view/KnowledgeMapViewController.h"
#include "knowledgemap/view/LinesService.h"
#include "ui/AlertPanel.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Responder.h"
#include "ui/TextField.h"

namespace knowledgemap {
namespace {

constexpr const char* kFailureNotice = "对不起网络读写错误";

class KnowledgeMapScreenTest : public shell::testsupport::ScreenTest {
protected:
    KnowledgeMapScreenTest() {
        shell::addImageResources();
        show(std::make_shared<shell::BaseViewController>());
    }
    ~KnowledgeMapScreenTest() override { shell::ScreenRouter::shared().clear(); }

    // Opens the map of resource `id` whose index document lies at `indexPath`, as a list would.
    std::shared_ptr<KnowledgeMapViewController> open(const std::string& indexPath, int id = 508) {
        auto screen = std::make_shared<KnowledgeMapViewController>();
        screen->setDataId(id);
        screen->setResourseUrl(resourceServerBase() + indexPath);
        screen->setCustomerTitle("知识地图");
        navigation_->pushViewController(screen, false);
        mainLoop_.loop().runUntilIdle();
        return screen;
    }
    bool loaded(const KnowledgeMapViewController& screen) {
        return waitFor([&] { return screen.knowledgeMapView() != nullptr; });
    }
    // The loading indicator has faded and left the screen.
    bool hudGone(const KnowledgeMapViewController& screen) {
        return waitFor([&] {
            advance(0.1);
            return !screen.hud() || !screen.hud()->superview();
        });
    }
    // open(), waiting until the map is in and its loading indicator gone; null when it is not.
    std::shared_ptr<KnowledgeMapViewController> openSettled(const std::string& indexPath, int id) {
        auto screen = open(indexPath, id);
        return loaded(*screen) && hudGone(*screen) ? screen : nullptr;
    }
    std::vector<std::string> captions(const LinesService& group) const {
        std::vector<std::string> out;
        for (const auto& member : *group.lineServices) out.push_back(member->children->caption());
        return out;
    }
};

TEST_F(KnowledgeMapScreenTest, FetchesTheIndexThenTheMapAndCentresTheRoot) {
    auto screen = open("/res/km/8/index.xml");
    ASSERT_TRUE(loaded(*screen));
    const KnowledgeMapView& map = *screen->knowledgeMapView();
    ASSERT_TRUE(driver_->findByText("排布示例"));
    EXPECT_TRUE(hudGone(*screen));

    // Subtrees of 1, 7, 2 and 4 topics: 乙 and 甲 on the right, 丁 and 丙 on the left.
    ASSERT_EQ(map.views().size(), 2u);
    EXPECT_EQ(captions(*map.views()[0]), (std::vector<std::string>{"乙", "甲"}));
    EXPECT_EQ(captions(*map.views()[1]), (std::vector<std::string>{"丁", "丙"}));
    EXPECT_EQ(map.viewsFlagNum(), 1);

    const ui::ScrollView& scroll = *screen->scrollKMapView();
    EXPECT_EQ(map.frame().size(), (ui::Size{static_cast<double>(map.leftTotalWidth() + map.rightTotalWidth()),
                                            static_cast<double>(map.totalHight() + 8000)}));
    EXPECT_EQ(scroll.contentOffset(), (ui::Point{static_cast<double>(map.leftTotalWidth()) - 160,
                                                 static_cast<double>(map.totalHight() / 2) - 284 + 4000}));
    for (const auto& group : map.views()) EXPECT_TRUE(group->isShow && group->linesView);
    // The root label stays above the groups' layers.
    EXPECT_EQ(map.subviews().back(), map.mainNode());
}

TEST_F(KnowledgeMapScreenTest, BrokenDocumentsEndInANoticeOrTheDataErrorAlert) {
    struct Case {
        const char* what;
        const char* index;
        const char* faultPath;   // answered 404 when set
        bool dataError;          // the alert, else the failure notice
    };
    const Case cases[] = {
        {"index answered 404", "/res/km/7/index.xml", "/res/km/7/index.xml", false},
        {"map answered 404", "/res/km/7/index.xml", "/res/km/7/map.json", false},
        {"index without the inner json", "/res/km/5/index.xml", nullptr, false},
        {"path without a leading slash", "/res/km/10/index.xml", nullptr, false},
        {"no index at all", "/res/km/404/index.xml", nullptr, false},
        {"document without mindmap", "/res/km/4/index.xml", nullptr, true},
        {"document that is not JSON", "/res/km/6/index.xml", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_->clearFaults();
        if (c.faultPath) server_->setFault(c.faultPath, {.httpStatus = 404});
        auto screen = open(c.index);
        ASSERT_TRUE(waitFor([&] { return driver_->visibleAlert() || driver_->findByText(kFailureNotice); }));
        if (c.dataError) {
            ASSERT_TRUE(driver_->visibleAlert());
            EXPECT_EQ(driver_->visibleAlert()->message(), "数据出错，请查看其他");
            EXPECT_TRUE(driver_->tapAlertButton("确定"));
            EXPECT_TRUE(screen->knowledgeMapView()->views().empty());
        } else {
            EXPECT_FALSE(driver_->visibleAlert());
            EXPECT_FALSE(screen->knowledgeMapView());
        }
        EXPECT_TRUE(hudGone(*screen));   // never an endless spinner
        navigation_->popViewControllerAnimated(false);
        advance(2);
    }
}

TEST_F(KnowledgeMapScreenTest, MindMapPathsMustStayOnTheResourceServer) {
    const std::string base = "http://127.0.0.1:8080";
    struct Case {
        const char* path;
        const char* address;   // nullptr: refused
    };
    const Case cases[] = {
        {"/res/km/1/map.json", "http://127.0.0.1:8080/res/km/1/map.json"},
        {"res/km/1/map.json", nullptr},       // would glue onto the port
        {"@evil.example/x.json", nullptr},    // would make the host a user name
        {"/@evil.example/x.json", nullptr},
        {"//evil.example/x.json", nullptr},
        {"/res\\km.json", nullptr},
        {"/res km.json", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto address = mindMapAddress(base, c.path);
        EXPECT_EQ(address, c.address ? std::optional<std::string>(c.address) : std::nullopt);
    }
}

TEST_F(KnowledgeMapScreenTest, ZoomedScrollingKeepsExactlyTheGroupsThatTouchTheVisibleArea) {
    auto screen = open("/res/km/9/index.xml", 509);
    ASSERT_TRUE(loaded(*screen));
    ui::ScrollView& scroll = *screen->scrollKMapView();
    KnowledgeMapView& map = *screen->knowledgeMapView();
    scroll.setZoomScale(2.0);
    screen->scrollViewDidEndZooming(scroll, &map, 2.0);
    EXPECT_EQ(screen->scaleNum(), 2.0f);

    const LinesService& right = *map.views()[0];
    const ui::Rect f = right.frame;
    const auto scrollTo = [&](double x) {
        scroll.setContentOffset({x, f.y * 2});
        return right.isShow;
    };
    EXPECT_TRUE(scrollTo((f.x + f.width) * 2));       // the right edge on the left border: kept
    EXPECT_FALSE(scrollTo((f.x + f.width) * 2 + 1));  // one point further: dropped
    EXPECT_FALSE(right.linesView);
    EXPECT_TRUE(scrollTo(f.x * 2 - 320));              // the left edge on the right border
    EXPECT_FALSE(scrollTo(f.x * 2 - 321));
    for (const auto& group : map.views()) {
        const ui::Rect g = group->frame;
        const ui::Point o = scroll.contentOffset();
        const bool near = (g.x + g.width) * 2 >= o.x && (g.y + g.height) * 2 >= o.y && g.x * 2 <= o.x + 320 &&
                          g.y * 2 <= o.y + 568;
        EXPECT_EQ(group->isShow, near);
    }

    // A fold moves the offset one point right; the end of a zoom one point left and up.
    const ui::Point before = scroll.contentOffset();
    foundation::NotificationCenter::defaultCenter().post(kViewNeedChange, &map);
    EXPECT_EQ(scroll.contentOffset(), (ui::Point{before.x + 1, before.y}));
    screen->scrollViewDidEndZooming(scroll, &map, 2.0);
    EXPECT_EQ(scroll.contentOffset(), (ui::Point{before.x, before.y - 1}));
}

// Two fingers spreading beside the root zoom the map around them, as a scroll view's zoom does on
// the phone: the topic under the fingers stays under them, and the view rests where the map can be
// scrolled to.
TEST_F(KnowledgeMapScreenTest, APinchZoomsAroundTheFingersAndKeepsTheMapInReach) {
    auto screen = openSettled("/res/km/9/index.xml", 509);
    ASSERT_TRUE(screen);
    ui::ScrollView& scroll = *screen->scrollKMapView();
    const KnowledgeMapView& map = *screen->knowledgeMapView();
    const ui::View& root = *map.mainNode();
    const ui::Point rootCentre = root.convertPointTo({root.bounds().width / 2, root.bounds().height / 2}, nullptr);
    const ui::Point fingers{rootCentre.x + 60, rootCentre.y + 80};
    const ui::Point under = map.convertPointFrom(fingers, nullptr);
    driver_->pinch(fingers, 40, 80, 0.3, 10);
    advance(0.5);
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 2.0);
    EXPECT_EQ(screen->scaleNum(), 2.0f);
    const ui::Point still = map.convertPointFrom(fingers, nullptr);
    EXPECT_NEAR(still.x, under.x, 2);   // the end of a zoom moves the offset a point
    EXPECT_NEAR(still.y, under.y, 2);
    const ui::Point offset = scroll.contentOffset();
    EXPECT_GE(offset.x, scroll.minimumContentOffset().x - 1);
    EXPECT_GE(offset.y, scroll.minimumContentOffset().y - 1);
    EXPECT_LE(offset.x, scroll.maximumContentOffset().x);
    EXPECT_LE(offset.y, scroll.maximumContentOffset().y);
    EXPECT_TRUE(driver_->findByText(root.displayedText()));   // the root is still on screen
}

// A tap on a topic highlights it; a drag that starts on another topic moves the map and leaves the
// highlight where it was, as on the phone, whose scroll view keeps a dragging touch from the map.
TEST_F(KnowledgeMapScreenTest, ATapHighlightsATopicAndADragStartingOnOneLeavesNoHighlight) {
    auto screen = openSettled("/res/km/7/index.xml", 507);
    ASSERT_TRUE(screen);
    ui::ScrollView& scroll = *screen->scrollKMapView();
    const KnowledgeMapView& map = *screen->knowledgeMapView();
    // The middle of a topic's label in window points.
    const auto middleOf = [&](const LinesService& group, const LineService& member) {
        const ui::Rect& label = member.nodeNameInfo.frame;
        return map.convertPointTo(
            {group.frame.x + label.x + label.width / 2, group.frame.y + label.y + label.height / 2}, nullptr);
    };
    // Two first-level topics whose labels lie on screen.
    std::vector<std::pair<std::shared_ptr<LinesService>, std::shared_ptr<LineService>>> topics;
    for (const auto& group : map.views()) {
        if (!group->linesView || !group->linesView->superview()) continue;
        for (const auto& member : *group->lineServices)
            if (const ui::Point p = middleOf(*group, *member); p.x > 20 && p.x < 300 && p.y > 100 && p.y < 540)
                topics.push_back({group, member});
    }
    ASSERT_GE(topics.size(), 2u);
    const auto& [tappedGroup, tapped] = topics[0];
    const auto& [draggedGroup, dragged] = topics[1];

    driver_->tap(middleOf(*tappedGroup, *tapped));
    EXPECT_TRUE(tapped->isTouched);

    const ui::Point offset = scroll.contentOffset();
    const ui::Point from = middleOf(*draggedGroup, *dragged);
    driver_->drag(from, {from.x - 40, from.y - 30}, 1.0, 20);   // slowly: the map hardly coasts on
    ASSERT_TRUE(framesUntil([&] { return !scroll.isScrolling(); }));
    EXPECT_NE(scroll.contentOffset(), offset);   // the map moved
    EXPECT_FALSE(dragged->isTouched);
    EXPECT_TRUE(tapped->isTouched);

    driver_->tap(middleOf(*draggedGroup, *dragged));   // where the dragged topic came to rest
    EXPECT_TRUE(dragged->isTouched);
    EXPECT_FALSE(tapped->isTouched);
}

TEST_F(KnowledgeMapScreenTest, LargeMapDrawsRootBranchesLabelsAndConnectors) {
    auto screen = open("/res/km/9/index.xml", 509);
    ASSERT_TRUE(loaded(*screen));
    KnowledgeMapView& map = *screen->knowledgeMapView();
    ui::ScrollView& scroll = *screen->scrollKMapView();
    const ui::Point aroundTheRoot = scroll.contentOffset();
    // Unfold the first branch on each side, from the view around the root (an unfolding brings
    // its branch into sight).
    for (size_t side = 0; side < 2; ++side) {
        scroll.setContentOffset(aroundTheRoot);
        driver_->settle();
        const auto group = map.views()[side];
        const auto& node = group->lineServices->front();
        auto control = node->contract.lock();
        ASSERT_TRUE(control);
        ASSERT_TRUE(driver_->tap(*control));
        EXPECT_TRUE(node->currentStatus);
    }
    scroll.setContentOffset(aroundTheRoot);
    driver_->settle();
    EXPECT_EQ(map.views().size(), 4u);
    for (const char* caption : {"中国历史", "夏朝"}) EXPECT_TRUE(driver_->findByText(caption)) << caption;

    const ui::ImagePtr picture = driver_->snapshot();
    ASSERT_TRUE(picture);
    if (const char* folder = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(picture->writePng(std::string(folder) + "/knowledgemap-large.png"));
    }
    const double scale = picture->scale();
    const auto probe = [&](ui::Point p) { return picture->rgbaAt(int(p.x * scale), int(p.y * scale)); };
    // The root label's blue, inside its rounded corner.
    const ui::Rect root = map.mainNode()->convertRectTo(map.mainNode()->bounds(), nullptr);
    const auto blue = probe({root.x + 8, root.y + 3});
    EXPECT_NEAR(blue.r, 0x11, 2);
    EXPECT_NEAR(blue.g, 0x90, 2);
    EXPECT_NEAR(blue.b, 0xE1, 2);
    // The middle of a first-level connector carries its branch colour.
    const auto& first = map.views()[0]->lineServices->front();
    const auto layer = map.views()[0]->linesView;
    const ConnectorPath path = first->line->path();
    const ui::Point middle = layer->convertPointTo({(path.start.x + path.end.x) / 2, (path.start.y + path.end.y) / 2}, nullptr);
    bool coloured = false;
    for (int dy = -6; dy <= 6 && !coloured; ++dy) {
        const auto px = probe({middle.x, middle.y + dy});
        coloured = px.r > 200 && px.g < 120 && px.b < 60;   // "ff6000" or "ffa800"-like, not the grey canvas
        coloured = coloured || (px.g > 200 && px.b < 60 && px.r < 160);   // the greens
    }
    EXPECT_TRUE(coloured);
}

// A branch unfolded at the screen's edge comes into sight with the control that unfolded it: its
// children's labels lie past the right edge of the view around the root.
TEST_F(KnowledgeMapScreenTest, AnUnfoldedBranchComesIntoSight) {
    auto screen = openSettled("/res/km/9/index.xml", 509);
    ASSERT_TRUE(screen);
    KnowledgeMapView& map = *screen->knowledgeMapView();
    ui::ScrollView& scroll = *screen->scrollKMapView();
    const auto& node = map.views()[0]->lineServices->front();
    const auto control = node->contract.lock();
    ASSERT_TRUE(control);
    ASSERT_TRUE(driver_->tap(*control));
    ASSERT_TRUE(node->currentStatus && node->linesService);
    // The scroll there runs its course on the animation clock.
    ASSERT_TRUE(waitFor([&] {
        advance(0.1);
        return !scroll.isScrolling();
    }));
    const ui::Rect sight = scroll.bounds();
    const auto inSight = [&](const ui::View& view) {
        const ui::Rect shown = view.convertRectTo(view.bounds(), &scroll);
        return sight.intersection(shown) == shown;
    };
    EXPECT_TRUE(inSight(*control));
    // The child beside the control, whole.
    const ui::Rect tapped = control->convertRectTo(control->bounds(), &scroll);
    std::shared_ptr<LineService> nearest;
    double distance = 1e9;
    for (const auto& child : *node->linesService->lineServices) {
        const ui::Rect box = child->box->convertRectTo(child->box->bounds(), &scroll);
        if (std::abs(box.midY() - tapped.midY()) < distance) {
            distance = std::abs(box.midY() - tapped.midY());
            nearest = child;
        }
    }
    ASSERT_TRUE(nearest);
    EXPECT_TRUE(inSight(*nearest->box));
}

TEST_F(KnowledgeMapScreenTest, PraiseIsSentOnceAndRemembered) {
    auto screen = open("/res/km/7/index.xml", 507);
    ASSERT_TRUE(loaded(*screen));
    EXPECT_EQ(screen->plabel()->text(), "(0)");
    auto* praise = screen->view().viewWithTagAs<ui::Button>(KnowledgeMapViewController::kPraiseButtonTag);
    ASSERT_TRUE(praise);
    ASSERT_TRUE(driver_->tap(*praise));
    EXPECT_TRUE(screen->view().viewWithTag(KnowledgeMapViewController::kPlusOneTag));
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_EQ(lastDataOf(981)["id"].intValue(), 507);
    ASSERT_TRUE(driver_->findByText("点赞成功"));
    EXPECT_EQ(screen->plabel()->text(), "(1)");
    EXPECT_TRUE(praise->isSelected());
    advance(3);
    EXPECT_FALSE(screen->view().viewWithTag(KnowledgeMapViewController::kPlusOneTag));   // the +1 faded away

    // Opened again, the screen remembers the praise and sends nothing more.
    navigation_->popViewControllerAnimated(false);
    auto again = open("/res/km/7/index.xml", 507);
    EXPECT_EQ(again->plabel()->text(), "(1)");
    auto* button = again->view().viewWithTagAs<ui::Button>(KnowledgeMapViewController::kPraiseButtonTag);
    EXPECT_TRUE(button->isSelected());
    driver_->tap(*button);
    EXPECT_TRUE(driver_->findByText("已赞"));
    settle();
    EXPECT_EQ(callsOf(981).size(), 1u);
}

TEST_F(KnowledgeMapScreenTest, OpensFromTheRouterAndHostsTheCommentPanel) {
    registerScreens(shell::ScreenRouter::shared());
    const auto name = shell::ScreenRouter::shared().screenNameForResourceType(5);
    EXPECT_EQ(name, std::optional<std::string>(shell::screen_names::kKnowledgeMap));
    auto screen = std::dynamic_pointer_cast<KnowledgeMapViewController>(shell::ScreenRouter::shared().makeScreen(
        shell::screen_names::kKnowledgeMap,
        foundation::Value::dictionary({{"dataId", 507}, {"resourseUrl", resourceServerBase() + "/res/km/7/index.xml"},
                                       {"praisecount", 4}, {"customerTitle", "学习方法"}})));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->dataId(), 507);
    EXPECT_EQ(screen->plabel()->text(), "(4)");   // the row's count, as the list shows it
    navigation_->pushViewController(screen, false);
    ASSERT_TRUE(loaded(*screen));
    EXPECT_TRUE(driver_->findByText("学习方法"));

    // The panel lists this map's comments (call 953 for its resource).
    screen->commentBtnClick();
    EXPECT_TRUE(screen->view().viewWithTag(shell::CommentViewController::kCommentBarTag));
    ASSERT_TRUE(waitFor([&] { return !callsOf(953).empty(); }));
    EXPECT_NE(callsOf(953).back().json.find("507"), std::string::npos);
}

TEST_F(KnowledgeMapScreenTest, ARefusedPraiseChangesNeitherTheCountNorTheButton) {
    auto screen = open("/res/km/7/index.xml", 999999);   // a resource the server does not know
    ASSERT_TRUE(loaded(*screen));
    auto* praise = screen->view().viewWithTagAs<ui::Button>(KnowledgeMapViewController::kPraiseButtonTag);
    ASSERT_TRUE(driver_->tap(*praise));
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_EQ(screen->plabel()->text(), "(0)");
    EXPECT_FALSE(praise->isSelected());
    EXPECT_FALSE(driver_->findByText("点赞成功"));
    EXPECT_TRUE(net::CommUtils::userDefaults().objectForKey("zanTag999999").isNull());
}

TEST_F(KnowledgeMapScreenTest, SearchOpensTheListAsASearchPage) {
    foundation::Value given;
    shell::ScreenRouter::shared().registerScreen(shell::screen_names::kList, [&given](const shell::ScreenSetup& setup) {
        given = setup;
        return std::make_shared<shell::BaseViewController>();
    });
    auto screen = open("/res/km/7/index.xml", 507);
    ASSERT_TRUE(loaded(*screen));
    ASSERT_TRUE(driver_->tapTag(KnowledgeMapViewController::kSearchButtonTag));
    driver_->settle();
    EXPECT_EQ(given["customerTitle"].string(), "搜索");
    EXPECT_EQ(given["isSearch"].intValue(), 1);
    EXPECT_NE(navigation_->topViewController(), screen.get());
}

// The comment panel's login request presents the login form from this screen, and coming back
// on screen gives the panel's open editor its keyboard again.
TEST_F(KnowledgeMapScreenTest, ThePanelsLoginRequestAndTheWayBackReachThisScreen) {
    shell::ScreenRouter::shared().registerScreen(shell::screen_names::kLogin, [](const shell::ScreenSetup&) {
        auto login = std::make_shared<shell::BaseViewController>();
        login->setTitle("登录");
        return login;
    });
    auto screen = open("/res/km/7/index.xml", 507);
    ASSERT_TRUE(loaded(*screen));
    screen->commentBtnClick();
    ASSERT_TRUE(waitForCalls(953, 1));
    driver_->settle();
    ASSERT_TRUE(driver_->tapAlertButton("确定"));   // nobody is logged in: the panel asks
    driver_->settle();
    auto* presented = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(presented->topViewController()->title(), "登录");
    screen->dismissViewController(false);
    driver_->settle();

    auto* bar = screen->view().viewWithTag(shell::CommentViewController::kCommentBarTag);
    ASSERT_TRUE(bar && driver_->tap(*bar));
    driver_->settle();
    auto* editor = screen->view().viewWithTag(shell::CommentViewController::kTextViewTag);
    ASSERT_TRUE(editor);
    editor->resignFirstResponder();
    screen->viewWillAppear(false);
    EXPECT_EQ(ui::Responder::firstResponder(), editor);
}

// With the visible area wholly left of the root, the right half is not looked at: its groups keep
// what they had.
TEST_F(KnowledgeMapScreenTest, LeftOfTheRootOnlyTheLeftHalfAndUnfoldedGroupsAreCulled) {
    auto screen = open("/res/km/9/index.xml", 509);
    ASSERT_TRUE(loaded(*screen));
    KnowledgeMapView& map = *screen->knowledgeMapView();
    ASSERT_GE(map.viewsFlagNum(), 1);
    const LinesService& right = *map.views()[0];
    ASSERT_TRUE(right.isShow);
    ui::ScrollView& scroll = *screen->scrollKMapView();
    const double rootX = static_cast<double>(map.leftTotalWidth());
    const LinesService& left = *map.views()[static_cast<size_t>(map.viewsFlagNum())];
    const ui::Rect l = left.frame;
    scroll.setContentOffset({rootX - 320 - 6, l.y});   // just wholly left of the root
    EXPECT_TRUE(right.isShow);
    EXPECT_TRUE(right.linesView && right.linesView->superview() == &map);
    EXPECT_TRUE(left.isShow);
    scroll.setContentOffset({rootX - 320 - 6, l.y + l.height + 1});   // below the left half
    EXPECT_TRUE(right.isShow);                                         // still not looked at
    EXPECT_FALSE(left.isShow);
    scroll.setContentOffset({rootX - 320 - 4, l.y});    // no longer wholly left: the right half counts
    EXPECT_FALSE(right.isShow);
}

// The tour's step over a map document that cannot be had reports it and goes on: no crash.
// What the tour step finds at home in a build of this module alone: a search icon opening a search
// page whose row for the large map opens it, as the list's row does.
class TourSearchPage : public shell::BaseViewController {
public:
    void viewDidLoad() override {
        shell::BaseViewController::viewDidLoad();
        field_ = std::make_shared<ui::TextField>(ui::Rect{20, 80, 280, 30});
        view().addSubview(field_);
        auto row = std::make_shared<ui::Button>(ui::Rect{0, 120, 320, 60});
        row->setTitle("中国历史大事年表", ui::ControlStateNormal);
        row->addTarget(
            [this](ui::Control&) {
                shell::ScreenRouter::shared().push(
                    *this, shell::screen_names::kKnowledgeMap,
                    foundation::Value::dictionary({{"dataId", 509},
                                                   {"resourseUrl", resourceServerBase() + "/res/km/9/index.xml"},
                                                   {"customerTitle", "中国历史大事年表"}}));
            },
            ui::ControlEventTouchUpInside);
        view().addSubview(row);
    }
    void viewDidAppear(bool animated) override {
        shell::BaseViewController::viewDidAppear(animated);
        field_->becomeFirstResponder();
    }

private:
    std::shared_ptr<ui::TextField> field_;
};

class TourSearchHome : public shell::BaseViewController {
public:
    void viewDidLoad() override {
        shell::BaseViewController::viewDidLoad();
        shell::addImageButton(view(), {285, 31, 21, 21}, shell::kSearchIconImage, [this] {
            navigationController()->pushViewController(std::make_shared<TourSearchPage>(), false);
        });
    }
};

TEST_F(KnowledgeMapScreenTest, TheTourStepReportsAMapThatDidNotLoad) {
    registerScreens(shell::ScreenRouter::shared());
    server_->setFault("/res/km/9/map.json", {.httpStatus = 500});
    show(std::make_shared<TourSearchHome>());
    shell::Tour tour;
    addTourSteps(tour);
    shell::TourGuide guide(*driver_, *navigation_, ::testing::TempDir(), 0.5);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(tour.run(guide));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("the large map is shown"), std::string::npos) << printed;
}

}  // namespace
}  // namespace knowledgemap
