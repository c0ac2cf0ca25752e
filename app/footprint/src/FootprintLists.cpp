// The footprint map's list panels: a person's text résumé and the resources of the open place.
#include <net/service/TridimensionalMapService.h>

#include <shell/AsyncImageView.h>
#include <shell/HeaderControls.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/ProgressHUD.h>

#include "footprint/FootprintRequests.h"
#include "footprint/TridimensionalMapViewController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"
#include "ui/TextMeasurer.h"

namespace footprint {
namespace {

// Both list types share this reuse identifier, so a cell filled for one kind of row can come back
// for the other; cellForRowAtIndexPath clears it first.
constexpr const char* kCellIdentifier = "sourceListCell";

// A row's text label: system font at `pointSize`, clear background, grey text for the secondary
// lines; the frame is used as given.
std::shared_ptr<ui::Label> rowLabel(const ui::Rect& frame, const std::string& text, double pointSize, bool grey) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::systemFont(pointSize));
    label->setBackgroundColor(ui::Color::clearColor());
    if (grey) label->setTextColor(ui::Color::grayColor());
    return label;
}

// What opens a list's row, as the callout opens its resource.
struct ResourceRef {
    std::string title, id, resourceUrl;
    int type = 0;
};

// Every text goes through textOf, so an id or URL the server sent as a number is carried on as
// text, and any other kind becomes "".
ResourceRef refOf(const foundation::Value& row) {
    return {textOf(row["title"]), textOf(row["id"]), textOf(row["resourceUrl"]), row["type"].intValue()};
}

}  // namespace

// Asks for the 992 résumé of the person whose places are shown; the reply comes back to
// requestWordResumeFinish.
void TridimensionalMapViewController::wordResume() {
    const std::string personId = textOf(currentPersonResume_["id"]);
    if (personId.empty()) {
        // No person came with the places: nobody's résumé to ask for.
        showNotice("暂无数据!");
        return;
    }
    net::TridimensionalMapService::sharedTridimensionalMapService().requestWordResumeData(
        &TridimensionalMapViewController::requestWordResumeFinish, self<TridimensionalMapViewController>(),
        wordResumeRequest(personId));
    // The loading indicator goes up once the request is handed over; requestWordResumeFinish hides
    // it whatever the reply holds.
    showLoading();
}

void TridimensionalMapViewController::requestWordResumeFinish(const foundation::Value& reply) {
    if (hud_) hud_->hide(true);
    // Done before the rows are read, so it happens both when the list opens and when the notice is
    // shown instead.
    removePinTaggedViews();
    wordResumesArray_ = wordResumeEntriesOf(reply);
    if (wordResumesArray_.size() == 0) {
        // Nothing to list for this person: the notice instead of an empty panel, and no panel of
        // the person before left standing.
        if (mapSourceListView_ && mapSourceListView_->type() == MapSourceListView::kWordResumeList) closeBtnPressed();
        showNotice("暂无数据!");
        return;
    }
    // The header reads the person's name followed by "文字简历"; a name that is neither text nor
    // number leaves only the suffix.
    showList(MapSourceListView::kWordResumeList, textOf(currentPersonResume_["name"]) + "文字简历");
}

void TridimensionalMapViewController::showSourceList() {
    // The open callout's resources are copied into calloutResources_, so the rows stay the same
    // while the panel is up; with no callout open the list is empty.
    calloutResources_ = calloutMapAnnotation_ ? resourcesOf(calloutMapAnnotation_->totalDicInfo())
                                              : foundation::Value::array();
    showList(MapSourceListView::kPlaceResourceList, "资源列表");
}

