// What the paged tables of the screens do alike: passing the table's scrolling on to the pull-down
// header and pull-up footer, placing the footer under the rows, and reusing row cells.
#pragma once

#include <memory>
#include <string>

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

// A cell from the table's pool with the pieces a row added (every subview tagged 1 or more)
// taken out, or a new subtitle cell with the identifier.
std::shared_ptr<ui::TableViewCell> reusableCellWithoutPieces(ui::TableView& table, const std::string& identifier);

}  // namespace shell
