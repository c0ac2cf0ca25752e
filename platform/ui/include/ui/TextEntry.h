// The caret the one-line field and the multi-line view share: where typing inserts and deleting
// removes, placed by a tap and moved by the arrow keys, Home and End.
#pragma once

#include <cstddef>
#include <string>

#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Keyboard.h"
#include "ui/TextMeasurer.h"

namespace ui {

class Context;

// A range of UTF-16 code units, as the platform counts text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Main thread only. The caret stands between whole characters: an emoji of two UTF-16 units, one
// of several joined or a letter with its accents is passed and deleted as one. There is no
// selection. Every edit goes through the entry's replace(), so its delegate hears each one with
// the range it changes.
class TextEntry : public TextInput {
public:
    static constexpr double kCaretWidth = 2;

    // In UTF-16 units from the start of the text.
    size_t caretLocation() const { return caret_.location; }
    // A location inside a character moves back to its start; one past the end is the end.
    void setCaretLocation(size_t location);
    // The caret as it shows in the entry's own coordinates: kCaretWidth wide, centred on its place
    // between characters, inside the text's area.
    Rect caretRect() const;

    // At the caret.
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move) override;

protected:
    // The text as the entry lays it out and draws it.
    struct CaretLayout {
        std::string shown;   // the text, or a secret's dots: one per UTF-16 unit of the text
        Font font;
        TextLayoutRequest request;
        TextAlignment alignment = TextAlignment::Left;
        Point origin;        // the layout's top left in the entry
        Rect area;           // the part of the entry the text shows in
    };

    virtual const std::string& editedText() const = 0;
    virtual CaretLayout caretLayout() const = 0;
    // Replaces a range of the text when the delegate agrees (then placeCaretAfterEdit); false
    // when it refused.
    virtual bool replace(TextRange range, const std::string& replacement) = 0;
    // becomeFirstResponder; false when refused.
    virtual bool takeFocus() = 0;
    // The caret moved: redraw it and keep it in sight.
    virtual void caretDidMove() = 0;

    // Sets the caret without telling the entry: after an edit, or to the end of a new text.
    void placeCaretAfterEdit(size_t location) { caret_ = {location, false}; }
    // A finger lifted at a point of the entry: it takes the focus, the caret at the nearest place
    // between characters (left as it was when the focus is refused).
    void tapped(Point point);
    // The caret as it shows while the entry has the focus.
    void drawCaret(Context& context) const;

    // Where the caret stands in the laid-out text.
    TextPosition caretPosition(const CaretLayout& layout) const;

private:
    struct Caret {
        size_t location = 0;
        bool atLineEnd = false;   // at a wrap: shown at the end of the upper line
    };
    // The caret at a position of the laid-out text, moved back to the start of its character.
    Caret caretAt(const CaretLayout& layout, TextPosition position) const;
    void moveTo(Caret caret);

    Caret caret_;
};

}  // namespace ui
