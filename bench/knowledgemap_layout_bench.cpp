// Mapping and laying out a knowledge map of 10,000 topics in three shapes, beside a linear-time
// tidy-tree layout of the same parsed document written here as the bound: from the parsed JSON
// value to placed nodes (ours: models, then the layout; the tidy tree: a node array, then the
// layout), and the layout alone on a built tree. Every caption is measured with the same
// constant-cost measurer; the tidy tree places every node, ours the first level (the rest waits
// for unfolding). Unfolding every node and one visibility pass over all groups are reported too.
#include <benchmark/benchmark.h>

#include <foundation/Value.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <knowledgemap/layout/KnowledgeMapInit.h>
#include <knowledgemap/model/JsonParser.h>
#include <knowledgemap/model/Models.h>
#include <knowledgemap/view/KnowledgeMapView.h>
#include <knowledgemap/view/LinesService.h>
#include <shell/ImageResources.h>

#include "RatioReporter.h"
#include "ui/TextMeasurer.h"

namespace {

using foundation::Value;
using knowledgemap::Children;

constexpr int kTopics = 10000;

class ConstantMeasurer final : public ui::TextMeasurer {
public:
    ui::Size measure(std::string_view, const ui::Font&, const ui::TextLayoutRequest&) const override { return {60, 22}; }
    double lineHeight(const ui::Font&) const override { return 21.6; }
};

Value topic(int& serial) {
    const std::string number = std::to_string(++serial);
    return Value::dictionary({{"id", std::string("n").append(number)},
                              {"branchColor", "72ff00"},
                              {"text", Value::dictionary({{"caption", std::string("要点").append(number)}})},
                              {"children", Value::array()}});
}
void adopt(Value& parent, Value child) { parent.mutableMembers()->find("children")->append(std::move(child)); }

Value documentOf(Value root) {
    return Value::dictionary({{"id", "m"}, {"title", "t"}, {"mindmap", Value::dictionary({{"root", std::move(root)}})}});
}

// 10,000 leaves under the root.
Value wide() {
    int serial = 0;
    Value root = topic(serial);
    while (serial < kTopics) adopt(root, topic(serial));
    return documentOf(std::move(root));
}

// Every node has ten children until 10,000 topics are made (levels of 1, 10, 100, 1,000, 8,889).
Value fanOut() {
    int serial = 0;
    std::vector<Value> level{topic(serial)};
    std::vector<std::vector<Value>> levels;
    while (serial < kTopics) {
        std::vector<Value> next;
        for (size_t i = 0; i < level.size() * 10 && serial < kTopics; ++i) next.push_back(topic(serial));
        levels.push_back(std::move(level));
        level = std::move(next);
    }
    // Assemble bottom-up: node i of a level takes children 10i .. 10i+9 of the next.
    for (size_t l = levels.size(); l-- > 0;) {
        for (size_t i = 0; i < level.size(); ++i) adopt(levels[l][i / 10], std::move(level[i]));
        level = std::move(levels[l]);
    }
    return documentOf(std::move(level.front()));
}

// A chain as deep as the mapper's nesting limit allows, the other topics as leaves along it.
Value chain() {
    // Each tree level nests a node and its children array; the document and "mindmap" add two.
    const int depth = static_cast<int>((knowledgemap::JsonParser::kMaxDepth - 4) / 2);
    const int leavesPerLink = (kTopics - 1 - depth + depth - 1) / depth;
    int serial = 0;
    std::vector<Value> links;
    for (int i = 0; i <= depth; ++i) links.push_back(topic(serial));
    for (int i = 0; i < depth && serial < kTopics; ++i)
        for (int k = 0; k < leavesPerLink && serial < kTopics; ++k) adopt(links[i], topic(serial));
    for (int i = depth; i > 0; --i) adopt(links[i - 1], std::move(links[i]));
    return documentOf(std::move(links.front()));
}

const Value& shape(int which) {
    static const Value shapes[] = {wide(), fanOut(), chain()};
    return shapes[which];
}
const char* const kShapes[] = {"Leaves", "FanOut10", "Chain"};

std::shared_ptr<Children> mapRoot(const Value& doc) {
    auto result = knowledgemap::JsonParser().toObjecta(doc, "KMap", knowledgemap::mindMapPropertyMap());
    return std::dynamic_pointer_cast<Children>(result.front().items.front().object);
}

void mapAndLayOut(benchmark::State& state, int which) {
    const Value& doc = shape(which);
    for (auto _ : state) {
        auto root = mapRoot(doc);
        knowledgemap::KnowledgeMapInit engine({0, 0, 320, 568});
        knowledgemap::Groups views;
        engine.initServiceForString("", views, *root);
        benchmark::DoNotOptimize(views.data());
    }
}

// The layout alone, on a freshly mapped tree each time (its counters only ever grow).
void layOut(benchmark::State& state, int which) {
    const Value& doc = shape(which);
    for (auto _ : state) {
        state.PauseTiming();
        auto root = mapRoot(doc);
        state.ResumeTiming();
        knowledgemap::KnowledgeMapInit engine({0, 0, 320, 568});
        knowledgemap::Groups views;
        engine.initServiceForString("", views, *root);
        benchmark::DoNotOptimize(views.data());
        state.PauseTiming();
        views.clear();
        root.reset();
        state.ResumeTiming();
    }
}

// The bound: every node measured and placed, subtrees stacked without overlap.
struct TidyNode {
    double width = 0, height = 0, x = 0, y = 0, extent = 0;
    uint32_t firstChild = 0, childCount = 0;
};

// Breadth first, so each node's children lie together.
void buildTidy(const Value& doc, std::vector<TidyNode>& nodes, std::vector<const Value*>& pending) {
    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();
    const ui::Font font = ui::Font::boldSystemFont(18);
    nodes.clear();
    pending.assign(1, &doc["mindmap"]["root"]);
    for (size_t i = 0; i < pending.size(); ++i) {
        const Value& v = *pending[i];
        const ui::Size size = measurer.measure(v["text"]["caption"].string(), font, {280, 0, ui::LineBreakMode::CharWrap});
        TidyNode node{size.width + 10, size.height};
        node.firstChild = static_cast<uint32_t>(pending.size());
        for (const Value& child : v["children"].items()) pending.push_back(&child), ++node.childCount;
        nodes.push_back(node);
    }
}

void layOutTidy(std::vector<TidyNode>& nodes) {
    for (size_t i = nodes.size(); i-- > 0;) {
        TidyNode& n = nodes[i];
        double stacked = 0;
        for (uint32_t c = 0; c < n.childCount; ++c) stacked += nodes[n.firstChild + c].extent + (c ? 18 : 0);
        n.extent = std::max(n.height, stacked);
    }
    for (TidyNode& n : nodes) {
        double top = n.y + n.height / 2 - n.extent / 2;
        for (uint32_t c = 0; c < n.childCount; ++c) {
            TidyNode& child = nodes[n.firstChild + c];
            child.x = n.x + n.width + 100;
            child.y = top + child.extent / 2 - child.height / 2;
            top += child.extent + 18;
        }
    }
}

void buildAndTidy(benchmark::State& state, int which) {
    const Value& doc = shape(which);
    std::vector<TidyNode> nodes;
    std::vector<const Value*> pending;
    for (auto _ : state) {
        buildTidy(doc, nodes, pending);
        layOutTidy(nodes);
        benchmark::DoNotOptimize(nodes.data());
    }
}

void tidy(benchmark::State& state, int which) {
    std::vector<TidyNode> nodes;
    std::vector<const Value*> pending;
    buildTidy(shape(which), nodes, pending);
    for (auto _ : state) {
        layOutTidy(nodes);
        benchmark::DoNotOptimize(nodes.data());
    }
}

// A laid-out map view, ready to be unfolded.
std::shared_ptr<knowledgemap::KnowledgeMapView> laidOutMap(int which) {
    auto map = std::make_shared<knowledgemap::KnowledgeMapView>(ui::Rect{0, 0, 320, 568});
    map->update(knowledgemap::JsonParser().toObjecta(shape(which), "KMap", knowledgemap::mindMapPropertyMap()));
    return map;
}

// Unfolds every node, group by group in the order the groups appear.
size_t unfoldEverything(knowledgemap::KnowledgeMapView& map) {
    for (size_t g = 0; g < map.views().size(); ++g) {
        const auto group = map.views()[g];
        for (const auto& node : *group->lineServices)
            if (node->contractInfo && !node->currentStatus) map.unfold(node, group, false);
    }
    return map.views().size();
}

void unfoldAll(benchmark::State& state, int which) {
    for (auto _ : state) {
        state.PauseTiming();
        auto map = laidOutMap(which);
        state.ResumeTiming();
        state.counters["groups"] = static_cast<double>(unfoldEverything(*map));
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
}

// One pass of the screen's visibility check over every group of a fully unfolded map.
void cullingPass(benchmark::State& state, int which) {
    auto map = laidOutMap(which);
    unfoldEverything(*map);
    const ui::Point middle{static_cast<double>(map->leftTotalWidth()) - 160,
                           static_cast<double>(map->totalHight() / 2 + knowledgemap::kMapTopBand) - 284};
    map->keepGroupsNear(middle, 1, {320, 568});
    for (auto _ : state) map->keepGroupsNear(middle, 1, {320, 568});
    state.counters["groups"] = static_cast<double>(map->views().size());
}

}  // namespace

int main(int argc, char** argv) {
    shell::addImageResources();
    ui::ScopedTextMeasurer metrics(std::make_shared<ConstantMeasurer>());
    std::vector<RatioReporter::Pair> pairs;
    for (int which = 0; which < 3; ++which) {
        const std::string name = kShapes[which];
        benchmark::RegisterBenchmark(("BM_MapAndLayOut/" + name).c_str(), mapAndLayOut, which)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_BuildAndTidy/" + name).c_str(), buildAndTidy, which)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LayOut/" + name).c_str(), layOut, which)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Tidy/" + name).c_str(), tidy, which)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_UnfoldAll/" + name).c_str(), unfoldAll, which)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CullingPass/" + name).c_str(), cullingPass, which)->Unit(benchmark::kMicrosecond);
        pairs.push_back({"map + lay out " + name, "BM_MapAndLayOut/" + name, "BM_BuildAndTidy/" + name});
        pairs.push_back({"lay out " + name, "BM_LayOut/" + name, "BM_Tidy/" + name});
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // No library lays out a mind-map: the peer is a bound, not a rival.
    std::printf("peer: a linear-time tidy-tree layout written in this bench as the bound, not a library\n");
    benchmark::Shutdown();
}
