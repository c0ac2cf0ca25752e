// A search field with an optional cancel button and a delegate for its text,
// search and cancel events.
#pragma once

#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/TextField.h"
#include "ui/View.h"

namespace ui {

class SearchBar;

// Every method is optional.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // The should- calls default to true, so a delegate that overrides none of them lets editing
    // begin and end freely.
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void textDidChange(SearchBar&, const std::string& text) { (void)text; }
    // The parameters are cast to void only to silence unused-parameter warnings; the default
    // accepts every edit.
    virtual bool shouldChangeTextInRange(SearchBar&, TextRange range, const std::string& replacement) {
        (void)range, (void)replacement;
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

// 44 points high by default. The focus lives in the inner text field; the
// bar answers for it.
class SearchBar : public View {
public:
    // The default frame is 320 points wide and 44 high, the width of the main screen's default
    // size.
    explicit SearchBar(const Rect& frame = {0, 0, 320, 44});
    ~SearchBar() override;

    // Text, placeholder, keyboard type and return key live only in the inner field; the bar keeps
    // no copy, so text() always reads the field's current text.
    std::string text() const { return field_->text(); }
    void setText(const std::string& text) { field_->setText(text); }
    std::string placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    // The tint is the view's own background colour, so setting either changes both; with no
    // background colour set the tint is empty.
    std::optional<Color> barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const Color& c) { setBackgroundColor(c); }
    ImagePtr backgroundImage() const { return backgroundImage_; }
    // Marks the bar for redrawing so that draw() runs again with the new image.
    void setBackgroundImage(ImagePtr image) { backgroundImage_ = std::move(image); setNeedsDisplay(); }
    void setKeyboardType(KeyboardType k) { field_->setKeyboardType(k); }
    void setReturnKeyType(ReturnKeyType r) { field_->setReturnKeyType(r); }

    void setDelegate(const std::shared_ptr<SearchBarDelegate>& d) { delegate_ = d; }
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }

    // Both accessors dereference without a check, so field_ and cancel_ must never be null while
    // the bar lives.
    TextField& textField() { return *field_; }
    Button& cancelButton() { return *cancel_; }

    // Focus calls go to the inner field, so isFirstResponder asks the field instead of comparing
    // Responder::firstResponder() with the bar itself.
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isFirstResponder() const override { return field_->isFirstResponder(); }

    void layoutSubviews() override;
    void draw(Context& context, const Rect& rect) override;

private:
    class FieldDelegate;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    // Owned by the bar, so it lives exactly as long as the bar does.
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    // Held weakly: the bar does not keep its delegate alive, and delegate() gives null once its
    // owner drops it.
    std::weak_ptr<SearchBarDelegate> delegate_;
    ImagePtr backgroundImage_;
    bool showsCancel_ = false;
};

}  // namespace ui
