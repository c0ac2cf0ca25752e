// The tree panel of a resource list: a column's sub-columns as an indented, foldable list. It
// takes the flat node list of a list reply, nests it, and posts "treeMenuClick" when a node
// without children is picked.
#pragma once

#include <foundation/Value.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/widgets/TreeItem.h"
#include "shell/widgets/TreeTableViewCell.h"
#include "ui/TableView.h"

namespace screens::treemenu {

// The notification of a pick. Sender: the panel; user info: the picked item's "treeId" (-1 for
// "全部"), "base" (its name), "pid" and "path".
inline constexpr const char* kTreeMenuClickNotification = "treeMenuClick";

// Made with make() (the table's data source and delegate are the panel itself) and kept by the
// list that shows it. Main thread only.
class TreeMenuView : public ui::View,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public shell::TreeTableViewCellDelegate {
public:
    static constexpr int kFoldArrowTag = 4094533;
    static constexpr double kRowHeight = 65;

    static std::shared_ptr<TreeMenuView> make(const ui::Rect& frame);
    explicit TreeMenuView(const ui::Rect& frame);

    // Nests the flat nodes {"id", "pid", "name"}: a node goes under the first earlier node whose
    // id is its "pid"; one whose parent is missing or comes later is a top row. Every node starts
    // folded. An absent or empty list leaves the panel as it was.
    void setMenuDatas(const foundation::Value& nodes);

    // The child rows of a row, made anew.
    std::vector<std::shared_ptr<shell::TreeItem>> listItemsAtPath(const shell::TreeItem& item) const;

    ui::TableView& treeTableView() { return *treeTableView_; }
    // The rows shown, in order.
    const std::vector<std::shared_ptr<shell::TreeItem>>& treeItems() const { return treeItems_; }

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    // A tap on a row's icon area: a row without children is picked.
    void didTapIconWithTreeItem(shell::TreeTableViewCell& cell, const std::shared_ptr<shell::TreeItem>& item) override;

private:
    struct Node {
        int id;
        int pid;
        std::string name;
        std::vector<size_t> children;   // later nodes whose "pid" is this node's id
    };
    // The node a row stands for: the first with the row's id, depth first from the top rows.
    const Node* nodeOf(int treeId) const;
    void setFoldArrow(int row, bool unfolded);

    std::shared_ptr<ui::TableView> treeTableView_;
    std::vector<Node> nodes_;
    std::vector<size_t> roots_;
    std::unordered_map<int, size_t> firstNodeOfId_;
    std::vector<std::shared_ptr<shell::TreeItem>> treeItems_;
};

}  // namespace screens::treemenu
