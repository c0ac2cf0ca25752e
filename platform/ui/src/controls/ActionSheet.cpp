/*
 * Stores an action sheet's button titles (the destructive title first, then the others, then any
 * added later) and keeps the cancel title separately. When the sheet is shown in a view's window,
 * it lays them out through AlertPanel's build. A tap is reported to the weakly held delegate as
 * clicked, then will dismiss, then did dismiss once the panel is gone.
 */
#include "ui/ActionSheet.h"

#include "ui/Window.h"

namespace ui {

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                         std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)), cancel_(std::move(cancelButtonTitle)) {
    if (!destructiveButtonTitle.empty()) {
        hasDestructive_ = true;
        titles_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
}

// The returned index counts the destructive title, if any, as index 0.
int ActionSheet::addButtonWithTitle(const std::string& title) {
    titles_.push_back(title);
    return int(titles_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    // The cancel index is checked before the range test, so it answers with the cancel title even
    // though that title is not in titles_.
    if (index == cancelButtonIndex()) return cancel_;
    if (index < 0 || index >= int(titles_.size())) return {};
    return titles_[size_t(index)];
}

void ActionSheet::showInView(View& view) {
    Window* window = view.window();
    if (!window || isVisible()) return;
    auto self = weak_from_this().lock();  // only shared alerts can be shown: the window keeps them
    if (!self) return;
    std::vector<ButtonDescription> descriptions;
    for (int i = 0; i < int(titles_.size()); ++i)
        descriptions.push_back({titles_[size_t(i)], i == 0 && hasDestructive_ ? AlertButtonRole::Destructive
                                                                       : AlertButtonRole::Default, i});
    // The cancel button is appended last; with an empty cancel title the sheet has no cancel
    // button.
    if (!cancel_.empty()) descriptions.push_back({cancel_, AlertButtonRole::Cancel, cancelButtonIndex()});
    build(window->bounds(), title_, {}, descriptions, true);
    window->addSubview(self);
    fade(true);
}

void ActionSheet::buttonTapped(int index) {
    // Holds the sheet alive in case the delegate drops its last reference during the callback
    // below.
    auto keep = weak_from_this().lock();
    if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!isVisible()) return;
    if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*this, index);
    // The callback gets the panel itself rather than capturing this, and the delegate hears
    // didDismiss only after removal.
    dismissPanel(animated, [index](AlertPanel& panel) {
        auto& self = static_cast<ActionSheet&>(panel);
        if (auto d = self.delegate_.lock()) d->didDismissWithButtonIndex(self, index);
    });
}

}  // namespace ui
