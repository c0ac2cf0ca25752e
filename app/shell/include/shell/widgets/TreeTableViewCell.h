// The row of the column tree menu: the item's title indented by its depth, a
// tap area for leaf items and a small count label at the right.
#pragma once

#include <memory>
#include <string>

#include "shell/widgets/TreeItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

namespace shell {

class TreeTableViewCell;

class TreeTableViewCellDelegate {
public:
    virtual ~TreeTableViewCellDelegate() = default;
    // A tap on the transparent button of a leaf row.
    virtual void didTapIconWithTreeItem(TreeTableViewCell& cell, const std::shared_ptr<TreeItem>& item) = 0;
};

// Configured by the tree-menu view that owns the table (item, ids, level),
// which is also its delegate (not owned). Main thread only.
class TreeTableViewCell : public ui::TableViewCell {
public:
    // Width of the tap button of a row whose item has no sub-items.
    static constexpr double kLeafTapWidth = 180;

    TreeTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    // A leaf item (or none) gets the 180-point tap button at the row's left; an
    // item with sub-items none, so taps reach the table's row selection. The
    // title moves to x = 10 + level * 20.
    void setLevel(int64_t level);
    // Logs and tells the delegate, when there is one.
    void iconButtonAction();

    int treeId() const { return treeId_; }
    void setTreeId(int id) { treeId_ = id; }
    int pid() const { return pid_; }
    void setPid(int pid) { pid_ = pid; }
    const std::shared_ptr<TreeItem>& treeItem() const { return treeItem_; }
    void setTreeItem(std::shared_ptr<TreeItem> item) { treeItem_ = std::move(item); }
    void setDelegate(const std::shared_ptr<TreeTableViewCellDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<TreeTableViewCellDelegate> delegate() const { return delegate_.lock(); }

    // Free for the owner; the cell makes none.
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    void setBackgroundImageView(std::shared_ptr<ui::ImageView> view) { backgroundImageView_ = std::move(view); }
    const std::shared_ptr<ui::Button>& iconButton() const { return iconButton_; }
    void setIconButton(std::shared_ptr<ui::Button> button) { iconButton_ = std::move(button); }
    const std::shared_ptr<ui::TextField>& titleTextField() const { return titleTextField_; }
    void setTitleTextField(std::shared_ptr<ui::TextField> field) { titleTextField_ = std::move(field); }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    void setCountLabel(std::shared_ptr<ui::Label> label) { countLabel_ = std::move(label); }

private:
    int treeId_ = 0;
    int pid_ = 0;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Button> iconButton_;
    std::shared_ptr<ui::TextField> titleTextField_;
    std::shared_ptr<ui::Label> countLabel_;
    std::weak_ptr<TreeTableViewCellDelegate> delegate_;
    std::shared_ptr<TreeItem> treeItem_;
};

}  // namespace shell
