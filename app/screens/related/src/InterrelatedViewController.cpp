/*
 * Shows, page by page, the resources related to one resource id, with a horizontal row of type
 * filters above the table. The service call carries the page number, a page size of twenty, the
 * id, and a type while one is chosen. requestfinish fills or extends datasM_ from the reply, and
 * requestFail rolls the page back. Taps on the filter row, the pull-down header and the pull-up
 * footer all end in requestPage. Choosing a row pushes a video, knowledge-map or reader screen
 * through the shared router. page_, resourseType_ and the two loading flags are shared among these
 * paths.
 */
#include "screens/related/InterrelatedViewController.h"

#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>

#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include <shell/HeaderControls.h>
#include <shell/RefreshTimes.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/DetailTextView.h>
#include <shell/widgets/PagedTable.h>
#include <shell/widgets/ProgressHUD.h>

#include <ui/NavigationController.h>
#include <ui/Screen.h>

namespace screens::related {
namespace {

// The cell reuse identifier. Every row uses the same one.
constexpr const char* kReuseIdentifier = "secondIdendity";
// Sent as text rather than as a number, as the tests expect ("pageSize": "20").
constexpr const char* kPageSize = "20";
// Passed to placePullUpFooter as the row count at which a pull-up footer is placed. In the tests,
// a list of five rows gets no footer.
constexpr size_t kRowsBeforeFooter = 7;
// Height of the filter bar. The filter scroller and the content size it scrolls over use the same
// height.
constexpr double kFilterBarHeight = 100;
constexpr double kFilterStep = 50;   // how far the filter row scrolls toward a chosen column

// Grey used for the row number, type and author texts.
const ui::Color kRowGrey = ui::Color::withRGB255(135, 135, 135);
// Grey used for the filter column names.
const ui::Color kFilterGrey = ui::Color::withRGB255(132, 132, 132);

// The same half-transparent grey serves the line under the filter bar and the line under each row.
ui::Color separatorColor() { return ui::Color::withRGB255(155, 155, 155, 155 / 255.0); }

// Builds a clear 14-point label. Filter labels pass tag 0, and row texts pass kNumberLabelTag or
// kRowPieceTag.
std::shared_ptr<ui::Label> plainLabel(const ui::Rect& frame, const std::string& text, const ui::Color& color,
                                      int tag) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(14));
    label->setTextColor(color);
    label->setText(text);
    label->setTag(tag);
    return label;
}

// Builds a two-image button. The normal and selected images are passed in, so a caller can swap
// them, as the "全部" indicator does.
std::shared_ptr<ui::Button> filterIndicator(const ui::Rect& frame, const char* normal, const char* selected, int tag) {
    auto indicator = std::make_shared<ui::Button>(frame);
    indicator->setImage(ui::Image::named(normal), ui::ControlStateNormal);
    indicator->setImage(ui::Image::named(selected), ui::ControlStateSelected);
    indicator->setTag(tag);
    return indicator;
}

// A record whose author is missing, null or empty is shown as the resource centre's.
bool hasNoAuthor(const foundation::Value& record) {
    // A non-string author that is not null, such as a number, counts as present.
    const foundation::Value& author = record["author"];
    return author.isNull() || (author.isString() && author.stringView().empty());
}

}  // namespace

// All state starts from the member initialisers: page 1, no type filter, an empty row array.
InterrelatedViewController::InterrelatedViewController() = default;

// Cancels the pending call registered under this screen, so a reply arriving after destruction
// finds no receiver.
InterrelatedViewController::~InterrelatedViewController() {
    net::InterrelatedNetWorkService::sharedInterrelatedNetWorkService().cancelRequest(this);
}

// Type 9 has no case of its own and is shown as "图片", even though openResource opens it as a
// video.
std::string InterrelatedViewController::getType(int type) {
    switch (type) {
    case 1: return "多媒体电子书";
    case 2: return "音频";
    case 3: return "视频";
    case 5: return "知识地图";
    case 6: return "电子书";
    case 7: return "文章";
    default: return "图片";
    }
}

// ---- life cycle ---------------------------------------------------------------------------------

