// The classic action sheet: buttons rising from the bottom, reported to a
// delegate by index (destructive first, then the others, cancel last).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/AlertPanel.h"

namespace ui {

class ActionSheet;

// Every method is optional.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int index) { (void)index; }
    virtual void willDismissWithButtonIndex(ActionSheet&, int index) { (void)index; }
    virtual void didDismissWithButtonIndex(ActionSheet&, int index) { (void)index; }
};

class ActionSheet : public AlertPanel {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});

    std::string title() const override { return title_; }
    std::string message() const override { return {}; }
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(titles_.size()) + (cancel_.empty() ? 0 : 1); }
    int cancelButtonIndex() const { return cancel_.empty() ? -1 : int(titles_.size()); }
    int destructiveButtonIndex() const { return hasDestructive_ ? 0 : -1; }
    std::string buttonTitleAtIndex(int index) const;

    // Shows over the window of `view`; nothing when it has none.
    void showInView(View& view);
    bool isVisible() const { return superview() != nullptr; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    void dismissWithNoButton() override { dismissWithClickedButtonIndex(-1, true); }

protected:
    void buttonTapped(int index) override;

private:
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::string cancel_;
    std::vector<std::string> titles_;  // destructive first, then the others
    bool hasDestructive_ = false;
};

}  // namespace ui
