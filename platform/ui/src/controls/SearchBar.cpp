/*
 * Wraps a text field and a cancel button (hidden at first) into a search bar, and passes the
 * field's events on to the bar's own delegate. The constructor wires three paths: FieldDelegate
 * relays the begin, end and change-permission calls and the return key; an editing-changed target
 * reports the new text; and the cancel button's touch-up target reports a cancel.
 * setShowsCancelButton toggles the button and requests layout, and layoutSubviews then narrows the
 * field to make room for it.
 */
#include "ui/SearchBar.h"

#include "ui/Context.h"

namespace ui {

// Turns the inner field's delegate calls into the bar's.
class SearchBar::FieldDelegate final : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar) : bar_(bar) {}
    // With no bar delegate, every permission question answers true, so the field is not
    // restricted.
    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidBeginEditing(bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldEndEditing(bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidEndEditing(bar_);
    }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) override {
        auto d = bar_.delegate();
        return !d || d->shouldChangeTextInRange(bar_, range, replacement);
    }
    // Return is reported as a search-button click, and returning false tells the field not to
    // treat the key as a plain return.
    bool textFieldShouldReturn(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarSearchButtonClicked(bar_);
        return false;
    }

private:
    SearchBar& bar_;
};

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::withRGB255(201, 201, 206));
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFont(14));
    field_->setReturnKeyType(ReturnKeyType::Search);
    // Kept as a member so the relay, which holds a reference to this bar, lives as long as the bar
    // does.
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    field_->setDelegate(fieldDelegate_);
    field_->addTarget([this](Control&) {
        if (auto d = delegate()) d->textDidChange(*this, field_->text());
    }, ControlEventEditingChanged);
    cancel_ = std::make_shared<Button>(Rect{}, ButtonType::System);
    cancel_->setTitle("取消", ControlStateNormal);
    cancel_->setHidden(true);
    cancel_->addTarget([this](Control&) {
        if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
    }, ControlEventTouchUpInside);
    addSubview(field_);
    addSubview(cancel_);
}

SearchBar::~SearchBar() = default;

void SearchBar::setShowsCancelButton(bool shows, bool) {
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::layoutSubviews() {
    const Rect b = bounds();
    // Example: at 320 wide with the cancel button shown, the field runs from x 8 to 252 (width
    // 244) and the 60-wide button starts at x 260. With the button hidden, the field spans 8 to
    // 312.
    const double cancelWidth = showsCancel_ ? 60 : 0;
    field_->setFrame({8, (b.height - 28) / 2, b.width - 16 - cancelWidth, 28});
    cancel_->setFrame({b.width - cancelWidth, 0, cancelWidth, b.height});
}

// Only a background image is drawn here. The plain background color comes from the constructor's
// setBackgroundColor.
void SearchBar::draw(Context& context, const Rect&) {
    if (backgroundImage_) context.drawImage(*backgroundImage_, bounds());
}

}  // namespace ui
