// The window's root controller: a navigation stack without a visible bar
// whose root is the sliding-menu container; it keeps everything portrait.
#pragma once

#include <memory>
#include <vector>

#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace shell {

// One instance for the whole process, owned by the window. Main thread only.
// The drag-back gesture its fields describe is never attached, so only its
// state is kept.
class PanNavigationController : public ui::NavigationController {
public:
    explicit PanNavigationController(std::shared_ptr<ui::ViewController> root);
    ~PanNavigationController() override;

    bool shouldAutorotate() const override;
    // Portrait only, whatever screen is visible.
    unsigned supportedInterfaceOrientations() const override;

    // Empties the list of screen images.
    void clearData();
    const std::vector<ui::ImagePtr>& screenShotsList() const { return screenShotsList_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<ui::View> view) { backgroundView_ = std::move(view); }
    bool isMoving() const { return isMoving_; }
    bool canDragBack() const { return canDragBack_; }
    void setCanDragBack(bool can) { canDragBack_ = can; }

private:
    std::vector<ui::ImagePtr> screenShotsList_;
    std::shared_ptr<ui::View> backgroundView_;
    bool isMoving_ = false;
    bool canDragBack_ = true;
};

}  // namespace shell
