/*
 * Computes sizes for a mind-map tree of Children nodes, then lays out its first level and, on
 * demand, the children of one expanded node, as groups of connector lines and label boxes.
 * initServiceForString first runs calcNodeNum, a post-order pass that links parents and gathers
 * counts, heights and widths upward. Then makeService orders the root's children with
 * resetChildArray, splits them at arrayFlag into a right and a left half, sizes the map and calls
 * makeServiceHalf once per half. creatOtherNode later adds one group beside an existing
 * LineService's box, and every group is appended to the caller's views. Members such as arrayFlag,
 * leftTotalW, rightTotalW, center and mapTotalHigh carry state between these steps, so calcNodeNum
 * must run before makeService.
 */
#include "knowledgemap/layout/KnowledgeMapInit.h"

#include <foundation/BlockPool.h>
#include <foundation/Log.h>
#include <foundation/Utf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "knowledgemap/layout/TextBox.h"
#include "knowledgemap/model/Models.h"
#include "knowledgemap/view/LineService.h"
#include "knowledgemap/view/LinesService.h"
#include "knowledgemap/view/ViewUtils.h"
#include "ui/Image.h"
#include "ui/Screen.h"

namespace knowledgemap {

namespace {

using Nodes = std::vector<std::shared_ptr<Children>>;

// Vertical space between neighbouring boxes in a column. It is also added once per topic in the
// half sums and once per extra leaf in a subtree's height.
constexpr float kGap = 18;

// Sort key for balancing the two halves: the number of nodes below this one, as calcNodeNum
// accumulates it.
int64_t t(const std::shared_ptr<Children>& node) { return node->totalSubNum; }

// Adds in single precision and truncates, as the running sums of the layout do.
int64_t addTruncated(int64_t sum, int64_t amount) {
    // For example, a sum of 100 and an amount of 40 give 158: the gap is folded into every
    // addition, so a half of n topics counts n gaps.
    return static_cast<int64_t>(static_cast<float>(sum) + static_cast<float>(amount) + kGap);
}

// The caption with the most characters among nodes[first, last); the first one on equal lengths.
std::string_view longestCaption(const Nodes& nodes, size_t first, size_t last) {
    std::string_view longest;
    size_t longestLength = 0;
    for (size_t i = first; i < last; ++i) {
        const std::string& caption = nodes[i]->caption();
        const size_t length = foundation::utf::utf16Length(caption);
        // Length counts UTF-16 code units rather than bytes, so a caption of four CJK characters
        // (12 bytes) counts 4. An empty range returns an empty view.
        if (i == first || length > longestLength) {
            longest = caption;
            longestLength = length;
        }
    }
    return longest;
}

// The width of the captions' column of nodes[first, last): the longest caption, measured in `font`.
double captionColumnWidth(const Nodes& nodes, size_t first, size_t last, const ui::Font& font) {
    return measureInBox(longestCaption(nodes, first, last), font, kNodeLabelBox).width;
}

// How far a first-level half reaches from the anchor: the connectors, the widest box and the
// controls beside the boxes, which is its group's width; none for an empty half.
int64_t halfReach(const Nodes& nodes, size_t first, size_t last) {
    if (first >= last) return 0;
    // For example, a widest caption measuring 84.2 gives 85 + 130 = 215, which is the frame width
    // makeServiceHalf gives that group, rounded up.
    return static_cast<int64_t>(std::ceil(captionColumnWidth(nodes, first, last, ui::Font::systemFont(18)))) + 130;
}

ui::Size controlImageSize() {
    // Loaded on first use and then reused; without the image, controls fall back to 20 by 22
    // points.
    static const ui::Size size = [] {
        const ui::ImagePtr image = ui::Image::named("add.jpg");
        return image ? image->size() : ui::Size{20, 22};
    }();
    return size;
}

// The control against the box's outer side, vertically centred for an image 22 points high.
std::unique_ptr<ContractInfo> makeControl(const NodeNameInfo& info, bool left) {
    auto control = std::make_unique<ContractInfo>();
    control->currentStatus = false;
    const ui::Rect& box = info.nameBoxFrame;
    const ui::Size size = controlImageSize();
    // On the left the control sits 20 points before the box, on the right flush after it. A box at
    // y 100 with height 40 puts the control at y 109.
    control->frame = {left ? box.x - 20 : box.x + box.width, box.y + box.height / 2 - 11, size.width, size.height};
    return control;
}

// firstLevelColor as a colour, parsed once.
ui::Color firstLevelLineColor(size_t index) {
    // Built once, so each first-level line reuses the parsed colours; the index wraps the same way
    // the palette's does.
    static const std::array<ui::Color, 10> kColors = [] {
        std::array<ui::Color, 10> colors;
        for (size_t i = 0; i < colors.size(); ++i) colors[i] = ViewUtils::getColor(firstLevelColor(i));
        return colors;
    }();
    return kColors[index % kColors.size()];
}

// frame holds the label, inset from the box's left edge and 10 points wider than the text.
// nameBoxFrame is the box itself, grown by the line width above and below. For example, a label of
// 80x20 with lineWidth 2 and top 50 gives a 90x20 frame at y 50 and a 90x24 box at y 48.
void placeBox(NodeNameInfo& info, double boxX, double labelInset, double top, ui::Size label, double lineWidth) {
    info.frame = {boxX + labelInset, top, label.width + 10, label.height};
    info.nameBoxFrame = {boxX, top - lineWidth, label.width + 10, label.height + 2 * lineWidth};
}

}  // namespace

// Indices past the palette wrap around, so the eleventh first-level topic reuses the first colour.
const char* firstLevelColor(size_t index) {
    static const char* const kPalette[10] = {"72ff00", "00ff84", "ffde00", "00e4ff", "ffa800",
                                             "00a8ff", "ff6000", "0042ff", "ff0000", "9c00ff"};
    return kPalette[index % 10];
}

void KnowledgeMapInit::initServiceForString(std::string_view, Groups& views, Children& root) {
    // makeService reads totalHight, totalWidth and totalSubNum, which calcNodeNum fills in, so
    // this order is required.
    calcNodeNum(root.children, &root);
    makeService(100.0f, kGap, true, views, &root);
}

// Post-order: each child's subtree is finished by the recursive call before its values are folded
// into parent. subNum counts direct children, totalSubNum all nodes below, lastNodeNum the leaves
// that decide the gaps, and levelNum the levels below.
void KnowledgeMapInit::calcNodeNum(const Nodes& children, Children* parent) {
    if (children.empty()) return;
    int64_t maxLevel = 0;
    for (const auto& child : children) {
        child->parent = parent;
        if (parent) parent->subNum += 1;
        if (!child->children.empty()) {
            calcNodeNum(child->children, child.get());
            maxLevel = std::max(maxLevel, child->levelNum);
            // levelNum is raised only inside the recursive call, and only when parent here is not
            // null. A child with levelNum set also takes in its children's leaf counts.
            if (child->levelNum >= 1)
                for (const auto& grandchild : child->children) child->lastNodeNum += grandchild->lastNodeNum;
            continue;
        }
        if (parent) {
            parent->totalSubNum += 1;
            // For example, a parent with hight 40 and one leaf of 30 gets totalHight 40, while a
            // single leaf of 50 is added to totalHight instead. With siblings, the heights simply
            // stack.
            if (parent->children.size() == 1) {
                if (parent->hight > child->hight) parent->totalHight = parent->hight;
                else parent->totalHight += child->hight;
            } else {
                parent->totalHight += child->hight;
            }
            parent->lastNodeNum += 1;
        }
        // A leaf's subtree is only its own box.
        child->totalHight = child->hight;
    }
    // Passes this subtree's totals to the grandparent before the caller's calculateLastNodeN adds
    // this node's gaps, so the grandparent's sum carries the unadjusted height. The + 1 counts
    // this node itself.
    if (parent && parent->parent) {
        Children& grandparent = *parent->parent;
        grandparent.totalSubNum += parent->totalSubNum + 1;
        grandparent.totalHight += parent->totalHight;
        parent->levelNum += maxLevel + 1;
    }
    calculateLastNodeN(children, parent);
    // The levels below were sized by the inner calls already: one level is enough here, which
    // keeps the whole pass linear in the size of the tree.
    measureWidths(children, false);
}

// Adds one gap per leaf beyond the first below each node: totalHight 100 with lastNodeNum 3
// becomes 136. The sum is done in float and truncated, as in addTruncated.
void KnowledgeMapInit::calculateLastNodeN(const Nodes& children, Children*) {
    for (const auto& child : children)
        child->totalHight = static_cast<int64_t>(static_cast<float>(child->totalHight) +
                                                 static_cast<float>(child->lastNodeNum - 1) * kGap);
}

// Unlike the one-level pass in calcNodeNum, this goes on into the levels below the given nodes.
void KnowledgeMapInit::calculateLastNode(const Nodes& children, Children*) { measureWidths(children, true); }

// A node's totalWidth is its own width plus 100 points of connector plus its widest child's
// totalWidth; first-level topics, whose parent is the root, get 200 more. For example, width 80
// with a widest child of 150 gives 330, or 530 at the first level. With descend, the nodes under
// each grandchild are measured first, while each grandchild's own totalWidth is read as stored.
void KnowledgeMapInit::measureWidths(const Nodes& children, bool descend) {
    for (const auto& child : children) {
        if (child->children.empty()) {
            child->totalWidth = child->width;
            continue;
        }
        int32_t widest = 0;
        for (const auto& grandchild : child->children) {
            if (descend) measureWidths(grandchild->children, true);
            widest = static_cast<int32_t>(std::max<int64_t>(widest, grandchild->totalWidth));
        }
        child->totalWidth = child->width + widest + 100;
        if (child->parent && !child->parent->parent) child->totalWidth += 200;
    }
}

// Orders the root's children so that makeService can put the first arrayFlag of them on the right
// and the rest on the left, with similar totals of descendants on each side.
void KnowledgeMapInit::resetChildArray(Children& node) {
    Nodes& children = node.children;
    const size_t n = children.size();
    if (n == 0) return;
    // With three topics, the one with the most descendants ends up first and alone on the right,
    // and the other two go left.
    if (n == 3) {
        arrayFlag = 1;
        auto a = children[0], b = children[1], c = children[2];
        if (t(a) > t(b) && t(a) > t(c)) return;
        if (t(a) > t(b)) children = {c, b, a};
        else if (t(b) > t(c)) children = {b, c, a};
        else children = {c, b, a};
        return;
    }

    Nodes sorted = std::move(children);   // every path below gives the array back
    // The exchange sort leaves an array that is already in falling order as it is; checking that
    // first spares a map with thousands of first-level topics its quadratic walk.
    const bool falling = std::is_sorted(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return t(a) > t(b); });
    for (size_t i = 0; i < n && !falling; ++i)
        for (size_t j = n - 1; j > i; --j)
            if (t(sorted[i]) < t(sorted[j])) std::swap(sorted[i], sorted[j]);
    int64_t sum = 0;
    for (const auto& child : sorted) sum += t(child);
    arrayFlag = static_cast<int64_t>(n / 2);
    // A topic holding more than half of all descendants would tip any split, so it takes the right
    // side alone and the rest follow in falling order. Because sum / 2 rounds down, weights 4, 2
    // and 1 give 4 > 3.
    if (t(sorted[0]) > sum / 2) {
        children = std::move(sorted);
        arrayFlag = 1;
        return;
    }

