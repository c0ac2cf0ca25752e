// A one-line text entry: placeholder, secure entry, keyboard settings and a
// delegate that may refuse edits, focus changes and return.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/TextEntry.h"
#include "ui/TextMeasurer.h"

namespace ui {

class TextField;
class LineDirections;
struct LineDirection;
struct LineStretch;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum class KeyboardType { Default = 0, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                          EmailAddress, DecimalPad };
enum class ReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextBorderStyle { None = 0, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never = 0, WhileEditing, UnlessEditing, Always };

// Every method is optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) {
        (void)range, (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Typing goes in at the caret (TextEntry). While edited, a text wider than the field scrolls
// sideways to keep the caret in sight; otherwise it is cut short with an ellipsis. Only what shows
// is laid out (LineStretch): the stretch about the caret, or the start the ellipsis cuts, set in
// the directions the whole line gives it.
class TextField : public Control, public TextEntry {
public:
    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p) { placeholder_ = p; setNeedsDisplay(); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; setNeedsDisplay(); }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle b) { borderStyle_ = b; setNeedsDisplay(); }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearButtonMode_ = m; }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBeginEditing_ = c; }
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode m) { leftViewMode_ = m; setNeedsLayout(); }

    void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return isFirstResponder(); }

    // Empties the text when the delegate allows it.
    void clear();

    // The return key (the keyboard calls it while the field has the focus).
    void insertReturn() override;

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void layoutSubviews() override;
    void draw(Context& context, const Rect& rect) override;
    std::string displayedText() const override { return text_; }
    // One line of the text (the placeholder while there is none) in the field's font, with the
    // padding of its border.
    Size sizeThatFits(Size size) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    const std::string& editedText() const override { return text_; }
    CaretLayout caretLayout() const override;
    bool replace(TextRange range, const std::string& replacement) override;
    bool takeFocus() override { return becomeFirstResponder(); }
    void caretDidMove() override;
    const View& entryView() const override { return *this; }
    bool isSecret() const override { return secure_; }
    // Line breaks become spaces.
    std::string pastable(const std::string& text) const override;
    // The stretch laid out between the marks that give it the line's directions; past it lies the
    // rest of the line, its ends beyond.
    Rect layoutCaretRect(const CaretLayout& layout, TextPosition position) const override;
    TextPosition layoutPositionAt(const CaretLayout& layout, Point point) const override;

private:
    // Where the caret shows in a scrolled text: the stretch laid out about it, its x there, and its
    // x in the text's area.
    struct CaretPlace;
    Rect textRect() const;
    // The layout of the text as it shows when not scrolled: whole where it fits (`fits`), else the
    // start an ellipsis cuts.
    CaretLayout unscrolledLayout(bool& fits) const;
    // The layout as it shows; where it scrolls, `place` (when given) gets where the caret shows.
    CaretLayout layoutPlacing(CaretPlace* place) const;
    // The directions the text's line reads from far away (none in a secret's dots).
    LineDirection lineDirection(const CaretLayout& layout) const;
    // The place at the line's left (right) end, past the stretch laid out.
    TextPosition placeAtLineEnd(const CaretLayout& layout, bool left, double y) const;
    bool scrolls(bool fits) const { return !fits && isFirstResponder(); }
    CaretPlace placeCaret(const CaretLayout& layout) const;
    // How far to either side of the caret what it shows lies: the field's width and a margin.
    double placeReach(const Rect& area) const { return area.width + 2 * font_.pointSize(); }
    // The stretch laid out about the caret (at byte `caret` of the shown text).
    LineStretch stretchAboutCaret(const CaretLayout& layout, size_t caret) const;
    // Scrolls the text sideways as little as shows the caret.
    void keepCaretInSight();

    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool secure_ = false;
    bool clearsOnBeginEditing_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::weak_ptr<TextFieldDelegate> delegate_;
    // How far an edited text wider than the field is scrolled, as where a place of it shows: the
    // caret when it was last kept in sight (or the start of an edit since, before which the text
    // keeps its place), and its x in the text's area. The text's start at the area's left when
    // not scrolled.
    struct ScrollAnchor {
        size_t location = 0;
        double x = 0;
    };
    ScrollAnchor scrollAnchor_;
    std::unique_ptr<LineDirections> directions_;   // of text_
};

}  // namespace ui
