#include "shell/widgets/PagedTable.h"

#include "ui/Screen.h"

namespace shell {
namespace {

constexpr double kFooterHeight = 650;

}  // namespace

void forwardScrollToPullStrips(ui::ScrollView& scrollView, RefreshTableHeaderView* header,
                               PullRefreshTableHeaderView* footer, bool hasNextPage) {
    const double y = scrollView.contentOffset().y;
    if (y <= 0 && header) header->refreshScrollViewDidScroll(scrollView);
    if (y <= 10 || !footer) return;
    if (hasNextPage)
        footer->pullrefreshScrollViewDidScroll(scrollView);
    else
        footer->pullrefreshScrollViewDataSourceDidFinishedLoading(scrollView);
}

void forwardEndDraggingToPullStrips(ui::ScrollView& scrollView, RefreshTableHeaderView* header,
                                    PullRefreshTableHeaderView* footer, bool hasNextPage) {
    if (header) header->refreshScrollViewDidEndDragging(scrollView);
    if (scrollView.contentOffset().y <= 10 || !footer) return;
    if (hasNextPage)
        footer->pullrefreshScrollViewDidEndDragging(scrollView);
    else
        footer->pullrefreshScrollViewDataSourceDidFinishedLoading(scrollView);
}

void placePullUpFooter(ui::TableView& table, std::shared_ptr<PullRefreshTableHeaderView>& footer, size_t rows,
                       size_t minimumRows, bool hasNextPage,
                       const std::shared_ptr<PullRefreshTableHeaderDelegate>& delegate) {
    table.layoutIfNeeded();
    const double width = ui::Screen::main().bounds().width;
    const double contentHeight = table.contentSize().height;
    if (!footer && rows >= minimumRows) {
        footer = std::make_shared<PullRefreshTableHeaderView>(ui::Rect{0, contentHeight, width, kFooterHeight});
        footer->setDelegate(delegate);
        table.addSubview(footer);
        footer->pullrefreshLastUpdatedDate();
    }
    if (!footer) return;
    const double screenHeight = ui::Screen::main().bounds().height;
    footer->setFrame({0, contentHeight < screenHeight ? screenHeight : contentHeight, width, kFooterHeight});
    footer->setHidden(!hasNextPage);
}

std::shared_ptr<ui::TableViewCell> reusableCellWithoutPieces(ui::TableView& table, const std::string& identifier) {
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
    const auto pieces = cell->contentView().subviews();
    for (const auto& piece : pieces)
        if (piece->tag() >= 1) piece->removeFromSuperview();
    return cell;
}

}  // namespace shell
