// The knowledge map's step on the headless tour: a map opened from the home screen's
// knowledge-map column when the program has that screen, then the large map through the home
// screen's search and its row; two branches unfold, each brought into sight as it unfolds (a
// snapshot shows them), and the step's own snapshot the first unfolded column.
#include <shell/BackNavigation.h>
#include <shell/PanNavigationController.h>
#include <shell/Tour.h>

#include "knowledgemap/Registration.h"
#include "knowledgemap/view/KnowledgeMapView.h"
#include "knowledgemap/view/KnowledgeMapViewController.h"
#include "knowledgemap/view/LinesService.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"

namespace knowledgemap {

namespace {

constexpr const char* kColumn = "知识地图";
constexpr const char* kListedMapTitle = "中国朝代更替";
constexpr const char* kListedMapBranch = "先秦";
constexpr const char* kLargeMapTitle = "中国历史大事年表";
constexpr const char* kLargeMapSearch = "大事年表";   // a part of its title: the search box shows what was typed
constexpr const char* kLargeMapRoot = "中国历史";

KnowledgeMapViewController* shownMap(shell::TourGuide& guide) {
    return dynamic_cast<KnowledgeMapViewController*>(guide.root().topViewController());
}

// A folded node whose control has its centre inside the scroll view's visible area, or null.
std::shared_ptr<LineService> visibleFoldedNode(KnowledgeMapViewController& screen) {
    const auto& scroll = screen.scrollKMapView();
    const ui::Rect visible = scroll->bounds();
    for (const auto& group : screen.knowledgeMapView()->views()) {
        if (!group->isShow || !group->isAddShow) continue;
        for (const auto& node : *group->lineServices) {
            auto control = node->contract.lock();
            if (!control || node->currentStatus) continue;
            const ui::Rect frame = control->convertRectTo(control->bounds(), scroll.get());
            const double x = frame.x + frame.width / 2, y = frame.y + frame.height / 2;
            if (x > visible.x && x < visible.x + visible.width && y > visible.y && y < visible.y + visible.height)
                return node;
        }
    }
    return nullptr;
}

}  // namespace

void addTourSteps(shell::Tour& tour) {
    tour.addStep("knowledgemap", 600, [](shell::TourGuide& guide) {
        guide.returnHome();
        if (guide.driver().findByText(kColumn)) {
            // From the home screen's column list, as a reader would.
            guide.tapText(kColumn);
            guide.tapText(kListedMapTitle);
            guide.expectText(kListedMapBranch);
            guide.snapshot("knowledgemap-list");
            guide.returnHome();
        }
        // The large map is found by the home screen's search for its title; its row opens it.
        guide.returnHome();
        guide.tapIcon(shell::kSearchIconImage);
        guide.expect(guide.waitFor([&] { return guide.driver().type(kLargeMapSearch); }), "typing into the search");
        guide.expect(guide.driver().pressReturn(), "sending the search");
        guide.tapText(kLargeMapTitle);
        guide.expectText(kLargeMapRoot);
        // A map document that could not be had leaves the screen without a map to unfold.
        auto* shown = shownMap(guide);
        if (!guide.expect(shown && shown->knowledgeMapView(), "the large map is shown")) return;

        std::shared_ptr<LineService> first;
        for (int unfolded = 0; unfolded < 2; ++unfolded) {
            const auto node = visibleFoldedNode(*shown);
            const auto control = node ? node->contract.lock() : nullptr;
            if (!guide.expect(control != nullptr, "a folded branch in view")) return;
            if (!guide.tapWhenReachable(*control, "the folded branch's control")) return;
            if (!guide.expect(guide.waitFor([&] { return node->currentStatus; }), "the branch unfolded")) return;
            if (!first) first = node;
        }
        guide.snapshot("knowledgemap-unfolded");
        // Bring the first unfolded branch and its new column into view.
        const ui::Point end = first->line->oraEndPoint;
        shown->scrollKMapView()->setContentOffset({first->isLeft ? end.x - 290 : end.x - 30, end.y - 250});
    });
}

}  // namespace knowledgemap
