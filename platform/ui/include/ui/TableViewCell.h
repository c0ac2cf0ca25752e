// A row of a table: a content view with the standard labels and image, a
// selection look and an accessory.
#pragma once

#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default = 0, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None = 0, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark };

// Reused by its table through its reuse identifier; prepareForReuse() runs
// before a cell is handed out again. Subviews go into contentView().
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellStyle style() const { return style_; }

    View& contentView() { return *content_; }
    // The standard parts; made on first use, laid out by the cell's style.
    Label& textLabel();
    Label& detailTextLabel();
    ImageView& imageView();

    std::shared_ptr<View> backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; refreshSelection(); }
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t) { accessoryType_ = t; setNeedsLayout(); setNeedsDisplay(); }
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    virtual void prepareForReuse() {}

    // Set by the table: the line under the row.
    void setSeparator(bool visible, const Color& color, const EdgeInsets& inset);

    void layoutSubviews() override;
    void draw(Context& context, const Rect& rect) override;

private:
    void refreshSelection();
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_;
    std::shared_ptr<Label> detail_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<View> background_;
    std::shared_ptr<View> selectedBackground_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> separator_;
    EdgeInsets separatorInset_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
