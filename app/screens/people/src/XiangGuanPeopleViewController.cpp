/*
 * Fetches the people related to one resource page by page and lists them in a table; a tapped row
 * opens the reader. viewDidLoad builds the header, the table and its top refresh strip, then sends
 * the page-1 call. requestfinish takes every reply, success or refusal, and requestFail takes a
 * failed call; both end the loading states of both pull strips. A top pull goes through
 * loadPageData, which starts again at page 1 and clears the rows when its reply comes. A bottom
 * pull asks for page_ + 1, and that reply's rows are appended to datas_.
 */
#include "screens/people/XiangGuanPeopleViewController.h"

#include <foundation/RunLoop.h>
#include <foundation/Utf.h>

#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include <shell/AsyncImageView.h>
#include <shell/HeaderControls.h>
#include <shell/RefreshTimes.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/ProgressHUD.h>
#include <shell/widgets/PagedTable.h>

#include <ui/NavigationController.h>
#include <ui/Screen.h>

namespace screens::people {
namespace {

// The reuse identifier for every row; one cell kind serves all rows.
constexpr const char* kReuseIdentifier = "CelllistViewcontroller";

// Turns each "<br />" into a newline, so "a<br />b" becomes "a\nb". The next search starts one
// past the newline, so text placed after it is never searched twice.
std::string withLineBreaks(std::string text) {
    const std::string mark = "<br />";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) text.replace(at, mark.size(), "\n");
    return text;
}

// Builds one row text: at most two lines, tagged kRowPieceTag, then shrunk by sizeToFit to the
// text it holds. The frame's width still limits how wide it can grow.
std::shared_ptr<ui::Label> rowLabel(const ui::Rect& frame, double pointSize, const ui::Color& color,
                                    ui::LineBreakMode lineBreak, const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(pointSize));
    label->setNumberOfLines(2);
    label->setLineBreakMode(lineBreak);
    label->setTextColor(color);
    label->setText(text);
    label->setTag(XiangGuanPeopleViewController::kRowPieceTag);
    label->sizeToFit();
    return label;
}

}  // namespace

XiangGuanPeopleViewController::XiangGuanPeopleViewController() = default;

XiangGuanPeopleViewController::~XiangGuanPeopleViewController() {
    // Drops any reply still pending for this screen, so no reply reaches it once it is destroyed.
    net::PnterrelatedPresonNetWorkService::sharedPnterrelatedPresonNetWorkService().cancelRequest(this);
}

// ---- life cycle ---------------------------------------------------------------------------------

void XiangGuanPeopleViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self<XiangGuanPeopleViewController>();
    // S is the screen width, N the header height, V the view height; the table fills the rest of
    // the view below the header.
    const double S = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    const double V = view().bounds().height;

    view().setBackgroundColor(shell::screenGrey());
    shell::addHeaderBar(view(), S);
    titleLab_ = shell::addHeaderTitle(view(), S, {50, shell::headerTop(20, 0), S - 50, 44}, "相关人物", 20);
    auto back = shell::calling(self, &XiangGuanPeopleViewController::btnBack);
    shell::addImageButton(view(), {10, shell::headerTop(32, 12), 19, 19}, "后退_图标", back);
    // A clear 54-wide button over the back icon's corner makes the whole header corner a target
    // for going back.
    shell::addClearButton(view(), {0, 0, 54, N}, back);

    // The screen is both the data source and the delegate, so it supplies rows and receives taps
    // and scroll events.
    table_ = shell::addPagedTable(view(), {0, N, S, V - N}, self, self);
    refreshHeaderView_ = shell::addRefreshHeader(*table_, view().bounds().width, self);

    page_ = 1;
    // The table must exist first, because the HUD is made over it.
    showLoadingHUD();
    // The first call goes out as soon as the view loads, so the setters must have run before then.
    requestPage("1");

    auto search = shell::calling(self, &XiangGuanPeopleViewController::searchBtnClick);
    shell::addImageButton(view(), {S - 31, shell::headerTop(31, 11), 21, 21}, "搜索_图标", search)->setTag(kSearchTag);
    shell::addClearButton(view(), {S - 84, 0, 84, N}, search);
}

void XiangGuanPeopleViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Rows come back from datas_ as held, with no new call, for example on returning from the
    // reader.
    if (table_) table_->reloadData();
}

// ---- the call and its reply ---------------------------------------------------------------------

// The first page asks with the texts "1" and "20", later pages with the page as a number.
void XiangGuanPeopleViewController::requestPage(const foundation::Value& pageNo) {
    net::PnterrelatedPresonNetWorkService::sharedPnterrelatedPresonNetWorkService().requestPeople(
        &XiangGuanPeopleViewController::requestfinish, self<XiangGuanPeopleViewController>(),
        foundation::Value::dictionary({{"type", typeId_}, {"id", dataId_}, {"pageNo", pageNo}, {"pageSize", "20"}}));
}

