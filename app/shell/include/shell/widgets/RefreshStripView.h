// What the pull-down header and the pull-up footer share: three states, a
// status text, an arrow that flips, a spinner and a last-update line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/ActivityIndicator.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace shell {

enum RefreshState : int32_t {
    RefreshPulling = 0,  // past the threshold: letting go reloads
    RefreshNormal = 1,
    RefreshLoading = 2,
};

// The status texts of the three states.
struct RefreshStatusTexts {
    std::string pulling;
    std::string normal;
    std::string loading;
};

// Where the parts sit, in the strip's own coordinates.
struct RefreshStripFrames {
    ui::Rect lastUpdatedLabel;
    ui::Rect statusLabel;
    ui::Rect arrow;
    ui::Rect spinner;
};

// The strip has no gestures of its own: its host forwards scroll events to the
// subclass. A missing arrow image shows nothing. Main thread only.
class RefreshStripView : public ui::View {
public:
    RefreshState state() const { return state_; }
    // Shows the state (texts, arrow, spinner) and stores it; any other value
    // changes no view.
    void setState(RefreshState state);

    ui::Label& lastUpdatedLabel() { return *lastUpdatedLabel_; }
    ui::Label& statusLabel() { return *statusLabel_; }
    ui::ImageView& arrowView() { return *arrow_; }
    ui::ActivityIndicator& activityView() { return *activity_; }

protected:
    RefreshStripView(const ui::Rect& frame, RefreshStatusTexts texts, const RefreshStripFrames& frames,
                     const std::string& arrowImageName);
    // Fills the last-update line; called on the way back to normal.
    virtual void updateLastUpdatedLabel() = 0;

private:
    RefreshStatusTexts texts_;
    RefreshState state_ = RefreshNormal;
    std::shared_ptr<ui::Label> lastUpdatedLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::ImageView> arrow_;
    std::shared_ptr<ui::ActivityIndicator> activity_;
};

}  // namespace shell
