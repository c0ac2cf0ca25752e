// The bar at the top of a navigation controller: a title and a back button.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

// Covers the status bar area too: 64 points high, content in the lower 44.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 64;
    explicit NavigationBar(const Rect& frame = {});

    void setTitle(const std::string& title) { title_->setText(title); }
    std::string title() const { return title_->text(); }
    // An empty back title hides the back button.
    void setBackTitle(const std::string& title);
    void setOnBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }
    Color barTintColor() const { return backgroundColor().value_or(Color::clearColor()); }
    void setBarTintColor(const Color& c) { setBackgroundColor(c); }
    Label& titleLabel() { return *title_; }
    Button& backButton() { return *back_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> back_;
    std::function<void()> onBack_;
};

}  // namespace ui
