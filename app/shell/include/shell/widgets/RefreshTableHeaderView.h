// The pull-down-to-refresh strip above the first row of a table.
#pragma once

#include <foundation/Date.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/widgets/RefreshStripView.h"
#include "ui/ScrollView.h"

namespace shell {

class RefreshTableHeaderView;

class RefreshTableHeaderDelegate {
public:
    virtual ~RefreshTableHeaderDelegate() = default;
    // Start reloading.
    virtual void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) = 0;
    // Whether a reload is running.
    virtual bool refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) = 0;
    // The moment of the last refresh; none leaves the last-update line empty.
    virtual std::optional<foundation::Date> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) {
        return std::nullopt;
    }
};

// Placed at (0, -h, table width, h) inside the table; the host forwards its
// scroll callbacks. Pulling beyond 65 points flips the arrow; letting go at 65
// or more asks the delegate to reload and holds the table open 60 points until
// the host reports the end. The delegate is not owned. Main thread only.
class RefreshTableHeaderView : public RefreshStripView {
public:
    // The user-defaults key under which the last-update text is kept.
    static constexpr const char* kLastRefreshKey = "RefreshTableView_LastRefresh";
    static constexpr double kTriggerDistance = 65;
    static constexpr double kLoadingInset = 60;

    // `textColor` is accepted but the labels keep their own colour.
    RefreshTableHeaderView(const ui::Rect& frame, const std::string& arrowImageName, const ui::Color& textColor);
    // With the arrow "BlueArrow".
    explicit RefreshTableHeaderView(const ui::Rect& frame);

    void setDelegate(const std::shared_ptr<RefreshTableHeaderDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<RefreshTableHeaderDelegate> delegate() const { return delegate_.lock(); }

    // "最后更新时间:" and the relative time of the delegate's last update,
    // also stored in the user defaults.
    void refreshLastUpdatedDate();
    // From the host's did-scroll callback (when the offset's y is 0 or less).
    void refreshScrollViewDidScroll(ui::ScrollView& scrollView);
    // From the host's did-end-dragging callback.
    void refreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    // When the host's reload is done.
    void refreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

protected:
    void updateLastUpdatedLabel() override { refreshLastUpdatedDate(); }

private:
    bool delegateIsLoading();

    std::weak_ptr<RefreshTableHeaderDelegate> delegate_;
};

}  // namespace shell
