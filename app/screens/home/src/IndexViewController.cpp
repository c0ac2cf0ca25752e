/*
 * Drives the home screen. It builds the header, a hidden no-menu notice and the table, asks the
 * menu service for the menu, keeps each good reply as JSON text in the user defaults, and draws
 * the table from that cache. menuAsked_ stops a second menu call while one is under way, and
 * requestFinish and requestFail clear it. A missing menu leads to retryLater, whose delayed task
 * doubles its wait from 3 up to 60 seconds until renderContent cancels it. Each menu row holds up
 * to three icon buttons whose tags index datas_, and taps go through ScreenRouter to the list,
 * map, search and login screens.
 */
#include "screens/home/IndexViewController.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>
#include <net/json/JSONTextParser.h>
#include <net/json/JSONTextWriter.h>
#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "HomeLayout.h"
#include "shell/ScreenRouter.h"
#include "shell/SlidingViewController.h"
#include "shell/AsyncImageView.h"
#include "shell/widgets/RefreshTableHeaderView.h"
#include "ui/Context.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace screens::home {
namespace {

// hasMenu counts any non-null value under this key as a menu.
constexpr const char* kMenuCacheKey = "indexStartUPMenu";
// requestFinished1 stores the "type" list of call 975's reply under this key.
constexpr const char* kResourceTypesKey = "ScrollName";
constexpr const char* kCellIdentifier = "CellSTRing";
// numberOfRowsInSection and fillColumnRow both split the columns into rows of this many.
constexpr int kColumnsPerRow = 3;

foundation::UserDefaults& defaults() { return net::CommUtils::userDefaults(); }
net::IndexMenuNetWorkService& menuService() { return net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService(); }

// The last good menu reply, kept as JSON text (a dictionary is read as it is); null when none.
foundation::Value cachedMenu() {
    const foundation::Value stored = defaults().objectForKey(kMenuCacheKey);
    // A stored dictionary is returned as it is and an absent value comes back null; any other
    // value is read as JSON text, and text that does not parse gives null.
    if (stored.isNull() || stored.isDictionary()) return stored;
    return net::JSONTextParser().objectWithString(stored.string()).value_or(foundation::Value());
}

// "treeMenu%i" of the column's id, holding the "%i" text of its "cflag".
std::string treeMenuKey(const foundation::Value& column) {
    char key[32];
    // Column id 12 gives "treeMenu12"; the 32-byte buffer holds the 8-letter prefix and any int.
    std::snprintf(key, sizeof key, "treeMenu%i", column["id"].intValue());
    return key;
}
std::string cflagText(const foundation::Value& column) { return std::to_string(column["cflag"].intValue()); }

std::shared_ptr<ui::Button> clearButton(const ui::Rect& frame) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundColor(ui::Color::clearColor());
    return button;
}

}  // namespace

IndexViewController::IndexViewController() = default;

IndexViewController::~IndexViewController() {
    // Withdraws the pending retry and the requests sent for this controller so that none of them
    // answers it once it is gone.
    retry_.cancel();
    menuService().cancelRequest(this);
    net::FirstScrollNetWorkService::sharedFirstScrollNetWorkService().cancelRequest(this);
}

// --- life cycle ---

