#include "shell/Tour.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ShellTestSupport.h"
#include "shell/PanNavigationController.h"
#include "ui/NavigationController.h"

namespace shell {
namespace {

using TourGuideTest = testsupport::ShellTest;

std::shared_ptr<ui::NavigationController> formStack() {
    return std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
}

}  // namespace

TEST_F(TourGuideTest, ReturnHomeClosesFormsWhereverTheyWerePresentedFrom) {
    ui::Window& window = makeWindow();
    auto home = std::make_shared<ui::ViewController>();
    auto root = std::make_shared<PanNavigationController>(home);
    window.setRootViewController(root);
    // A menu inside the home screen presents a login form, whose screen presents a recovery form;
    // a pushed reader presents a login form of its own.
    auto menu = std::make_shared<ui::ViewController>();
    home->addChildViewController(menu);
    home->view().addSubview(menu->viewPointer());
    auto menuLogin = formStack();
    menu->presentViewController(menuLogin, false);
    auto recovery = formStack();
    menuLogin->topViewController()->presentViewController(recovery, false);
    auto reader = std::make_shared<ui::ViewController>();
    root->pushViewController(reader, false);
    auto readerLogin = formStack();
    reader->presentViewController(readerLogin, false);
    ASSERT_EQ(window.presentedControllers().size(), 3u);

    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *root, ::testing::TempDir(), 1);
    guide.returnHome();
    EXPECT_TRUE(window.presentedControllers().empty());
    for (auto& form : {menuLogin, recovery, readerLogin}) EXPECT_EQ(form->view().window(), nullptr);
    EXPECT_EQ(root->topViewController(), home.get());
    EXPECT_TRUE(guide.failures().empty());
}

// Each step's line is written through when the step ends: a later step that crashes the program
// loses none of them, also when stdout is a file (which the C library buffers).
TEST_F(TourGuideTest, ProgressLinesSurviveACrashInALaterStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = ::testing::TempDir() + "/tour-progress-lines.txt";
    std::remove(file.c_str());
    EXPECT_EXIT(
        {
            if (!std::freopen(file.c_str(), "w", stdout)) std::exit(2);
            ui::Window& window = makeWindow();
            auto root = std::make_shared<PanNavigationController>(std::make_shared<ui::ViewController>());
            window.setRootViewController(root);
            ui::Driver driver(window, &clock_);
            TourGuide guide(driver, *root, ::testing::TempDir(), 1);
            Tour tour;
            tour.addStep("first", 1, [](TourGuide&) {});
            tour.addStep("second", 2, [](TourGuide&) { std::abort(); });
            tour.run(guide);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::ifstream in(file);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("tour: 01-first ok"), std::string::npos) << printed;
}

}  // namespace shell
