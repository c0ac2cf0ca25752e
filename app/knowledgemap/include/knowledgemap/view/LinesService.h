// A group of sibling nodes: each half of the first level and the children of each unfolded node.
// The group is the unit the map shows, hides, moves and hit-tests; its on-screen form, a
// LinesView, exists only while the group is near the visible area.
#pragma once

#include <memory>
#include <vector>

#include "knowledgemap/view/LineService.h"
#include "ui/View.h"

namespace knowledgemap {

class LinesView;

using LineServices = std::vector<std::shared_ptr<LineService>>;

// The member whose label rectangle strictly contains `local` (group coordinates), or null.
std::shared_ptr<LineService> memberWithLabelAt(const LineServices& members, ui::Point local);

// Main thread only. Held by the map view's group array and by the node whose unfolding made it.
class LinesService {
public:
    LinesService() : lineServices(std::make_shared<LineServices>()) {}

    // `point` in map coordinates hits a member's label (not its box or control); the hit is kept
    // in lineService.
    bool isTouchIn(ui::Point point);

    ui::Rect frame;                                  // map coordinates; origin of the members' rectangles
    std::shared_ptr<LinesView> linesView;            // the current layer, null while there is none
    bool isShow = false;                             // the layer is in the map view
    std::shared_ptr<LineServices> lineServices;      // top to bottom; shared with the layer
    std::weak_ptr<LineService> lineService;          // the last hit
    bool isAddShow = true;                           // the branch is not folded
    std::weak_ptr<LineService> parentsLineSer;       // the unfolded node; none for the first level
};

// A transparent view with the group's frame: strokes the connectors and holds the node views.
class LinesView : public ui::View {
public:
    LinesView(std::shared_ptr<LineServices> lineServices, const ui::Rect& frame);

    void setParameters(std::shared_ptr<LineServices> lineServices, const ui::Rect& frame);
    void draw(ui::Context& context, const ui::Rect& rect) override;
    // Each member makes its views here, the control showing its current state.
    void drawViewContent();
    // `point` in the superview's coordinates, as LinesService::isTouchIn against this frame.
    bool isTouchIn(ui::Point point);

    const std::shared_ptr<LineServices>& lineServices() const { return lineServices_; }
    std::shared_ptr<LineService> lineService() const { return lineService_.lock(); }

private:
    std::shared_ptr<LineServices> lineServices_;
    std::weak_ptr<LineService> lineService_;
};

}  // namespace knowledgemap
