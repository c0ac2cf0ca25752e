// A bar of items: titled or image buttons, fixed and flexible spaces, and
// custom views, laid out left to right.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action);
    static std::shared_ptr<BarButtonItem> withImage(ImagePtr image, BarButtonItemStyle style, Action action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    const std::string& title() const { return title_; }
    const ImagePtr& image() const { return image_; }
    BarButtonItemStyle style() const { return style_; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    bool isFlexibleSpace() const { return flexible_; }
    bool isSpace() const { return space_; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    void trigger() { if (enabled_ && action_) action_(*this); }

private:
    std::string title_;
    ImagePtr image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    Action action_;
    std::shared_ptr<View> customView_;
    bool flexible_ = false;
    bool space_ = false;
    double width_ = 0;
    bool enabled_ = true;
    int tag_ = 0;
};

// 44 points high by default; items are spaced 10 points apart inside 12-point margins.
class Toolbar : public View {
public:
    explicit Toolbar(const Rect& frame = {0, 0, 320, 44});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    Color barTintColor() const { return backgroundColor().value_or(Color::clearColor()); }
    void setBarTintColor(const Color& c) { setBackgroundColor(c); }
    Color tintColor() const { return tint_; }
    void setTintColor(const Color& c) { tint_ = c; rebuild(); }
    // The view showing an item (its button or custom view), or nullptr.
    View* viewForItem(const BarButtonItem& item) const;

    void layoutSubviews() override;

private:
    void rebuild();
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> views_;  // one per item, null for spaces
    Color tint_ = Color::withRGB(0, 122 / 255.0, 1);
};

}  // namespace ui
