// Search mode of the list: the search box under the header, its filter panel (resource type,
// year, the field the text is matched against) and the data of call 984.
#include <foundation/Date.h>
#include <foundation/GregorianCalendar.h>
#include <foundation/Log.h>
#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include "ListLayout.h"
#include "screens/list/ListViewController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

namespace screens::list {
namespace {

// Folded, the box holds only the search bar and the filter button. Unfolded, three 30-point option
// rows at y 10, 40 and 70 sit above the bar, which moves down to y 100.
constexpr double kFoldedHeight = 50;
constexpr double kUnfoldedHeight = 150;
constexpr double kFoldDuration = 0.3;
// Every view of the panel is tagged inside this range, so folding can find them.
constexpr int kPanelTagFirst = 2000;
// The strip's own tag, 2003, falls inside this range too, so folding removes the strip together
// with everything in it.
constexpr int kPanelTagLast = 3000;

// Ticks and the touch areas that choose them.
constexpr int kAllTypesTick = 2000, kAllYearsTick = 2001, kAllFieldsTick = 2002;
constexpr int kTypeStrip = 2003, kFirstTypeTick = 2004;
constexpr int kYearTicks[] = {2008, 2009, 2010};
constexpr int kTitleTick = 2012, kAuthorTick = 2013;
constexpr int kRowLabelTag = 2500, kOptionLabelTag = 2100;
// Type area i is tagged 2501 + i, next to 2511 for the "all" area of the same row.
constexpr int kAllTypesArea = 2511, kFirstTypeArea = 2501;
constexpr int kYearAreas[] = {2601, 2602, 2603};
constexpr int kAllYearsArea = 2613;
constexpr int kTitleArea = 2703, kAuthorArea = 2704, kAllFieldsArea = 2705;
// Each type takes 90 points of the strip; four types give a scrollable width of 360.
constexpr double kTypeSpacing = 90;
// The type whose option sits 20 points further left.
constexpr const char* kShiftedTypeName = "交互式课件";

// The panel's views are found among the box's own children (and the strip's): the option ticks
// of the strip reuse the numbers of the year ticks once there are five types or more.
ui::Button* childButton(const ui::View& parent, int tag) {
    // Only direct children are searched, and the first match wins, so strip ticks must be looked
    // up with the strip as parent.
    for (const auto& child : parent.subviews())
        if (child->tag() == tag) return dynamic_cast<ui::Button*>(child.get());
    return nullptr;
}

void select(const ui::View& parent, int tag, bool selected) {
    // A tag that is not found, or that belongs to a view that is not a button, is ignored.
    if (ui::Button* tick = childButton(parent, tag)) tick->setSelected(selected);
}

int currentYear() {
    const foundation::Date now = foundation::Date::now(net::CommUtils::clock());
    // The year comes from the app's clock through the Gregorian calendar; the year row offers it
    // and the two years before.
    return foundation::GregorianCalendar().components(now).year;
}

struct PanelFrames {
    ui::Rect box, bar, filter, table;
};

// The table takes whatever height is left below the box. With a nav height of 64, a view height of
// 568 and the folded box, the table sits at y 114 and is 454 high.
PanelFrames framesFor(double boxHeight, double viewHeight) {
    const double w = screenWidth();
    const double nav = navHeight();
    // Any height other than kFoldedHeight counts as unfolded and puts the bar under the three
    // option rows.
    const double barY = boxHeight == kFoldedHeight ? 2 : 100;
    const double filterY = boxHeight == kFoldedHeight ? 0 : 100;
    return {{0, nav, w, boxHeight},
            {2, barY, w - 34, 45},
            {w - 40, filterY, 40, 40},
            {0, nav + boxHeight, w, viewHeight - nav - boxHeight}};
}

// Row titles are 16-point dark grey and right-aligned; option labels are 14-point and lighter.
std::shared_ptr<ui::Label> panelLabel(const ui::Rect& frame, const std::string& text, int tag, bool rowTitle) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText(text);
    label->setTag(tag);
    label->setFont(ui::Font::systemFont(rowTitle ? 16 : 14));
    label->setTextColor(ui::Color::withWhite((rowTitle ? 56 : 132) / 255.0));
    if (rowTitle) label->setTextAlignment(ui::TextAlignment::Right);
    return label;
}

// "全部" reads as chosen until another option of its row is: its images are the other way round.
std::shared_ptr<ui::Button> tick(const ui::Rect& frame, int tag, bool isAll) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundImage(ui::Image::named(isAll ? "筛选_选中" : "筛选_未选"), ui::ControlStateNormal);
    button->setBackgroundImage(ui::Image::named(isAll ? "筛选_未选" : "筛选_选中"), ui::ControlStateSelected);
    button->setTag(tag);
    return button;
}

}  // namespace

