// The list's life cycle, its calls and replies, its rows and what their touch areas open.
// The paging strips are in ListPaging.cpp, the search box in ListSearchPanel.cpp, the tree
// panel in ListTreePanel.cpp.
#include "screens/list/ListViewController.h"

#include <foundation/Log.h>
#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include "ListLayout.h"
#include "screens/list/ListCell.h"
#include "screens/treemenu/TreeMenuView.h"
#include "shell/HeaderControls.h"
#include "shell/ScreenRouter.h"
#include "shell/widgets/ProgressHUD.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace screens::list {
namespace {

// One reuse identifier for every row. The cell tests build cells with the same string.
constexpr const char* kCellIdentifier = "CelllistViewcontroller";
// Defaults key holding the id of the resource whose praise request is pending. praiseFinish reads
// it back to find the row.
constexpr const char* kPraiseInFlightKey = "kcurrentPraiseTag";
constexpr const char* kPraiseRowInFlightKey = "kcurrentPraiseTagA";

// Praised flags live in the app's shared defaults, so they outlast the screen and, as the tour
// notes, the run.
foundation::UserDefaults& defaults() { return net::CommUtils::userDefaults(); }

// A resource's praised flag. Id 7 gives "zanTag7", and any non-null value marks it praised.
std::string praisedKey(int resourceId) { return "zanTag" + std::to_string(resourceId); }

// An invisible button laid over drawn content. Its tag tells the handler which row was touched.
std::shared_ptr<ui::Button> touchArea(const ui::Rect& frame, int tag) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundColor(ui::Color::clearColor());
    button->setTag(tag);
    return button;
}

}  // namespace

// isNews forces the news layout on every row and leaves out the praise areas.
ListViewController::ListViewController(bool isNews) : isNews_(isNews) {}

// Cancels pending requests on all four shared services, so no reply reaches a destroyed
// controller.
ListViewController::~ListViewController() {
    net::MenuResoursesQueryNetWorkService::sharedMenuResoursesQueryNetWorkService().cancelRequest(this);
    net::SearchNetWorkService::sharedSearchNetWorkService().cancelRequest(this);
    net::TreeMenuNetWorkService::sharedTreeMenuNetWorkService().cancelRequest(this);
    net::PraiseNetWorkService::sharedPraiseNetWorkService().cancelRequest(this);
}

void ListViewController::setCustomerTitle(const std::string& title) {
    setTitle(title);
    // The holder lies over the header: it lets the touches through to the back and search icons.
    lab_ = shell::addHeaderTitle(view(), screenWidth(), {50, navHeight() == 64 ? 20.0 : 0.0, screenWidth() - 50, 44},
                                 title, 20);   // loads the view first
}

// --- life cycle ---

