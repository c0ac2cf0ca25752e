// What the paged tables of the screens do alike with their pull-down header and pull-up footer:
// passing the table's scrolling on to them, and placing the footer under the rows.
#pragma once

#include <memory>

#include "shell/widgets/PullRefreshTableHeaderView.h"
#include "shell/widgets/RefreshTableHeaderView.h"
#include "ui/TableView.h"

namespace shell {

// Did-scroll: the header hears it at an offset of 0 or less; past 10 the footer hears it while
// there is a next page, and is otherwise told that loading is over. Either strip may be absent.
void forwardScrollToPullStrips(ui::ScrollView& scrollView, RefreshTableHeaderView* header,
                               PullRefreshTableHeaderView* footer, bool hasNextPage);
// Did-end-dragging, with the same rule for the footer.
void forwardEndDraggingToPullStrips(ui::ScrollView& scrollView, RefreshTableHeaderView* header,
                                    PullRefreshTableHeaderView* footer, bool hasNextPage);

// After a page came: makes the footer once the table holds `minimumRows` rows, then places it at
// the content's end (a screen height down at least) and hides it when no page is left.
void placePullUpFooter(ui::TableView& table, std::shared_ptr<PullRefreshTableHeaderView>& footer, size_t rows,
                       size_t minimumRows, bool hasNextPage, const std::shared_ptr<PullRefreshTableHeaderDelegate>& delegate);

}  // namespace shell