void ListViewController::buildSearchBox() {
    // Any search button or search area from an earlier state of the screen is removed before the
    // box is built.
    for (int tag : {kSearchButtonTag, kSearchAreaTag})
        if (ui::View* found = view().viewWithTag(tag)) found->removeFromSuperview();
    // The box always starts folded, directly under the navigation bar, and the table is moved
    // below it at the end.
    const PanelFrames f = framesFor(kFoldedHeight, view().bounds().height);

    auto box = ui::View::make(f.box);
    box->setBackgroundColor(ui::Color::withWhite(243.0 / 255));
    box->setUserInteractionEnabled(true);
    box->setTag(kSearchBoxTag);

    searchInput_ = std::make_shared<ui::SearchBar>(f.bar);
    searchInput_->setPlaceholder("请输入关键词");
    searchInput_->setDelegate(self<ListViewController>());
    searchInput_->setTag(kSearchBarTag);
    searchInput_->setBackgroundColor(ui::Color::clearColor());
    // Bar tint and removal of the background image are applied only on version 7 or later.
    if (ui::Device::current().systemVersionNumber() >= 7.0) {
        searchInput_->setBarTintColor(kScreenGrey);
        searchInput_->setBackgroundImage(nullptr);
    }   // before version 7 the clear background above is all: this bar draws no background view
    box->addSubview(searchInput_);

    auto filter = std::make_shared<ui::Button>(f.filter);
    filter->setBackgroundColor(ui::Color::clearColor());
    auto filterIcon = std::make_shared<ui::ImageView>(ui::Rect{10, 15, 19, 19});
    filterIcon->setImage(ui::Image::named("筛选图标"));
    filter->addSubview(filterIcon);
    filter->setTag(kFilterButtonTag);
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    // The button's action holds the controller only weakly, so the box does not keep it alive.
    filter->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->showAll(); }, ui::ControlEventTouchUpInside);
    box->addSubview(filter);

    view().addSubview(box);
    table_->setFrame(f.table);
}

void ListViewController::showAll() {
    ui::View* box = view().viewWithTag(kSearchBoxTag);
    ui::View* filter = box ? box->viewWithTag(kFilterButtonTag) : nullptr;
    if (!box || !filter || !searchInput_) return;
    // The box's current height decides the direction: folded unfolds, and any other height folds.
    const bool unfolding = box->frame().height == kFoldedHeight;
    const PanelFrames f = framesFor(unfolding ? kUnfoldedHeight : kFoldedHeight, view().bounds().height);
    auto move = [&] {
        box->setFrame(f.box);
        searchInput_->setFrame(f.bar);
        filter->setFrame(f.filter);
        table_->setFrame(f.table);
    };
    // On folding, the panel's views are removed before the animation starts, so no option rows
    // show while the box shrinks.
    if (!unfolding) {
        for (const auto& child : std::vector(box->subviews()))
            if (child->tag() >= kPanelTagFirst && child->tag() <= kPanelTagLast) child->removeFromSuperview();
        ui::View::animate(kFoldDuration, move);
        return;
    }
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    // On unfolding, the panel is built only when the animation completes, after the box has room
    // for it.
    ui::View::animate(kFoldDuration, move, [weak](bool) {
        if (auto self = weak.lock()) self->buildFilterPanel();
    });
}

