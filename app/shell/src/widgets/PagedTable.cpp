/*
 * Helpers for a paged table screen. They build a transparent table with no separators, put a
 * pull-down refresh header above its content and a pull-up footer below it, and pass scroll and
 * drag events to those two strips according to the content offset and whether another page exists.
 * They also show or clear an empty-state label and prepare reused cells. placePullUpFooter reads
 * the table's content height, so it belongs after the rows change; it keeps the footer it creates
 * in the caller's pointer.
 */
#include "shell/widgets/PagedTable.h"

#include "shell/BaseViewController.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace shell {
namespace {

// Fixed height given to the pull-up footer each time placePullUpFooter sets its frame.
constexpr double kFooterHeight = 650;

}  // namespace

// The parent keeps the table as a subview and the caller gets a second owner; extra cell lines are
// hidden through BaseViewController, and the data source and delegate are attached before the
// table joins the parent.
std::shared_ptr<ui::TableView> addPagedTable(ui::View& parent, const ui::Rect& frame,
                                             const std::shared_ptr<ui::TableViewDataSource>& dataSource,
                                             const std::shared_ptr<ui::TableViewDelegate>& delegate) {
    auto table = std::make_shared<ui::TableView>(frame);
    table->setBackgroundColor(ui::Color::clearColor());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setSeparatorInset({});
    BaseViewController::setExtraCellLineHidden(*table);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    parent.addSubview(table);
    return table;
}

std::shared_ptr<RefreshTableHeaderView> addRefreshHeader(ui::TableView& table, double width,
                                                         const std::shared_ptr<RefreshTableHeaderDelegate>& delegate) {
    const double height = table.bounds().height;
    // The header is as tall as the table and ends at y 0, so it stays above the content until the
    // user pulls down. A table 600 high gives the frame {0, -600, width, 600}.
    auto header = std::make_shared<RefreshTableHeaderView>(ui::Rect{0, -height, width, height});
    header->setDelegate(delegate);
    table.addSubview(header);
    // Refreshed after the header is added to the table, not before.
    header->refreshLastUpdatedDate();
    return header;
}

// The header hears scrolling only at or above the top (y <= 0), the footer only past 10 points. At
// y = 5 neither is called. Without a next page the footer is told loading finished instead of
// tracking the pull.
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
    // Unlike scrolling, every end of a drag reaches the header, whatever the offset.
    if (header) header->refreshScrollViewDidEndDragging(scrollView);
    if (scrollView.contentOffset().y <= 10 || !footer) return;
    if (hasNextPage)
        footer->pullrefreshScrollViewDidEndDragging(scrollView);
    else
        footer->pullrefreshScrollViewDataSourceDidFinishedLoading(scrollView);
}

// The footer is created the first time rows reach minimumRows and is stored through the reference;
// after that it is moved on every call, even if rows drop. layoutIfNeeded runs first so
// contentSize matches the current rows. Content 300 high on an 800-high screen puts the footer at
// y 800; content 1200 high puts it at 1200.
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

// Returns false and leaves the footer alone while another page exists; otherwise it hides the
// footer, ends its loading state and returns true.
bool endPullUpWithoutNextPage(PullRefreshTableHeaderView& footer, ui::TableView& table, bool hasNextPage) {
    if (hasNextPage) return false;
    footer.setHidden(true);
    footer.pullrefreshScrollViewDataSourceDidFinishedLoading(table);
    return true;
}

void showNoDataLabel(ui::View& view, bool empty) {
    // Any earlier label with kNoDataLabelTag is removed first, so repeated calls never stack
    // labels and a false flag just clears it.
    if (ui::View* old = view.viewWithTag(kNoDataLabelTag)) old->removeFromSuperview();
    if (!empty) return;
    const double width = ui::Screen::main().bounds().width;
    // The 25-high label is centred vertically in the view but sized to the screen width; a view
    // 500 high puts it at y 237.5.
    auto label = std::make_shared<ui::Label>(ui::Rect{0, (view.bounds().height - 25) / 2, width, 25});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText("抱歉，暂时没有数据！");
    label->setTextColor(ui::Color::grayColor());
    label->setFont(ui::Font::systemFont(14));
    label->setTag(kNoDataLabelTag);
    view.addSubview(label);
}

// With nothing to reuse, a new Subtitle cell is made. A reused cell keeps only content subviews
// whose tag is below 1.
std::shared_ptr<ui::TableViewCell> reusableCellWithoutPieces(ui::TableView& table, const std::string& identifier) {
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
    // auto takes a copy of the subview list, so removing pieces does not disturb the loop over it.
    const auto pieces = cell->contentView().subviews();
    for (const auto& piece : pieces)
        if (piece->tag() >= 1) piece->removeFromSuperview();
    return cell;
}

}  // namespace shell
