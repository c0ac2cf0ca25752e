/*
 * Lays a bar's items out in a row. setItems stores them, and rebuild makes one view per item in
 * views_, at the item's own index (null for spaces). viewForItem and layoutSubviews both rely on
 * that shared index, so rebuild must follow every change to items_. layoutSubviews first gives
 * fixed widths, then splits what is left among flexible spaces.
 */
#include "ui/Toolbar.h"

namespace ui {
namespace {
constexpr double kMargin = 12;
constexpr double kGap = 10;
}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImagePtr image, BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    auto item = std::make_shared<BarButtonItem>();
    item->space_ = item->flexible_ = true;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>();
    item->space_ = true;
    item->width_ = width;
    return item;
}

Toolbar::Toolbar(const Rect& frame) : View(frame) { setBackgroundColor(Color::withWhite(247 / 255.0)); }

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    items_ = std::move(items);
    rebuild();
}

void Toolbar::rebuild() {
    // Old views leave the bar before the list is refilled; spaces have no view, hence the null
    // check.
    for (auto& v : views_)
        if (v) v->removeFromSuperview();
    views_.clear();
    for (auto& item : items_) {
        if (item->isSpace()) {
            // A null keeps views_ aligned with items_ by index.
            views_.push_back(nullptr);
            continue;
        }
        if (item->customView()) {
            views_.push_back(item->customView());
            addSubview(item->customView());
            continue;
        }
        auto button = std::make_shared<Button>(Rect{}, ButtonType::System);
        button->setTitle(item->title(), ControlStateNormal);
        button->setTitleColor(tint_, ControlStateNormal);
        button->setImage(item->image(), ControlStateNormal);
        if (item->style() == BarButtonItemStyle::Done) button->titleLabel().setFont(Font::boldSystemFont(17));
        else button->titleLabel().setFont(Font::systemFont(17));
        button->setEnabled(item->isEnabled());
        // The button holds the item weakly, so it does not keep the item alive; once the item is
        // gone, a tap does nothing.
        std::weak_ptr<BarButtonItem> weak = item;
        button->addTarget([weak](Control&) {
            if (auto i = weak.lock()) i->trigger();
        }, ControlEventTouchUpInside);
        views_.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
}

View* Toolbar::viewForItem(const BarButtonItem& item) const {
    // Matched by identity, not by value; null for an item not in the bar or for a space.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return views_[i].get();
    return nullptr;
}

void Toolbar::layoutSubviews() {
    const Rect b = bounds();
    std::vector<double> widths(items_.size());
    // Margins at both ends plus a gap between each pair of neighbours, spaces included.
    double used = 2 * kMargin + kGap * double(items_.empty() ? 0 : items_.size() - 1);
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = *items_[i];
        if (item.isFlexibleSpace()) {
            ++flexible;
            continue;
        }
        if (item.isSpace()) widths[i] = item.width();
        else if (item.width() > 0) widths[i] = item.width();
        else if (views_[i]) widths[i] = std::max(views_[i]->sizeThatFits({0, b.height}).width, 30.0);
        used += widths[i];
    }
    // Leftover width is split evenly among flexible spaces, never below zero. At width 320, with
    // buttons fitting 40 and 50 around one flexible space, used is 24 + 20 + 90 = 134 and the
    // space gets 186, so the second button ends at 308, a margin short of the edge.
    const double share = flexible > 0 ? std::max(0.0, b.width - used) / flexible : 0;
    double x = kMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isFlexibleSpace()) widths[i] = share;
        if (auto& v = views_[i]) {
            // A custom view keeps its own height, centred vertically; buttons take the bar's full
            // height.
            const double h = items_[i]->customView() ? v->frame().height : b.height;
            v->setFrame({x, (b.height - h) / 2, widths[i], h});
        }
        x += widths[i] + kGap;
    }
}

}  // namespace ui
