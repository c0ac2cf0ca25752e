#include "screens/home/HomeScreens.h"

#include <cstdio>
#include <ctime>

#include "screens/home/IndexViewController.h"
#include "shell/ScreenRouter.h"
#include "shell/Tour.h"

namespace screens::home {

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kIndex,
                          [](const shell::ScreenSetup&) { return std::make_shared<IndexViewController>(); });
}

void addTourSteps(shell::Tour& tour) {
    tour.addStep("home", 100, [](shell::TourGuide& guide) {
        guide.returnHome();
        // The stand-in's menu: its title and the eight columns, each under its icon. Without its
        // title the menu never came: no use waiting for each column in turn.
        bool menuShown = guide.expectText("移动学习平台");
        for (const char* column : {"新闻动态", "名师讲堂", "电子书库", "足迹地图", "知识地图", "文章精选", "音频课程", "互动课件"})
            menuShown = menuShown && guide.expectText(column);
        if (!menuShown) {
            std::printf("tour: start-up: the home screen never showed the server's menu\n");
            return;
        }
        guide.driver().snapshot();   // the first frame that shows it
        // CPU time as well: on a busy machine the wall time mostly measures the others.
        std::printf("tour: start-up: home screen with the server's menu drawn %.0f ms after the program started "
                    "(%.0f ms of CPU)\n",
                    guide.millisecondsSinceStart(), 1000.0 * double(std::clock()) / CLOCKS_PER_SEC);
    });
}

}  // namespace screens::home
