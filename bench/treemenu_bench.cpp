// Building the column tree of 10,000 nodes: TreeMenuView::setMenuDatas (nesting through indexes
// by id and by parent, the expanded marks cleared, the top rows made) beside the plain build that
// gives the same tree, written here as the peer: for each node a depth-first search by id through
// the tree built so far, and its children found by scanning every node after it. Both read the
// same flat list and clear the same marks. Three shapes of one list, parents first: ten children
// a node (levels of 1, 10, 100, 1,000, 8,889), every node a top row, and one chain.
#include <benchmark/benchmark.h>

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/UserDefaults.h>
#include <foundation/Value.h>

#include <net/service/CommUtils.h>

#include <screens/treemenu/TreeMenuView.h>
#include <shell/widgets/TreeItem.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"

namespace {

using foundation::Value;

constexpr int kNodes = 10000;
const char* const kShapes[] = {"fan-out", "wide", "chain"};

Value node(int id, int pid) {
    return Value::dictionary({{"id", id}, {"pid", pid}, {"name", "栏目" + std::to_string(id)}});
}

// Ids from 1; a parent id of 0 names nobody.
Value flatList(int shape) {
    Value nodes = Value::array();
    for (int id = 1; id <= kNodes; ++id) {
        int pid = 0;
        if (shape == 0 && id > 1) pid = (id - 2) / 10 + 1;   // breadth first, so parents come first
        if (shape == 2) pid = id - 1;
        nodes.append(node(id, pid));
    }
    return nodes;
}

// ---- the peer: a search per node ----------------------------------------------------------------

struct NaiveNode {
    int id = 0;
    int pid = 0;
    std::string name;
    std::vector<const NaiveNode*> tree;
};

// The node with `target` as id among `array` and, through their children, all their descendants.
const NaiveNode* containsObject(const std::vector<const NaiveNode*>& array, int target) {
    for (const NaiveNode* candidate : array) {
        if (candidate->id == target) return candidate;
        if (const NaiveNode* found = containsObject(candidate->tree, target)) return found;
    }
    return nullptr;
}

std::vector<std::shared_ptr<shell::TreeItem>> naiveBuild(const Value& flat, std::vector<NaiveNode>& nodes) {
    nodes.clear();
    for (const Value& entry : flat.items())
        nodes.push_back({entry["id"].intValue(), entry["pid"].intValue(), entry["name"].string(), {}});
    std::vector<const NaiveNode*> roots;
    for (size_t i = 0; i < nodes.size(); ++i) {
        NaiveNode& n = nodes[i];
        net::CommUtils::userDefaults().remove("aaa" + std::to_string(n.id));
        if (!containsObject(roots, n.id)) roots.push_back(&n);
        for (size_t later = i + 1; later < nodes.size(); ++later)
            if (nodes[later].pid == n.id) n.tree.push_back(&nodes[later]);
    }
    std::vector<std::shared_ptr<shell::TreeItem>> rows;
    auto all = std::make_shared<shell::TreeItem>();
    all->setBase("全部");
    all->setPath("/");
    all->setTreeId(-1);
    all->setPid(-1);
    rows.push_back(all);
    for (const NaiveNode* root : roots) {
        auto row = std::make_shared<shell::TreeItem>();
        row->setBase(root->name);
        row->setPath(root->name);
        row->setTreeId(root->id);
        row->setPid(root->pid);
        row->setNumberOfSubitems(int64_t(root->tree.size()));
        rows.push_back(row);
    }
    return rows;
}

// ---- the two builds -----------------------------------------------------------------------------

void indexedBuild(benchmark::State& state) {
    const Value flat = flatList(int(state.range(0)));
    auto panel = screens::treemenu::TreeMenuView::make({0, 0, 220, 504});
    for (auto _ : state) panel->setMenuDatas(flat);
    state.counters["rows"] = double(panel->treeItems().size());
}

void searchPerNodeBuild(benchmark::State& state) {
    const Value flat = flatList(int(state.range(0)));
    std::vector<NaiveNode> nodes;
    size_t rows = 0;
    for (auto _ : state) rows = naiveBuild(flat, nodes).size();
    state.counters["rows"] = double(rows);
}

// A folder of this run's own under the temporary folder, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "treemenu-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

int main(int argc, char** argv) {
    // The panel clears its marks in the user defaults: a scratch store, not the user's, and
    // not another run's (the folder is made for this one; it goes after the store).
    const ScratchFolder scratch;
    if (scratch.path().empty()) {
        std::perror("treemenu_bench: no scratch folder");
        return 1;
    }
    foundation::UserDefaults defaults(scratch.path() / "defaults.json");
    net::CommUtils::setUserDefaults(defaults);
    foundation::VirtualClock clock;
    foundation::MainLoop loop(clock);

    std::vector<RatioReporter::Pair> pairs;
    for (int shape = 0; shape < 3; ++shape) {
        const std::string name = kShapes[shape];
        benchmark::RegisterBenchmark(("BM_IndexedBuild/" + name).c_str(), indexedBuild)
            ->Arg(shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_SearchPerNodeBuild/" + name).c_str(), searchPerNodeBuild)
            ->Arg(shape)
            ->Unit(benchmark::kMillisecond);
        pairs.push_back({"tree of 10,000 " + name, "BM_IndexedBuild/" + name + "/" + std::to_string(shape),
                         "BM_SearchPerNodeBuild/" + name + "/" + std::to_string(shape)});
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // No library builds this tree: the peer is a bound, not a rival.
    std::printf("peer: the search-per-node build written in this bench as the bound, not a library\n");
    benchmark::Shutdown();
}