void ListViewController::viewDidLoad() {
    shell::BaseViewController::viewDidLoad();
    const double w = screenWidth();
    const double nav = navHeight();
    view().setBackgroundColor(kScreenGrey);
    data_ = defaults().objectForKey("ScrollName");
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    // Tree menu picks arrive as notifications from any sender. The weak capture keeps the observer
    // from holding the screen alive.
    treeMenuObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        treemenu::kTreeMenuClickNotification, nullptr, [weak](const foundation::Notification& n) {
            if (auto self = weak.lock()) self->treeMenuClick(n);
        });

    auto header = ui::View::make({0, 0, w, nav});
    header->setBackgroundColor(kHeaderRed);
    view().addSubview(header);

    auto back = std::make_shared<ui::Button>(ui::Rect{10, nav == 64 ? 32.0 : 12.0, 19, 19});
    back->setBackgroundImage(ui::Image::named("后退_图标"), ui::ControlStateNormal);
    // The back icon is 19 points wide. This 54-point area over the header's left end routes to
    // btnBack too.
    auto backArea = touchArea({0, nav == 64 ? 20.0 : 0.0, 54, nav}, 0);
    for (auto& button : {back, backArea}) {
        button->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->btnBack(); },
                          ui::ControlEventTouchUpInside);
        view().addSubview(button);
    }
    const bool version7 = ui::Device::current().systemVersionNumber() >= 7.0;
    auto search = std::make_shared<ui::Button>(ui::Rect{w - 31, version7 ? 31.0 : 11.0, 21, 21});
    search->setBackgroundImage(ui::Image::named("搜索_图标"), ui::ControlStateNormal);
    search->setTag(kSearchButtonTag);
    // The icon's height depends on the system version, while the touch area covers the header's
    // right 84 points either way.
    auto searchArea = touchArea({w - 84, 0, 84, nav}, kSearchAreaTag);
    for (auto& button : {search, searchArea}) {
        button->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->searchBtnClick(); },
                          ui::ControlEventTouchUpInside);
        view().addSubview(button);
    }

    table_ = std::make_shared<ui::TableView>(ui::Rect{0, nav, w, view().bounds().height - nav});
    table_->setBackgroundColor(kScreenGrey);
    table_->setDelegate(self<ListViewController>());
    table_->setDataSource(self<ListViewController>());
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setSeparatorInset({});
    view().addSubview(table_);
    setExtraCellLineHidden(*table_);

    // Created once and placed at y = −h above the table's content, so a pull-down reveals it.
    if (!refreshHeaderView_) {
        const double h = table_->bounds().height;
        refreshHeaderView_ = std::make_shared<shell::RefreshTableHeaderView>(ui::Rect{0, -h, view().bounds().width, h});
        refreshHeaderView_->setDelegate(self<ListViewController>());
        table_->addSubview(refreshHeaderView_);
        refreshHeaderView_->refreshLastUpdatedDate();
    }
    page_ = 1;
    if (isSearch_) buildSearchBox();
    showLoadingHud();
    // The search screen first loads page 1 of 20 with no filters. Other screens load their
    // column's page.
    if (isSearch_)
        net::SearchNetWorkService::sharedSearchNetWorkService().requestMenuResourse(
            &ListViewController::searchFinish, self<ListViewController>(),
            foundation::Value::dictionary({{"pageNo", "1"}, {"pageSize", "20"}}), 1);
    else
        requestColumnPage();
    // Built after the table, because buildTreeMenu orders its views around table_.
    if (hasTreeMenu()) buildTreeMenu();
}

void ListViewController::viewWillAppear(bool animated) {
    shell::BaseViewController::viewWillAppear(animated);
    table_->reloadData();   // praise counts changed on other screens show
}

void ListViewController::viewDidAppear(bool animated) {
    shell::BaseViewController::viewDidAppear(animated);
    if (searchInput_) searchInput_->becomeFirstResponder();
}

bool ListViewController::hasTreeMenu() const {
    // dataId 12 reads "treeMenu12". Only the value 1 gives the screen a tree panel.
    return defaults().integerForKey("treeMenu" + std::to_string(dataId_)) == 1;
}

// --- calls and replies ---

void ListViewController::showLoadingHud() {
    // A call cancelled by the next one never reports: its overlay goes with the new call.
    hideHud();
    // The overlay sits on the table, so it covers the rows but not the header.
    hud_ = shell::ProgressHUD::withView(*table_);
    table_->addSubview(hud_);
    hud_->setLabelText("加载中");
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
}

void ListViewController::hideHud() {
    if (!hud_) return;
    hud_->hide(true);
    hud_.reset();
}

void ListViewController::requestColumnPage() {
    net::MenuResoursesQueryNetWorkService::sharedMenuResoursesQueryNetWorkService().requestMenuResourse(
        &ListViewController::requestfinish, self<ListViewController>(), dataId_, page_);
}

void ListViewController::requestfinish(const foundation::Value& reply) {
    // Tree data is taken only from a reply whose status is 0.
    if (takePage(reply)) handTreeData(reply);
}

void ListViewController::searchFinish(const foundation::Value& reply) {
    foundation::log::debug("search: status ", reply["status"].intValue(), ", ", reply["resource"].size(), " rows");
    takePage(reply);
    // The old label goes first, so repeated searches never stack labels. It returns whenever a
    // reply leaves no rows, refused replies included.
    if (ui::View* old = view().viewWithTag(kNoDataLabelTag)) old->removeFromSuperview();
    if (datas_.size() == 0) showNoDataLabel();
}

