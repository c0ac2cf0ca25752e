// The drop-down under the search field that lists earlier search terms and
// announces a picked one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/TableView.h"
#include "ui/View.h"

namespace shell {

// The history lives in the user defaults of net::CommUtils under
// "ksearchkeywords": the terms joined by ",", newest first, at most 21. A
// picked row posts "historySearchText" with the term as the notification's
// user info (a text) and the view as sender. Main thread only.
class SearchTipView : public ui::View {
public:
    static constexpr const char* kHistoryKey = "ksearchkeywords";
    static constexpr const char* kPickedNotification = "historySearchText";
    static constexpr const char* kCellIdentifier = "tipCellIdentifier";

    explicit SearchTipView(const ui::Rect& frame);
    ~SearchTipView() override;

    // Records a search: the term goes first, an older copy of it goes, and
    // the 20 newest other terms stay. An empty term changes nothing. A "," in
    // the term is stored as "，" so that it stays one term.
    void updateText(const std::string& term);
    // Gives the table an empty, clear footer so no lines show under the last row.
    static void setExtraCellLineHidden(ui::TableView& table);

    const std::shared_ptr<ui::TableView>& table() const { return table_; }
    void setTable(std::shared_ptr<ui::TableView> table) { table_ = std::move(table); }
    const std::vector<std::string>& tips() const { return tips_; }
    void setTips(std::vector<std::string> tips) { tips_ = std::move(tips); }

private:
    class Rows;
    void reloadTips();

    std::shared_ptr<ui::TableView> table_;
    std::vector<std::string> tips_;
    std::shared_ptr<Rows> rows_;
};

}  // namespace shell
