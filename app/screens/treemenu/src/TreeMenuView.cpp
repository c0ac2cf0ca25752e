/*
 * Turns a flat node list into foldable table rows and answers the table's data-source and delegate
 * calls for them. setMenuDatas builds Node records linked by index, the top rows, and an
 * id-to-node map; listItemsAtPath makes fresh TreeItems for a row's children from that map.
 * Selecting a row with children either inserts those children under it or removes them with all
 * their shown descendants. Whether a row is unfolded is kept in user defaults, and the arrows in
 * cells are drawn from that. Tapping the icon of a row without children posts the pick
 * notification.
 */
#include "screens/treemenu/TreeMenuView.h"

#include <foundation/NotificationCenter.h>
#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>

#include <algorithm>
#include <unordered_set>

#include "ui/ImageView.h"
#include "ui/TextField.h"

namespace screens::treemenu {
namespace {

constexpr const char* kCellIdentifier = "selectingTableViewCell";

// User-defaults key marking a node as unfolded; a row counts as unfolded when any value is stored
// under it.
std::string expandedKey(int id) { return "aaa" + std::to_string(id); }
foundation::UserDefaults& defaults() { return net::CommUtils::userDefaults(); }

std::shared_ptr<shell::TreeItem> makeItem(std::string base, std::string path, int64_t level, int id, int pid,
                                          int64_t subitems, std::shared_ptr<shell::TreeItem> parent) {
    auto item = std::make_shared<shell::TreeItem>();
    item->setBase(std::move(base));
    item->setPath(std::move(path));
    item->setSubmersionLevel(level);
    item->setTreeId(id);
    item->setPid(pid);
    item->setNumberOfSubitems(subitems);
    item->setParentSelectingItem(std::move(parent));
    return item;
}

}  // namespace

// Delegate and data source are set here rather than in the constructor, because they are handed
// the owning shared_ptr.
std::shared_ptr<TreeMenuView> TreeMenuView::make(const ui::Rect& frame) {
    auto panel = std::make_shared<TreeMenuView>(frame);
    panel->treeTableView_->setDelegate(panel);
    panel->treeTableView_->setDataSource(panel);
    return panel;
}

// The table fills the panel's bounds and stretches with it; every row is kRowHeight tall.
TreeMenuView::TreeMenuView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::withRGB255(225, 225, 225));
    treeTableView_ = std::make_shared<ui::TableView>(bounds(), ui::TableViewStyle::Plain);
    treeTableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    treeTableView_->setBackgroundColor(ui::Color::whiteColor());
    treeTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    treeTableView_->setRowHeight(kRowHeight);
    addSubview(treeTableView_);
}

// --- building the tree ---

void TreeMenuView::setMenuDatas(const foundation::Value& flat) {
    // Returns before clearing anything, so the old rows and the fold keys in user defaults stay as
    // they were.
    if (flat.size() == 0) return;
    nodes_.clear();
    roots_.clear();
    firstNodeOfId_.clear();
    for (const foundation::Value& node : flat.items())
        nodes_.push_back({node["id"].intValue(), node["pid"].intValue(), node["name"].string(), {}});

    // Children of a node: the later nodes naming it as parent, found through an index by parent.
    std::unordered_map<int, std::vector<size_t>> byParent;
    // Indices are pushed in ascending order, so each vector stays sorted; the upper_bound below
    // depends on this to keep only nodes after i.
    for (size_t i = 0; i < nodes_.size(); ++i) byParent[nodes_[i].pid].push_back(i);
    // Nodes reachable from the top rows (by index) and their ids: a node whose id is already
    // among them is placed, one whose id is not becomes a top row.
    std::vector<bool> reachable(nodes_.size(), false);
    std::unordered_set<int> reachableIds;
    // Example with A(1,0), B(2,1), C(3,2): at i=0, id 1 is unknown, so A is a top row and B
    // becomes reachable; at i=1, id 2 is known, so B is placed under A and C becomes reachable; C
    // is not a top row.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        defaults().remove(expandedKey(node.id));   // every node starts folded
        if (!reachableIds.contains(node.id)) {
            roots_.push_back(i);
            reachable[i] = true;
            reachableIds.insert(node.id);
        }
        const std::vector<size_t>& siblings = byParent[node.id];
        for (auto it = std::upper_bound(siblings.begin(), siblings.end(), i); it != siblings.end(); ++it) {
            node.children.push_back(*it);
            // Children are recorded for every node, but only a reachable node makes them
            // reachable; a later duplicate of a placed id does not.
            if (!reachable[i]) continue;
            reachable[*it] = true;
            reachableIds.insert(nodes_[*it].id);
        }
    }
    // Which node answers for an id: the first met depth first from the top rows. A node under
    // several parents is walked once.
    std::vector<bool> walked(nodes_.size(), false);
    // The top rows are pushed in reverse, and so are the children, so the walk visits nodes in row
    // order. Every child index is higher than its parent's, so the walk ends; walked keeps a
    // shared child from being walked again.
    std::vector<size_t> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        if (walked[i]) continue;
        walked[i] = true;
        // try_emplace keeps the first node met, so a later duplicate id never replaces it.
        firstNodeOfId_.try_emplace(nodes_[i].id, i);
        for (auto child = nodes_[i].children.rbegin(); child != nodes_[i].children.rend(); ++child) stack.push_back(*child);
    }

    treeItems_.clear();
    // The "全部" row has id -1, which nodeOf never finds. With zero subitems it never unfolds, and
    // an icon tap on it posts treeId -1.
    treeItems_.push_back(makeItem("全部", "/", 0, -1, -1, 0, nullptr));
    for (size_t root : roots_) {
        const Node& node = nodes_[root];
        treeItems_.push_back(makeItem(node.name, node.name, 0, node.id, node.pid, int64_t(node.children.size()), nullptr));
    }
    treeTableView_->reloadData();
}

