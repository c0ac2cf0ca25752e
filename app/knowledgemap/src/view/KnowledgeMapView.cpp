/*
 * Draws a knowledge map as one large view. A root label is centred where the left and right halves
 * meet, and each group of sibling nodes gets a layer, with the groups kept in views_. update
 * builds the groups and their sizes from the mapped data, and the scrolling screen then calls
 * keepGroupsNear so that only groups near the visible area hold a layer. A touch on a node's
 * control folds or unfolds it: changeLineServerFrame resizes the chain of groups above it and
 * showOrHide hides or shows the branch. Any other touch highlights the touched group's node.
 * Folding posts kViewNeedChange and unfolding calls branchUnfolded_; these are the two ways the
 * screen learns the map changed.
 */
#include "knowledgemap/view/KnowledgeMapView.h"

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "knowledgemap/layout/TextBox.h"
#include "knowledgemap/model/Models.h"
#include "knowledgemap/view/LinesService.h"
#include "knowledgemap/view/ViewUtils.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

namespace knowledgemap {

namespace {

// Open bounds: a point lying on an edge of r counts as outside.
bool strictlyInside(const ui::Rect& r, ui::Point p) {
    return r.x < p.x && p.x < r.x + r.width && r.y < p.y && p.y < r.y + r.height;
}

void moveY(ui::Rect& r, double dy) { r.y += dy; }

// Puts a member's views where its rectangles now say.
void syncViews(LineService& member) {
    if (member.name) member.name->setFrame(member.nodeNameInfo.frame);
    if (member.box) member.box->setFrame(member.nodeNameInfo.nameBoxFrame);
    if (member.boxa) member.boxa->setFrame(member.nodeNameInfo.nameBoxFrame);
    // The control is held only weakly, so once it is gone there is nothing to move.
    if (auto control = member.contract.lock(); control && member.contractInfo)
        control->setFrame(member.contractInfo->frame);
}

// Moves a member's label, box and control by dy within its group.
void moveMember(LineService& member, double dy) {
    // The rectangles move first and the views follow them. A member whose views are gone still
    // keeps its new place for when they are made again.
    moveY(member.nodeNameInfo.frame, dy);
    moveY(member.nodeNameInfo.nameBoxFrame, dy);
    if (member.contractInfo) moveY(member.contractInfo->frame, dy);
    syncViews(member);
}

}  // namespace

KnowledgeMapView::KnowledgeMapView(const ui::Rect& frame) : ui::View(frame) {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
    setBackgroundColor(ViewUtils::getColor("dcdcdc"));
}

// The root is the object of the first item of the first entry, and that entry must be an array.
// Any other shape, or an object of another type, gives nullptr.
std::shared_ptr<Children> KnowledgeMapView::rootOf(const MappingResult& result) {
    if (result.empty() || !result.front().isArray() || result.front().items.empty()) return nullptr;
    return std::dynamic_pointer_cast<Children>(result.front().items.front().object);
}

void KnowledgeMapView::update(MappingResult result) {
    // The data is stored before the check, so clear can still release whatever was mapped even
    // when it could not be shown.
    datas_ = std::move(result);
    const auto root = rootOf(datas_);
    // A map needs a root with at least one topic below it; anything less is a data error, never
    // a read past the end of an empty list.
    if (!root || root->children.empty()) {
        showDataError();
        return;
    }
    // A fresh KnowledgeMapInit lays out every group under the root into views_ and reports the
    // totals that place the map and the root label. The totals must be copied before makeRootLabel
    // reads them.
    knowledgeMapInit_ = std::make_unique<KnowledgeMapInit>(frame());
    knowledgeMapInit_->initServiceForString("", views_, *root);
    rightTotalWidth_ = knowledgeMapInit_->rightTotalW;
    leftTotalWidth_ = knowledgeMapInit_->leftTotalW;
    totalHight_ = knowledgeMapInit_->mapTotalHigh;
    viewsFlagNum_ = knowledgeMapInit_->viewsFlag;
    makeRootLabel(*root);
}

void KnowledgeMapView::showDataError() {
    auto alert = std::make_shared<ui::AlertView>("提示", "数据出错，请查看其他", std::weak_ptr<ui::AlertViewDelegate>(), "确定");
    alert->show();
}

void KnowledgeMapView::makeRootLabel(const Children& root) {
    const ui::Size size = measureInBox(root.caption(), ui::Font::systemFont(18), {100, 200});
    const double w = size.width, h = size.height;
    // The label is the measured caption plus 6 on every side, centred on leftTotalWidth_ and on
    // half the total height below the top band. Example: leftTotalWidth_ 500 and a caption 80 wide
    // give x = |500 - 40 - 6| = 454 and width 92, so the centre falls at 454 + 46 = 500. The abs
    // turns a negative origin positive.
    const auto x = std::abs(static_cast<int32_t>(static_cast<double>(leftTotalWidth_) - w / 2 - 6));
    const auto y = std::abs(static_cast<int32_t>(static_cast<double>(totalHight_ / 2) - h / 2 - 6));
    mainNode_ = std::make_shared<ui::Label>(ui::Rect{static_cast<double>(x), static_cast<double>(y + kMapTopBand), w + 12, h + 12});
    mainNode_->layer().setCornerRadius(6);
    mainNode_->setClipsToBounds(true);
    mainNode_->layer().setBorderColor(ViewUtils::getColor("1190E1"));
    mainNode_->setBackgroundColor(ViewUtils::getColor("1190E1"));
    mainNode_->setTextColor(ViewUtils::getColor("FFFFFF"));
    mainNode_->setFont(ui::Font::systemFont(16));
    mainNode_->setNumberOfLines(0);
    mainNode_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    mainNode_->setTextAlignment(ui::TextAlignment::Center);
    mainNode_->setText(root.caption());
    addSubview(mainNode_);
    foundation::log::info("mainnode:", y);
}

// A group takes touches only while all of these hold: it is unfolded into the map (isAddShow), it
// has a layer, and that layer is visible and attached.
bool KnowledgeMapView::takesTouches(const LinesService& group) {
    return group.isAddShow && group.linesView && !group.linesView->isHidden() && group.linesView->superview();
}

void KnowledgeMapView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    // The record of an earlier touch is dropped here, so touchesCancelled can only undo this
    // touch's highlight.
    touchHighlight_.reset();
    if (touches.empty()) return;
    const ui::Point p = touches.front()->locationInView(this);
    // The side is judged from the root's x, not from the group, and is handed on to the frame
    // update.
    const bool leftSide = p.x < static_cast<double>(leftTotalWidth_);

