// The common face of alerts and action sheets: a title, a message and buttons
// that a person (or the driver) taps by their titles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/View.h"

namespace ui {

enum class AlertButtonRole { Default = 0, Cancel = 1, Destructive = 2 };

// A full-screen cover that dims what is below and holds a box of buttons:
// centred for alerts, at the bottom for sheets.
class AlertPanel : public View {
public:
    explicit AlertPanel(const Rect& frame = {}) : View(frame) {}

    virtual std::string title() const = 0;
    virtual std::string message() const = 0;
    // In the order they are shown.
    std::vector<std::string> buttonTitles() const;
    // The button showing `title`, or nullptr.
    Button* buttonWithTitle(const std::string& title) const;
    // Takes the panel away as though none of its buttons was tapped: nothing it offers is chosen
    // (the desktop's Escape, where the panel has no button that chooses nothing).
    virtual void dismissWithNoButton() = 0;
    // The Return key: taps the button the panel sets apart, drawn bold (its cancel button). False
    // where it shows none (nothing is chosen then), and while the panel is going away.
    bool chooseDefaultButton();
    // Taken away (dismissPanel), fading out: its buttons reach nothing and the keys are no longer its.
    bool isGoingAway() const { return goingAway_; }

protected:
    struct ButtonDescription {
        std::string title;
        AlertButtonRole role;
        int index;  // reported to buttonTapped
    };
    // (Re)builds the box over `area` from the given texts and buttons.
    void build(const Rect& area, const std::string& title, const std::string& message,
               const std::vector<ButtonDescription>& buttons, bool sheet);
    virtual void buttonTapped(int index) = 0;
    // Fades the cover in or out over 0.2 s; `done` runs at the end.
    void fade(bool in, std::function<void()> done = {});
    // Takes the panel away, with the fade when animated; taps during the fade
    // reach nothing. `removed` runs once it is out of the view tree, unless the
    // panel itself is gone by then.
    void dismissPanel(bool animated, std::function<void(AlertPanel&)> removed);
    // For a panel its owner takes away otherwise (a controller dismissed): going away, as
    // dismissPanel makes it.
    void setGoingAway(bool goingAway) { goingAway_ = goingAway; }

private:
    std::vector<std::shared_ptr<Button>> buttons_;
    Button* defaultButton_ = nullptr;   // one of buttons_, the one drawn bold
    bool goingAway_ = false;
};

}  // namespace ui