void ListViewController::buildFilterPanel() {
    ui::View* box = view().viewWithTag(kSearchBoxTag);
    if (!box) return;
    const double w = screenWidth();
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    using Action = void (ListViewController::*)(ui::Button&);
    // Each option gets a transparent button over its tick and label, which forwards the touch to a
    // member action through a weak pointer.
    auto area = [&](ui::View& parent, const ui::Rect& frame, int tag, Action action) {
        auto button = std::make_shared<ui::Button>(frame);
        button->setBackgroundColor(ui::Color::clearColor());
        button->setTag(tag);
        button->addTarget(
            [weak, action](ui::Control& sender) {
                // The cast holds because area only ever attaches this action to a ui::Button.
                if (auto self = weak.lock()) (self.get()->*action)(static_cast<ui::Button&>(sender));
            },
            ui::ControlEventTouchUpInside);
        parent.addSubview(button);
    };

    // Type row.
    box->addSubview(panelLabel({10, 10, 50, 25}, "类型:", kRowLabelTag, true));
    box->addSubview(tick({70, 15, 15, 15}, kAllTypesTick, true));
    box->addSubview(panelLabel({90, 10, 40, 25}, "全部", kOptionLabelTag, false));
    area(*box, {70, 10, 50, 35}, kAllTypesArea, &ListViewController::ebookClick);
    // Each entry of data_ is one resource type with a "name" to show and an "id" to search by.
    const size_t types = data_.size();
    auto strip = std::make_shared<ui::ScrollView>(ui::Rect{130, 0, w - 130, 30});
    strip->setContentSize({kTypeSpacing * double(types), 30});
    strip->setTag(kTypeStrip);
    for (size_t i = 0; i < types; ++i) {
        const double x = kTypeSpacing * double(i);
        const bool shifted = data_[i]["name"].stringView() == kShiftedTypeName;
        // For the shifted type the tick sits 20 points further left and the label takes the tick's
        // usual place, at x instead of x + 20.
        const double tickX = shifted ? x - 20 : x;
        strip->addSubview(tick({tickX, 15, 15, 15}, kFirstTypeTick + int(i), false));
        strip->addSubview(panelLabel({shifted ? x : x + 20, 10, 70, 25}, data_[i]["name"].string(),
                                     kOptionLabelTag + int(i), false));
        area(*strip, {tickX, 15, 50, 25}, kFirstTypeArea + int(i), &ListViewController::ebookClick);
    }
    box->addSubview(strip);

    // Year row: this year and the two before.
    const int year = currentYear();
    box->addSubview(panelLabel({10, 40, 50, 25}, "日期:", kRowLabelTag, true));
    box->addSubview(tick({70, 45, 15, 15}, kAllYearsTick, true));
    box->addSubview(panelLabel({90, 40, 40, 25}, "全部", kOptionLabelTag, false));
    area(*box, {70, 40, 50, 35}, kAllYearsArea, &ListViewController::yearClick);
    // The three year options sit at fixed x positions, and option i shows the current year minus
    // i.
    const double yearX[] = {130, 205, 265};
    for (int i = 0; i < 3; ++i) {
        box->addSubview(tick({yearX[i], 45, 15, 15}, kYearTicks[i], false));
        box->addSubview(panelLabel({yearX[i] + 20, 40, 50, 25}, std::to_string(year - i), kOptionLabelTag, false));
        area(*box, {yearX[i], 40, 50, 35}, kYearAreas[i], &ListViewController::yearClick);
    }

    // Field row.
    box->addSubview(panelLabel({0, 70, 60, 25}, "关键词:", kRowLabelTag, true));
    box->addSubview(tick({70, 75, 15, 15}, kAllFieldsTick, true));
    box->addSubview(panelLabel({90, 70, 40, 25}, "全部", kOptionLabelTag, false));
    area(*box, {70, 70, 60, 35}, kAllFieldsArea, &ListViewController::keyWord);
    box->addSubview(tick({130, 75, 15, 15}, kTitleTick, false));
    box->addSubview(panelLabel({150, 70, 50, 25}, "标题", kOptionLabelTag, false));
    area(*box, {130, 70, 60, 35}, kTitleArea, &ListViewController::keyWord);
    box->addSubview(tick({205, 75, 15, 15}, kAuthorTick, false));
    box->addSubview(panelLabel({225, 70, 50, 25}, "作者", kOptionLabelTag, false));
    area(*box, {205, 70, 60, 35}, kAuthorArea, &ListViewController::keyWord);

    // The panel opens on the current choice.
    for (size_t i = 0; i < types; ++i)
        if (data_[i]["id"].intValue() == searchType_)
            if (ui::Button* chosen = childButton(*strip, kFirstTypeArea + int(i)))
                chosen->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    for (int i = 0; i < 3; ++i)
        if (searchDate_ == year - i)
            if (ui::Button* chosen = childButton(*box, kYearAreas[i]))
                chosen->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // A field value of 1 replays the title area and 2 the author area; any other value touches
    // nothing and leaves "all" showing as chosen.
    const int fieldArea = keyWrodsType_ == 1 ? kTitleArea : keyWrodsType_ == 2 ? kAuthorArea : 0;
    if (ui::Button* chosen = fieldArea ? childButton(*box, fieldArea) : nullptr)
        chosen->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void ListViewController::ebookClick(ui::Button& sender) {
    ui::View* box = view().viewWithTag(kSearchBoxTag);
    if (!box) return;
    ui::View* strip = box->viewWithTag(kTypeStrip);
    // Only the "all" area resets the type to 0, meaning no type filter.
    if (sender.tag() == kAllTypesArea) searchType_ = 0;
    // The "all" tick's images are swapped, so unselecting it shows it as chosen and selecting it,
    // on any other area, shows it as not chosen.
    select(*box, kAllTypesTick, sender.tag() != kAllTypesArea);
    if (!strip) return;
    for (size_t i = 0; i < data_.size(); ++i) select(*strip, kFirstTypeTick + int(i), false);
    // The option index is the area tag minus 2501; tag 2503 gives option 2, type id data_[2]["id"]
    // and tick 2006.
    const int option = sender.tag() - kFirstTypeArea;
    if (sender.tag() == kAllTypesArea || option < 0 || size_t(option) >= data_.size()) return;
    searchType_ = data_[size_t(option)]["id"].intValue();
    select(*strip, kFirstTypeTick + option, true);
}

void ListViewController::yearClick(ui::Button& sender) {
    ui::View* box = view().viewWithTag(kSearchBoxTag);
    if (!box) return;
    const int year = currentYear();
    int chosen = -1;
    for (int i = 0; i < 3; ++i)
        if (sender.tag() == kYearAreas[i]) chosen = i;
    // The "all" area matches no year area and leaves 0, which keeps "examineYear" out of the
    // request; year area i sets the current year minus i.
    searchDate_ = chosen < 0 ? 0 : year - chosen;
    for (int i = 0; i < 3; ++i) select(*box, kYearTicks[i], i == chosen);
    select(*box, kAllYearsTick, chosen >= 0);
}

void ListViewController::keyWord(ui::Button& sender) {
    ui::View* box = view().viewWithTag(kSearchBoxTag);
    if (!box) return;
    // 0 means all fields, 1 title and 2 author, matching the keys chosen in searchRequestData.
    keyWrodsType_ = sender.tag() == kTitleArea ? 1 : sender.tag() == kAuthorArea ? 2 : 0;
    select(*box, kTitleTick, keyWrodsType_ == 1);
    select(*box, kAuthorTick, keyWrodsType_ == 2);
    select(*box, kAllFieldsTick, keyWrodsType_ != 0);
}

// --- the search bar ---

void ListViewController::searchBarTextDidBeginEditing(ui::SearchBar& bar) { bar.setShowsCancelButton(true, true); }

void ListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    bar.setShowsCancelButton(false, true);
}

void ListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // A new search starts over at page 1 and forgets any page kept from a pull-up, like a
    // pull-down does.
    page_ = 1;
    pageBeforePullUp_.reset();
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
    showLoadingHud();
    // The request carries the current filters and text, read at this moment by searchRequestData.
    net::SearchNetWorkService::sharedSearchNetWorkService().requestMenuResourse(
        &ListViewController::searchFinish, self<ListViewController>(), searchRequestData(1), 1);
}

foundation::Value ListViewController::searchRequestData(int32_t page) const {
    foundation::Value data = foundation::Value::dictionary();
    // The first page goes as text, later ones as numbers.
    data.set("pageNO", page == 1 ? foundation::Value("1") : foundation::Value(page));
    data.set("pageSize", "20");
    // A zero year or zero type means no filter, and that key is left out entirely.
    if (searchDate_ != 0) data.set("examineYear", searchDate_);
    if (searchType_ != 0) data.set("type", searchType_);
    // The option labelled "标题" searches titles, "作者" authors.
    const char* textKey = keyWrodsType_ == 1 ? "title" : keyWrodsType_ == 2 ? "author" : "keyword";
    // The text always goes under exactly one of the three keys, and is empty when there is no
    // search bar.
    data.set(textKey, searchInput_ ? searchInput_->text() : std::string());
    return data;
}

}  // namespace screens::list