    // Dealing the sorted topics out alternately gives two piles of near-equal weight. The
    // even-index pile comes first, so for an even n the right half is exactly that pile.
    Nodes even, odd;
    even.reserve((n + 1) / 2);
    odd.reserve(n / 2);
    int64_t sumEven = 0, sumOdd = 0;
    for (size_t i = 0; i < n; ++i) {
        (i % 2 == 0 ? sumEven : sumOdd) += t(sorted[i]);
        (i % 2 == 0 ? even : odd).push_back(std::move(sorted[i]));
    }
    if (sumEven != sumOdd) {
        Nodes& heavy = sumEven > sumOdd ? even : odd;
        Nodes& light = sumEven > sumOdd ? odd : even;
        int64_t difference = std::abs(sumEven - sumOdd);
        int64_t best = 0;   // kept across sweeps: each exchange must move more than the last
        // Each sweep swaps the pair whose exchange narrows the difference most without going past
        // zero. For example, weights 5, 4, 3, 2 give piles {5,3} and {4,2}, which differ by 2;
        // swapping 5 and 4 leaves both at 7, and children becomes 4, 3, 5, 2 with arrayFlag 2.
        for (;;) {
            size_t heavyAt = 0, lightAt = 0;
            bool found = false;
            for (size_t i = 0; i < heavy.size(); ++i) {
                for (size_t j = 0; j < light.size(); ++j) {
                    const int64_t d = t(heavy[i]) - t(light[j]);
                    if (d >= 1 && difference - 2 * d >= 0 && 2 * d > best) {
                        heavyAt = i, lightAt = j, found = true;
                        best = 2 * d;
                    }
                }
            }
            if (!found) break;
            std::swap(heavy[heavyAt], light[lightAt]);
            difference -= best;
        }
    }
    children = std::move(even);
    children.insert(children.end(), std::make_move_iterator(odd.begin()), std::make_move_iterator(odd.end()));
}

