// The caret and the selection the one-line field and the multi-line view share: where typing
// inserts and deleting removes, placed by a tap and moved by the arrow keys, Home and End, a
// selection made with Shift, a double tap or Select All, copied, cut and pasted through the
// general pasteboard, and an input method's composition shown at the caret.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Keyboard.h"
#include "ui/TextMeasurer.h"

namespace ui {

class Context;
class TextOffsets;
class View;

// A range of UTF-16 code units, as the platform counts text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Main thread only. The caret and the selection's ends stand between whole characters: an emoji
// of two UTF-16 units, one of several joined or a letter with its accents is passed, selected and
// deleted as one. Typing, deleting and pasting replace the selection. Every edit goes through the
// entry's replace(), so its delegate hears each one with the range it changes.
class TextEntry : public TextInput {
public:
    TextEntry();
    ~TextEntry() override;

    static constexpr double kCaretWidth = 2;
    // What a secret shows for each of its characters.
    static constexpr const char* kSecretDot = "•";

    // In UTF-16 units from the start of the text.
    size_t caretLocation() const { return caret_.location; }
    // A location inside a character moves back to its start; one past the end is the end. Ends
    // the selection.
    void setCaretLocation(size_t location);
    // The selected characters; empty, at the caret, when none are. The caret stands at the end
    // the keys or the finger moved.
    TextRange selectedRange() const;
    // The input method's text being composed (not yet part of the text).
    const std::string& markedText() const { return marked_; }
    // The caret as it shows in the entry's own coordinates: kCaretWidth wide, centred on its place
    // between characters (in a composition, at the input method's caret), inside the text's area.
    Rect caretRect() const;

    // At the caret, in the place of the selection; ends a composition.
    void insertText(const std::string& utf8) override;
    // The selection, else the character before (after) the caret.
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move, bool extendSelection) override;
    // A secret copies and cuts nothing.
    void perform(EditCommand command) override;
    void setMarkedText(const std::string& utf8, size_t caretInText) override;
    bool hasMarkedText() const override { return !marked_.empty(); }
    Rect caretRectInWindow() const override;

protected:
    // A secret's dots about a place of its text: one for each character of a stretch of the text
    // (`stops`: where each begins, then where the stretch ends), reaching some way to either side
    // of the place, and one standing for all the characters before (`before`) and after (`after`)
    // it, where it does not reach the text's start or end; those two lie out of sight and are not
    // laid out. All dots are alike: a key in a long secret costs what it costs in a short one.
    struct SecretDots {
        std::string shown;
        std::vector<size_t> stops;
        bool before = false;
        bool after = false;
    };
    // The text as the entry lays it out and draws it. Positions in it (TextPosition) are bytes of
    // `shown`, of which the entry lays out and draws bytes [laidFrom, laidTo): all of them, but
    // where a one-line field holds more than shows (the start an ellipsis cuts, or the stretch
    // about the caret that it scrolls to).
    struct CaretLayout {
        std::string_view shown;   // the entry's text, or a secret's dots (held by `dots`)
        std::shared_ptr<const SecretDots> dots;
        size_t laidFrom = 0;
        size_t laidTo = 0;
        // Bytes [elidedFrom, elidedTo) of those left out (none where equal): a one-line field's
        // figures between two parts of the line that show side by side.
        size_t elidedFrom = 0;
        size_t elidedTo = 0;
        Font font;
        TextLayoutRequest request;
        TextAlignment alignment = TextAlignment::Left;
        Point origin;             // the laid-out bytes' top left in the entry
        Rect area;                // the part of the entry the text shows in
        std::string_view laidOut() const { return shown.substr(laidFrom, laidTo - laidFrom); }
        bool masked() const { return dots != nullptr; }   // shown holds a secret's dots
    };

