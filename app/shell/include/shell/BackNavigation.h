// How a user finds the way through the screens: a header icon by its picture, and back a step by
// the back arrow of the screen on top or, at home with a menu slid out, by a tap on the uncovered
// part of the home screen. The tour and the window's Escape key go through the same controls a
// finger uses.
#pragma once

#include <optional>
#include <string>

#include "ui/Driver.h"

namespace shell {

// The pictures of the header icons every screen draws.
inline constexpr const char* kBackArrowImage = "后退_图标";
inline constexpr const char* kSearchIconImage = "搜索_图标";
inline constexpr const char* kSettingsIconImage = "设置_图标";
// The close icon of the panels laid over a screen (comments, lists).
inline constexpr const char* kCloseIconImage = "关闭_图标";

// The topmost visible button showing the named picture (as its image or its background), or null.
const ui::View* buttonShowing(const ui::Driver& driver, const std::string& imageName);

// Whether a finger at the middle of the view's reachable part touches it: the view or something in
// it, what holds it (an icon in a bar that takes no touches passes them to the panel), or a control
// laid over it; not while a notice, an overlay or another screen's view lies over it.
bool isReachable(const ui::Driver& driver, const ui::View& view);

// What a tap goes back one step on: the topmost visible back arrow; while something lies over it,
// the close icon of a panel when one shows (a tap there closes the panel, or the editor veiling it);
// else the home screen's cover while a menu is out; null at home with nothing over it. A back arrow
// that something else covers is still the answer: the caller waits for it to come free.
const ui::View* backTarget(const ui::Driver& driver);
// Where that tap goes (the middle of its part a finger can reach).
std::optional<ui::Point> backTapPoint(const ui::Driver& driver);

}  // namespace shell