// Every reply ends here. The overlay goes, and status 0 takes the page and redraws. Both pull
// indicators are ended either way so neither keeps spinning. The return value reports the status
// check.
bool ListViewController::takePage(const foundation::Value& reply) {
    hideHud();
    const bool good = reply["status"].intValue() == 0;
    if (good) {
        showPage(reply);
        table_->reloadData();
        placeFooter();
    } else {
        pageRefused();   // shows nothing
    }
    doneLoadingTableViewData();
    doneUpLoadingTableViewData();
    return good;
}

void ListViewController::showPage(const foundation::Value& reply) {
    // nextpage 1 means more pages exist. Clearing the saved page confirms the advance.
    hasNextPage_ = reply["nextpage"].intValue() == 1;
    pageBeforePullUp_.reset();
    const foundation::Value& rows = reply["resource"];
    // Page 1 replaces the rows and later pages append, so 20 rows plus a page of 1 gives 21.
    if (page_ == 1) datas_ = foundation::Value::array();
    for (const foundation::Value& row : rows.items()) datas_.append(row);
}

void ListViewController::pageRefused() {
    // A refused next page is asked for again by the next pull-up, not skipped.
    if (pageBeforePullUp_) page_ = *pageBeforePullUp_;
    pageBeforePullUp_.reset();
}

void ListViewController::showNoDataLabel() {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, (view().bounds().height - 25) / 2, screenWidth(), 25});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText("抱歉，暂时没有数据！");
    label->setTextColor(ui::Color::grayColor());
    label->setFont(ui::Font::systemFont(14));
    label->setTag(kNoDataLabelTag);
    view().addSubview(label);
}

// A failed call gets the same cleanup as a refused reply, then the base handling. The tree panel
// is shown even with no tree.
void ListViewController::requestFail() {
    hideHud();
    pageRefused();
    doneLoadingTableViewData();
    doneUpLoadingTableViewData();
    shell::BaseViewController::requestFail();
    revealTreePanel();
}

// --- rows ---

int ListViewController::numberOfRowsInSection(ui::TableView&, int) { return int(datas_.size()); }

double ListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return byIdiom(100, 120); }

// Returns null for a negative index, an index past the end, or rows that are not an array. A stale
// tag from a reused cell can't reach past the rows.
foundation::Value* ListViewController::recordAt(int index) {
    foundation::ValueArray* rows = datas_.mutableItems();
    if (!rows || index < 0 || size_t(index) >= rows->size()) return nullptr;
    return &(*rows)[size_t(index)];
}

std::shared_ptr<ui::TableViewCell> ListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& path) {
    // A reused cell is refilled by renderContent, which clears what the previous row drew.
    auto cell = std::dynamic_pointer_cast<ListCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) cell = std::make_shared<ListCell>(kCellIdentifier);
    foundation::Value* record = recordAt(path.row);
    if (!record) return cell;
    // News screens force the news layout; otherwise the record's type picks it.
    cell->renderContent(*record, isNews_ ? ListCell::kNewsLayout : (*record)["type"].intValue(), path.row);

    const double tw = table.bounds().width;
    const bool pad = isPad();
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    // The related and people areas share the row's tag, and each handler subtracts the same base
    // to find the record. On a phone they sit at tw − 110 (60 wide) and tw − 50 (50 wide).
    auto related = touchArea(pad ? ui::Rect{tw - 60 - 80, 82, 80, 38} : ui::Rect{tw - 60 - 50, 62, 60, 38},
                             kRelatedButtonTagBase + path.row);
    related->addTarget([weak](ui::Control& c) { if (auto self = weak.lock()) self->interrelateClick(static_cast<ui::Button&>(c)); },
                       ui::ControlEventTouchUpInside);
    auto people = touchArea(pad ? ui::Rect{tw - 60, 82, 60, 38} : ui::Rect{tw - 50, 62, 50, 38},
                            kRelatedButtonTagBase + path.row);
    people->addTarget([weak](ui::Control& c) { if (auto self = weak.lock()) self->xiangguan(static_cast<ui::Button&>(c)); },
                      ui::ControlEventTouchUpInside);
    cell->contentView().addSubview(related);
    cell->contentView().addSubview(people);
    if (!isNews_) {
        // Over the people area: in the ordinary layouts the right end of a row praises.
        const double w = screenWidth();
        auto praise = touchArea(pad ? ui::Rect{w - 60, 82, 60, 38} : ui::Rect{w - 60, 62, 60, 38},
                                kPraiseButtonTagBase + path.row);
        praise->addTarget([weak](ui::Control& c) { if (auto self = weak.lock()) self->praieBtnClick(static_cast<ui::Button&>(c)); },
                          ui::ControlEventTouchUpInside);
        cell->contentView().addSubview(praise);
    }
    return cell;
}

void ListViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (const foundation::Value* record = recordAt(path.row)) openResource(*record);
}

void ListViewController::openResource(const foundation::Value& record) {
    shell::ScreenRouter& router = shell::ScreenRouter::shared();
    const int type = record["type"].intValue();
    // Types the router doesn't know open the news detail screen.
    const std::string name = router.screenNameForResourceType(type).value_or(shell::screen_names::kNewsDetail);
    foundation::Value setup;
    if (name == shell::screen_names::kVideo)
        setup = foundation::Value::dictionary({{"dataId", record["id"].intValue()},
                                               {"title", record["title"].string()},
                                               {"praisecount", record["up"].intValue()},
                                               {"resourseUrl", record["resourceUrl"].string()}});
    else if (name == shell::screen_names::kKnowledgeMap)   // with its count, as the row shows it
        setup = foundation::Value::dictionary({{"dataId", record["id"].intValue()},
                                               {"resourseUrl", record["resourceUrl"].string()},
                                               {"praisecount", record["up"].intValue()},
                                               {"customerTitle", record["title"].string()}});
    else  // the reader gets the list's own title
        setup = foundation::Value::dictionary({{"title", title()},
                                               {"dataId", record["id"].intValue()},
                                               {"typeId", type},
                                               {"praisecount", record["up"].intValue()},
                                               {"resourseUrl", record["resourceUrl"].string()}});
    router.push(*this, name, setup);
}

// --- touches ---

void ListViewController::btnBack() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ListViewController::searchBtnClick() {
    // Opens another list in search mode over this one.
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kList,
        foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
}

void ListViewController::interrelateClick(ui::Button& sender) {
    const foundation::Value* record = recordAt(sender.tag() - kRelatedButtonTagBase);
    if (!record) return;
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kInterrelated,
        foundation::Value::dictionary({{"title", (*record)["title"].string()}, {"dataId", (*record)["id"].intValue()}}));
}

void ListViewController::xiangguan(ui::Button& sender) {
    const foundation::Value* record = recordAt(sender.tag() - kRelatedButtonTagBase);
    if (!record) return;
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kXiangGuanPeople,
        foundation::Value::dictionary({{"typeId", (*record)["type"].intValue()}, {"dataId", (*record)["id"].intValue()}}));
}

void ListViewController::praieBtnClick(ui::Button& sender) {
    const int index = sender.tag() - kPraiseButtonTagBase;
    const foundation::Value* record = recordAt(index);
    if (!record) return;
    const int id = (*record)["id"].intValue();
    // An already-praised resource only shows 已赞 and sends no request.
    if (!defaults().objectForKey(praisedKey(id)).isNull()) {
        shell::ProgressHUD::showText(view(), "已赞");
        return;
    }
    // The id and row are saved before the request, and praiseFinish reads the id back.
    defaults().set(kPraiseInFlightKey, id);
    defaults().set(kPraiseRowInFlightKey, index);
    net::PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(&ListViewController::praiseFinish,
                                                                          self<ListViewController>(), id);
}

void ListViewController::praiseFinish(const foundation::Value& reply) {
    // A refused praise changes neither the count nor the flag and shows nothing.
    if (reply["status"].intValue() != 0) return;
    shell::ProgressHUD::showText(view(), "点赞成功");
    // The row is found by the resource's id: the rows may have been reloaded since the tap.
    const int64_t id = defaults().integerForKey(kPraiseInFlightKey);
    if (foundation::ValueArray* rows = datas_.mutableItems())
        for (foundation::Value& row : *rows)
            if (row["id"].integerValue() == id) {
                // Only the first row with that id is incremented.
                row.set("up", row["up"].intValue() + 1);
                break;
            }
    // The flag is written only after success, so later taps show 已赞 without a request.
    defaults().set(praisedKey(int(id)), "a");
    table_->reloadData();
}

}  // namespace screens::list
