// A stack of screens with a navigation bar; pushes slide in from the right.
#pragma once

#include <memory>
#include <vector>

#include "ui/ViewController.h"

namespace ui {

class NavigationBar;

// Owns the controllers on its stack. Pushing or popping while a transition
// runs finishes the running one first, so the stack never tears.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller, or nullptr when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    NavigationBar& navigationBar();

    void loadView() override;
    void viewDidLoad() override;

    static constexpr double kTransitionDuration = 0.35;

private:
    Rect contentFrame() const;
    void layoutContent();
    void transition(ViewController* from, ViewController* to, bool forward, bool animated,
                    std::vector<std::shared_ptr<ViewController>> released);
    void finishTransition();
    void finishAllFor(ViewController* controller);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    bool barHidden_ = false;
    struct Pending {
        ViewController* from;
        ViewController* to;
        std::vector<std::shared_ptr<ViewController>> released;
    };
    std::unique_ptr<Pending> pending_;
};

}  // namespace ui