// Replaces any open panel with a new one and keeps the map from taking touches until
// closeBtnPressed. The panel leaves 10 points at each side and 100 at top and bottom: on a 375 x
// 667 screen its frame is {10, 100, 355, 467}.
void TridimensionalMapViewController::showList(int32_t type, const std::string& title) {
    const double W = ui::Screen::main().bounds().width, H = ui::Screen::main().bounds().height;
    if (mapSourceListView_) mapSourceListView_->removeFromSuperview();
    mymapview_->setUserInteractionEnabled(false);
    mapSourceListView_ = std::make_shared<MapSourceListView>(ui::Rect{10, 100, W - 20, H - 200},
                                                             self<TridimensionalMapViewController>(), type, title);
    const double width = mapSourceListView_->bounds().width;
    auto closeBackground = std::make_shared<ui::Button>(ui::Rect{width - 36, 2, 36, 28});
    closeBackground->setImage(ui::Image::named("关闭_选中背景"), ui::ControlStateNormal);
    mapSourceListView_->addSubview(closeBackground);
    // The background picture, the icon and a clear 50 x 50 button over the top-right corner all
    // close the panel; the clear button widens the tap area beyond the 16 x 15 icon.
    auto close = shell::calling(self<TridimensionalMapViewController>(), &TridimensionalMapViewController::closeBtnPressed);
    shell::addImageButton(*mapSourceListView_, {width - 24, 7.5, 16, 15}, "关闭_图标", close);
    shell::addClearButton(*mapSourceListView_, {width - 50, 0, 50, 50}, close);
    view().addSubview(mapSourceListView_);
}

// Once the panel is reset, numberOfRowsInSection and cellForRowAtIndexPath find no panel and give
// no rows.
void TridimensionalMapViewController::closeBtnPressed() {
    mymapview_->setUserInteractionEnabled(true);
    if (mapSourceListView_) mapSourceListView_->removeFromSuperview();
    mapSourceListView_.reset();
}

const foundation::Value& TridimensionalMapViewController::rowsOf(int32_t listType) const {
    // Static, so the reference returned stays valid after the call; the résumé list reads
    // wordResumesArray_, and any other type reads the callout's resources, or this empty array
    // when they are not an array.
    static const foundation::Value none = foundation::Value::array();
    if (listType == MapSourceListView::kWordResumeList) return wordResumesArray_;
    return calloutResources_.isArray() ? calloutResources_ : none;
}

int TridimensionalMapViewController::numberOfRowsInSection(ui::TableView&, int) {
    return mapSourceListView_ ? int(rowsOf(mapSourceListView_->type()).size()) : 0;
}

double TridimensionalMapViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return isPadIdiom() ? 120 : 60;
}