    // Controls first: a touch on one folds or unfolds its node and goes no further.
    const Groups groups = views_;   // folding and unfolding change the array
    for (const auto& group : groups) {
        if (!takesTouches(*group) || !strictlyInside(group->linesView->frame(), p)) continue;
        for (const auto& node : *group->lineServices) {
            // The control test allows 15 points of slop around the control, measured in the
            // touched group's own coordinates.
            if (!node->isTouchInContractView(p, group->frame)) continue;
            // currentStatus is true while the node is unfolded.
            if (node->currentStatus) fold(node, group, leftSide);
            else unfold(node, group, leftSide);
            // Returning here skips the base class, so a tap on a control is not passed on.
            return;
        }
    }
    for (const auto& group : groups) {
        if (!takesTouches(*group) || !strictlyInside(group->linesView->frame(), p)) continue;
        // The highlight this one replaces is saved first, so a cancelled touch can put it back.
        if (!group->isTouchIn(p)) continue;
        const std::shared_ptr<LineService> before = highlightedNode();
        highlight(group);
        touchHighlight_ = TouchHighlight{group->lineService, before};
        break;
    }
    ui::View::touchesBegan(touches, event);
}

void KnowledgeMapView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    // An ended touch keeps its highlight; only the undo record is dropped.
    touchHighlight_.reset();
    ui::View::touchesEnded(touches, event);
}

void KnowledgeMapView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    // std::exchange empties the record before the undo runs, so a second cancel finds nothing. The
    // new highlight is released only if it is still on, and the earlier one is lit again.
    if (const std::optional<TouchHighlight> taken = std::exchange(touchHighlight_, std::nullopt)) {
        if (const auto made = taken->made.lock(); made && made->isTouched) made->nodeIsReleaseTouched();
        if (const auto before = taken->before.lock()) before->nodeIstouched();
    }
    ui::View::touchesCancelled(touches, event);
}

// Returns the first touched member in views_ order, or nullptr when no member is touched.
std::shared_ptr<LineService> KnowledgeMapView::highlightedNode() const {
    for (const auto& group : views_)
        for (const auto& member : *group->lineServices)
            if (member->isTouched) return member;
    return nullptr;
}

// First releases each group's lineService node that is lit and every lit member of the hit group.
// Only then does it light the node the hit group's lineService points to.
void KnowledgeMapView::highlight(const std::shared_ptr<LinesService>& hitGroup) {
    for (const auto& group : views_)
        if (auto touched = group->lineService.lock(); touched && touched->isTouched) touched->nodeIsReleaseTouched();
    for (const auto& member : *hitGroup->lineServices)
        if (member->isTouched) member->nodeIsReleaseTouched();
    if (auto hit = hitGroup->lineService.lock()) hit->nodeIstouched();
}