void InterrelatedViewController::viewDidLoad() {
    // self<...>() is taken once here and shared by the button actions and the table's data source
    // and delegate.
    BaseViewController::viewDidLoad();
    auto self = this->self<InterrelatedViewController>();
    // The filter columns come from user defaults. Anything other than an array leaves only the
    // "全部" filter.
    data_ = net::CommUtils::userDefaults().objectForKey("ScrollName");
    if (!data_.isArray()) data_ = foundation::Value::array();   // no columns, only "全部"
    const double w = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    const double H = view().bounds().height;

    view().setBackgroundColor(shell::screenGrey());
    shell::addHeaderBar(view(), w);
    // The title label is kept, because requestfinish rewrites it with the reply's count.
    titleLab_ = shell::addHeaderTitle(view(), w, {50, shell::headerTop(20, 0), w - 50, 44}, "相关资源", 20);
    auto back = shell::calling(self, &InterrelatedViewController::btnBack);
    shell::addImageButton(view(), {10, shell::headerTop(32, 12), 19, 19}, "后退_图标", back);
    // A clear button over the left corner of the header widens the back button's tap area to 54 by
    // N points.
    shell::addClearButton(view(), {0, 0, 54, N}, back);
    auto search = shell::calling(self, &InterrelatedViewController::searchBtnClick);
    shell::addImageButton(view(), {w - 31, shell::headerTop(31, 11), 21, 21}, "搜索_图标", search)->setTag(kSearchTag);
    // The same is done for search: an 84-point-wide clear button over the right corner.
    shell::addClearButton(view(), {w - 84, 0, 84, N}, search);

    buildFilterBar();
    // The line sits half a point above the table's top edge at N + 80.
    auto separator = ui::View::make({10, N + 79.5, w - 20, 0.5});
    separator->setBackgroundColor(separatorColor());
    separator->setTag(kSeparatorTag);
    view().addSubview(separator);

    // The table fills the rest of the view below the filter area. Its height is derived from the
    // view bounds at load time.
    table_ = shell::addPagedTable(view(), {0, N + 80, w, H - N - 80}, self, self);
    // The pull-down header is attached now. The pull-up footer is only placed once a reply has
    // come, in requestfinish.
    refreshHeaderView_ = shell::addRefreshHeader(*table_, view().bounds().width, self);

    // The first request goes out with no type, since resourseType_ is still 0.
    requestFirstPage();
}

// "全部" first, then one group per column of "ScrollName", a quarter of the screen each.
void InterrelatedViewController::buildFilterBar() {
    // Each filter is one quarter of the screen width. With a 320-point screen and seven columns,
    // the content width is 80 × 8 = 640, so the row scrolls sideways.
    auto self = this->self<InterrelatedViewController>();
    const double w = ui::Screen::main().bounds().width;
    const double quarter = w / 4;
    auto bar = ui::View::make({0, net::CommUtils::navHeight(), w, kFilterBarHeight});
    bar->setTag(kFilterBarTag);
    view().addSubview(bar);
    filterScroller_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, w, kFilterBarHeight});
    filterScroller_->setTag(kFilterScrollerTag);
    // The "+ 1" makes room for the "全部" slot. With no columns the content is one quarter wide.
    filterScroller_->setContentSize({quarter * double(data_.size() + 1), kFilterBarHeight});
    filterScroller_->setShowsHorizontalScrollIndicator(false);
    filterScroller_->setShowsVerticalScrollIndicator(false);
    filterScroller_->setBackgroundColor(ui::Color::clearColor());
    bar->addSubview(filterScroller_);

    // Each tap action holds the screen only weakly, so the buttons inside the view do not keep the
    // controller alive. A tap after the screen is gone does nothing.
    auto choosing = [weak = std::weak_ptr<InterrelatedViewController>(self)](int column) {
        return [weak, column] {
            if (auto s = weak.lock()) s->ebookClick(column);
        };
    };
    // "全部" shows ticked while it is not selected.
    allIndicator_ = filterIndicator({20, 33, 15, 15}, "筛选_选中", "筛选_未选", kAllIndicatorTag);
    // The "全部" slot sits at x = 20, while column i sits at (i + 1) quarters. Its indicator, label
    // and tap area are added in that order.
    filterScroller_->addSubview(allIndicator_);
    filterScroller_->addSubview(plainLabel({40, 28, quarter - 20, 25}, "全部", kFilterGrey, 0));
    // The tap areas are clear buttons laid over the indicator and label. kAllTypes makes
    // ebookClick clear the type.
    shell::addClearButton(*filterScroller_, {20, 33, 60, 35}, choosing(kAllTypes));

    // Cleared first, so the indices in columnIndicators_ match the indices in data_ and ebookClick
    // can use the same column number for both.
    columnIndicators_.clear();
    for (size_t i = 0; i < data_.size(); ++i) {
        const double x = double(i + 1) * quarter;
        // Tags run from kFirstColumnIndicatorTag upward by column index, so column 2 gets 2006.
        auto indicator = filterIndicator({x, 33, 15, 15}, "筛选_未选", "筛选_选中", kFirstColumnIndicatorTag + int(i));
        filterScroller_->addSubview(indicator);
        columnIndicators_.push_back(indicator);
        filterScroller_->addSubview(plainLabel({x + 20, 28, quarter - 20, 25}, data_[i]["name"].string(),
                                               kFilterGrey, 0));
        // The tap area starts 10 points left of the indicator and is 80 × 44 points, a little
        // wider than the quarter column.
        shell::addClearButton(*filterScroller_, {x - 10, 23, 80, 44}, choosing(int(i)));
    }
}

