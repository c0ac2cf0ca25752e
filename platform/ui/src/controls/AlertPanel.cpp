/*
 * Lays out an alert or an action sheet inside the panel's own frame: a dimmed backdrop, a rounded
 * box of title and message labels over a column or row of buttons, and on sheets a separate box
 * for the cancel button. The panel records the buttons it built, marking a cancel-role button as
 * the default one. Subclasses supply buttonTapped. fade and dismissPanel animate the panel in and
 * out, and removal runs its callback after the panel leaves its superview.
 */
#include "ui/AlertPanel.h"

#include <algorithm>

#include "ui/Label.h"

namespace ui {
namespace {

// Duration passed to animate for both fading in and fading out.
constexpr double kFade = 0.2;
// Room between a button's title and the box's edges: a long title (an address) is shortened
// inside it, never cut by the edge.
constexpr double kButtonTitleMargin = 12;
const Color kTint = Color::withRGB(0, 122 / 255.0, 1);
const Color kDestructive = Color::withRGB(1, 59 / 255.0, 48 / 255.0);
const Color kLine = Color::withWhite(0.8);

// Zero lines lets the text wrap freely; the label's height is whatever fits the given width.
std::shared_ptr<Label> textLabel(const std::string& text, const Font& font, const Color& color, double width) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    const Size s = label->sizeThatFits({width, 0});
    label->setFrame({0, 0, width, s.height});
    return label;
}

}  // namespace

std::vector<std::string> AlertPanel::buttonTitles() const {
    std::vector<std::string> titles;
    // Titles come back in layout order, not in index order, because build reorders cancel buttons.
    for (auto& b : buttons_) titles.push_back(b->titleForState(ControlStateNormal));
    return titles;
}

Button* AlertPanel::buttonWithTitle(const std::string& title) const {
    // Returns the first button whose normal title matches, or null if none does.
    for (auto& b : buttons_)
        if (b->titleForState(ControlStateNormal) == title) return b.get();
    return nullptr;
}

