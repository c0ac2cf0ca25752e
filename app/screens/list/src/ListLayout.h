// Phone and pad sizes and the colours shared by the list screen and its rows.
#pragma once

#include <net/service/CommUtils.h>

#include "shell/ScreenColors.h"
#include "ui/Color.h"
#include "ui/Screen.h"

namespace screens::list {

using shell::kHeaderRed;
using shell::kScreenGrey;
// The grey of detail lines and counts.
inline const ui::Color kDetailGrey = ui::Color::withRGB255(151, 151, 151, 0.8);

// A device that does not say it is a pad counts as a phone.
inline bool isPad() { return ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad; }
inline double screenWidth() { return ui::Screen::main().bounds().width; }
inline double screenHeight() { return ui::Screen::main().bounds().height; }
inline double navHeight() { return net::CommUtils::navHeight(); }
// Phone or pad value.
inline double byIdiom(double phone, double pad) { return isPad() ? pad : phone; }

}  // namespace screens::list
