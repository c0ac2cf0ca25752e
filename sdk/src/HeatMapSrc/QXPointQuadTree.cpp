/*
 * Fills a quad tree with insert, each tree node keeping up to kNodeCapacity nodes of its own
 * before four quarters take the rest. pack then copies every node, in the order queries visit
 * them, into one block held by the root, so each tree node's own nodes and its whole subtree
 * become spans of that block. Packing must come after all inserts, since afterwards no tree node
 * accepts one.
 */
#include "HeatMapSrc/QXPointQuadTree.h"

namespace sdk {

bool QXBounds::containsBounds(const QXBounds& other) const {
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

QXPointQuadTree::QXPointQuadTree(const QXBounds& bound) : QXPointQuadTree(bound, 0) {}

QXPointQuadTree::QXPointQuadTree(const QXBounds& bound, int depth) : bound_(bound), depth_(depth) {
    points_.reserve(kNodeCapacity);
}

bool QXPointQuadTree::insert(const TVQHeatMapNode& node) {
    // Edges count as inside, so a node on a shared mid line goes to the first quarter in
    // kSearchOrder that contains it: north-east before north-west, south-east before south-west.
    if (packed_ || !bound_.containsPoint(node.pt.longitude, node.pt.latitude)) return false;
    if (points_.size() < kNodeCapacity || depth_ >= kMaxDepth) {
        points_.push_back(node);
        return true;
    }
    if (!children_) subdivide();
    for (Quarter quarter : kSearchOrder)
        if ((*children_)[quarter].insert(node)) return true;
    return false;
}

void QXPointQuadTree::subdivide() {
    if (children_) return;
    const double midY = (bound_.maxY() + bound_.minY()) / 2;
    const double midX = (bound_.maxX() + bound_.minX()) / 2;
    // Arguments run northEast then southWest (maxY, maxX, minY, minX), the field order of
    // QXBounds. Neighbouring quarters share the mid lines.
    const auto quarter = [this](double maxY, double maxX, double minY, double minX) {
        return QXPointQuadTree(QXBounds{{maxY, maxX}, {minY, minX}}, depth_ + 1);
    };
    // In the order of Quarter.
    children_.reset(new std::array<QXPointQuadTree, 4>{{
        quarter(bound_.maxY(), midX, midY, bound_.minX()),
        quarter(bound_.maxY(), bound_.maxX(), midY, midX),
        quarter(midY, midX, bound_.minY(), bound_.minX()),
        quarter(midY, bound_.maxX(), bound_.minY(), midX),
    }});
}

void QXPointQuadTree::pack() {
    if (packed_) return;
    // Every node is gathered before any span is taken, so the block no longer grows or moves while
    // pointInto points into it.
    moveInto(block_);
    const TVQHeatMapNode* next = block_.data();
    pointInto(next);
}

// Appends the nodes in the order queries visit them, freeing the small blocks.
void QXPointQuadTree::moveInto(std::vector<TVQHeatMapNode>& block) {
    block.insert(block.end(), points_.begin(), points_.end());
    if (!children_) return;
    for (Quarter quarter : kSearchOrder) (*children_)[quarter].moveInto(block);
}

void QXPointQuadTree::pointInto(const TVQHeatMapNode*& next) {
    const TVQHeatMapNode* first = next;
    stored_ = std::span(next, points_.size());
    next += points_.size();
    // Swapping with an empty vector releases the per-node storage, not just its contents.
    std::vector<TVQHeatMapNode>().swap(points_);
    packed_ = true;
    if (children_)
        for (Quarter quarter : kSearchOrder) (*children_)[quarter].pointInto(next);
    // Taken after the children have advanced next, so the span covers this node's own nodes and
    // then every descendant's.
    subtree_ = std::span(first, next);
}

std::vector<TVQHeatMapNode> QXPointQuadTree::pointsInBound(const QXBounds& q) const {
    std::vector<TVQHeatMapNode> found;
    forEachPointInBound(q, [&found](const TVQHeatMapNode& node) { found.push_back(node); });
    return found;
}

// Strict comparisons: bounds [0, 10] and [10, 20] on x give 10 < 10, false, so touching edges do
// not count.
bool QXPointQuadTree::isBounds(const QXBounds& a, const QXBounds& b) {
    return b.minX() < a.maxX() && b.maxX() > a.minX() && b.minY() < a.maxY() && b.maxY() > a.minY();
}

}  // namespace sdk