// Order matters here. The frames shrink and the notification is posted while node->currentStatus
// is still true, and showOrHide reads that flag to hide the branch before flipping it to false.
// Example: a child group 301 high gives trunc(150.5) = 150, so every group up the chain loses 300
// in height.
void KnowledgeMapView::fold(const std::shared_ptr<LineService>& node, const std::shared_ptr<LinesService>& group,
                            bool leftSide) {
    const auto& children = node->linesService;
    if (children && !children->lineServices->empty())
        changeLineServerFrame(group, node, -static_cast<int64_t>(std::trunc(children->frame.height / 2)), leftSide);
    // contractInfo keeps its own status flag, apart from the node's. makeLineToView reads it to
    // choose the image when the control is built again.
    if (node->contractInfo) node->contractInfo->currentStatus = false;
    // The folded group stays in the array, hidden and out of the touch handling, and is shown
    // again as it was when the node unfolds.
    foundation::NotificationCenter::defaultCenter().post(kViewNeedChange, this);
    node->showOrHide();
}

// The child group is created the first time the node unfolds, and its layer is drawn again if
// keepGroupsNear dropped it. showOrHide then sees currentStatus false, shows the branch and sets
// the flag to true. Only after that are the layers attached, because putShownLayersOnMap follows
// only unfolded members.
void KnowledgeMapView::unfold(const std::shared_ptr<LineService>& node, const std::shared_ptr<LinesService>& group,
                              bool leftSide) {
    if (node->contractInfo) node->contractInfo->currentStatus = true;
    if (!node->linesService) knowledgeMapInit_->creatOtherNode(node, views_);
    const auto& children = node->linesService;
    if (!children->linesView) {
        children->linesView = std::make_shared<LinesView>(children->lineServices, children->frame);
        children->linesView->drawViewContent();
    }
    if (!children->lineServices->empty())
        changeLineServerFrame(group, node, static_cast<int64_t>(std::trunc(children->frame.height / 2)), leftSide);
    node->showOrHide();
    putShownLayersOnMap(*children);
    const auto control = node->contract.lock();
    // The screen gets the control's rectangle in map coordinates and the child group's frame, so
    // it can scroll both into view. An empty branch gives no call.
    if (branchUnfolded_ && control && !children->lineServices->empty())
        branchUnfolded_(control->convertRectTo(control->bounds(), this), children->frame);
}

// A layer is inserted below the root label while that label is on the map, so the label stays on
// top. The walk goes only into members that are unfolded, and every group it reaches with a layer
// is marked shown.
void KnowledgeMapView::putShownLayersOnMap(LinesService& group) {
    // A layer the visibility pass made while its branch was folded was kept off the map.
    if (group.linesView && group.linesView->superview() != this) {
        if (mainNode_ && mainNode_->superview() == this) insertSubviewBelow(group.linesView, mainNode_.get());
        else addSubview(group.linesView);
    }
    if (group.linesView) group.isShow = true;
    for (const auto& member : *group.lineServices)
        if (member->linesService && member->currentStatus) putShownLayersOnMap(*member->linesService);
}

// Group frames are in unscaled map coordinates while offset is scaled, so each frame is multiplied
// by scale before the overlap test. The test is inclusive. Example: leftTotalWidth_ 600 at scale 2
// on a 375-wide screen gives rootX 1200, so any offset below 820 starts the loop at viewsFlagNum_,
// clamped into 0..views_.size().
void KnowledgeMapView::keepGroupsNear(ui::Point offset, float scale, ui::Size screen) {
    const float s = scale;
    const float rootX = static_cast<float>(leftTotalWidth_) * s;
    // Wholly left of the root only the left half and the unfolded groups can be in view.
    size_t index = 0;
    if (offset.x < rootX - screen.width - 5)
        index = static_cast<size_t>(std::clamp<int64_t>(static_cast<int32_t>(viewsFlagNum_), 0, static_cast<int64_t>(views_.size())));
    for (; index < views_.size(); ++index) {
        LinesService& group = *views_[index];
        const ui::Rect f = group.frame;
        const bool near = (f.x + f.width) * s >= offset.x && (f.y + f.height) * s >= offset.y &&
                          f.x * s <= offset.x + screen.width && f.y * s <= offset.y + screen.height;
        // A near group gets its layer drawn if it had none, but the layer is added only while
        // isAddShow holds. A folded group keeps its new layer off the map until
        // putShownLayersOnMap attaches it.
        if (near && !group.isShow) {
            if (!group.linesView) {
                group.linesView = std::make_shared<LinesView>(group.lineServices, group.frame);
                group.linesView->drawViewContent();
            }
            if (group.isAddShow) {
                addSubview(group.linesView);
                group.isShow = true;
            }
        } else if (!near && group.isShow) {
            // A far group loses its layer entirely, so it is drawn afresh the next time it comes
            // near.
            if (group.linesView) group.linesView->removeFromSuperview();
            group.linesView.reset();
            group.isShow = false;
        }
    }
    // Re-adding the root label puts it above any layer added in the loop.
    if (mainNode_) {
        mainNode_->removeFromSuperview();
        addSubview(mainNode_);
    }
}

