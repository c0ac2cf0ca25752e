// The classic alert: a title, a message, a cancel button and other buttons,
// reported to a delegate by index (cancel first when there is one).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/AlertPanel.h"

namespace ui {

class AlertView;

// Every method is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int index) { (void)index; }
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void willDismissWithButtonIndex(AlertView&, int index) { (void)index; }
    virtual void didDismissWithButtonIndex(AlertView&, int index) { (void)index; }
};

// While shown the key window holds it; the caller may drop its pointer.
class AlertView : public AlertPanel {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    std::string title() const override { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::string message() const override { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

    // The new button's index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(titles_.size()); }
    // -1 without a cancel button.
    int cancelButtonIndex() const { return cancelIndex_; }
    std::string buttonTitleAtIndex(int index) const;

    // Shows over the key window; nothing without one.
    void show();
    bool isVisible() const { return superview() != nullptr; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    void dismissWithNoButton() override { dismissWithClickedButtonIndex(-1, true); }

protected:
    void buttonTapped(int index) override;

private:
    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
};

}  // namespace ui