// Lays out the root's first level around one anchor point. A half's height is the sum of its
// topics' subtree heights plus one gap per topic. Its width is the wider of its widest subtree and
// the reach of its own column.
void KnowledgeMapInit::makeService(float, float unitHeight, bool, Groups& views, Children* root) {
    if (!root) return;
    const size_t n = root->children.size();
    resetChildArray(*root);
    // A single child is placed on the right, so it is counted there too.
    if (n == 1) arrayFlag = 1;
    // Cleared because sumHalf only ever raises these widths, so they would otherwise keep an
    // earlier layout's values.
    leftTotalW = rightTotalW = 0;

    const auto sumHalf = [&](size_t first, size_t last, int64_t& total, int64_t& own, int64_t& widest) {
        for (size_t i = first; i < last; ++i) {
            const Children& child = *root->children[i];
            total = addTruncated(total, child.totalHight);
            own = addTruncated(own, child.hight);
            widest = std::max(widest, child.totalWidth);
        }
    };
    // arrayFlag is clamped into 0..n, so the two ranges together cover the children exactly once.
    const size_t split = std::min(static_cast<size_t>(std::max<int64_t>(arrayFlag, 0)), n);
    int64_t rightTotal = 0, rightOwn = 0, leftTotal = 0, leftOwn = 0;
    sumHalf(0, split, rightTotal, rightOwn, rightTotalW);
    foundation::log::debug("4i:", rightTotal);
    sumHalf(split, n, leftTotal, leftOwn, leftTotalW);
    // A topic without children counts only its own box width, which leaves out the 100 points of
    // its connector: a half of such topics would reach past the map's edge.
    rightTotalW = std::max(rightTotalW, halfReach(root->children, 0, split));
    leftTotalW = std::max(leftTotalW, halfReach(root->children, split, n));

    mapTotalHigh = std::max(leftTotal, rightTotal);
    const double screenHeight = ui::Screen::main().bounds().height;
    // For example, with a screen height of 800, a 500-point map becomes 2400 high.
    if (mapTotalHigh < screenHeight) mapTotalHigh = static_cast<int64_t>(screenHeight * 3);
    // The anchor sits leftTotalW from the left edge, so the left half fits before it, and halfway
    // down the map below kMapTopBand.
    center = {static_cast<double>(leftTotalW), static_cast<double>(mapTotalHigh / 2 + kMapTopBand)};
    // Each half's own boxes are centred vertically: mapTotalHigh 2400 and rightOwn 300 start the
    // right column 1050 below kMapTopBand.
    const auto rightTop = static_cast<float>((mapTotalHigh - rightOwn) / 2 + kMapTopBand);
    const auto leftTop = static_cast<float>((mapTotalHigh - leftOwn) / 2 + kMapTopBand);
    // With no topics, only the map size and anchor are set, and no group is made.
    if (n == 0) return;

    const auto count = static_cast<int32_t>(n);
    if (n == 1) {
        makeServiceHalf(*root, unitHeight, 100, center, rightTop, views, 0, 1, 2.0, 2.0);
        return;
    }
    makeServiceHalf(*root, unitHeight, 100, center, rightTop, views, 0, static_cast<int32_t>(split), 2.0, 2.0);
    // Records where the left half's group starts in views.
    viewsFlag = static_cast<int64_t>(views.size());
    makeServiceHalf(*root, unitHeight, -100, center, leftTop, views, static_cast<int32_t>(split), count, 2.0, 2.0);
}

