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

// The topmost visible button showing the named picture (as its image or its background), or null.
const ui::View* buttonShowing(const ui::Driver& driver, const std::string& imageName);

// Where a tap goes back one step: the centre of the topmost visible back arrow, else the middle of
// the home screen's cover while a menu is out; none at home with nothing over it.
std::optional<ui::Point> backTapPoint(const ui::Driver& driver);

}  // namespace shell