void AlertPanel::build(const Rect& area, const std::string& title, const std::string& message,
                       const std::vector<ButtonDescription>& descriptions, bool sheet) {
    // Works on a copy, since removing subviews changes the list being iterated.
    auto old = subviews();
    for (auto& v : old) v->removeFromSuperview();
    buttons_.clear();
    defaultButton_ = nullptr;
    setFrame(area);
    setBackgroundColor(Color::withWhite(0, 0.4));

    // A sheet is as wide as the area minus an 8-point margin on each side; an alert box is always
    // 270 points wide.
    const double width = sheet ? area.width - 16 : 270;
    const double buttonHeight = sheet ? 57 : 44;
    auto box = View::make();
    box->setBackgroundColor(Color::withWhite(0.97));
    box->layer().setCornerRadius(sheet ? 4 : 7);
    box->setClipsToBounds(true);

    // With no title and no message, the buttons start at the top of the box.
    double y = (title.empty() && message.empty()) ? 0 : (sheet ? 14 : 20);
    for (const auto& [text, font, color] :
         {std::tuple{title, sheet ? Font::systemFont(13) : Font::boldSystemFont(17), sheet ? Color::grayColor() : Color::blackColor()},
          std::tuple{message, Font::systemFont(13), sheet ? Color::grayColor() : Color::blackColor()}}) {
        if (text.empty()) continue;
        auto label = textLabel(text, font, color, width - 32);
        label->setFrame({16, y, width - 32, label->frame().height});
        box->addSubview(label);
        // For example, starting at 20 with a title 21 points tall gives y = 45; a message 16
        // points tall then gives 65, and the gap below brings it to 81.
        y = label->frame().maxY() + 4;
    }
    if (y > 0) y += sheet ? 10 : 16;

    auto makeButton = [&](const ButtonDescription& entry, const Rect& frame, View& parent) {
        // The hairline sits at the button's top edge. It is added after the button so it is drawn
        // over it.
        auto line = View::make({frame.x, frame.y, frame.width, 0.5});
        line->setBackgroundColor(kLine);
        auto button = std::make_shared<Button>(frame, ButtonType::System);
        button->setTitle(entry.title, ControlStateNormal);
        button->setContentEdgeInsets({0, kButtonTitleMargin, 0, kButtonTitleMargin});
        button->setTitleColor(entry.role == AlertButtonRole::Destructive ? kDestructive : kTint, ControlStateNormal);
        const double size = sheet ? 20 : 17;
        button->titleLabel().setFont(entry.role == AlertButtonRole::Cancel ? Font::boldSystemFont(size)
                                                                          : Font::systemFont(size));
        const int index = entry.index;
        // The raw this is captured because the button lives in this panel's subtree.
        button->addTarget([this, index](Control&) { buttonTapped(index); }, ControlEventTouchUpInside);
        parent.addSubview(button);
        parent.addSubview(line);
        buttons_.push_back(button);
        // If several buttons have the cancel role, the last one built becomes the default.
        if (entry.role == AlertButtonRole::Cancel) defaultButton_ = button.get();
    };

    std::vector<ButtonDescription> ordered = descriptions;
    std::shared_ptr<View> cancelBox;
    if (!sheet && ordered.size() == 2) {
        // Two buttons share a row, the cancel button on the left.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ButtonDescription& a, const ButtonDescription& b) { return a.role == AlertButtonRole::Cancel && b.role != AlertButtonRole::Cancel; });
        makeButton(ordered[0], {0, y, width / 2, buttonHeight}, *box);
        makeButton(ordered[1], {width / 2, y, width / 2, buttonHeight}, *box);
        auto divider = View::make({width / 2, y, 0.5, buttonHeight});
        divider->setBackgroundColor(kLine);
        box->addSubview(divider);
        y += buttonHeight;
    } else {
        // Stacked; the cancel button last (in its own box on sheets).
        std::stable_partition(ordered.begin(), ordered.end(),
                              [](const ButtonDescription& s) { return s.role != AlertButtonRole::Cancel; });
        for (const ButtonDescription& entry : ordered) {
            if (sheet && entry.role == AlertButtonRole::Cancel) {
                // Placed at y 0 for now, repositioned below; continue leaves y unchanged, so the
                // main box does not grow.
                cancelBox = View::make({8, 0, width, buttonHeight});
                cancelBox->setBackgroundColor(Color::withWhite(0.97));
                cancelBox->layer().setCornerRadius(4);
                cancelBox->setClipsToBounds(true);
                makeButton(entry, {0, 0, width, buttonHeight}, *cancelBox);
                continue;
            }
            makeButton(entry, {0, y, width, buttonHeight}, *box);
            y += buttonHeight;
        }
    }
    // Sheets stack from the bottom up. For example, in a 480-point-tall area the cancel box spans
    // 415 to 472 and the main box ends at 407, y points tall.
    if (sheet) {
        double bottom = area.height - 8;
        if (cancelBox) {
            cancelBox->setFrame({8, bottom - buttonHeight, width, buttonHeight});
            bottom -= buttonHeight + 8;
        }
        box->setFrame({8, bottom - y, width, y});
    } else {
        // An alert box is centred in the area both ways.
        box->setFrame({(area.width - width) / 2, (area.height - y) / 2, width, y});
    }
    addSubview(box);
    if (cancelBox) addSubview(cancelBox);
}

bool AlertPanel::chooseDefaultButton() {
    // Like a finger: nothing while the panel is going away (faded out, its taps switched off).
    if (!defaultButton_ || refusesTouchAt(bounds().center(), nullptr)) return false;
    // Fires the same event as a finger lifting inside the button, so that button's targets run.
    defaultButton_->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

void AlertPanel::fade(bool in, std::function<void()> done) {
    // Before fading in, alpha is set to 0 without animation so the fade starts from transparent.
    if (in) performWithoutAnimation([&] { setAlpha(0); });
    animate(kFade, [&] { setAlpha(in ? 1 : 0); }, [done = std::move(done)](bool) {
        if (done) done();
    });
}

void AlertPanel::dismissPanel(bool animated, std::function<void(AlertPanel&)> removed) {
    // Touches are blocked and the panel marked as going away before the fade, so nothing is tapped
    // while it leaves.
    setUserInteractionEnabled(false);
    setGoingAway(true);
    // Weak: the fade that runs this is kept by this view's own layer.
    auto finish = [weak = weak_from_this(), removed = std::move(removed)] {
        auto self = std::static_pointer_cast<AlertPanel>(weak.lock());
        if (!self) return;
        self->removeFromSuperview();
        // The flags are restored after removal so the same panel can be shown again.
        self->setUserInteractionEnabled(true);
        self->setGoingAway(false);
        removed(*self);
    };
    // Without animation the panel is removed and the callback runs at once.
    if (!animated) return finish();
    fade(false, std::move(finish));
}

}  // namespace ui
