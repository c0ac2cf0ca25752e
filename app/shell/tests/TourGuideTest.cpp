#include "shell/Tour.h"

#include <gtest/gtest.h>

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

}  // namespace shell
