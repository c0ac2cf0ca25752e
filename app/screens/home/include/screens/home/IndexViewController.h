// The home screen: a red header with the menu title, the settings and search buttons, and a table
// of the banner and the column menu, three icons a row. The menu comes from call 979 and is kept
// in the user defaults, so the last one shows at once on the next start, even without a server.
// A start that found neither says so on the empty home and asks again by itself, ever less often,
// and when the home comes back on screen or is pulled down.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <foundation/Value.h>

#include <memory>

#include "shell/BaseViewController.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/TableView.h"

namespace screens::home {

// The top screen of the sliding container for the whole run. Main thread only.
class IndexViewController : public shell::BaseViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr int kTitleLabelTag = 201923;
    static constexpr int kBannerTag = 10;
    static constexpr int kColumnButtonTagBase = 1000;
    static constexpr int kColumnLabelTag = 1090;
    // The column that opens the footprint map instead of a list.
    static constexpr int kFootprintColumnId = 4;
    // The column type whose rows all use the news layout.
    static constexpr int kNewsColumnType = 10;
    // The notice of a home without a menu, and its two lines.
    static constexpr int kNoMenuNoticeTag = 201924;
    static constexpr const char* kNoMenuTitle = "暂时无法连接服务器";
    static constexpr const char* kNoMenuHint = "下拉可重试，连接恢复后将自动加载";
    // The first wait before a home without a menu asks again by itself; each failure doubles it,
    // up to the longest.
    static constexpr double kFirstRetrySeconds = 3;
    static constexpr double kLongestRetrySeconds = 60;

    IndexViewController();
    ~IndexViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Asks for the menu (call 979) unless a request for it is under way. Sent as the view loads
    // and, while no menu is cached, again each time the home comes on screen or is pulled down,
    // and by itself after a failure.
    void requestMenu();
    // Replies of calls 979 (the menu) and 975 (the resource types of the list filter).
    void requestFinish(const foundation::Value& reply);
    void requestFinished1(const foundation::Value& reply);
    // A failed call: the common failure notice (the menu may then be asked for again); without a
    // menu, the home's own notice and a retry. A retry of its own that fails shows only the latter.
    void requestFail() override;
    // Shows the cached menu: its title in the header and its columns in the table.
    void renderContent();

    // Opens the column of an icon button (tag 1000 + column index).
    void contentBtnClick(ui::Button& sender);
    void searchBtnClick();
    // Pushes the login screen (the settings menu posts "pushLogin").
    void login();
    // Uncovers the settings menu on the left.
    void moveToRightSide();
    // A 1x1 point image of one colour.
    static ui::ImagePtr imageWithColor(const ui::Color& color);

    ui::TableView* content() const { return content_.get(); }
    // The "columns" of the menu shown.
    const foundation::Value& datas() const { return datas_; }

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    double heightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    // A menu reply is cached (or was cached by an earlier start).
    static bool hasMenu();
    void buildHeader();
    void buildNoMenuNotice();
    // Without a menu: shows the notice and asks again after the present wait, then waits longer.
    void retryLater();
    void fillBannerRow(ui::View& cellContent);
    void fillColumnRow(ui::View& cellContent, int row);

    std::shared_ptr<ui::TableView> content_;
    foundation::Value datas_;
    foundation::ObserverToken loginObserver_;
    bool menuAsked_ = false;   // a menu call is under way
    bool retrying_ = false;    // that call is a retry of the home's own
    double retryWait_ = kFirstRetrySeconds;
    foundation::TaskToken retry_;
};

}  // namespace screens::home