// Returns null for -1 and for any id not in the last list.
const TreeMenuView::Node* TreeMenuView::nodeOf(int treeId) const {
    const auto found = firstNodeOfId_.find(treeId);
    return found == firstNodeOfId_.end() ? nullptr : &nodes_[found->second];
}

// Each child is a new object with no parent set; didSelectRowAtIndexPath sets the parent and
// rewrites the path.
std::vector<std::shared_ptr<shell::TreeItem>> TreeMenuView::listItemsAtPath(const shell::TreeItem& item) const {
    std::vector<std::shared_ptr<shell::TreeItem>> children;
    const Node* node = nodeOf(item.treeId());
    if (!node) return children;
    for (size_t child : node->children) {
        const Node& c = nodes_[child];
        children.push_back(makeItem(c.name, item.base() + "/" + c.name, item.submersionLevel() + 1, c.id, c.pid,
                                    int64_t(c.children.size()), nullptr));
    }
    return children;
}

// --- rows ---

int TreeMenuView::numberOfRowsInSection(ui::TableView&, int) { return int(treeItems_.size()); }

std::shared_ptr<ui::TableViewCell> TreeMenuView::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Reuses a cell by identifier when the table has one and creates it otherwise.
    auto cell = std::dynamic_pointer_cast<shell::TreeTableViewCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) cell = std::make_shared<shell::TreeTableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    // A row outside treeItems_ gets the cell back unconfigured.
    if (path.row < 0 || size_t(path.row) >= treeItems_.size()) return cell;
    const std::shared_ptr<shell::TreeItem>& item = treeItems_[size_t(path.row)];
    cell->setTreeItem(item);
    cell->setTreeId(item->treeId());
    cell->setPid(item->pid());
    // A reused cell may still hold the arrow of its last row; removing it first keeps a row from
    // showing a stale arrow or two arrows.
    if (ui::View* old = cell->contentView().viewWithTag(kFoldArrowTag)) old->removeFromSuperview();
    if (item->numberOfSubitems() > 0) {
        auto arrow = std::make_shared<ui::ImageView>();
        arrow->setTag(kFoldArrowTag);
        cell->contentView().addSubview(arrow);
    }
    cell->titleTextField()->setText(item->base());
    cell->titleTextField()->sizeToFit();
    cell->setDelegate(std::static_pointer_cast<TreeMenuView>(shared_from_this()));
    cell->setLevel(item->submersionLevel());
    cell->setBackgroundColor(ui::Color::clearColor());
    if (item->numberOfSubitems() > 0) {
        const double width = table.bounds().width;
        const bool unfolded = !defaults().objectForKey(expandedKey(item->treeId())).isNull();
        auto* arrow = cell->contentView().viewWithTagAs<ui::ImageView>(kFoldArrowTag);
        arrow->setImage(ui::Image::named(unfolded ? "展开箭头" : "收缩箭头"));
        // The arrow sits 25 points from the right edge, e.g. x = 195 in a 220-wide table. It is
        // 12.5 × 7.5 when unfolded and 7.5 × 12.5 when folded.
        arrow->setFrame(unfolded ? ui::Rect{width - 25, 27.5, 12.5, 7.5} : ui::Rect{width - 25, 27.5, 7.5, 12.5});
    }
    return cell;
}