// Builds one group for the topics [startIndex, end) of root: one connector per topic, running from
// start to a point widthUnit away at the topic's vertical centre, with a label box at the line's
// end. A positive widthUnit lays out to the right and a negative one to the left. Each line
// carries its points both relative to the group's origin (gx, T) and in map coordinates.
void KnowledgeMapInit::makeServiceHalf(Children& root, float, float widthUnit, ui::Point start, float topStartY,
                                       Groups& views, int32_t startIndex, int32_t end, double lineWidthOraValue, double) {
    const Nodes& nodes = root.children;
    auto group = foundation::makePooledShared<LinesService>();
    group->isShow = false;
    views.push_back(group);
    // An empty range (or one past the end) gives an empty group, never a read outside the array.
    const size_t first = static_cast<size_t>(std::clamp<int64_t>(startIndex, 0, static_cast<int64_t>(nodes.size())));
    const size_t last = static_cast<size_t>(std::clamp<int64_t>(end, static_cast<int64_t>(first), static_cast<int64_t>(nodes.size())));

    group->lineServices->reserve(last - first);

    const ui::Font font = ui::Font::systemFont(18);
    const double w = captionColumnWidth(nodes, first, last, font);
    const bool right = widthUnit >= 0;
    const bool left = widthUnit <= 0;
    const double sx = start.x, sy = start.y, W = widthUnit, T = topStartY;
    // gx is the group's left edge: on the right it is the anchor itself, on the left it lies far
    // enough back to hold the caption column and the connector. For example, anchor x 500, w 120
    // and W -100 give 250, and the frame width of 100 + 120 + 30 makes the group end at the
    // anchor.
    const double gx = right ? sx : sx - w - 30 + W;

    float y = topStartY;
    float lastCenter = topStartY;
    int64_t lastHeight = first < nodes.size() ? nodes[first]->hight : 0;
    for (size_t i = first; i < last; ++i) {
        const auto& child = nodes[i];
        const ui::Size label = measureInBox(child->caption(), font, kNodeLabelBox);
        const int64_t h = child->hight;
        // h / 2 is integer halving, so a height of 41 puts the centre at y + 20.
        const float cy = y + static_cast<float>(h / 2);
        auto line = foundation::makePooledShared<Line>(ui::Point{sx - gx, sy - T + 1}, ui::Point{sx + W - gx, cy - T + 1},
                                           ui::Point{sx, sy}, ui::Point{sx + W, cy}, lineWidthOraValue,
                                           firstLevelLineColor(i));
        // On the left the box ends where the connector ends. For example, sx 500, W -100, gx 250
        // and a label of 80 give 500 - 100 - 250 - 80 - 10 = 60 in group coordinates.
        const double nbx = right ? sx + W - gx : sx + W - gx - label.width - 10;
        const double lineWidth = line->lineWidth;
        auto& member = group->lineServices->emplace_back(
            foundation::makePooledShared<LineService>(std::move(line), child, left, group));

        // The half widths grow when a box reaches further than the estimate made in makeService;
        // center, already set there, does not move.
        if (!right) {
            leftTotalW = std::max<int64_t>(leftTotalW, std::abs(static_cast<int64_t>(nbx)));
        } else if (label.width + nbx - center.x > static_cast<double>(rightTotalW)) {
            rightTotalW = static_cast<int64_t>(label.width + std::abs(std::trunc(nbx - center.x)));
        }
        placeBox(member->nodeNameInfo, nbx, 4, (cy - T + 1) - label.height / 2, label, lineWidth);
        // Only a topic with children gets an expand control, placed on its outer side.
        if (child->subNum != 0) member->contractInfo = makeControl(member->nodeNameInfo, !right);
        y += static_cast<float>(h) + kGap;
        lastCenter = cy;
        lastHeight = h;
    }
    // The height runs from the top to the last centre plus half the last box. An empty range keeps
    // half of the first node's height, or 0 when the range starts past the end.
    const double height = first == last ? static_cast<double>(lastHeight / 2)
                                        : std::abs(std::trunc(lastCenter - T)) + static_cast<double>(lastHeight / 2);
    group->frame = {gx, T, std::abs(std::trunc(W)) + w + 30, height};
}