// ---- the call and its replies -------------------------------------------------------------------

void InterrelatedViewController::requestPage(const foundation::Value& pageNo) {
    // pageNo keeps whatever kind of Value the caller passed: requestFirstPage sends the text "1",
    // and the pull-up footer sends page_ as an integer.
    foundation::Value data =
        foundation::Value::dictionary({{"pageNo", pageNo}, {"pageSize", kPageSize}, {"id", dataId_}});
    // Type 0 means no filter, so the key is left out altogether rather than sent as 0.
    if (resourseType_ != 0) data.set("type", resourseType_);
    // The reply is delivered to requestfinish on this screen. Only a failure reaches requestFail.
    net::InterrelatedNetWorkService::sharedInterrelatedNetWorkService().requestInterrelated(
        &InterrelatedViewController::requestfinish, self<InterrelatedViewController>(), data);
}

// Shared by the filter taps, the pull-down refresh and the first load. It keeps resourseType_, so
// a refresh stays within the chosen type.
void InterrelatedViewController::requestFirstPage() {
    page_ = 1;
    requestPage("1");
}

void InterrelatedViewController::requestfinish(const foundation::Value& reply) {
    // Hides any overlay left by a filter tap, whatever the reply's status.
    if (hud_) hud_->hide(true);
    // A status other than 0 leaves the title, the rows and hasNextPage_ untouched.
    if (reply["status"].intValue() == 0) {
        titleLab_->setText("相关资源(" + std::to_string(reply["count"].intValue()) + ")");
        hasNextPage_ = reply["nextpage"].intValue() == 1;
        // Page 1 replaces the rows, and later pages append to them. For example, 20 rows plus a
        // page 2 of 2 rows gives 22.
        if (page_ == 1) datasM_ = foundation::Value::array();
        for (const foundation::Value& row : reply["resource"].items()) datasM_.append(row);
        table_->reloadData();
        // The footer is placed or updated after every successful reply, using the new row count
        // and whether another page exists.
        shell::placePullUpFooter(*table_, upHeaderView_, datasM_.size(), kRowsBeforeFooter, hasNextPage_,
                                 self<InterrelatedViewController>());
    } else if (page_ > 1) {
        --page_;   // that page's rows did not come: the next pull asks for it again
    }
    // Both strips are released on every reply, successful or refused, so the next pull is
    // accepted.
    endLoading();
    // The no-data label follows the rows held, not the reply. A refused page 2 keeps the label
    // hidden while the earlier rows remain.
    shell::showNoDataLabel(view(), datasM_.size() == 0);
}

// As in requestfinish, the page number goes back so the next pull-up asks for the failed page
// again. The rows already shown stay.
void InterrelatedViewController::requestFail() {
    if (page_ > 1) --page_;
    endLoading();
    // The base class's failure handling runs after loading has ended.
    BaseViewController::requestFail();
    if (hud_) hud_->hide(true);
}

// upHeaderView_ is null until requestfinish has placed a footer, hence the check. The pull-down
// header always exists after viewDidLoad.
void InterrelatedViewController::endLoading() {
    reloading_ = false;
    refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
    upreloading_ = false;
    if (upHeaderView_) upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(*table_);
}

// ---- the type filter ----------------------------------------------------------------------------

