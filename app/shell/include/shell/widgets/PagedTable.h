// What the paged tables of the screens do alike: the table and its pull-down header, passing the
// table's scrolling on to the header and the pull-up footer, placing the footer under the rows,
// reusing row cells, and the label of an empty list.
#pragma once

#include <memory>
#include <string>

#include "shell/widgets/PullRefreshTableHeaderView.h"
#include "shell/widgets/RefreshTableHeaderView.h"
#include "ui/TableView.h"

namespace shell {

// The tag of the empty-list label.
inline constexpr int kNoDataLabelTag = 10295334;

// A clear table at `frame` in `parent`, without separators, separator inset or empty trailing
// lines, with the screen as its data source and delegate.
std::shared_ptr<ui::TableView> addPagedTable(ui::View& parent, const ui::Rect& frame,
                                             const std::shared_ptr<ui::TableViewDataSource>& dataSource,
                                             const std::shared_ptr<ui::TableViewDelegate>& delegate);
// The pull-down header inside `table`, one table height above its top and `width` wide, showing
// the delegate's last update.
std::shared_ptr<RefreshTableHeaderView> addRefreshHeader(ui::TableView& table, double width,
                                                         const std::shared_ptr<RefreshTableHeaderDelegate>& delegate);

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

// A pull-up when no page is left: the footer shows that all is shown and ends loading. True then,
// and the caller asks for nothing.
bool endPullUpWithoutNextPage(PullRefreshTableHeaderView& footer, ui::TableView& table, bool hasNextPage);

// "抱歉，暂时没有数据！" centred across the middle of `view` while `empty`; gone otherwise.
void showNoDataLabel(ui::View& view, bool empty);

// A cell from the table's pool with the pieces a row added (every subview tagged 1 or more)
// taken out, or a new subtitle cell with the identifier.
std::shared_ptr<ui::TableViewCell> reusableCellWithoutPieces(ui::TableView& table, const std::string& identifier);

}  // namespace shell
