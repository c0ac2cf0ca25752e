// A scrolling, multi-line text entry with a delegate that may refuse edits.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/ScrollView.h"
#include "ui/TextEntry.h"
#include "ui/TextField.h"

namespace ui {

class TextView;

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
// The text is laid out a paragraph at a time: an edit lays out again only the paragraphs it
// touched, and a frame draws only those in sight, so a key costs the same in a long text as in a
// short one (but for one long paragraph, which is laid out whole).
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
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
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
    const std::string& editedText() const override { return text_; }
    CaretLayout caretLayout() const override;
    bool replace(TextRange range, const std::string& replacement) override;
    bool takeFocus() override { return becomeFirstResponder(); }
    void caretDidMove() override;
    const View& entryView() const override { return *this; }
    Rect layoutCaretRect(const CaretLayout& layout, TextPosition position) const override;
    TextPosition layoutPositionAt(const CaretLayout& layout, Point point) const override;

private:
    // A line of the text between line breaks, as laid out at the view's width.
    struct Paragraph {
        size_t start = 0;    // in bytes of the text
        size_t length = 0;   // without its line break
        double top = 0;      // from the text's top
        double height = 0;
    };
    // Lays out every paragraph again (a new text, font or width).
    void layOutParagraphs();
    // After bytes [start, oldEnd) of the text became [start, newEnd): those paragraphs again.
    void layOutParagraphsAfterEdit(size_t start, size_t oldEnd, size_t newEnd);
    // The paragraphs from a paragraph's start to the one that ends at or after `until`.
    std::vector<Paragraph> paragraphsFrom(size_t begin, size_t until) const;
    Paragraph measured(size_t start, size_t length) const;
    // The paragraph holding a byte of the text, or the one at a height of the text.
    size_t paragraphAtByte(size_t index) const;
    size_t paragraphAtHeight(double y) const;
    std::string_view paragraphText(const Paragraph& paragraph) const;
    TextLayoutRequest paragraphRequest() const;
    void updateContentSize();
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
    std::vector<Paragraph> paragraphs_;
    double laidOutWidth_ = -1;   // the text width the paragraphs were laid out at
};

}  // namespace ui