// Redraws only a cell that is on screen; any other row gets its arrow from cellForRowAtIndexPath
// when it is shown.
void TreeMenuView::setFoldArrow(int row, bool unfolded) {
    ui::TableViewCell* cell = treeTableView_->cellForRowAtIndexPath({0, row});
    auto* arrow = cell ? cell->contentView().viewWithTagAs<ui::ImageView>(kFoldArrowTag) : nullptr;
    if (!arrow) return;
    const double width = treeTableView_->bounds().width;
    arrow->setImage(ui::Image::named(unfolded ? "展开箭头" : "收缩箭头"));
    arrow->setFrame(unfolded ? ui::Rect{width - 25, 27.5, 12.5, 7.5} : ui::Rect{width - 25, 27.5, 7.5, 12.5});
}

void TreeMenuView::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    if (path.row < 0 || size_t(path.row) >= treeItems_.size()) return;
    const std::shared_ptr<shell::TreeItem> row = treeItems_[size_t(path.row)];
    // A row without children does nothing here; picks only come from didTapIconWithTreeItem.
    if (row->numberOfSubitems() == 0) return;

    std::vector<ui::IndexPath> inserted;
    std::vector<std::shared_ptr<shell::TreeItem>> removed;
    int k = 0;
    for (const std::shared_ptr<shell::TreeItem>& child : listItemsAtPath(*row)) {
        ++k;
        // Linking the child to its row lets a later fold find this child and every row below it.
        child->setPath(row->path() + "/" + row->base());
        child->setParentSelectingItem(row);
        const auto shown = std::find_if(treeItems_.begin(), treeItems_.end(),
                                        [&](const auto& item) { return *item == *child; });
        if (shown == treeItems_.end()) {
            // The k-th missing child goes right after the row at row + k, clamped to the end.
            // Example: tapping A at row 1 in ["全部", A] puts its first child at 2.
            const size_t at = std::min(size_t(path.row + k), treeItems_.size());
            treeItems_.insert(treeItems_.begin() + long(at), child);
            inserted.push_back({0, int(at)});
            continue;
        }
        // Shown already: the row is unfolded. That row goes, with every shown row below it.
        std::vector<std::shared_ptr<shell::TreeItem>> going{*shown};
        // Passes repeat until one adds nothing, so a row joins once any row in going is its parent
        // (by TreeItem's ==), at any depth.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& item : treeItems_) {
                const auto& parent = item->parentSelectingItem();
                const bool under = parent && std::any_of(going.begin(), going.end(), [&](const auto& g) { return *g == *parent; });
                if (under && std::find(going.begin(), going.end(), item) == going.end()) {
                    going.push_back(item);
                    grew = true;
                }
            }
        }
        removed.insert(removed.end(), going.begin(), going.end());
    }
    if (!inserted.empty()) {
        table.insertRowsAtIndexPaths(inserted, ui::TableViewRowAnimation::Bottom);
        setFoldArrow(path.row, true);
        defaults().set(expandedKey(row->treeId()), "1");
    }
    // Positions are gathered in ascending order before erasing, so the table deletes the rows
    // where they were before removal, including rows that are off screen.
    if (!removed.empty()) {
        std::vector<ui::IndexPath> rows;
        for (size_t i = 0; i < treeItems_.size(); ++i)
            if (std::find(removed.begin(), removed.end(), treeItems_[i]) != removed.end()) rows.push_back({0, int(i)});
        std::erase_if(treeItems_, [&](const auto& item) { return std::find(removed.begin(), removed.end(), item) != removed.end(); });
        table.deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Bottom);
        setFoldArrow(path.row, false);
        defaults().remove(expandedKey(row->treeId()));
    }
}

// The icon button is marked selected on every tap, even when nothing is posted.
void TreeMenuView::didTapIconWithTreeItem(shell::TreeTableViewCell& cell, const std::shared_ptr<shell::TreeItem>& item) {
    cell.iconButton()->setSelected(true);
    if (!item || item->numberOfSubitems() != 0) return;
    foundation::NotificationCenter::defaultCenter().post(
        kTreeMenuClickNotification, this,
        foundation::Value::dictionary({{"treeId", item->treeId()},
                                       {"base", item->base()},
                                       {"pid", item->pid()},
                                       {"path", item->path()}}));
}

}  // namespace screens::treemenu