// Walks from the touched node up through each enclosing group. Each group grows by 2h evenly above
// and below, or shrinks when h is negative. The node keeps its place on the map, members above it
// move up by h and members below move down by h.
void KnowledgeMapView::changeLineServerFrame(const std::shared_ptr<LinesService>& startGroup,
                                             const std::shared_ptr<LineService>& startNode, int64_t h, bool) {
    const double dh = static_cast<double>(h);
    auto group = startGroup;
    auto node = startNode;
    while (group && node) {
        // Positions inside a group are relative to its frame. When the frame's y drops by h, start
        // points gain h to stay put, and members below gain 2h in group terms, which is +h on the
        // map. Example: h 150 on a group at y 400 and 300 high gives y 250 and height 600; a
        // member below at box y 200 goes to 500, so its map y is 750 instead of 600.
        group->frame.y -= dh;
        group->frame.height += 2 * dh;
        if (group->linesView) group->linesView->setFrame(group->frame);

        // Above and below by the box's place in the group (the views may be gone with the layer).
        const double nodeY = node->nodeNameInfo.nameBoxFrame.y;
        for (const auto& member : *group->lineServices) {
            if (member == node) continue;
            const double memberY = member->nodeNameInfo.nameBoxFrame.y;
            // A member level with the node shares its row and is left alone.
            if (memberY == nodeY) continue;
            member->line->startPoint.y += dh;
            if (memberY < nodeY) {
                member->line->oraEndPoint.y -= dh;
                // A member above keeps its group coordinates, so the rising frame already carries
                // it up by h. Only its branch groups, which are placed in map coordinates, must be
                // moved.
                if (member->linesService) moveTheChileViewInLinesServiceView(*member->linesService, -h);
            } else {
                member->line->endPoint.y += 2 * dh;
                member->line->oraEndPoint.y += dh;
                moveMember(*member, 2 * dh);
                if (member->linesService) moveTheChileViewInLinesServiceView(*member->linesService, h);
            }
        }
        // The node itself keeps its place on the map.
        node->line->startPoint.y += dh;
        node->line->endPoint.y += dh;
        moveMember(*node, dh);
        if (group->linesView) group->linesView->setNeedsDisplay();

        const Children* model = node->children.get();
        // A node whose model parent is the root, or which has no parent, sits in a top group, so
        // the walk ends there. Otherwise it goes on with the node that owns this group and the
        // group that holds that node.
        if (!model->parent || !model->parent->parent) break;   // a first-level node
        node = group->parentsLineSer.lock();
        group = node ? node->currentLinesService.lock() : nullptr;
    }
}

// Shifts a whole branch by h on the map. Each group's frame and layer move, each member's
// oraEndPoint moves with it, and every group below follows, folded or not.
void KnowledgeMapView::moveTheChileViewInLinesServiceView(LinesService& group, int64_t h) {
    const double dh = static_cast<double>(h);
    group.frame.y += dh;
    if (group.linesView) group.linesView->setFrame(group.frame);
    for (const auto& member : *group.lineServices) {
        member->line->oraEndPoint.y += dh;
        if (member->linesService) moveTheChileViewInLinesServiceView(*member->linesService, h);
    }
}

// Each child's own subviews are removed before the child itself, last first. The view then drops
// its groups, every node's list of children from the bottom up, and finally the mapped data.
void KnowledgeMapView::clear() {
    while (!subviews().empty()) {
        const auto child = subviews().back();
        while (!child->subviews().empty()) child->subviews().back()->removeFromSuperview();
        child->removeFromSuperview();
    }
    views_.clear();
    if (const auto root = rootOf(datas_)) {
        removeChildren(root->children);
        root->children.clear();
    }
    datas_.clear();
}

// Depth first: a node's grandchildren are released before its own list is cleared.
void KnowledgeMapView::removeChildren(const std::vector<std::shared_ptr<Children>>& children) {
    for (const auto& node : children) {
        if (!node->children.empty()) removeChildren(node->children);
        node->children.clear();
    }
}

}  // namespace knowledgemap
