/*
 * Builds a map callout bubble's content and refills it for each record. The bubble holds a square
 * head image on the left, a two-line title and a gray type line to its right, then a date label,
 * an optional resource count button and a related button. All sizes come from BubbleMetrics, which
 * derives them from the main screen width. The constructor lays out the lasting views once.
 * showCallout replaces the per-record views, found by tag or held in relatedBtn_, so it may run
 * again on the same cell, and its two callbacks become the tap actions of the count and related
 * buttons.
 */
#include "footprint/HeadInfoCell.h"

#include <algorithm>
#include <cmath>

#include "footprint/FootprintReplies.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"

namespace footprint {
namespace {

std::shared_ptr<ui::Label> clearLabel(const ui::Rect& frame, double pointSize) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(pointSize));
    return label;
}

// Wraps a plain callback as a control action that ignores the sender; an empty callback makes the
// tap do nothing.
ui::ControlAction runs(std::function<void()> action) {
    return [action = std::move(action)](ui::Control&) {
        if (action) action();
    };
}

}  // namespace

bool isPadIdiom() { return ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad; }

BubbleMetrics BubbleMetrics::forMainScreen() {
    BubbleMetrics m;
    // Width is five eighths of the screen, height is 68/200 of that, and the content is 90% of the
    // height: a 320-wide screen gives 200, 68 and 61.2.
    m.width = ui::Screen::main().bounds().width * 0.125 * 5;
    m.height = m.width * 68 / 200;
    m.contentHeight = m.height * 0.9;
    m.pad = isPadIdiom();
    return m;
}

HeadInfoCell::HeadInfoCell(const ui::Rect& frame) : ui::View(frame), metrics_(BubbleMetrics::forMainScreen()) {
    const double B = metrics_.width, H = metrics_.contentHeight;
    headImg_ = std::make_shared<shell::AsyncImageView>(ui::Rect{0, 0, H, H});
    addSubview(headImg_);
    const double titleY = metrics_.pad ? float(H * 0.1) : 0;
    // The title sits right of the H-square image with 15 spare on the right; at B 200 and H 61.2
    // it starts at 71.2 and is 123.8 wide.
    title_ = clearLabel({H + 10, titleY, B - H - 15, H / 3}, metrics_.pad ? 20 : 12);
    title_->setNumberOfLines(2);
    addSubview(title_);
    typeLab_ = clearLabel({H + 5, H - 2 * H / 5, 95, H / 6}, metrics_.pad ? 15 : 9);
    typeLab_->setTextColor(ui::Color::grayColor());
    addSubview(typeLab_);
    commentBtn_ = std::make_shared<ui::Button>();
}

void HeadInfoCell::showCallout(const foundation::Value& record, size_t resourceCount,
                               std::function<void()> showSourceList, std::function<void()> showRelated) {
    const double B = metrics_.width, H = metrics_.contentHeight;
    const bool pad = metrics_.pad;
    // In the background, through the image view: a slow server never holds the map up.
    headImg_->setImage(nullptr);
    const std::string imageUrl = textOf(record["imageUrl"]);
    if (!imageUrl.empty()) headImg_->loadFromUrl(imageUrl);

    titleStr_ = textOf(record["title"]);
    polaceStr_ = textOf(record["place"]);
    dateStr_ = textOf(record["date"]);
    couseId_ = textOf(record["courseId"]);
    typeStr_ = textOf(record["type"]);
    resourceUrl_ = textOf(record["resourceUrl"]);
    const ui::Font titleFont = ui::Font::systemFont(pad ? 20 : 12);
    title_->setFont(titleFont);
    ui::Size titleSize = ui::TextMeasurer::current().measure(
        titleStr_, titleFont, {B - H - 15, 0, ui::LineBreakMode::CharWrap});
    // Measured at the title's fixed width with char wrap, then held to at most 60 high however
    // long the text is.
    titleSize.height = std::min(titleSize.height, 60.0);
    title_->setText(titleStr_);
    ui::Rect titleFrame = title_->frame();
    titleFrame.width = titleSize.width;
    titleFrame.height = titleSize.height;
    title_->setFrame(titleFrame);
    // When the type has no text, the label keeps whatever an earlier call set.
    if (const auto typeText = calloutTypeText(record["type"].intValue())) typeLab_->setText(*typeText);

    // The count button and date label from an earlier call are removed first, every copy, so
    // refills never stack them.
    for (int tag : {kCountButtonTag, kDateLabelTag})
        while (ui::View* old = viewWithTag(tag)) old->removeFromSuperview();

    if (resourceCount >= 2) {
        const double d = pad ? 23 : 0, s = pad ? 40 : 20;
        auto count = std::make_shared<ui::Button>(ui::Rect{B - 20 - d, 0, s, s});
        count->setBackgroundColor(ui::Color::redColor());
        count->setTitle(std::to_string(resourceCount), ui::ControlStateNormal);
        count->titleLabel().setFont(ui::Font::systemFont(pad ? 17 : 11));
        count->setAlpha(0.7);
        count->setTag(kCountButtonTag);
        count->addTarget(runs(std::move(showSourceList)), ui::ControlEventTouchUpInside);
        addSubview(count);
    }

    auto date = clearLabel({H + 5, H - H / 5, B / 3 + 10 + (pad ? 0 : 10), H / 6}, pad ? 15 : 9);
    date->setTextColor(ui::Color::grayColor());
    date->setTag(kDateLabelTag);
    date->setText("日期:" + textOf(record["octime"]));
    addSubview(date);

    if (relatedBtn_) relatedBtn_->removeFromSuperview();
    // At H 61.2 a quarter is 15.3 and r is about 50.6, so the button spans x 144.4 to 200 and ends
    // 5 above the content bottom.
    const double r = H * 0.25 * 43 / 13;
    relatedBtn_ = std::make_shared<ui::Button>(ui::Rect{B - r - 5, H - H * 0.25 - 5, r + 5, H * 0.25});
    relatedBtn_->setTitle("相关资源", ui::ControlStateNormal);
    relatedBtn_->setBackgroundImage(ui::Image::named("相关资源01.png"), ui::ControlStateNormal);
    relatedBtn_->titleLabel().setFont(ui::Font::systemFont(pad ? 17 : 11));
    relatedBtn_->addTarget(runs(std::move(showRelated)), ui::ControlEventTouchUpInside);
    addSubview(relatedBtn_);
}

}  // namespace footprint
