// The pull-up load-more strip below the last row of a paged table, and the
// "已显示全部内容" panel it turns into when nothing is left.
#pragma once

#include <foundation/Date.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/widgets/RefreshStripView.h"
#include "ui/ScrollView.h"

namespace shell {

class PullRefreshTableHeaderView;

class PullRefreshTableHeaderDelegate {
public:
    virtual ~PullRefreshTableHeaderDelegate() = default;
    // Load the next page.
    virtual void pullrefreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView&) = 0;
    // Whether a page is loading.
    virtual bool pullrefreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView&) = 0;
    // The moment of the last load; none leaves the last-load line empty.
    virtual std::optional<foundation::Date> pullrefreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView&) {
        return std::nullopt;
    }
};

// Placed under the content of the table; the host forwards its scroll
// callbacks. Dragging more than 65 points past the end flips the arrow;
// letting go there asks the delegate for the next page and holds the table
// open 65 points at the bottom until the host reports the end. The delegate is
// not owned. Main thread only.
class PullRefreshTableHeaderView : public RefreshStripView {
public:
    // The key of the last-load text in the application's properties file.
    static constexpr const char* kLastRefreshKey = "RefreshTableView_LastRefresh";
    static constexpr double kTriggerDistance = 65;
    static constexpr int kBackdropTag = 403;
    static constexpr int kMessageTag = 402;
    static constexpr const char* kAllShownText = "已显示全部内容";

    // Stores a text under a key. The last-load text goes to the enciphered properties file
    // unless a keeper is set (tests hand it elsewhere).
    using TextKeeper = std::function<void(const std::string& key, const std::string& value)>;
    static void setLastLoadTextKeeper(TextKeeper keeper);

    explicit PullRefreshTableHeaderView(const ui::Rect& frame);

    void setDelegate(const std::shared_ptr<PullRefreshTableHeaderDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<PullRefreshTableHeaderDelegate> delegate() const { return delegate_.lock(); }

    // "最后更新: " and the delegate's last load as "yyyy/MM/dd HH:mm:ss", also kept.
    void pullrefreshLastUpdatedDate();
    void pullrefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void pullrefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    void pullrefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    // Hiding keeps the strip on screen, moves it at least a screen height down
    // and covers it with the grey "已显示全部内容" panel; showing takes the panel away.
    void setHidden(bool hidden) override;

protected:
    void updateLastUpdatedLabel() override { pullrefreshLastUpdatedDate(); }

private:
    bool delegateIsLoading();
    bool isPastTheEnd(const ui::ScrollView& scrollView) const;
    void showAllShownPanel();

    std::weak_ptr<PullRefreshTableHeaderDelegate> delegate_;
};

}  // namespace shell