// Expands one laid-out node: its children go on the same side as the node, 100 points out, placed
// relative to its label frame.
void KnowledgeMapInit::creatOtherNode(const std::shared_ptr<LineService>& parent, Groups& views) {
    makeServicePutInLayer(parent, parent->isLeft ? -100.0f : 100.0f, 100.0f, views,
                          {parent->nodeNameInfo.frame.width, parent->nodeNameInfo.frame.height}, 2.0);
}

// Lays out the first subNum children of the node behind parent as a column centred on the end of
// parent's line, starting past parent's label box. The new group is linked both ways with parent
// and is appended to views.
void KnowledgeMapInit::makeServicePutInLayer(const std::shared_ptr<LineService>& parent, float widthUnit, float,
                                             Groups& views, ui::Size nameBoxSize, double lineWidthValue) {
    const Children& node = *parent->children;
    // subNum is clamped into 0..children.size(), so a count above the children present never
    // indexes past the array.
    const size_t k = std::min(static_cast<size_t>(std::max<int64_t>(node.subNum, 0)), node.children.size());
    const ui::Point ora = parent->line->oraEndPoint;
    const double ex = ora.x, ey = ora.y;

    float columnHeight = 0;
    // A gap is added after every child and the last one is taken back: three children of 40 give 3
    // * 58 - 18 = 156. A node without children uses its own height less one gap.
    if (node.children.empty()) columnHeight = static_cast<float>(node.hight);
    else
        for (const auto& child : node.children) columnHeight += static_cast<float>(child->hight) + kGap;
    columnHeight -= kGap;

    const bool right = widthUnit >= 0;
    const double W = widthUnit;
    // Centres the column on the end of the parent's line.
    const float T = static_cast<float>(ey) - columnHeight / 2;
    const double ax = right ? ex + nameBoxSize.width : ex - nameBoxSize.width;
    auto top = static_cast<int64_t>(T);

    auto group = foundation::makePooledShared<LinesService>();
    group->isShow = false;
    group->parentsLineSer = parent;
    views.push_back(group);
    parent->linesService = group;

    group->lineServices->reserve(k);

    // Deeper levels measure captions in bold, as Children::setTextToChildren does when it sets
    // hight and width.
    const ui::Font font = ui::Font::boldSystemFont(18);
    const double w = captionColumnWidth(node.children, 0, k, font);
    const double gx = right ? ax + 20 : ax + W - w - 30;

    for (size_t i = 0; i < k; ++i) {
        const auto& child = node.children[i];
        const int64_t h = child->hight;
        // top tracks the bottom of the previous box, and each later child starts one gap below it.
        // With T 100 and heights of 40, the centres fall at 120 and 178.
        const int64_t cy = top + h / 2 + (i > 0 ? static_cast<int64_t>(kGap) : 0);
        const ui::Point startPoint{right ? ax - gx + 20 : ax - gx - 20, ey - T + 1};
        // Child connectors reuse the parent line's colour, so a branch keeps its first-level
        // colour.
        auto line = foundation::makePooledShared<Line>(startPoint, ui::Point{ax + W - gx, cy - T + 1}, ui::Point{ax, ey + 1},
                                           ui::Point{ax + W, static_cast<double>(cy)}, lineWidthValue,
                                           parent->line->lineColor);
        const double lineWidth = line->lineWidth;
        auto& member = group->lineServices->emplace_back(
            foundation::makePooledShared<LineService>(std::move(line), child, !right, group));

        const ui::Size label = measureInBox(child->caption(), font, kNodeLabelBox);
        const double nbx = right ? ax + W - gx : ax + W - label.width - 10 - gx;
        placeBox(member->nodeNameInfo, nbx, 5, (cy - T + 1) - static_cast<double>(h / 2), label, lineWidth);
        if (child->subNum != 0) member->contractInfo = makeControl(member->nodeNameInfo, !right);
        top = cy + h / 2;
    }
    // Leaves 11 points beyond the caption column, where first-level groups leave 30.
    group->frame = {gx, T, std::abs(std::trunc(W)) + w + 11, columnHeight};
}

}  // namespace knowledgemap
