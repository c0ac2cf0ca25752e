// The canvas of a knowledge map: runs the layout for the first level, shows the root topic, and
// handles every touch on the map: a touch on a node's control folds or unfolds its branch and
// moves the rest of the tree to make or close the room; a touch on a label highlights the node.
// The map lies 4000 points below the top; the screen makes the view 8000 points taller than it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "knowledgemap/layout/KnowledgeMapInit.h"
#include "knowledgemap/model/JsonParser.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace knowledgemap {

class Children;

// The notification the view posts after a fold, with itself as sender, so its screen brings
// groups into view again.
inline constexpr const char* kViewNeedChange = "viewNeedChange";

// Main thread only. The view owns its groups, the mapping result and the layout engine. It does
// not scroll by itself: the screen sizes it to its whole content and scrolls it.
class KnowledgeMapView : public ui::View {
public:
    explicit KnowledgeMapView(const ui::Rect& frame);

    // Lays the map out and makes the root label; a result without a root topic that has children
    // shows the data-error alert instead.
    void update(MappingResult result);

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    // A touch the scroll view takes over for a drag (it cancels the map's touches) gives back the
    // highlight it made, to the node highlighted before: on the phone the scroll view keeps such a
    // touch from the map, so a drag never highlights.
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    // The screen's pass after every scroll: a group whose frame, scaled, touches the visible
    // rectangle at `offset` gets its layer (shown unless its branch is folded); a group that left
    // it loses its layer. The root label is brought above the layers.
    void keepGroupsNear(ui::Point offset, float scale, ui::Size screen);

    // What a touch on a node's control does: unfold lays out (or shows again) the node's children
    // and makes room for them; fold closes the room and hides the branch. `group` holds `node`;
    // `leftSide` is whether the touch lay left of the root.
    void unfold(const std::shared_ptr<LineService>& node, const std::shared_ptr<LinesService>& group, bool leftSide);
    void fold(const std::shared_ptr<LineService>& node, const std::shared_ptr<LinesService>& group, bool leftSide);
    // Told after each unfolding, with the unfolded node's control and its children's group (map
    // coordinates), so the screen can bring the branch into sight: it may unfold past the screen's
    // edge.
    using BranchUnfolded = std::function<void(const ui::Rect& control, const ui::Rect& children)>;
    void setBranchUnfolded(BranchUnfolded told) { branchUnfolded_ = std::move(told); }

    // Makes room of 2h points around `node` by growing `group` and every ancestor group.
    void changeLineServerFrame(const std::shared_ptr<LinesService>& group, const std::shared_ptr<LineService>& node,
                               int64_t h, bool isLeft);
    // Moves `group` and every group below it in the tree by h points.
    static void moveTheChileViewInLinesServiceView(LinesService& group, int64_t h);
    // Removes every subview and group and empties the tree.
    void clear();
    static void removeChildren(const std::vector<std::shared_ptr<Children>>& children);

    const Groups& views() const { return views_; }
    const MappingResult& datas() const { return datas_; }
    int64_t leftTotalWidth() const { return leftTotalWidth_; }
    int64_t rightTotalWidth() const { return rightTotalWidth_; }
    int64_t totalHight() const { return totalHight_; }
    int64_t viewsFlagNum() const { return viewsFlagNum_; }
    KnowledgeMapInit* knowledgeMapInit() const { return knowledgeMapInit_.get(); }
    const std::shared_ptr<ui::Label>& mainNode() const { return mainNode_; }

private:
    // The root topic of a mapping result, or null when the document had no usable mind map.
    static std::shared_ptr<Children> rootOf(const MappingResult& result);
    void showDataError();
    void makeRootLabel(const Children& root);
    // Groups that take touches: laid out, on the map and not inside a folded branch.
    static bool takesTouches(const LinesService& group);
    void highlight(const std::shared_ptr<LinesService>& hitGroup);
    std::shared_ptr<LineService> highlightedNode() const;
    // After an unfolding: the layers of `group` and of its open sub-branches that exist but are
    // off the map go on it (below the root label), so the branch shows whole at once.
    void putShownLayersOnMap(LinesService& group);

    Groups views_;
    MappingResult datas_;
    int64_t leftTotalWidth_ = 0;
    int64_t rightTotalWidth_ = 0;
    int64_t totalHight_ = 0;
    std::unique_ptr<KnowledgeMapInit> knowledgeMapInit_;
    std::shared_ptr<ui::Label> mainNode_;
    BranchUnfolded branchUnfolded_;
    int64_t viewsFlagNum_ = 0;
    // While the touch that highlighted a node lasts: that node and the one highlighted before it.
    struct TouchHighlight {
        std::weak_ptr<LineService> made, before;
    };
    std::optional<TouchHighlight> touchHighlight_;
};

}  // namespace knowledgemap
