// The knowledge map's step on the headless tour: the large map, opened from the home screen's
// knowledge-map column when the program has it, with two branches unfolded for the snapshot.
#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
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
constexpr const char* kLargeMapTitle = "中国历史大事年表";
constexpr const char* kLargeMapRoot = "中国历史";
constexpr int kLargeMapId = 509;

KnowledgeMapViewController* shownMap(shell::TourGuide& guide) {
    return dynamic_cast<KnowledgeMapViewController*>(guide.root().topViewController());
}

// A folded node whose control lies inside the scroll view's visible area, or null.
std::shared_ptr<ui::View> visibleFoldedControl(KnowledgeMapViewController& screen) {
    const auto& scroll = screen.scrollKMapView();
    const ui::Rect visible = scroll->bounds();
    for (const auto& group : screen.knowledgeMapView()->views()) {
        if (!group->isShow || !group->isAddShow) continue;
        for (const auto& node : *group->lineServices) {
            auto control = node->contract.lock();
            if (!control || node->currentStatus) continue;
            const ui::Rect frame = control->convertRectTo(control->bounds(), scroll.get());
            if (frame.x > visible.x + 10 && frame.x + frame.width < visible.x + visible.width - 10 &&
                frame.y > visible.y + 10 && frame.y + frame.height < visible.y + visible.height - 10)
                return control;
        }
    }
    return nullptr;
}

}  // namespace

void addTourSteps(shell::Tour& tour) {
    tour.addStep("knowledgemap", 600, [](shell::TourGuide& guide) {
        guide.returnHome();
        if (guide.driver().findByText(kColumn)) {
            guide.tapText(kColumn);
            guide.tapText(kLargeMapTitle);
        } else {
            // A program without the home screen's columns opens the map as the list would.
            auto screen = shell::ScreenRouter::shared().makeScreen(
                shell::screen_names::kKnowledgeMap,
                foundation::Value::dictionary({{"dataId", kLargeMapId},
                                               {"resourseUrl", resourceServerBase() + "/res/km/9/index.xml"},
                                               {"customerTitle", kLargeMapTitle}}));
            if (!guide.expect(screen != nullptr, "the knowledge map is registered")) return;
            guide.root().pushViewController(screen, false);
        }
        guide.expectText(kLargeMapRoot);
        for (int unfolded = 0; unfolded < 2; ++unfolded) {
            auto* screen = shownMap(guide);
            const auto control = screen ? visibleFoldedControl(*screen) : nullptr;
            if (!guide.expect(control != nullptr, "a folded branch in view")) return;
            guide.driver().tap(*control);
            guide.advance(0.5);
        }
    });
}

}  // namespace knowledgemap
