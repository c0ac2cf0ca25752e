// A point quad tree over heat-map nodes in plane coordinates, so a tile reads only the
// nodes near it.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "HeatMapSrc/TVQHeatMap.h"

namespace sdk {

// {northEast, southWest} = {{maxY, maxX}, {minY, minX}}: latitude fields hold plane y,
// longitude fields plane x.
struct QXBounds {
    _tavin_framework::SDKCoordinate northEast{0, 0};
    _tavin_framework::SDKCoordinate southWest{0, 0};

    double minX() const { return southWest.longitude; }
    double maxX() const { return northEast.longitude; }
    double minY() const { return southWest.latitude; }
    double maxY() const { return northEast.latitude; }
    // Edges count as inside.
    bool containsPoint(double x, double y) const { return x >= minX() && x <= maxX() && y >= minY() && y <= maxY(); }
    bool containsBounds(const QXBounds& other) const;
};

// Each node keeps up to 40 nodes of its own; further nodes go to four children made
// together. Built on one thread, then packed and only read (from any thread).
class QXPointQuadTree {
public:
    static constexpr size_t kNodeCapacity = 40;

    explicit QXPointQuadTree(const QXBounds& bound);

    // False when the node lies outside the bounds (edges are inside). Nodes at one spot
    // beyond what the tree can split stay in its deepest node, so any number of them fits.
    bool insert(const TVQHeatMapNode& node);
    // Makes the four children (north-west, north-east, south-west, south-east quarters).
    void subdivide();
    // Moves every node's own nodes into one block in query order, so a query reads memory
    // front to back, and a subtree inside the query is read as one run without visiting
    // its tree nodes. The tree takes no nodes afterwards (insert answers false).
    void pack();

    // Every node inside q (edges included): this node's own, then those of the children
    // north-east, north-west, south-east, south-west. Empty when q misses the tree.
    std::vector<TVQHeatMapNode> pointsInBound(const QXBounds& q) const;
    // The same nodes in the same order, handed to visit one by one.
    template <class Visit>
    void forEachPointInBound(const QXBounds& q, Visit&& visit) const;

    // True when the open rectangles overlap: edges that only touch do not count.
    static bool isBounds(const QXBounds& a, const QXBounds& b);

    const QXBounds& bound() const { return bound_; }
    std::span<const TVQHeatMapNode> points() const { return packed_ ? stored_ : std::span(points_); }
    // Once packed, every node of this subtree in the order queries visit them; else none.
    std::span<const TVQHeatMapNode> packedPoints() const { return subtree_; }
    // Null until made.
    const QXPointQuadTree* northWest() const { return child(kNorthWest); }
    const QXPointQuadTree* northEast() const { return child(kNorthEast); }
    const QXPointQuadTree* southWest() const { return child(kSouthWest); }
    const QXPointQuadTree* southEast() const { return child(kSouthEast); }

private:
    enum Quarter { kNorthWest, kNorthEast, kSouthWest, kSouthEast };
    // Offered new nodes, and answering queries, in this order.
    static constexpr std::array<Quarter, 4> kSearchOrder{kNorthEast, kNorthWest, kSouthEast, kSouthWest};
    // Past this depth a node keeps every node it is given: halving further would only
    // recurse on nodes at one spot.
    static constexpr int kMaxDepth = 48;

    QXPointQuadTree(const QXBounds& bound, int depth);
    const QXPointQuadTree* child(Quarter quarter) const { return children_ ? &(*children_)[quarter] : nullptr; }
    void moveInto(std::vector<TVQHeatMapNode>& block);
    void pointInto(const TVQHeatMapNode*& next);

    QXBounds bound_;
    int depth_ = 0;
    bool packed_ = false;
    std::vector<TVQHeatMapNode> points_;  // while building
    std::span<const TVQHeatMapNode> stored_;  // once packed: this node's part of the root's block
    std::span<const TVQHeatMapNode> subtree_;  // and its subtree's (its own first)
    std::vector<TVQHeatMapNode> block_;  // the root's, once packed
    std::unique_ptr<std::array<QXPointQuadTree, 4>> children_;
};

template <class Visit>
void QXPointQuadTree::forEachPointInBound(const QXBounds& q, Visit&& visit) const {
    if (!isBounds(bound_, q)) return;
    if (q.containsBounds(bound_)) {
        if (packed_) {
            // The whole subtree lies in q, and its nodes sit together in visiting order.
            for (const TVQHeatMapNode& node : subtree_) visit(node);
            return;
        }
        for (const TVQHeatMapNode& node : points()) visit(node);
    } else {
        for (const TVQHeatMapNode& node : points())
            if (q.containsPoint(node.pt.longitude, node.pt.latitude)) visit(node);
    }
    if (!children_) return;
    for (Quarter quarter : kSearchOrder) (*children_)[quarter].forEachPointInBound(q, visit);
}

}  // namespace sdk
