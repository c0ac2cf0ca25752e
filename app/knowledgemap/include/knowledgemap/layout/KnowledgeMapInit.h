// The layout engine of the knowledge map. It measures a topic tree (counts, heights, widths),
// splits the root's children into a right and a left half of about equal weight, sizes the map
// and places the first level beside the root's anchor; later it places the children of each node
// the user unfolds. Map points, y downward, every y shifted down by 4000 points.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/Geometry.h"

namespace knowledgemap {

class Children;
class LineService;
class LinesService;

using Groups = std::vector<std::shared_ptr<LinesService>>;

// The band of free canvas above the map.
inline constexpr int64_t kMapTopBand = 4000;

// One engine lays out one tree and is kept for its unfoldings. Main thread only.
class KnowledgeMapInit {
public:
    explicit KnowledgeMapInit(const ui::Rect& frame) : frame(frame) {}

    // Measures the tree below `root` and places its first level into `views`. The text is ignored.
    void initServiceForString(std::string_view text, Groups& views, Children& root);

    // Counting and heights over `children` of `parent`; ends with the gap and width passes.
    void calcNodeNum(const std::vector<std::shared_ptr<Children>>& children, Children* parent);
    // Adds the gaps between a node's leaves to its subtree height.
    void calculateLastNodeN(const std::vector<std::shared_ptr<Children>>& children, Children* parent);
    // Subtree widths of `children` and everything below them.
    void calculateLastNode(const std::vector<std::shared_ptr<Children>>& children, Children* parent);
    // Reorders the node's children into the right half, then the left half; sets arrayFlag.
    void resetChildArray(Children& node);
    // Balances, sizes and places the first level. `unit` and `recursive` are not used.
    void makeService(float unit, float unitHeight, bool recursive, Groups& views, Children* root);
    // Places the root's children [startIndex, end) as one column: W +100 on the right, -100 left.
    void makeServiceHalf(Children& root, float unitHeight, float widthUnit, ui::Point start, float topStartY,
                         Groups& views, int32_t startIndex, int32_t end, double lineWidthOraValue, double lineWidthValue);
    // Places the children of the node `parent` as a new group, beside the node.
    void creatOtherNode(const std::shared_ptr<LineService>& parent, Groups& views);
    void makeServicePutInLayer(const std::shared_ptr<LineService>& parent, float widthUnit, float unitHeight,
                               Groups& views, ui::Size nameBoxSize, double lineWidthValue);

    ui::Rect frame;
    ui::Point center;          // the root's anchor
    int64_t arrayFlag = 0;     // the left half begins at this index of the root's children
    int64_t mapTotalHigh = 0;
    int64_t leftTotalW = 0;
    int64_t rightTotalW = 0;
    int64_t viewsFlag = 0;     // index of the left half's group in the group array

private:
    static void measureWidths(const std::vector<std::shared_ptr<Children>>& children, bool descend);
};

// The first level's connector colours, by position among the root's children, modulo 10.
const char* firstLevelColor(size_t index);

}  // namespace knowledgemap
