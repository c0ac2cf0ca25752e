// One node of a laid-out knowledge map: its connector (Line), the rectangles of its label and box
// (NodeNameInfo) and of its unfold control (ContractInfo), and, while its group's layer exists,
// the views that show them. Rectangles and the connector's startPoint/endPoint are local to the
// node's group frame; oraStartPoint/oraEndPoint are map coordinates.
#pragma once

#include <memory>

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

namespace ui {
class Context;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace knowledgemap {

class Children;
class LinesService;

// The cubic curve a connector is stroked along.
struct ConnectorPath {
    ui::Point start;
    ui::Point control1;
    ui::Point control2;
    ui::Point end;
};

class Line {
public:
    Line(ui::Point startPoint, ui::Point endPoint, ui::Point oraStartPoint, ui::Point oraEndPoint, double lineWidth,
         ui::Color lineColor);

    // Leaves the parent and enters the node horizontally with 40 points of pull on each side; a
    // straight segment when the ends lie at most 9 points apart vertically.
    ConnectorPath path() const;
    // Strokes path() with the line's width and colour and round caps.
    void draw(ui::Context& context) const;

    ui::Color lineColor;
    bool isLeft = false;   // the end lies left of the start
    double lineWidth = 0;
    ui::Point oraStartPoint;
    ui::Point oraEndPoint;
    ui::Point startPoint;
    ui::Point endPoint;
};

struct NodeNameInfo {
    ui::Rect frame;          // the label
    ui::Rect nameBoxFrame;   // the bordered box, larger by the line width above and below
};

struct ContractInfo {
    ui::Rect frame;
    bool currentStatus = true;   // shows the unfolded state; the layout clears it at once
};

// Owned by its group (LinesService). Main thread only.
class LineService {
public:
    LineService(std::shared_ptr<Line> line, std::shared_ptr<Children> children, bool isLeft,
                const std::shared_ptr<LinesService>& currentLinesService);

    // The group of this node's children; null until the node is first unfolded.
    const std::shared_ptr<LinesService>& getLinesService() const { return linesService; }
    void drawLine(ui::Context& context) const { line->draw(context); }
    // Makes the fill, the box, the label and (for a node with children) the control in `container`.
    void makeLineToView(ui::View& container, const ui::ImagePtr& dec, const ui::ImagePtr& add);
    void nodeIstouched();
    void nodeIsReleaseTouched();
    // `point` taken relative to `currentFrame`'s origin lies strictly inside the control grown by
    // 15 points on every side. A leaf has no control and answers no.
    bool isTouchInContractView(ui::Point point, const ui::Rect& currentFrame) const;
    // Folds or unfolds the node's branch: control image, the children's group and the state.
    void showOrHide();
    // Hides or shows `group` and, below it, every branch that is unfolded.
    static void showOrHide(bool hide, LinesService& group);

    std::shared_ptr<Line> line;
    std::shared_ptr<LinesService> linesService;
    std::shared_ptr<Children> children;
    NodeNameInfo nodeNameInfo;
    std::unique_ptr<ContractInfo> contractInfo;   // null for a leaf
    std::shared_ptr<ui::View> boxa;               // the translucent fill behind the box
    std::shared_ptr<ui::View> box;                // the bordered box (also `nameBox`)
    std::shared_ptr<ui::Label> name;              // the label (also `nodeName`)
    std::weak_ptr<ui::ImageView> contract;        // held by the layer alone
    bool isTouched = false;
    bool currentStatus = false;                   // the children are shown
    bool isLeft = false;
    std::weak_ptr<LinesService> currentLinesService;   // the group this node belongs to
};

}  // namespace knowledgemap