void IndexViewController::viewDidLoad() {
    shell::BaseViewController::viewDidLoad();
    const HomeLayout layout = HomeLayout::current();
    view().setBackgroundColor(kScreenGrey);
    buildHeader();
    // The notice is added before the table, which is added further down, so the table lies above
    // it and takes the touches.
    buildNoMenuNotice();

    // The closures hold a weak pointer, so the observer, the delayed pan set-up and the buttons do
    // not keep the controller alive; each one checks that it still exists.
    std::weak_ptr<IndexViewController> weak = self<IndexViewController>();
    loginObserver_ = foundation::NotificationCenter::defaultCenter().addObserver("pushLogin", nullptr, [weak](auto&) {
        if (auto self = weak.lock()) self->login();
    });
    // The home screen is where the pan that uncovers the menu is installed.
    foundation::RunLoop::main().postDelayed(0.5, [weak] {
        if (auto self = weak.lock()) self->addGen();
    });
    requestMenu();
    // content_ does not exist yet, so this only sets the title and datas_ from a menu cached by an
    // earlier start; the table built below reads datas_ when it first loads.
    renderContent();

    auto settings = std::make_shared<ui::Button>(layout.settingsButton);
    settings->setBackgroundImage(ui::Image::named("设置_图标"), ui::ControlStateNormal);
    // A clear button 50 wide and as high as the header widens the settings icon's tap area;
    // layout.searchArea does the same for search.
    auto settingsArea = clearButton({0, 0, 50, layout.navHeight});
    auto search = std::make_shared<ui::Button>(layout.searchButton);
    search->setBackgroundImage(ui::Image::named("搜索_图标"), ui::ControlStateNormal);
    auto searchArea = clearButton(layout.searchArea);
    for (auto& button : {settings, settingsArea})
        button->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->moveToRightSide(); },
                          ui::ControlEventTouchUpInside);
    for (auto& button : {search, searchArea})
        button->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->searchBtnClick(); },
                          ui::ControlEventTouchUpInside);
    for (auto& button : {settings, settingsArea, search, searchArea}) view().addSubview(button);

    content_ = std::make_shared<ui::TableView>(
        ui::Rect{0, layout.navHeight, layout.width, view().bounds().height - layout.navHeight});
    content_->setBackgroundColor(ui::Color::clearColor());
    // On a pad the table does not scroll, so dragging it cannot reach the pull-down retry.
    content_->setScrollEnabled(!layout.pad);
    content_->setDelegate(self<IndexViewController>());
    content_->setDataSource(self<IndexViewController>());
    view().addSubview(content_);
    content_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    setExtraCellLineHidden(*content_);
}

void IndexViewController::buildNoMenuNotice() {
    const HomeLayout layout = HomeLayout::current();
    // Under the banner row and the table (clear where it has no rows), which takes the touches.
    auto notice = ui::View::make({0, layout.navHeight + layout.bannerHeight + 40, layout.width, 50});
    notice->setTag(kNoMenuNoticeTag);
    notice->setUserInteractionEnabled(false);
    // Hidden until retryLater shows it; renderContent hides it again once a menu is cached.
    notice->setHidden(true);
    const struct {
        const char* text;
        double y, size;
        ui::Color color;
    } lines[] = {{kNoMenuTitle, 0, 16, kNoticeGrey}, {kNoMenuHint, 26, 13, kHintGrey}};
    for (const auto& line : lines) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, line.y, layout.width, 22});
        label->setText(line.text);
        label->setFont(ui::Font::systemFont(line.size));
        label->setTextColor(line.color);
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        notice->addSubview(label);
    }
    view().addSubview(notice);
}

void IndexViewController::buildHeader() {
    const HomeLayout layout = HomeLayout::current();
    auto bar = ui::View::make({0, 0, layout.width, layout.navHeight});
    bar->setBackgroundColor(kHeaderRed);
    view().addSubview(bar);

    auto title = std::make_shared<ui::Label>(ui::Rect{0, layout.titleY, layout.width, 44});
    title->setTextColor(ui::Color::whiteColor());
    title->setBackgroundColor(ui::Color::clearColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::systemFont(layout.pad ? 26 : 18));
    // renderContent finds this label by its tag to set the menu's title.
    title->setTag(kTitleLabelTag);
    view().addSubview(title);
}

void IndexViewController::viewWillAppear(bool animated) {
    shell::BaseViewController::viewWillAppear(animated);
    // The resource types (call 975) are asked for each time the home appears, and the reply goes
    // to requestFinished1.
    net::FirstScrollNetWorkService::sharedFirstScrollNetWorkService().requestFirstScroll(
        &IndexViewController::requestFinished1, self<IndexViewController>(), foundation::Value());
    if (shell::SlidingViewController* sliding = shell::slidingViewController(*this)) {
        sliding->setAnchorRightRevealAmount(264);
        sliding->setAnchorLeftRevealAmount(270);
    }
    // A start that found no server has no menu to show: each time the home comes back on screen
    // it asks again, so a user whose network came back is not left with an empty home.
    if (!hasMenu()) requestMenu();
}

