// The related-resources screen's place in the program: its factory for the router and its tour step.
#include "screens/related/RelatedRegistration.h"

#include <foundation/UserDefaults.h>

#include <net/service/CommUtils.h>

#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>

#include <algorithm>
#include <string>

#include "screens/related/InterrelatedViewController.h"
#include "ui/Driver.h"
#include "ui/TableViewCell.h"

namespace screens::related {
namespace {

// The types the home screen keeps for the filter row, as the stand-in server lists them; stored
// only when no home screen ran before (a build without one).
void keepFilterColumnsForTour() {
    foundation::UserDefaults& defaults = net::CommUtils::userDefaults();
    if (defaults.objectForKey("ScrollName").isArray()) return;
    foundation::Value columns = foundation::Value::array();
    for (const auto& [id, name] : {std::pair{1, "多媒体电子书"}, {2, "音频"}, {3, "视频"}, {5, "知识地图"},
                                   {6, "电子书"}, {7, "文章"}, {9, "交互式课件"}})
        columns.append(foundation::Value::dictionary({{"id", id}, {"name", name}}));
    defaults.set("ScrollName", columns);
}

constexpr const char* kLecture = "第3讲 丝绸之路的开辟";

// The "相关资源" badge in the list row that shows `title` (the row's related area lies over it).
const ui::View* relatedBadgeOfRow(const ui::Driver& driver, const std::string& title) {
    const ui::View* shown = driver.findByText(title);
    const ui::View* row = shown;
    while (row && !dynamic_cast<const ui::TableViewCell*>(row)) row = row->superview();
    if (!row) return nullptr;
    return driver.find([row](const ui::View& v) { return v.displayedText() == "相关资源" && v.isDescendantOfView(row); });
}

// Whether the filter row shows a column's name whole within its sight.
bool filterColumnInSight(const ui::Driver& driver, const std::string& name) {
    const ui::View* row = driver.findByTag(InterrelatedViewController::kFilterScrollerTag);
    const ui::View* label = row ? driver.find([&](const ui::View& v) {
        return v.displayedText() == name && v.isDescendantOfView(row);
    }) : nullptr;
    if (!label) return false;
    const ui::Rect sight = row->convertRectTo(row->bounds(), nullptr);
    const ui::Rect shown = label->convertRectTo(label->bounds(), nullptr);
    return sight.intersection(shown) == shown;
}

InterrelatedViewController* shownScreen(shell::TourGuide& guide) {
    return dynamic_cast<InterrelatedViewController*>(guide.root().topViewController());
}

// The third lecture's 22 relations over two pages, narrowed to articles, one of them in the reader.
void walkRelatedResources(shell::TourGuide& guide) {
    guide.returnHome();
    keepFilterColumnsForTour();
    // The "相关资源" badge of the third lecture's row in the home screen's lecture column.
    guide.tapText("名师讲堂");
    guide.expectText(kLecture);
    const ui::View* badge = relatedBadgeOfRow(guide.driver(), kLecture);
    if (!guide.expect(badge != nullptr, "the lecture's row shows its related badge")) return;
    guide.tapWhenReachable(*badge, "the related badge");
    guide.expectText("相关资源(22)");
    guide.expectText("丝绸之路");
    guide.snapshot("related-resources-list");

    InterrelatedViewController* related = shownScreen(guide);
    if (!guide.expect(related && related->pullUpFooter(), "the related list with its footer")) return;
    ui::TableView& table = *related->table();
    table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.bounds().height)});
    const ui::Rect frame = table.frame();
    const double x = frame.width / 2;
    guide.driver().drag({x, frame.maxY() - 40}, {x, frame.maxY() - 240}, 0.3, 12);
    guide.expect(guide.waitFor([&] { return related->datasM().size() == 22; }), "page 2 brings the last two");
    guide.expect(guide.waitFor([&] { return !table.isScrolling(); }), "the table settles back");
    table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.bounds().height)});
    guide.expectText("长城图集");
    guide.snapshot("related-resources-page-2");

    // The filter row is wider than the screen: drag its far columns in until "文章" is in sight.
    const double filterY = table.frame().y - 40;
    for (int drags = 0; drags < 3 && !filterColumnInSight(guide.driver(), "文章"); ++drags) {
        guide.driver().drag({frame.width - 20, filterY}, {40, filterY}, 0.3, 12);
        guide.driver().settle();
    }
    guide.tapText("文章");
    guide.expectText("相关资源(3)");
    guide.tapText("李白的漫游人生");
    guide.expectText("下一页");   // the reader opened
    guide.expectQuietNetwork();
    guide.expectNoText("加载中");   // the reader's loading indicator gone with its page
}

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kInterrelated, [](const shell::ScreenSetup& setup) {
        auto related = std::make_shared<InterrelatedViewController>();
        related->setTitle(setup["title"].string());
        related->setDataId(setup["dataId"].intValue());
        return related;
    });
}

void addTourSteps(shell::Tour& tour) { tour.addStep("related-resources", 560, walkRelatedResources); }

}  // namespace screens::related