std::shared_ptr<ui::TableViewCell> TridimensionalMapViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                      const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    // Iterates over a copy of the subviews because removing a child changes the list; only
    // children tagged 1 or more go, and untagged ones stay in the cell.
    for (const auto& child : std::vector(cell->contentView().subviews()))
        if (child->tag() >= 1) child->removeFromSuperview();
    if (!mapSourceListView_) return cell;
    const int32_t type = mapSourceListView_->type();
    const foundation::Value& rows = rowsOf(type);
    // A row index outside the current rows gives the cleared cell rather than reading past the
    // list.
    if (path.row < 0 || size_t(path.row) >= rows.size()) return cell;
    const foundation::Value& row = rows[size_t(path.row)];
    const bool resume = type == MapSourceListView::kWordResumeList;
    const bool pad = isPadIdiom();
    const double W = ui::Screen::main().bounds().width;
    ui::View& content = cell->contentView();

    auto image = std::make_shared<shell::AsyncImageView>(pad ? ui::Rect{5, 15, 120, 90} : ui::Rect{5, 7, 60, 45});
    image->setTag(kListImageTag);
    const std::string imageUrl = textOf(row["imgUrl3"]);
    // The picture loads only when "imgUrl3" is present; otherwise the image view stays empty.
    if (!imageUrl.empty()) image->loadFromUrl(imageUrl);
    content.addSubview(image);

    const std::string title = textOf(row["title"]);
    const ui::Font titleFont = ui::Font::systemFont(pad ? 20 : 12);
    // The title's height is measured with character wrapping at W - 130 (pad) or W - 70 (phone)
    // and capped at 60. It then replaces the chosen frame's height: a title measuring 30 points
    // gets a 30-point label, one measuring 80 gets 60.
    const double titleHeight = std::min(
        60.0, ui::TextMeasurer::current().measure(title, titleFont, {pad ? W - 130 : W - 70, 0, ui::LineBreakMode::CharWrap})
                  .height);
    ui::Rect titleFrame = pad ? ui::Rect{resume ? 130.0 : 125.0, 5, W - 150, titleHeight}
                              : (resume ? ui::Rect{70, 5, W - 90, 40} : ui::Rect{65, 5, W - 90, 50});
    titleFrame.height = titleHeight;
    auto titleLabel = rowLabel(titleFrame, title, pad ? 20 : 12, false);
    titleLabel->setNumberOfLines(2);
    titleLabel->setLineBreakMode(ui::LineBreakMode::CharWrap);
    content.addSubview(titleLabel);

    const std::string typeName = listTypeName(row["type"].intValue());
    content.addSubview(rowLabel(pad ? ui::Rect{135, resume ? 65.0 : 70.0, 120, 15}
                                    : ui::Rect{70, resume ? 25.0 : 30.0, 120, 15},
                                "类型:" + typeName, pad ? 15 : 9, true));
    auto date = rowLabel(pad ? ui::Rect{135, 90, resume ? 140.0 : 120.0, 15} : ui::Rect{70, 40, 120, 15},
                         "日期:" + textOf(row[resume ? "created" : "octime"]), pad ? 15 : 9, true);
    if (resume) date->setTag(kResumeDateTag);
    content.addSubview(date);

    if (!resume) {
        auto badge = std::make_shared<ui::ImageView>(pad ? ui::Rect{W - 113, 90, 86, 26} : ui::Rect{W - 70, 40, 43, 13});
        // The badge picture cycles through five images by row: row 0 takes "相关资源01", row 4
        // "相关资源05", and row 5 "相关资源01" again.
        badge->setImage(ui::Image::named("相关资源0" + std::to_string(path.row % 5 + 1)));
        badge->setTag(kListImageTag);
        auto badgeText = rowLabel(badge->bounds(), "相关资源", pad ? 16 : 8, false);
        badgeText->setTextColor(ui::Color::whiteColor());
        badgeText->setTextAlignment(ui::TextAlignment::Center);
        badge->addSubview(badgeText);
        content.addSubview(badge);
        auto related = std::make_shared<ui::Button>(pad ? ui::Rect{W - 140, 80, 120, 40} : ui::Rect{W - 80, 40, 60, 20});
        related->setTag(kFirstRelatedButtonTag + path.row);
        // The button holds the screen weakly and the row's title and id as they were when the cell
        // was filled, so a tap after the screen has gone does nothing.
        std::weak_ptr<TridimensionalMapViewController> weak = self<TridimensionalMapViewController>();
        const ResourceRef ref = refOf(row);
        related->addTarget(
            [weak, ref](ui::Control&) {
                if (auto screen = weak.lock()) screen->openRelated(ref.title, ref.id);
            },
            ui::ControlEventTouchUpInside);
        content.addSubview(related);
    }
    return cell;
}

void TridimensionalMapViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // The row is deselected before the bounds check, so a tap on a stale row still clears its
    // highlight.
    table.deselectRowAtIndexPath(path, true);
    if (!mapSourceListView_) return;
    const foundation::Value& rows = rowsOf(mapSourceListView_->type());
    if (path.row < 0 || size_t(path.row) >= rows.size()) return;
    const ResourceRef ref = refOf(rows[size_t(path.row)]);
    openResource(ref.title, ref.id, ref.type, ref.resourceUrl);
}

void TridimensionalMapViewController::openResource(const std::string& title, const std::string& id, int type,
                                                   const std::string& resourceUrl) {
    // The id text is turned into the number the next screen takes. Types 6 and 7 open the news
    // detail with their type; every other type opens the video screen.
    const int dataId = foundation::Value(id).intValue();
    if (type == 7 || type == 6) {
        shell::ScreenRouter::shared().push(*this, shell::screen_names::kNewsDetail,
                                           foundation::Value::dictionary({{"title", title},
                                                                          {"dataId", dataId},
                                                                          {"typeId", type},
                                                                          {"resourseUrl", resourceUrl}}));
        return;
    }
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kVideo,
        foundation::Value::dictionary({{"title", title}, {"dataId", dataId}, {"resourseUrl", resourceUrl}}));
}

// The related-resources screen gets the title and the id as a number, read the same way
// openResource reads it.
void TridimensionalMapViewController::openRelated(const std::string& title, const std::string& id) {
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kInterrelated,
        foundation::Value::dictionary({{"title", title}, {"dataId", foundation::Value(id).intValue()}}));
}

}  // namespace footprint
