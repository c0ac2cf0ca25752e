// The newer alert: a controller presented modally, with actions that carry
// their own handlers; shown as an alert or as an action sheet.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/AlertPanel.h"
#include "ui/ViewController.h"

namespace ui {

enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };
enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    AlertAction(std::string title, AlertActionStyle style, Handler handler = {})
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<AlertAction> make(std::string title, AlertActionStyle style, Handler handler = {}) {
        return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
    }

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    void run() { if (handler_) handler_(*this); }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

// Present it with presentViewController; tapping an action dismisses the
// alert and then runs the action's handler.
class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertControllerStyle style);
    static std::shared_ptr<AlertController> make(std::string title, std::string message, AlertControllerStyle style) {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }

    void addAction(std::shared_ptr<AlertAction> action) { actions_.push_back(std::move(action)); }
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    AlertControllerStyle preferredStyle() const { return style_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Dismissed: going away, it takes no more keys.
    void viewWillDisappear(bool animated) override;

private:
    class Panel;
    void actionTapped(size_t index);
    std::string message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::shared_ptr<Panel> panel_;
};

}  // namespace ui
