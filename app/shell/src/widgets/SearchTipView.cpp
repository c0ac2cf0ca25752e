/*
 * Shows search history as a titled table and records new searches. The history lives in the user
 * defaults under kHistoryKey as one comma-joined string, newest term first. updateText rewrites
 * that string and reloadTips refills tips_ from it. The nested Rows object answers the table from
 * tips_ and posts kPickedNotification with the tapped term.
 */
#include "shell/widgets/SearchTipView.h"

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>

#include "shell/BaseViewController.h"
#include "ui/Label.h"

namespace shell {
namespace {

constexpr char kSeparator = ',';
constexpr size_t kOlderTermsKept = 20;

// Splits at each comma and keeps empty pieces: "a,,b" gives a, an empty term and b, and a string
// without commas gives one term.
std::vector<std::string> splitTerms(const std::string& stored) {
    std::vector<std::string> terms;
    size_t start = 0;
    for (size_t comma; (comma = stored.find(kSeparator, start)) != std::string::npos; start = comma + 1)
        terms.push_back(stored.substr(start, comma - start));
    terms.push_back(stored.substr(start));
    return terms;
}

// The stored form splits at every comma: one in a term would make two terms of it.
std::string withoutSeparator(const std::string& term) {
    std::string out;
    for (char c : term) {
        if (c == kSeparator)
            out += "，";
        else
            out += c;
    }
    return out;
}

}  // namespace

// The table's data source and delegate; owned by the view.
class SearchTipView::Rows final : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit Rows(SearchTipView& view) : view_(view) {}

    int numberOfRowsInSection(ui::TableView&, int) override { return int(view_.tips_.size()); }

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        // at() throws if the table asks for a row beyond tips_.
        const std::string& term = view_.tips_.at(size_t(path.row));
        foundation::log::debug("ti:", term);
        cell->setBackgroundColor(ui::Color::clearColor());
        cell->contentView().setBackgroundColor(ui::Color::clearColor());
        cell->textLabel().setText(term);
        cell->textLabel().setTextColor(ui::Color::withWhite(0.5686, 1));
        return cell;
    }

    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        // The view is the sender and the picked term is the value.
        foundation::NotificationCenter::defaultCenter().post(kPickedNotification, &view_,
                                                             foundation::Value(view_.tips_.at(size_t(path.row))));
        table.deselectRowAtIndexPath(path, true);
    }

private:
    SearchTipView& view_;
};

// rows_ keeps a reference back to this view, and the view owns it.
SearchTipView::SearchTipView(const ui::Rect& frame) : ui::View(frame), rows_(std::make_shared<Rows>(*this)) {
    const double w = frame.width, h = frame.height;
    auto title = std::make_shared<ui::Label>(ui::Rect{10, 0, w, 25});
    title->setText("历史搜索");
    title->setTextColor(ui::Color::blackColor());
    title->setFont(ui::Font::systemFont(14));
    title->setBackgroundColor(ui::Color::clearColor());
    addSubview(title);

    table_ = std::make_shared<ui::TableView>(ui::Rect{0, 25, w, h - 25});
    table_->setDataSource(rows_);
    table_->setDelegate(rows_);
    table_->setBackgroundColor(ui::Color::clearColor());
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setSeparatorInset({});
    setExtraCellLineHidden(*table_);
    addSubview(table_);

    const std::string stored = net::CommUtils::userDefaults().stringForKey(kHistoryKey);
    // An empty stored string leaves tips_ empty rather than holding one blank row.
    if (!stored.empty()) tips_ = splitTerms(stored);
    table_->reloadData();
}

SearchTipView::~SearchTipView() = default;

void SearchTipView::setExtraCellLineHidden(ui::TableView& table) { BaseViewController::setExtraCellLineHidden(table); }

void SearchTipView::updateText(const std::string& text) {
    if (text.empty()) return;
    const std::string term = withoutSeparator(text);
    foundation::UserDefaults& defaults = net::CommUtils::userDefaults();
    // Example: with b,a,c stored, a new search for a gives a,b,c. The newest term leads and its
    // older copy is dropped.
    std::string history = term;
    const std::string stored = defaults.stringForKey(kHistoryKey);
    if (!stored.empty()) {
        const std::vector<std::string> older = splitTerms(stored);
        // The cap counts positions in the stored list, so at most 21 terms are kept. Empty pieces
        // are dropped.
        for (size_t i = 0; i < older.size() && i < kOlderTermsKept; ++i)
            if (!older[i].empty() && older[i] != term) history += kSeparator + older[i];
    }
    defaults.set(kHistoryKey, foundation::Value(history));
    (void)defaults.synchronize();  // written through already; this retries a failed write
    reloadTips();
}

void SearchTipView::reloadTips() {
    tips_ = splitTerms(net::CommUtils::userDefaults().stringForKey(kHistoryKey));
    table_->reloadData();
}

}  // namespace shell
