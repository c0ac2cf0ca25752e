/*
 * Builds an alert from a title, a message and button titles, shows it in the key window and
 * reports each step to a weakly held delegate. The cancel title, when given, takes index 0 and the
 * other titles follow, so a button's index is its position in titles_. show hands the button
 * descriptions to build, adds the alert to the window and fades it in. A tap reports the click and
 * then dismisses with that index, and each delegate callback runs only while the delegate is still
 * alive.
 */
#include "ui/AlertView.h"

#include "ui/Window.h"

namespace ui {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    // An empty cancel title adds no cancel button and leaves cancelIndex_ untouched; with one, the
    // other titles start at index 1.
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        titles_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
}

int AlertView::addButtonWithTitle(const std::string& title) {
    titles_.push_back(title);
    // Returns the new button's index: with a cancel button and two others, the next title added
    // gets 3.
    return int(titles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    // An out-of-range index gives an empty title rather than failing.
    if (index < 0 || index >= int(titles_.size())) return {};
    return titles_[size_t(index)];
}

void AlertView::show() {
    Window* window = Window::keyWindow();
    // With no key window, or when already visible, showing does nothing.
    if (!window || isVisible()) return;
    auto self = weak_from_this().lock();  // only shared alerts can be shown: the window keeps them
    if (!self) return;
    std::vector<ButtonDescription> descriptions;
    for (int i = 0; i < int(titles_.size()); ++i)
        descriptions.push_back({titles_[size_t(i)], i == cancelIndex_ ? AlertButtonRole::Cancel : AlertButtonRole::Default, i});
    build(window->bounds(), title_, message_, descriptions, false);
    auto d = delegate_.lock();
    if (d) d->willPresentAlertView(*this);
    window->addSubview(self);
    auto weak = weak_from_this();
    // The completion holds only a weak reference, so an alert freed before the fade ends reports
    // no didPresent.
    fade(true, [weak] {
        auto self = std::static_pointer_cast<AlertView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->didPresentAlertView(*self);
    });
}

void AlertView::buttonTapped(int index) {
    // Keeps the alert alive through the delegate call, which may drop its last owner, until the
    // dismissal has started.
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!isVisible()) return;
    if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, index);
    dismissPanel(animated, [index](AlertPanel& panel) {
        auto& self = static_cast<AlertView&>(panel);
        if (auto d = self.delegate_.lock()) d->didDismissWithButtonIndex(self, index);
    });
}

}  // namespace ui
