/*
 * Drives a strip under a scroll view's content that starts a load when the user drags past the end
 * of the content. Scroll callbacks move it through the base class's states. Dragging the bottom
 * edge beyond the content height plus kTriggerDistance arms it. Releasing there tells the
 * delegate, enters loading and adds a bottom inset that keeps the strip visible; the
 * finished-loading call removes that inset. Hiding leaves the strip on screen under a panel.
 */
#include "shell/widgets/PullRefreshTableHeaderView.h"

#include <foundation/DateFormatter.h>

#include "shell/ViewConvenience.h"
#include "shell/util/PropertiesFileReading.h"
#include "ui/Screen.h"

namespace shell {
namespace {

constexpr double kInsetDuration = 0.2;
const ui::Rect kMessageFrameAfterDrag{0, 50, 320, 25};
const ui::Color kPanelColor = ui::Color::withRGB255(240, 240, 240);

// One keeper is shared by every instance and made on first use. While it is empty, the date text
// goes to the properties file instead.
PullRefreshTableHeaderView::TextKeeper& lastLoadTextKeeper() {
    static PullRefreshTableHeaderView::TextKeeper keeper;
    return keeper;
}

// X positions follow the screen width, not the frame. At 320 points the two wide frames start at
// 113 and the two narrow ones at about 76.4.
RefreshStripFrames footerFrames(const ui::Rect& frame) {
    const double s = ui::Screen::main().bounds().width;
    return {{s / 2.5 - 15, 35, frame.width, 20},
            {s / 2.5 - 15, 17, frame.width, 20},
            {s / 3.5 - 15, 0, 30, 55},
            {s / 3.5 - 15, 27, 20, 20}};
}

}  // namespace

// Replaces the keeper for all instances, including ones already built.
void PullRefreshTableHeaderView::setLastLoadTextKeeper(TextKeeper keeper) { lastLoadTextKeeper() = std::move(keeper); }

PullRefreshTableHeaderView::PullRefreshTableHeaderView(const ui::Rect& frame)
    : RefreshStripView(frame, {"上拉即可加载更多...", "上拉即可加载更多...", "加载中..."}, footerFrames(frame),
                       "BlueArrow") {
    setState(RefreshNormal);
}

void PullRefreshTableHeaderView::pullrefreshLastUpdatedDate() {
    auto delegate = delegate_.lock();
    // Without a delegate or a date, the label is cleared and nothing is stored.
    const auto date = delegate ? delegate->pullrefreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
    if (!date) {
        lastUpdatedLabel().setText("");
        return;
    }
    // A 24-hour clock: the 12-hour field without a morning or afternoon mark was ambiguous.
    const std::string text = "最后更新: " + foundation::DateFormatter("yyyy/MM/dd HH:mm:ss").format(*date);
    lastUpdatedLabel().setText(text);
    if (lastLoadTextKeeper())
        lastLoadTextKeeper()(kLastRefreshKey, text);
    else
        PropertiesFileReading::addKeyAndValue(kLastRefreshKey, text);
}

bool PullRefreshTableHeaderView::delegateIsLoading() {
    auto delegate = delegate_.lock();
    return delegate && delegate->pullrefreshTableHeaderDataSourceIsLoading(*this);
}

bool PullRefreshTableHeaderView::isPastTheEnd(const ui::ScrollView& scrollView) const {
    // True when the visible bottom edge is more than kTriggerDistance past the content's end. With
    // 900 points of content in a 480-high frame, the offset must pass 420 plus that distance.
    return scrollView.contentOffset().y + scrollView.frame().height > scrollView.contentSize().height + kTriggerDistance;
}

void PullRefreshTableHeaderView::pullrefreshScrollViewDidScroll(ui::ScrollView& scrollView) {
    // While loading, each scroll puts the bottom inset back, so the strip stays reachable below
    // the content.
    if (state() == RefreshLoading) {
        scrollView.setContentInset({0, 0, kTriggerDistance, 0});
        return;
    }
    // Only a finger drag changes state; scrolling that goes on after release does not.
    if (!scrollView.isDragging()) return;
    const bool loading = delegateIsLoading();
    const double y = scrollView.contentOffset().y;
    const double bottom = y + scrollView.frame().height, end = scrollView.contentSize().height + kTriggerDistance;
    // Disarms only when the bottom edge is back above the threshold and the content is scrolled
    // down at all. Neither change happens while the delegate reports loading.
    if (state() == RefreshPulling && bottom < end && y > 0 && !loading)
        setState(RefreshNormal);
    else if (state() == RefreshNormal && bottom > end && !loading)
        setState(RefreshPulling);
    if (scrollView.contentInset().bottom != 0) scrollView.setContentInset({});
}

void PullRefreshTableHeaderView::pullrefreshScrollViewDidEndDragging(ui::ScrollView& scrollView) {
    if (isPastTheEnd(scrollView) && !delegateIsLoading()) {
        // The delegate hears of the trigger before the state and the inset change.
        if (auto delegate = delegate_.lock()) delegate->pullrefreshTableHeaderDidTriggerRefresh(*this);
        setState(RefreshLoading);
        ui::View::animate(kInsetDuration, [&scrollView] { scrollView.setContentInset({0, 0, kTriggerDistance, 0}); });
    }
    // The panel message, if there is one, moves to its after-drag frame on every drag end, whether
    // or not a load started.
    if (ui::View* message = viewWithTag(kMessageTag)) message->setFrame(kMessageFrameAfterDrag);
}

void PullRefreshTableHeaderView::pullrefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView) {
    ui::View::animate(kInsetDuration, [&scrollView] { scrollView.setContentInset({}); });
    setState(RefreshNormal);
}

void PullRefreshTableHeaderView::setHidden(bool hidden) {
    // Showing also removes both panel views, so the next hide builds them again.
    if (!hidden) {
        RefreshStripView::setHidden(false);
        for (int tag : {kMessageTag, kBackdropTag})
            if (ui::View* panel = viewWithTag(tag)) panel->removeFromSuperview();
        return;
    }
    RefreshStripView::setHidden(true);
    RefreshStripView::setHidden(false);  // stays on screen, under the panel
    const double screenHeight = ui::Screen::main().bounds().height;
    // Only ever pushes the strip down to the screen's bottom edge, never up.
    if (frameY(*this) < screenHeight) setFrameY(*this, screenHeight);
    showAllShownPanel();
}

// Made once: hiding again while hidden keeps the one panel, so showing removes it.
void PullRefreshTableHeaderView::showAllShownPanel() {
    const double s = ui::Screen::main().bounds().width;
    if (!viewWithTag(kBackdropTag)) {
        auto backdrop = std::make_shared<ui::Label>(ui::Rect{0, 0, s, 305});
        backdrop->setTag(kBackdropTag);
        backdrop->setBackgroundColor(kPanelColor);
        addSubview(backdrop);
    }
    ui::View* message = viewWithTag(kMessageTag);
    if (!message) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, s, 105});
        label->setTag(kMessageTag);
        label->setText(kAllShownText);
        label->setFont(ui::Font::systemFont(18));
        label->setTextColor(ui::Color::grayColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(kPanelColor);
        addSubview(label);
        message = label.get();
    }
    // Keeps the message above the backdrop.
    bringSubviewToFront(message);
}

}  // namespace shell