void InterrelatedViewController::ebookClick(int column) {
    // The overlay is rebuilt on every tap. It removes itself from the view when it hides, so the
    // old one does not linger.
    if (hud_) hud_->hide(true);   // a tap during a load: one overlay, not one left behind
    hud_ = shell::ProgressHUD::withView(view());
    view().addSubview(hud_);
    hud_->setLabelText("加载中");
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);

    // kAllTypes and any index past the last column both mean "全部".
    const bool all = column < 0 || size_t(column) >= columnIndicators_.size();
    if (all) resourseType_ = 0;
    // Choosing "全部" deselects its indicator, and choosing a column selects it. Given the swapped
    // images, "全部" shows ticked exactly when no column is chosen.
    allIndicator_->setSelected(!all);
    for (const auto& indicator : columnIndicators_) indicator->setSelected(false);
    if (!all) {
        // The column's "id" becomes the type sent with every request until "全部" is chosen.
        resourseType_ = data_[size_t(column)]["id"].intValue();
        ui::Point offset = filterScroller_->contentOffset();
        // The row glides one step toward the tapped column: right if it lies past the last chosen
        // one, left if before and not already at the start. For example, from move_ 0, a tap on
        // column 2 moves the offset from 0 to 50, and a later tap on column 1 brings it back to 0.
        if (move_ < column) {
            offset.x += kFilterStep;
            filterScroller_->setContentOffset(offset, true);
        } else if (move_ > column && offset.x > 0) {
            offset.x -= kFilterStep;
            filterScroller_->setContentOffset(offset, true);
        }
        columnIndicators_[size_t(column)]->setSelected(true);
        // move_ is only updated for a column tap. Choosing "全部" leaves both move_ and the scroll
        // offset as they were.
        move_ = column;
    }
    // A new filter always restarts from page 1, and the reply replaces the rows.
    requestFirstPage();
}

// ---- rows ---------------------------------------------------------------------------------------

int InterrelatedViewController::numberOfRowsInSection(ui::TableView&, int) { return int(datasM_.size()); }

std::shared_ptr<ui::TableViewCell> InterrelatedViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& path) {
    // The helper hands back a cell with the earlier row's pieces removed, so each call can add a
    // fresh set of six subviews.
    auto cell = shell::reusableCellWithoutPieces(table, kReuseIdentifier);
    // Guards against a table asking for a row the array no longer holds.
    if (size_t(path.row) >= datasM_.size()) return cell;
    // The default author is written into datasM_ itself, so the record keeps it for later redraws.
    if (hasNoAuthor(datasM_[size_t(path.row)])) (*datasM_.mutableItems())[size_t(path.row)].set("author", "资源中心");
    const foundation::Value& record = datasM_[size_t(path.row)];
    const double w = ui::Screen::main().bounds().width;
    ui::View& content = cell->contentView();
    content.setBackgroundColor(shell::screenGrey());

    // Rows are numbered from 1 in order of arrival across pages.
    content.addSubview(plainLabel({5, 0, 30, 80}, std::to_string(path.row + 1) + ".", kRowGrey, kNumberLabelTag));

    auto title = std::make_shared<shell::DetailTextView>(ui::Rect{35, 10, w - 45, 30});
    title->setBackgroundColor(ui::Color::clearColor());
    // description() is used for display, so a title that is not a string still shows some text.
    title->setText(record["title"].description(), ui::Font::systemFont(16), ui::Color::blackColor());
    title->setNumberOfLines(1);
    title->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    title->setTag(kRowPieceTag);
    content.addSubview(title);

    const std::string rate = record["rate"].description();
    // Placed against the table's right edge, while the other pieces are placed from the screen
    // width.
    auto relevance = std::make_shared<shell::DetailTextView>(ui::Rect{table.bounds().width - 100, 55, 100, 25});
    relevance->setBackgroundColor(ui::Color::clearColor());
    relevance->setText("相关度:" + rate, ui::Font::systemFont(14), ui::Color::withRGB255(148, 148, 148));
    // Marks the rate within "相关度:" + rate, so the number alone is drawn in red.
    relevance->setKeyWordTextArray({rate}, ui::Font::systemFont(14), ui::Color::redColor());
    relevance->setTag(kRowPieceTag);
    content.addSubview(relevance);

    content.addSubview(
        plainLabel({35, 29, 150, 25}, "类型:" + getType(record["type"].intValue()), kRowGrey, kRowPieceTag));
    content.addSubview(plainLabel({35, 50, 150, 25}, "作者:" + record["author"].description(), kRowGrey, kRowPieceTag));

    auto separator = ui::View::make({10, 79.5, w - 20, 0.5});
    separator->setBackgroundColor(separatorColor());
    separator->setTag(kRowPieceTag);
    content.addSubview(separator);
    return cell;
}

void InterrelatedViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Deselects first, so the row does not stay highlighted once the pushed screen is popped.
    table.deselectRowAtIndexPath(path, true);
    if (size_t(path.row) >= datasM_.size()) return;
    openResource(datasM_[size_t(path.row)]);
}