    virtual const std::string& editedText() const = 0;
    virtual CaretLayout caretLayout() const = 0;
    // Replaces a range of the text when the delegate agrees (then placeCaretAfterEdit); false
    // when it refused.
    virtual bool replace(TextRange range, const std::string& replacement) = 0;
    // becomeFirstResponder; false when refused.
    virtual bool takeFocus() = 0;
    // The caret or the selection moved: redraw them and keep the caret in sight.
    virtual void caretDidMove() = 0;
    virtual const View& entryView() const = 0;
    // A secret's text is never copied.
    virtual bool isSecret() const { return false; }
    // A pasted text as the entry takes it.
    virtual std::string pastable(const std::string& text) const { return text; }
    // The caret at a position of the layout, and the position nearest a point of it, from the
    // layout's top left: by default the text measurer's, over the bytes laid out (a position
    // outside them at the nearer end).
    virtual Rect layoutCaretRect(const CaretLayout& layout, TextPosition position) const;
    virtual TextPosition layoutPositionAt(const CaretLayout& layout, Point point) const;

    // The text's places in UTF-16 units and its bytes, one from the other, and its length, without
    // counting it from its start: the entry tells of each change of its text (textWasSet after it
    // set it anew; editText makes an edit).
    size_t byteOfLocation(size_t location) const;
    size_t locationOfByte(size_t index) const;
    size_t textLength() const;
    void textWasSet();
    // Replaces bytes [start, end) of the entry's text (`text`, its own) with `replacement`.
    void editText(std::string& text, size_t start, size_t end, std::string_view replacement);

    // Sets the caret without telling the entry, ending the selection: after an edit, or to the end
    // of a new text.
    void placeCaretAfterEdit(size_t location);
    // A finger lifted at a point of the entry: it takes the focus, the caret at the nearest place
    // between characters (left as it was when the focus is refused). A second tap selects the word
    // there; with Shift held the selection reaches from where it began to the touched place.
    void tapped(Point point, int tapCount);
    // The focus left: the selection and a composition end.
    void editingDidEnd();
    // The selection's highlight, drawn under the text.
    void drawSelection(Context& context) const;
    // The caret and a composition, drawn over the text while the entry has the focus.
    void drawCaret(Context& context) const;

    // A secret's dots about a location: `characters` to either side of it, or as many as there are.
    std::shared_ptr<const SecretDots> secretDotsAbout(size_t location, size_t characters) const;
    // Where the caret stands in the laid-out text.
    TextPosition caretPosition(const CaretLayout& layout) const;
    // A location of the text as a byte of the shown text.
    size_t shownIndex(const CaretLayout& layout, size_t location) const;

private:
    struct Caret {
        size_t location = 0;
        bool atLineEnd = false;   // at a wrap: shown at the end of the upper line
    };
    // The caret at a position of the laid-out text, moved back to the start of its character.
    Caret caretAt(const CaretLayout& layout, TextPosition position) const;
    // Where the caret goes from its place for a key.
    Caret caretAfter(CaretMove move) const;
    void moveTo(Caret caret, bool extendSelection = false);
    // Caret stops near a location (at least the one before it and the one after).
    std::vector<size_t> stopsNear(size_t location) const;
    // A slice of the text about a location, cut between characters: its bytes, the UTF-16 units
    // before it and in it, and whether it reaches the text's start and its end.
    struct Slice {
        std::string_view text;
        size_t before = 0;
        size_t units = 0;
        bool atStart = false;
        bool atEnd = false;
    };
    // Slices about a location, from a character's start some way before it to one as far after
    // it, each reaching twice as far as the last, until `answers` holds for one (the whole text at
    // the latest): what Pango finds about a place of a long text, found in its neighbourhood.
    void sliceAbout(size_t location, const std::function<bool(const Slice&)>& answers) const;
    // A byte of the shown text as a location of the text.
    size_t locationOfShown(const CaretLayout& layout, size_t index) const;
    // The composition's box at the caret, in the entry, and the caret's place in it.
    Rect markedRect(const CaretLayout& layout) const;

    std::unique_ptr<TextOffsets> offsets_;
    Caret caret_;
    size_t anchor_ = 0;   // the selection's other end; the caret's location when none
    std::string marked_;
    size_t markedCaret_ = 0;   // bytes into marked_
};

}  // namespace ui
