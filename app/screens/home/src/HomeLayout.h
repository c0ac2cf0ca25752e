// Sizes of the home screen for the phone and the pad, and its colours.
#pragma once

#include <net/service/CommUtils.h>

#include "shell/ScreenColors.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Screen.h"

namespace screens::home {

using shell::kHeaderRed;
using shell::kScreenGrey;
inline const ui::Color kPressedGrey = ui::Color::withRGB255(230, 230, 230);
// The two lines of the notice of a home without a menu.
inline const ui::Color kNoticeGrey = ui::Color::withRGB255(102, 102, 102);
inline const ui::Color kHintGrey = ui::Color::withRGB255(153, 153, 153);

// Read from the main screen and the device when asked: a device that does not say it is a pad
// counts as a phone.
struct HomeLayout {
    double width;
    double navHeight;
    bool pad;
    double titleY;           // the title label's y: 20 under the status bar from version 7
    ui::Rect settingsButton;
    ui::Rect searchButton;
    ui::Rect searchArea;     // the wider clear button over the search icon
    double bannerHeight;
    double menuRowHeight;
    double iconSize;

    static HomeLayout current() {
        HomeLayout l;
        l.width = ui::Screen::main().bounds().width;
        l.navHeight = net::CommUtils::navHeight();
        l.pad = ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad;
        const bool version7 = ui::Device::current().systemVersionNumber() >= 7.0;
        l.titleY = version7 ? 20 : 0;
        const double icon = l.pad ? 31 : 21;
        const double iconY = l.pad ? (version7 ? 26 : 6) : (version7 ? 31 : 11);
        l.settingsButton = {20, iconY, icon, icon};
        l.searchButton = {l.width - icon - 20, iconY, icon, icon};
        l.searchArea = {l.width - icon - 20, 0, 50, l.navHeight};
        l.bannerHeight = l.pad ? 262 : 130;
        l.menuRowHeight = l.pad ? 175 : 125;
        l.iconSize = l.pad ? 124 : 77;
        return l;
    }
};

}  // namespace screens::home