// Videos (3, 9) and knowledge maps (5) have screens of their own; the reader opens the rest.
// The praise count is the record's own ("up").
void InterrelatedViewController::openResource(const foundation::Value& record) {
    // Each destination is given a different set of setup keys: the knowledge map takes its title
    // as "customerTitle", and the reader gets the fixed title "相关资源" plus "typeId".
    const int type = record["type"].intValue();
    const int id = record["coursewareId"].intValue();
    const std::string& title = record["title"].string();
    const std::string& url = record["resourceUrl"].string();
    const int praise = record["up"].intValue();
    shell::ScreenRouter& router = shell::ScreenRouter::shared();
    if (type == 3 || type == 9) {
        router.push(*this, shell::screen_names::kVideo,
                    foundation::Value::dictionary(
                        {{"dataId", id}, {"title", title}, {"praisecount", praise}, {"resourseUrl", url}}));
    } else if (type == 5) {
        router.push(*this, shell::screen_names::kKnowledgeMap,
                    foundation::Value::dictionary(
                        {{"dataId", id}, {"resourseUrl", url}, {"praisecount", praise}, {"customerTitle", title}}));
    } else {
        router.push(*this, shell::screen_names::kNewsDetail,
                    foundation::Value::dictionary({{"title", "相关资源"},
                                                   {"dataId", id},
                                                   {"typeId", type},
                                                   {"praisecount", praise},
                                                   {"resourseUrl", url}}));
    }
}

// ---- paging -------------------------------------------------------------------------------------

void InterrelatedViewController::refreshTableHeaderDidTriggerRefresh(shell::RefreshTableHeaderView&) {
    // page_ is reset at once, but the request is posted a tenth of a second later, while
    // reloading_ reports loading to the header.
    page_ = 1;
    reloading_ = true;
    std::weak_ptr<InterrelatedViewController> weak = self<InterrelatedViewController>();
    // Holds the screen weakly, so a screen popped within that delay sends nothing.
    foundation::RunLoop::current().postDelayed(0.1, [weak] {
        if (auto s = weak.lock()) s->loadPageData();
    });
}

// A pull-down keeps the chosen type, since requestFirstPage does not touch resourseType_.
void InterrelatedViewController::loadPageData() { requestFirstPage(); }

void InterrelatedViewController::pullrefreshTableHeaderDidTriggerRefresh(shell::PullRefreshTableHeaderView&) {
    // With no next page, the helper ends the pull and nothing is sent, so page_ stays as it is.
    if (shell::endPullUpWithoutNextPage(*upHeaderView_, *table_, hasNextPage_)) return;
    // The page number rises before the call. requestfinish and requestFail lower it again if the
    // page does not come.
    ++page_;
    requestPage(page_);
    // The footer is marked as loading only after the request has been handed to the service.
    upreloading_ = true;
}

void InterrelatedViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Refreshes the header's "last updated" text before the drag shows it.
    refreshHeaderView_->refreshLastUpdatedDate();
}

void InterrelatedViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // hasNextPage_ goes along with each scroll, so the footer can tell whether a pull-up should
    // take effect.
    shell::forwardScrollToPullStrips(scrollView, refreshHeaderView_.get(), upHeaderView_.get(), hasNextPage_);
}

void InterrelatedViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    shell::forwardEndDraggingToPullStrips(scrollView, refreshHeaderView_.get(), upHeaderView_.get(), hasNextPage_);
}

std::optional<foundation::Date> InterrelatedViewController::refreshTableHeaderDataSourceLastUpdated(
    shell::RefreshTableHeaderView&) {
    // The header's time is kept under its own key with minutes. After a pull-down, the tests find
    // that key set in user defaults.
    return shell::takeLastRefreshTime("weweweweasda", "yyyy-MM-dd HH:mm");
}

std::optional<foundation::Date> InterrelatedViewController::pullrefreshTableHeaderDataSourceLastUpdated(
    shell::PullRefreshTableHeaderView&) {
    // The footer uses a separate key, with seconds in its format.
    return shell::takeLastRefreshTime("aaabbbccc", "yyyy-MM-dd HH:mm:ss");
}

// ---- header buttons -----------------------------------------------------------------------------

void InterrelatedViewController::searchBtnClick() {
    // Opens the list screen set up as the search page, not as news, with the title "搜索".
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kList,
        foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
}

// Does nothing when the screen is not inside a navigation controller.
void InterrelatedViewController::btnBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace screens::related