// --- calls and replies ---

bool IndexViewController::hasMenu() { return !defaults().objectForKey(kMenuCacheKey).isNull(); }

void IndexViewController::requestMenu() {
    if (menuAsked_) return;
    // Set before the call, so any requestMenu from viewWillAppear, a pull-down or a retry sends
    // nothing while this call is under way.
    menuAsked_ = true;
    menuService().requestMenu(&IndexViewController::requestFinish, self<IndexViewController>());
}

void IndexViewController::requestFail() {
    // A failed menu call lets go of its request; a failed type list leaves the menu's under way.
    if (!menuService().request()) menuAsked_ = false;
    // When only the type list failed, the menu call can still answer, so this shows the common
    // notice and schedules no retry.
    if (menuAsked_) return shell::BaseViewController::requestFail();
    // std::exchange reads and clears retrying_ in one step, so the next failure of a call the user
    // started shows the common notice again.
    const bool ownRetry = std::exchange(retrying_, false);
    // With a menu cached, a failed call leaves the home as it is; without one, the notice shows
    // and a retry is scheduled.
    if (!hasMenu()) retryLater();
    // The home's notice already says what a failed retry of its own would.
    if (!ownRetry) shell::BaseViewController::requestFail();
}

void IndexViewController::retryLater() {
    if (auto* notice = view().viewWithTag(kNoMenuNoticeTag)) notice->setHidden(false);
    // Only one retry waits at a time; a failure while one is pending does not double the wait
    // again.
    if (retry_.isPending()) return;
    std::weak_ptr<IndexViewController> weak = self<IndexViewController>();
    retry_ = foundation::RunLoop::main().postDelayed(retryWait_, [weak] {
        auto self = weak.lock();
        // When the task runs, a call already under way or a reply that cached a menu makes this
        // retry needless.
        if (!self || self->menuAsked_ || hasMenu()) return;
        // Marks the call so that its failure does not show the common notice on top of the home's
        // own.
        self->retrying_ = true;
        self->requestMenu();
    });
    // The waits run 3, 6, 12, 24 and 48 seconds, then 60 for every later retry.
    retryWait_ = std::min(2 * retryWait_, kLongestRetrySeconds);
}

void IndexViewController::requestFinish(const foundation::Value& reply) {
    // Cleared first so that requestFail, reached below on a refusal, sees no menu call under way
    // and can schedule a retry.
    menuAsked_ = false;
    foundation::log::debug("menu: ", reply["columns"].size(), " columns, status ", reply["status"].intValue());
    // A refusal fails as a lost call does, a retry of the home's own likewise.
    if (reply["status"].intValue() != 0) return requestFail();
    // A good reply ends the retry sequence; renderContent below cancels the task and resets the
    // wait.
    retrying_ = false;
    // If the reply cannot be written as JSON text, nothing is stored, and renderContent shows
    // whatever an earlier start cached.
    if (auto text = net::JSONTextWriter().stringWithObject(reply)) {
        // The menu and the tree flags its rows write as they are drawn, in one write of the
        // defaults: the rows then find their flags stored already and write nothing (a file
        // written and synced to the disk a key at a time held up the menu's first frame).
        foundation::ValueDictionary changes{{kMenuCacheKey, *text}};
        for (const foundation::Value& column : reply["columns"].items())
            changes.set(treeMenuKey(column), cflagText(column));
        defaults().setValues(changes);
    }
    renderContent();
}

