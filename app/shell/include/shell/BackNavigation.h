// How a user finds the way through the screens: a header icon by its picture, and back a step by
// the back arrow of the screen on top or, at home with a menu slid out, by a tap on the uncovered
// part of the home screen. The tour and the window's Escape key go through the same controls a
// finger uses; Escape closes what lies on top first (an alert, a sheet, a panel, a callout).
#pragma once

#include <optional>
#include <string>

#include "ui/Driver.h"

namespace ui {
class Window;
}

namespace shell {

// The pictures of the header icons every screen draws.
inline constexpr const char* kBackArrowImage = "后退_图标";
inline constexpr const char* kSearchIconImage = "搜索_图标";
inline constexpr const char* kSettingsIconImage = "设置_图标";
// The close icon of the panels laid over a screen (comments, lists).
inline constexpr const char* kCloseIconImage = "关闭_图标";

// A screen that lays over itself something a step back closes before the screen goes, and that has
// no close icon of its own: a callout (a tap beside it closes it), a panel closed by its own cancel
// button.
class OverlayCloser {
public:
    virtual ~OverlayCloser() = default;
    // Closes the topmost such thing, as its own control would; false when none shows.
    virtual bool closeTopOverlay() = 0;
};

// The topmost visible button showing the named picture (as its image or its background), or null.
const ui::View* buttonShowing(const ui::Driver& driver, const std::string& imageName);

// Whether a finger at the middle of the view's reachable part touches it: the view or something in
// it, what holds it (an icon in a bar that takes no touches passes them to the panel), or a control
// laid over it on the same screen; not while a notice, an overlay or another screen's view (a
// presented form's field, say) lies over it.
bool isReachable(const ui::Driver& driver, const ui::View& view);

// What a tap goes back one step on: the close icon of a panel on screen (a tap there closes the
// panel, or the editor veiling it), before the screen's back arrow; else the topmost visible back
// arrow; else the home screen's cover while a menu is out; null at home with nothing over it. A
// back arrow that something else covers is still the answer: the caller waits for it to come free.
const ui::View* backTarget(const ui::Driver& driver);
// Where that tap goes (the middle of its part a finger can reach).
std::optional<ui::Point> backTapPoint(const ui::Driver& driver);

// One step back, as the Escape key goes: closes the alert or sheet on top choosing nothing it
// offers (by its "取消", else with no button); else closes a panel by its close icon; else what the screen on top laid over itself
// (OverlayCloser); else taps the back arrow, or the home screen beside an open menu. False when
// there was nothing to go back from.
bool goBack(ui::Window& window);

}  // namespace shell
