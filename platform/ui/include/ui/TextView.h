// A scrolling, multi-line text entry with a delegate that may refuse edits.
#pragma once

#include <memory>
#include <string>

#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/ScrollView.h"
#include "ui/TextEntry.h"
#include "ui/TextField.h"

namespace ui {

class TextView;
class TextViewLayout;

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// Every method is optional; also hears the scroll view's calls.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool shouldChangeTextInRange(TextView&, TextRange range, const std::string& replacement) {
        (void)range, (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

// Typing goes in at the caret (TextEntry); the content grows with the text and scrolls, and while
// it is edited the caret's line is kept in view, as the phone's text view scrolls after the caret.
// The text is laid out a paragraph at a time, and a paragraph a few lines at a time: an edit lays
// out again only the lines it moved (also where Return parts a paragraph or Backspace joins two),
// and a frame draws only those in sight, so a key costs about the same in a long text as in a
// short one (TextViewLayout).
class TextView : public ScrollView, public TextEntry {
public:
    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& e) { inset_ = e; updateContentSize(); }

    void setDelegate(const std::shared_ptr<TextViewDelegate>& d);
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

    void insertReturn() override { insertText("\n"); }

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void draw(Context& context, const Rect& rect) override;
    std::string displayedText() const override { return text_; }

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void boundsSizeDidChange(Size oldSize) override;
    void contentOffsetDidChange() override;
    const std::string& editedText() const override { return text_; }
    CaretLayout caretLayout() const override;
    bool replace(TextRange range, const std::string& replacement) override;
    bool takeFocus() override { return becomeFirstResponder(); }
    void caretDidMove() override;
    const View& entryView() const override { return *this; }
    Rect layoutCaretRect(const CaretLayout& layout, TextPosition position) const override;
    TextPosition layoutPositionAt(const CaretLayout& layout, Point point) const override;

private:
    // Lays the text out anew (a new text, font, width or alignment).
    void layOut();
    TextLayoutRequest paragraphRequest() const;
    void updateContentSize();
    // The lines down to the view's bottom laid out (those past it are laid out as they come into
    // sight, and counted in the content's height as they stood until then).
    void layOutLinesInSight();
    void scrollCaretIntoView();

    std::string text_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    EdgeInsets inset_{8, 5, 8, 5};
    std::weak_ptr<TextViewDelegate> delegate_;
    std::unique_ptr<TextViewLayout> layout_;   // reads text_
    double laidOutWidth_ = -1;                 // the text width it was laid out at
};

}  // namespace ui