void IndexViewController::requestFinished1(const foundation::Value& reply) {
    // A null reply or one with a non-zero status is ignored, which leaves the types stored by an
    // earlier call in place.
    if (reply.isNull() || reply["status"].intValue() != 0) return;
    for (const foundation::Value& type : reply["type"].items()) foundation::log::debug(type.description());
    defaults().set(kResourceTypesKey, reply["type"]);
    // A failed save is only logged.
    if (auto error = defaults().synchronize()) foundation::log::warning("cannot save the resource types: ", error.message());
}

void IndexViewController::renderContent() {
    // Without a cached menu nothing changes: the notice, the retry and the table stay as they are.
    if (!hasMenu()) return;
    retry_.cancel();
    // A later retry sequence starts again from 3 seconds.
    retryWait_ = kFirstRetrySeconds;
    if (auto* notice = view().viewWithTag(kNoMenuNoticeTag)) notice->setHidden(true);
    // The title and columns come from the cache, not the reply, so a cached menu and a fresh one
    // are drawn the same way.
    const foundation::Value menu = cachedMenu();
    if (auto* title = view().viewWithTagAs<ui::Label>(kTitleLabelTag)) title->setText(menu["title"].string());
    datas_ = menu["columns"];
    // content_ is null on the call from viewDidLoad, which runs before the table exists.
    if (content_) content_->reloadData();
}

// --- touches ---

void IndexViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    // An empty home pulled down as far as a list's refresh strip asks for the menu again.
    if (!hasMenu() && scrollView.contentOffset().y <= -shell::RefreshTableHeaderView::kTriggerDistance) requestMenu();
}

void IndexViewController::contentBtnClick(ui::Button& sender) {
    // Tag 1003 gives index 3, the first column of the second menu row.
    const int index = sender.tag() - kColumnButtonTagBase;
    // The menu may have been replaced since the row was drawn.
    if (index < 0 || size_t(index) >= datas_.size()) return;
    const foundation::Value& column = datas_[size_t(index)];
    const auto* label = sender.viewWithTagAs<ui::Label>(kColumnLabelTag);
    // The title passed on is the label's text as drawn; a button without its label passes an empty
    // title.
    const std::string labelText = label ? label->text() : std::string();
    const int columnId = column["id"].intValue();
    const int columnType = column["type"].intValue();
    shell::ScreenRouter& router = shell::ScreenRouter::shared();
    // Column id 4 opens the map screen with typeId 0 instead of a list.
    if (columnId == kFootprintColumnId) {
        router.push(*this, shell::screen_names::kTridimensionalMap,
                    foundation::Value::dictionary({{"typeId", 0}, {"customerTitle", labelText}}));
        return;
    }
    // A column of type 10 opens the list in its news layout; any other type opens the plain list
    // with the same id and title.
    router.push(*this, shell::screen_names::kList,
                foundation::Value::dictionary({{"isNews", columnType == kNewsColumnType},
                                               {"dataId", columnId},
                                               {"typeId", columnType},
                                               {"dtitle", labelText},
                                               {"customerTitle", labelText}}));
}

void IndexViewController::searchBtnClick() {
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kList,
        foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
}

void IndexViewController::login() { shell::ScreenRouter::shared().push(*this, shell::screen_names::kLogin); }

void IndexViewController::moveToRightSide() {
    if (shell::SlidingViewController* sliding = shell::slidingViewController(*this))
        sliding->anchorTopViewTo(shell::SlideSide::Right);
}

ui::ImagePtr IndexViewController::imageWithColor(const ui::Color& color) {
    // Set as a button's highlighted background, this one-colour image covers the whole button when
    // it is pressed.
    return ui::Image::render({1, 1}, ui::Screen::main().scale(), false, [&](ui::Context& c) {
        c.setFillColor(color);
        c.fillRect({0, 0, 1, 1});
    });
}

// --- table ---

int IndexViewController::numberOfRowsInSection(ui::TableView&, int) {
    // One banner row plus the columns in rows of three, rounded up: 8 columns give 1 + 3 = 4 rows,
    // and no columns give the banner row alone.
    return 1 + int((datas_.size() + kColumnsPerRow - 1) / kColumnsPerRow);
}

double IndexViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const HomeLayout layout = HomeLayout::current();
    // Row 0 is the banner, 130 high on a phone or 262 on a pad; every other row is a menu row, 125
    // or 175 high.
    return path.row == 0 ? layout.bannerHeight : layout.menuRowHeight;
}

std::shared_ptr<ui::TableViewCell> IndexViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    ui::View& cellContent = cell->contentView();
    // Cells are reused, so views tagged 1 or more that an earlier row left behind (the banner's
    // 10, buttons from 1000) are removed before the row is filled. The loop walks a copy because
    // removing views changes the list.
    for (const auto& subview : std::vector(cellContent.subviews()))
        if (subview->tag() >= 1) subview->removeFromSuperview();
    if (path.row == 0)
        fillBannerRow(cellContent);
    else
        fillColumnRow(cellContent, path.row);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clearColor());
    cellContent.setBackgroundColor(ui::Color::clearColor());
    return cell;
}

void IndexViewController::fillBannerRow(ui::View& cellContent) {
    const HomeLayout layout = HomeLayout::current();
    auto banner = std::make_shared<shell::AsyncImageView>(ui::Rect{0, 0, layout.width, layout.bannerHeight});
    banner->setTag(kBannerTag);
    cellContent.addSubview(banner);
    // The logo's address is read from the cache each time the banner row is drawn.
    banner->loadFromUrl(cachedMenu()["logo"].string());
}

void IndexViewController::fillColumnRow(ui::View& cellContent, int row) {
    const HomeLayout layout = HomeLayout::current();
    // Row 2 covers columns 3, 4 and 5; the last row may hold fewer.
    const size_t first = size_t(kColumnsPerRow) * size_t(row - 1);
    for (size_t i = first; i < first + kColumnsPerRow && i < datas_.size(); ++i)
        defaults().set(treeMenuKey(datas_[i]), cflagText(datas_[i]));
    std::weak_ptr<IndexViewController> weak = self<IndexViewController>();
    const double buttonWidth = layout.width / kColumnsPerRow;
    for (size_t k = 0; k < size_t(kColumnsPerRow) && first + k < datas_.size(); ++k) {
        const foundation::Value& column = datas_[first + k];
        auto button = std::make_shared<ui::Button>(ui::Rect{double(k) * buttonWidth, 0, buttonWidth, 125});
        button->setBackgroundColor(kScreenGrey);
        button->setBackgroundImage(imageWithColor(kPressedGrey), ui::ControlStateHighlighted);
        button->addTarget(
            [weak](ui::Control& sender) {
                if (auto self = weak.lock()) self->contentBtnClick(static_cast<ui::Button&>(sender));
            },
            ui::ControlEventTouchUpInside);
        // The tag carries the column's index into datas_ for contentBtnClick.
        button->setTag(kColumnButtonTagBase + int(first + k));

        const double icon = layout.iconSize;
        // The icon is centred in the button, 5 points from its top: on a 320-wide phone each
        // button is 106.67 wide and a 77-point icon starts at x 14.83.
        auto image = std::make_shared<shell::AsyncImageView>(ui::Rect{(buttonWidth - icon) / 2, 5, icon, icon});
        image->loadFromUrl(column["img"].string());
        button->addSubview(image);

        // The label starts 5 points under the icon, at y 87 on a phone.
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 5 + icon + 5, buttonWidth, 25});
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextColor(ui::Color::blackColor());
        label->setText(column["title"].string());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::systemFont(layout.pad ? 22 : 14));
        // contentBtnClick finds the label by this tag to pass on the column's title.
        label->setTag(kColumnLabelTag);
        button->addSubview(label);
        cellContent.addSubview(button);
    }
}

void IndexViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row != 0) return;  // the icon buttons take the menu rows' touches
    // A tap on the banner row opens the map screen with typeId 1.
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kTridimensionalMap,
        foundation::Value::dictionary({{"typeId", 1}, {"customerTitle", "Qadon地标简历"}}));
}

}  // namespace screens::home
