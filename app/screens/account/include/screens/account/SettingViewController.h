// The settings menu, the left menu of the sliding container: the login state (login and register
// buttons, or the user's name with a logout button), feedback, password change (logged in only),
// the version check with the current version, and about us. It checks for a newer version once
// at start-up and on demand (call 902) and offers to open the download address.
#pragma once

#include <foundation/Value.h>

#include <memory>
#include <string>
#include <vector>

#include <shell/BaseViewController.h>
#include <ui/AlertView.h>
#include <ui/TableView.h>

namespace screens::account {

// Made once at start-up and kept for the life of the program. Main thread only.
class SettingViewController : public shell::BaseViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::AlertViewDelegate {
public:
    // Every view a row adds carries this tag.
    static constexpr int kRowPieceTag = 10;

    SettingViewController();
    ~SettingViewController() override;

    // Starts the automatic version check, as the menu is made.
    void init();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(ui::TableView&, int section) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    void loginbtnClick();
    void regBtnClick();
    void loginOut();

    // The automatic check shows only the upgrade alert; the one on demand also says when the
    // version is the latest.
    void versionCheckFinishActive(const foundation::Value& reply);
    void versionCheckFinish(const foundation::Value& reply);
    // The upgrade alert: "确定" (0) opens the download address, "取消" (1) nothing.
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    ui::TableView* table() const { return table_.get(); }
    const std::vector<std::string>& datas() const { return datas_; }
    bool willApper() const { return willApper_; }
    const foundation::Value& dicData() const { return dicData_; }
    // Where the about page is: the organisation's mobile page on the resource server.
    static std::string aboutPageAddress();

private:
    void showEntriesOfLoginState();
    void fillAccountRow(ui::View& content);
    void fillEntryRow(ui::View& content, const std::string& title);
    void showVersionReply(const foundation::Value& reply, bool onDemand);

    std::shared_ptr<ui::TableView> table_;
    std::vector<std::string> datas_;
    // True from creation until the view loads: an automatic reply before then shows nothing.
    bool willApper_ = true;
    foundation::Value dicData_;
};

}  // namespace screens::account
