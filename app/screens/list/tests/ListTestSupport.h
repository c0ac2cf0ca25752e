// Shared by the list tests: a list screen opened the way the home screen opens it, against the
// stand-in server, with the screens it opens replaced by recorders.
#pragma once

#include <gtest/gtest.h>

#include "screens/list/ListScreens.h"
#include "screens/list/ListViewController.h"
#include "shell/AnimationView.h"
#include "shell/ImageResources.h"
#include "shell/ScreenRouter.h"
#include "shell/testsupport/ScreenTest.h"
#include "shell/widgets/ProgressHUD.h"

namespace screens::list::listtest {

// A screen the list opened, with the set-up it was given.
struct OpenedScreen : shell::BaseViewController {
    OpenedScreen(std::string name, shell::ScreenSetup setup) : name(std::move(name)), setup(std::move(setup)) {}
    std::string name;
    shell::ScreenSetup setup;
};

class ListTest : public shell::testsupport::ScreenTest {
protected:
    ListTest() {
        shell::addImageResources();
        registerScreens(router());
        for (const char* name : {shell::screen_names::kNewsDetail, shell::screen_names::kVideo,
                                 shell::screen_names::kKnowledgeMap, shell::screen_names::kInterrelated,
                                 shell::screen_names::kXiangGuanPeople})
            router().registerScreen(name, [name](const shell::ScreenSetup& setup) {
                return std::make_shared<OpenedScreen>(name, setup);
            });
    }
    ~ListTest() override { router().clear(); }
    static shell::ScreenRouter& router() { return shell::ScreenRouter::shared(); }

    // A root screen with the list pushed on it, as the home screen pushes it.
    void openList(const foundation::Value& setup, ui::Size screen = {320, 568}) {
        show(std::make_shared<shell::BaseViewController>(), screen);
        auto* root = dynamic_cast<shell::BaseViewController*>(navigation_->topViewController());
        ASSERT_TRUE(router().push(*root, shell::screen_names::kList, setup));
        driver_->settle();
        list = std::dynamic_pointer_cast<ListViewController>(navigation_->viewControllers().back());
        ASSERT_NE(list, nullptr);
    }
    void openColumn(int id, int type, const std::string& title, bool news = false) {
        openList(foundation::Value::dictionary(
            {{"isNews", news}, {"dataId", id}, {"typeId", type}, {"dtitle", title}, {"customerTitle", title}}));
    }
    void openSearch() {
        openList(foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
    }
    // Waits until the list shows `rows` rows.
    bool waitForRows(size_t rows) {
        const bool came = waitFor([&] { return list->datas().size() == rows; }) && settle();
        driver_->settle();   // the busy overlay fades out
        return came;
    }

    int failureAlerts() const {
        int n = 0;
        for (const auto& v : list->view().subviews()) n += dynamic_cast<shell::AnimationView*>(v.get()) != nullptr;
        return n;
    }
    // The text of every HUD on the screen's view.
    std::vector<std::string> hudTexts() const {
        std::vector<std::string> texts;
        for (const auto& hud : shell::ProgressHUD::allHUDsForView(list->view())) texts.push_back(hud->labelText());
        return texts;
    }
    bool loadingHudShown() const {
        driver_->settle();
        return shell::ProgressHUD::HUDForView(*list->table()) != nullptr;
    }
    // The footer turned into its "已显示全部内容" panel.
    bool footerShowsAllShown() const {
        return list->footer() && list->footer()->viewWithTag(shell::PullRefreshTableHeaderView::kMessageTag) != nullptr;
    }
    OpenedScreen* opened() const { return dynamic_cast<OpenedScreen*>(navigation_->topViewController()); }

    std::shared_ptr<ListViewController> list;
};

}  // namespace screens::list::listtest
