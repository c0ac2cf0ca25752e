/*
 * Implements a button whose title, title color, image and background image are each kept per
 * control state and resolved from the current state. Every setter and every enabled, selected or
 * highlighted change calls refresh, which copies the resolved title, color and image into the
 * child label and image view and then asks for layout and drawing. layoutSubviews places the image
 * and then the title side by side within the content insets, following the horizontal and vertical
 * content alignment. draw paints only the background image.
 */
#include "ui/Button.h"

#include <algorithm>

#include "ui/Context.h"

namespace ui {
namespace {
const Color kSystemTint = Color::withRGB(0, 122 / 255.0, 1);
}

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
    setOpaque(false);
    title_ = std::make_shared<Label>();
    title_->setFont(Font::systemFont(type == ButtonType::System ? 15 : 18));
    title_->setTextAlignment(TextAlignment::Center);
    // As the platform's buttons: a title too long for its button loses its middle, so its start
    // and its end (an address's domain) still show.
    title_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    image_ = std::make_shared<ImageView>();
    image_->setContentMode(ContentMode::ScaleToFill);
    addSubview(image_);
    addSubview(title_);
    refresh();
}

// Resolves a per-state value in this order: the exact state, then the first of disabled, selected
// and highlighted that is in the state and has an entry, then normal, then the fallback. For
// example, selected|highlighted with entries only for selected and normal yields the selected
// entry.
template <class T>
T Button::lookup(const std::map<unsigned, T>& m, unsigned state, T fallback) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // Combined states fall back to their parts, then to normal.
    for (unsigned part : {ControlStateDisabled, ControlStateSelected, ControlStateHighlighted})
        if (state & part)
            if (auto it = m.find(part); it != m.end()) return it->second;
    if (auto it = m.find(ControlStateNormal); it != m.end()) return it->second;
    return fallback;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    refresh();
}
std::string Button::titleForState(unsigned state) const { return lookup(titles_, state, std::string()); }

void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}
Color Button::titleColorForState(unsigned state) const {
    Color fallback = type_ == ButtonType::System ? kSystemTint : Color::whiteColor();
    // System buttons default to the tint, a faint tint when highlighted and a half-transparent
    // gray when disabled; disabled wins over highlighted because it is checked last.
    if (type_ == ButtonType::System && (state & ControlStateHighlighted)) fallback = kSystemTint.withAlphaComponent(0.2);
    if (type_ == ButtonType::System && (state & ControlStateDisabled)) fallback = Color::withWhite(0.5, 0.5);
    if (auto it = titleColors_.find(state); it != titleColors_.end()) return it->second;
    // A system button with no normal color set skips the part lookups, so a color set only for
    // selected is not used for selected|highlighted; that state gets the built-in fallback
    // instead.
    if (state != ControlStateNormal && type_ == ButtonType::System && !titleColors_.count(ControlStateNormal))
        return fallback;
    return lookup(titleColors_, state, fallback);
}

void Button::setImage(ImagePtr image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}
ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state, ImagePtr()); }

void Button::setBackgroundImage(ImagePtr image, unsigned state) {
    backgrounds_[state] = std::move(image);
    refresh();
}
ImagePtr Button::backgroundImageForState(unsigned state) const { return lookup(backgrounds_, state, ImagePtr()); }

void Button::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    refresh();
}
void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    refresh();
}
void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh() {
    const unsigned s = state();
    title_->setText(titleForState(s));
    title_->setTextColor(titleColorForState(s));
    image_->setImage(imageForState(s));
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::layoutSubviews() {
    const Rect content = bounds().inset(contentInsets_);
    const ImagePtr image = image_->image();
    const Size imageSize = image ? image->size() : Size{};
    Size titleSize = title_->text().empty() ? Size{} : title_->sizeThatFits({0, 0});
    // The title is narrowed to the width left beside the image, never below zero, and to the
    // content height, so the label truncates a long title in its middle.
    titleSize.width = std::min(titleSize.width, std::max(0.0, content.width - imageSize.width));
    titleSize.height = std::min(titleSize.height, content.height);
    const double total = imageSize.width + titleSize.width;
    // Image and title are centered as one group by default: a content width of 100 with a 20-wide
    // image and a 40-wide title starts the image at content.x + 20.
    double x = content.midX() - total / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left) x = content.x;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right) x = content.maxX() - total;
    auto top = [&](double h) {
        switch (contentVerticalAlignment()) {
            case ContentVerticalAlignment::Top: return content.y;
            case ContentVerticalAlignment::Bottom: return content.maxY() - h;
            default: return content.midY() - h / 2;
        }
    };
    const Rect imageRect{x, top(imageSize.height), imageSize.width, imageSize.height};
    const Rect titleRect{x + imageSize.width, top(titleSize.height), titleSize.width, titleSize.height};
    // Insets apply after placement, so each one shrinks or shifts its own part without moving the
    // other.
    image_->setFrame(imageRect.inset(imageInsets_));
    title_->setFrame(titleRect.inset(titleInsets_));
    image_->setHidden(!image);
    title_->setHidden(title_->text().empty());
}

// Ignores the offered size: returns the natural image size plus the title measured with a zero
// size, plus the content insets.
Size Button::sizeThatFits(Size) const {
    const ImagePtr image = image_->image();
    const Size imageSize = image ? image->size() : Size{};
    const Size titleSize = title_->text().empty() ? Size{} : title_->sizeThatFits({0, 0});
    return {imageSize.width + titleSize.width + contentInsets_.left + contentInsets_.right,
            std::max(imageSize.height, titleSize.height) + contentInsets_.top + contentInsets_.bottom};
}

void Button::draw(Context& context, const Rect&) {
    if (ImagePtr background = currentBackgroundImage()) context.drawImage(*background, bounds());
}

}  // namespace ui
