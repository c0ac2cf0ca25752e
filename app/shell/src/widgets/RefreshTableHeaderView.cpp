/*
 * Drives a strip above a scroll view's content that starts a refresh when the user drags the
 * content down beyond kTriggerDistance. Dragging past that negative offset arms it. Releasing
 * there tells the delegate, enters loading and animates a top inset of kLoadingInset so the strip
 * stays in view. The finished-loading call removes the inset and returns to normal. The
 * last-updated text goes both to the label and to the user defaults under kLastRefreshKey.
 */
#include "shell/widgets/RefreshTableHeaderView.h"

#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>

#include <algorithm>

#include "ui/Screen.h"

namespace shell {
namespace {

constexpr double kInsetDuration = 0.9;
constexpr double kFinishDuration = 0.4;

// Frames sit at fixed distances above the strip's bottom edge, so they stay next to the content
// whatever the frame height.
RefreshStripFrames headerFrames(const ui::Rect& frame) {
    const double s = ui::Screen::main().bounds().width;
    const double h = frame.height;
    return {{s / 2.5, h - 30, frame.width, 20},
            {s / 2.5, h - 48, frame.width, 20},
            {s / 3.5, h - 65, 30, 55},
            {s / 3.5, h - 38, 20, 20}};
}

}  // namespace

RefreshTableHeaderView::RefreshTableHeaderView(const ui::Rect& frame, const std::string& arrowImageName,
                                               const ui::Color&)
    : RefreshStripView(frame, {"松开完成刷新...", "下拉刷新...", "加载中..."}, headerFrames(frame), arrowImageName) {
    setState(RefreshNormal);
}

RefreshTableHeaderView::RefreshTableHeaderView(const ui::Rect& frame)
    : RefreshTableHeaderView(frame, "BlueArrow", ui::Color::withRGB255(87, 108, 137)) {}

void RefreshTableHeaderView::refreshLastUpdatedDate() {
    auto delegate = delegate_.lock();
    const auto date = delegate ? delegate->refreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
    if (!date) {
        lastUpdatedLabel().setText("");
        return;
    }
    const std::string text = "最后更新时间:" + net::CommUtils::timeStrFrom(*date);
    lastUpdatedLabel().setText(text);
    foundation::UserDefaults& defaults = net::CommUtils::userDefaults();
    defaults.set(kLastRefreshKey, foundation::Value(text));
    (void)defaults.synchronize();  // the change is already written through; this only retries a failed write
}

bool RefreshTableHeaderView::delegateIsLoading() {
    auto delegate = delegate_.lock();
    return delegate && delegate->refreshTableHeaderDataSourceIsLoading(*this);
}

void RefreshTableHeaderView::refreshScrollViewDidScroll(ui::ScrollView& scrollView) {
    const double y = scrollView.contentOffset().y;
    if (state() == RefreshLoading) {
        // The inset follows how far the content is pulled down, clamped between zero and
        // kLoadingInset. Scrolled up by any amount it is 0; pulled far down it stops at
        // kLoadingInset.
        scrollView.setContentInset({std::min(std::max(-y, 0.0), kLoadingInset), 0, 0, 0});
        return;
    }
    if (!scrollView.isDragging()) return;
    const bool loading = delegateIsLoading();
    // Disarms when the offset is back between -kTriggerDistance and 0. Nothing changes while the
    // delegate reports loading.
    if (state() == RefreshPulling && y > -kTriggerDistance && y < 0 && !loading)
        setState(RefreshNormal);
    else if (state() == RefreshNormal && y < -kTriggerDistance && !loading)
        setState(RefreshPulling);
    if (scrollView.contentInset().top != 0) scrollView.setContentInset({});
}

void RefreshTableHeaderView::refreshScrollViewDidEndDragging(ui::ScrollView& scrollView) {
    // Releasing short of the threshold, or while a load is running, leaves the state alone.
    if (scrollView.contentOffset().y > -kTriggerDistance || delegateIsLoading()) return;
    if (auto delegate = delegate_.lock()) delegate->refreshTableHeaderDidTriggerRefresh(*this);
    setState(RefreshLoading);
    ui::View::animate(kInsetDuration, [&scrollView] { scrollView.setContentInset({kLoadingInset, 0, 0, 0}); });
}

void RefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView) {
    ui::View::animate(kFinishDuration, [&scrollView] { scrollView.setContentInset({}); });
    setState(RefreshNormal);
}

}  // namespace shell
