/*
 * Lays out an on-screen keyboard of three letter rows and a bottom row inside a given frame, then
 * paints it. keyboardKeys works out each key's rectangle, caption, kind and font from the frame
 * alone. drawKeyboard asks it for the keys on every call and paints them in that order: the board
 * first, then for each key a shade, its face, and either a stroked symbol or a centred caption.
 */
#include "draw/KeyboardPicture.h"

#include "ui/Color.h"
#include "ui/Context.h"

namespace ui {
namespace {

// All spacing is in the frame's units. Rows start at frame.y + 8 + row * 53 and keys are 42 high,
// so 11 is left between rows, and four rows take 8 + 3 * 53 + 42 = 209 in height.
constexpr double kTop = 8;
constexpr double kRowPitch = 53;
constexpr double kKeyHeight = 42;
constexpr double kGap = 6;
constexpr double kCorner = 5;
// Each row is walked until its terminating NUL, so a row's key count is its string length.
const char* const kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};

const Color kBoard = Color::withRGB255(209, 213, 219);
const Color kLetterKey = Color::whiteColor();
const Color kFunctionKey = Color::withRGB255(171, 179, 188);
const Color kKeyShade = Color::withRGB255(136, 138, 142);
const Color kInk = Color::blackColor();

// Stroked only; it relies on drawKeyboard having set the stroke colour, line width and join
// beforehand. The outline spans 18 across and 17 down around the key's centre.
void drawShiftArrow(Context& c, const Rect& key) {
    const Point m = key.center();
    c.beginPath();
    c.moveTo({m.x, m.y - 9});
    c.lineTo({m.x + 9, m.y + 1});
    c.lineTo({m.x + 4, m.y + 1});
    c.lineTo({m.x + 4, m.y + 8});
    c.lineTo({m.x - 4, m.y + 8});
    c.lineTo({m.x - 4, m.y + 1});
    c.lineTo({m.x - 9, m.y + 1});
    c.closePath();
    c.strokePath();
}

// A tag pointing left with a cross in it.
void drawDeleteSymbol(Context& c, const Rect& key) {
    const Point m = key.center();
    c.beginPath();
    c.moveTo({m.x - 12, m.y});
    c.lineTo({m.x - 5, m.y - 7});
    c.lineTo({m.x + 11, m.y - 7});
    c.lineTo({m.x + 11, m.y + 7});
    c.lineTo({m.x - 5, m.y + 7});
    c.closePath();
    c.moveTo({m.x - 2, m.y - 3.5});
    c.lineTo({m.x + 5, m.y + 3.5});
    c.moveTo({m.x + 5, m.y - 3.5});
    c.lineTo({m.x - 2, m.y + 3.5});
    c.strokePath();
}

}  // namespace

std::vector<KeyCap> keyboardKeys(const Rect& frame) {
    // Ten letter keys fill the top row; the others are measured in those units.
    const double unit = (frame.width - kGap) / 10;
    const double left = frame.x + kGap / 2;
    const double right = frame.maxX() - kGap / 2;
    auto key = [&](double x, int row, double width) {
        return Rect{x + kGap / 2, frame.y + kTop + row * kRowPitch, width - kGap, kKeyHeight};
    };
    const Font letterFont = Font::systemFont(20);
    const Font functionFont = Font::systemFont(15);

    std::vector<KeyCap> keys;
    // Row 2 has nine keys plus 0.5 unit on each side, and row 3 has seven keys plus 1.5 units on
    // each side, so every letter row spans exactly ten units.
    const double insets[] = {0, unit / 2, unit * 1.5};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; kLetterRows[row][i]; ++i)
            keys.push_back({key(left + insets[row] + i * unit, row, unit), std::string(1, kLetterRows[row][i]),
                            KeyCap::Kind::Letter, letterFont});
    // Shift and delete take 1.25 of the 1.5 units beside row 3, which leaves a quarter unit next
    // to the outermost letters.
    const double side = unit * 1.25;
    keys.push_back({key(left, 2, side), {}, KeyCap::Kind::Shift, functionFont});
    keys.push_back({key(right - side, 2, side), {}, KeyCap::Kind::Delete, functionFont});

    const double returnWidth = unit * 2.25;
    keys.push_back({key(left, 3, side), "123", KeyCap::Kind::Function, functionFont});
    // The space bar takes whatever lies between the 1.25-unit "123" key and the 2.25-unit return
    // key, so it grows with the frame.
    keys.push_back({key(left + side, 3, right - returnWidth - left - side), "空格", KeyCap::Kind::Space,
                    functionFont});
    keys.push_back({key(right - returnWidth, 3, returnWidth), "换行", KeyCap::Kind::Function, functionFont});
    return keys;
}

void drawKeyboard(Context& c, const Rect& frame) {
    c.setFillColor(kBoard);
    c.fillRect(frame);
    // Stroke settings are set once here because only the two symbols stroke. Fill colour is set
    // again for every key instead.
    c.setLineWidth(1.5);
    c.setLineJoin(LineJoin::Round);
    c.setStrokeColor(kInk);
    for (const KeyCap& k : keyboardKeys(frame)) {
        // Keys stand a little above the board: a darker edge under each.
        c.setFillColor(kKeyShade);
        c.beginPath();
        // The shade is drawn first and moved down by 1, so the face drawn over it leaves only a
        // 1-high band showing below.
        c.addRoundedRect(k.frame.offsetBy(0, 1), kCorner);
        c.fillPath();
        c.setFillColor(k.kind == KeyCap::Kind::Letter || k.kind == KeyCap::Kind::Space ? kLetterKey : kFunctionKey);
        c.beginPath();
        c.addRoundedRect(k.frame, kCorner);
        c.fillPath();
        switch (k.kind) {
            case KeyCap::Kind::Shift: drawShiftArrow(c, k.frame); break;
            case KeyCap::Kind::Delete: drawDeleteSymbol(c, k.frame); break;
            case KeyCap::Kind::Letter:
            case KeyCap::Kind::Space:
            case KeyCap::Kind::Function: {
                // The caption gets a box 1.25 times the point size high, centred on the key.
                // drawText then centres the text across it.
                const double lineHeight = k.font.pointSize() * 1.25;
                const Rect line{k.frame.x, k.frame.center().y - lineHeight / 2, k.frame.width, lineHeight};
                c.drawText(k.caption, line, k.font, kInk, TextAlignment::Center);
                break;
            }
        }
    }
}

}  // namespace ui