void XiangGuanPeopleViewController::requestfinish(const foundation::Value& reply) {
    // The HUD comes down on any reply, including a refusal.
    if (hud_) hud_->hide(true);
    // Status 0 is the only case that changes the title, the paging state or the rows. A refused
    // reply leaves the title plain "相关人物" and the rows as they were.
    if (reply["status"].intValue() == 0) {
        titleLab_->setText("相关人物(" + std::to_string(reply["count"].intValue()) + ")");
        // Only a "nextpage" of exactly 1 allows a further pull-up.
        hasNextPage_ = reply["nextpage"].intValue() == 1;
        // Page 1 replaces the list and later pages add to it. For example, 20 rows on page 1 with
        // nextpage 1, then a pull-up to page 2 bringing 20 more, leaves 40 rows.
        if (page_ == 1) datas_ = foundation::Value::array();
        // A missing or non-array "resource" adds no rows, but the title and nextpage are still
        // taken.
        if (reply["resource"].isArray())
            for (const foundation::Value& row : reply["resource"].items()) datas_.append(row);
        table_->reloadData();
        // The pull-up footer is placed from the row count and hasNextPage_. It stays null on an
        // empty list, as the tests expect.
        shell::placePullUpFooter(*table_, upHeaderView_, datas_.size(), 7, hasNextPage_,
                                 self<XiangGuanPeopleViewController>());
    }
    // Both strips are ended whichever one asked, and on a refusal too, so neither spins forever.
    doneLoadingTableViewData();
    pulldoneLoadingTableViewData();
    table_->reloadData();
    // The no-data label follows the row count after every reply, a refusal included.
    shell::showNoDataLabel(view(), datas_.size() == 0);
}

void XiangGuanPeopleViewController::requestFail() {
    // The base class shows the common failure notice. The rows and page_ stay as they were.
    if (hud_) hud_->hide(true);
    BaseViewController::requestFail();
    doneLoadingTableViewData();
    pulldoneLoadingTableViewData();
}

void XiangGuanPeopleViewController::showLoadingHUD() {
    if (hud_) hud_->hide(true);
    // The HUD is attached to the table rather than the whole view, so it covers only the list area
    // below the header.
    hud_ = shell::ProgressHUD::withView(*table_);
    table_->addSubview(hud_);
    hud_->setLabelText("加载中");
    // Removing itself on hide is what lets the next call replace hud_ without the views piling up.
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
}

void XiangGuanPeopleViewController::loadPageData() {
    showLoadingHUD();
    // A reset to page 1 makes requestfinish clear the old rows before adding the new ones.
    page_ = 1;
    requestPage("1");
}

// ---- rows ---------------------------------------------------------------------------------------

int XiangGuanPeopleViewController::numberOfRowsInSection(ui::TableView&, int) { return int(datas_.size()); }

std::shared_ptr<ui::TableViewCell> XiangGuanPeopleViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                      const ui::IndexPath& path) {
    auto cell = shell::reusableCellWithoutPieces(*table_, kReuseIdentifier);
    // An index past the rows gets a bare cell instead of reading outside datas_.
    if (size_t(path.row) >= datas_.size()) return cell;
    const foundation::Value& row = datas_[size_t(path.row)];
    const double S = ui::Screen::main().bounds().width;
    ui::View& content = cell->contentView();

    // The row tests "imgUrl" but shows "imgUrl2", the picture people rows are given.
    double left = 10;
    // The picture is shown only if "imgUrl" has at least 2 UTF-16 units, so an empty or
    // one-character value gives a text-only row.
    if (foundation::utf::utf16Length(row["imgUrl"].string()) >= 2) {
        auto picture = std::make_shared<shell::AsyncImageView>(ui::Rect{10, 10, 80, 60});
        picture->setTag(kRowPieceTag);
        picture->loadFromUrl(row["imgUrl2"].string());
        content.addSubview(picture);
        // With a picture the texts start at 100 instead of 10. On a 375-wide screen the title is
        // then 375-10-100-53 = 212 wide, and the summary 265.
        left = 100;
    }
    content.addSubview(rowLabel({left, 10, S - 10 - left - 53, 40}, 14, ui::Color::blackColor(),
                                ui::LineBreakMode::TruncateTail, row["title"].description()));
    content.setBackgroundColor(shell::screenGrey());
    // The 0.5-high line at y 79.5 sits on the bottom edge of the 80-high row, inset by 10 on each
    // side.
    auto separator = ui::View::make({10, 79.5, S - 20, 0.5});
    separator->setBackgroundColor(ui::Color::withRGB255(155, 155, 155, 155 / 255.0));
    separator->setTag(kRowPieceTag);
    content.addSubview(separator);
    content.addSubview(rowLabel({left, 45, S - 10 - left, 40}, 12, ui::Color::withRGB255(145, 145, 145),
                                ui::LineBreakMode::CharWrap, withLineBreaks(row["info"].description())));
    return cell;
}

void XiangGuanPeopleViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (size_t(path.row) >= datas_.size()) return;
    const foundation::Value& row = datas_[size_t(path.row)];
    // The reader gets the person's own id, type and page-list address under the key "resourseUrl".
    // No praise count is passed, so it keeps its default of 0.
    shell::ScreenRouter::shared().push(*this, shell::screen_names::kNewsDetail,
                                       foundation::Value::dictionary({{"title", "相关人物"},
                                                                      {"dataId", row["id"].intValue()},
                                                                      {"typeId", row["type"].intValue()},
                                                                      {"resourseUrl", row["resourceUrl"].string()}}));
}

// ---- paging -------------------------------------------------------------------------------------

void XiangGuanPeopleViewController::refreshTableHeaderDidTriggerRefresh(shell::RefreshTableHeaderView&) {
    page_ = 1;
    // The top strip counts as loading from here until a reply or failure calls
    // doneLoadingTableViewData.
    reloading_ = true;
    std::weak_ptr<XiangGuanPeopleViewController> weak = self<XiangGuanPeopleViewController>();
    // The reload starts 0.1 s later through a weak pointer, so a screen popped in that gap is not
    // called.
    foundation::RunLoop::current().postDelayed(0.1, [weak] {
        if (auto s = weak.lock()) s->loadPageData();
    });
}

void XiangGuanPeopleViewController::pullrefreshTableHeaderDidTriggerRefresh(shell::PullRefreshTableHeaderView&) {
    // The footer helper decides, from hasNextPage_, whether there is nothing more to load; in that
    // case no call is made and page_ is not raised.
    if (shell::endPullUpWithoutNextPage(*upHeaderView_, *table_, hasNextPage_)) return;
    // page_ goes up before the call, so the page asked for is one past the last; from page 1 the
    // call asks for 2.
    ++page_;
    showLoadingHUD();
    // Later pages send the page as a number, not as text.
    requestPage(page_);
    upreloading_ = true;
}

void XiangGuanPeopleViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // The header's "last updated" text is refreshed as soon as a drag begins.
    if (refreshHeaderView_) refreshHeaderView_->refreshLastUpdatedDate();
}

void XiangGuanPeopleViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Scroll movement goes to both strips; hasNextPage_ decides whether the bottom strip takes
    // part.
    shell::forwardScrollToPullStrips(scrollView, refreshHeaderView_.get(), upHeaderView_.get(), hasNextPage_);
}

void XiangGuanPeopleViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    shell::forwardEndDraggingToPullStrips(scrollView, refreshHeaderView_.get(), upHeaderView_.get(), hasNextPage_);
}

void XiangGuanPeopleViewController::doneLoadingTableViewData() {
    reloading_ = false;
    // The strip is told with the table, so it can give back the space it held open while loading.
    if (refreshHeaderView_) refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
}

void XiangGuanPeopleViewController::pulldoneLoadingTableViewData() {
    upreloading_ = false;
    if (upHeaderView_) upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(*table_);
}

std::optional<foundation::Date> XiangGuanPeopleViewController::refreshTableHeaderDataSourceLastUpdated(
    shell::RefreshTableHeaderView&) {
    // The top and bottom strips keep their times under different keys and in different formats;
    // the bottom one adds seconds.
    return shell::takeLastRefreshTime("peoplesearchheader", "yyyy-MM-dd HH:mm");
}

std::optional<foundation::Date> XiangGuanPeopleViewController::pullrefreshTableHeaderDataSourceLastUpdated(
    shell::PullRefreshTableHeaderView&) {
    return shell::takeLastRefreshTime("peopleSearhc", "yyyy-MM-dd HH:mm:ss");
}

// ---- header buttons -----------------------------------------------------------------------------

void XiangGuanPeopleViewController::searchBtnClick() {
    // Opens the common list screen in search mode, not a search limited to people.
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kList,
        foundation::Value::dictionary({{"isNews", false}, {"isSearch", true}, {"customerTitle", "搜索"}}));
}

void XiangGuanPeopleViewController::btnBack() {
    // Without a navigation controller nothing happens.
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace screens::people
