// One node of a column's tree of sub-columns, as the tree menu shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// A plain model, shared between the tree-menu view, its cells and the list
// that picks from it. Two items are the same item when their ids are equal,
// whatever their titles, paths or depths. Main thread only.
class TreeItem {
public:
    int treeId() const { return treeId_; }
    void setTreeId(int id) { treeId_ = id; }
    int pid() const { return pid_; }
    void setPid(int pid) { pid_ = pid; }
    // The text shown: the node's name ("全部" for the synthetic top entry).
    const std::string& base() const { return base_; }
    void setBase(std::string base) { base_ = std::move(base); }
    // "/" for the top entry, the name at the top level, "parent/name" below.
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    int64_t numberOfSubitems() const { return numberOfSubitems_; }
    void setNumberOfSubitems(int64_t n) { numberOfSubitems_ = n; }
    const std::shared_ptr<TreeItem>& parentSelectingItem() const { return parent_; }
    void setParentSelectingItem(std::shared_ptr<TreeItem> parent) { parent_ = std::move(parent); }
    std::vector<std::shared_ptr<TreeItem>>& ancestorSelectingItems() { return ancestors_; }
    void setAncestorSelectingItems(std::vector<std::shared_ptr<TreeItem>> items) { ancestors_ = std::move(items); }
    // Depth: 0 at the top level; the cell indents by it.
    int64_t submersionLevel() const { return submersionLevel_; }
    void setSubmersionLevel(int64_t level) { submersionLevel_ = level; }

    // True for the same object, false for none, else isEqualToSelectingItem.
    bool isEqual(const TreeItem* other) const { return other == this || (other && isEqualToSelectingItem(*other)); }
    bool isEqualToSelectingItem(const TreeItem& other) const { return treeId_ == other.treeId_; }
    friend bool operator==(const TreeItem& a, const TreeItem& b) { return a.isEqualToSelectingItem(b); }

private:
    int treeId_ = 0;
    int pid_ = 0;
    std::string base_;
    std::string path_;
    int64_t numberOfSubitems_ = 0;
    std::shared_ptr<TreeItem> parent_;
    std::vector<std::shared_ptr<TreeItem>> ancestors_;
    int64_t submersionLevel_ = 0;
};

}  // namespace shell
