// The settings of a styled text paragraph, and the measurement of how tall a
// text is when laid out at a given width (the comment rows use it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/Image.h"
#include "ui/View.h"

namespace shell {

class CoreTextViewDelegate {
public:
    virtual ~CoreTextViewDelegate() = default;
};

// The instance only holds its properties; it draws nothing of its own.
// Main thread only.
class CoreTextView : public ui::View {
public:
    using ui::View::View;

    // 2 x paddingTop + the laid-out height of the text at `width` (word wrap,
    // in the named font) + 1, cut to a whole number; 0 for an empty text. The
    // left padding does not take part.
    static double measureFrameHeightForText(const std::string& text, const std::string& fontName, double fontSize,
                                            double width, double paddingTop, double paddingLeft);

    void setDelegate(const std::shared_ptr<CoreTextViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<CoreTextViewDelegate> delegate() const { return delegate_.lock(); }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    uint8_t textAlignment() const { return textAlignment_; }
    void setTextAlignment(uint8_t alignment) { textAlignment_ = alignment; }
    const std::string& fontName() const { return fontName_; }
    void setFontName(std::string name) { fontName_ = std::move(name); }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    const std::optional<ui::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<ui::Color> c) { textColor_ = c; }
    const std::optional<ui::Color>& linkColor() const { return linkColor_; }
    void setLinkColor(std::optional<ui::Color> c) { linkColor_ = c; }
    const std::optional<ui::Color>& highlightedLinkColor() const { return highlightedLinkColor_; }
    void setHighlightedLinkColor(std::optional<ui::Color> c) { highlightedLinkColor_ = c; }
    const std::optional<ui::Color>& highlightColor() const { return highlightColor_; }
    void setHighlightColor(std::optional<ui::Color> c) { highlightColor_ = c; }
    double paddingTop() const { return paddingTop_; }
    void setPaddingTop(double padding) { paddingTop_ = padding; }
    double paddingLeft() const { return paddingLeft_; }
    void setPaddingLeft(double padding) { paddingLeft_ = padding; }
    const ui::ImagePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ui::ImagePtr image) { backgroundImage_ = std::move(image); }
    double bgImageTopStretchCap() const { return bgImageTopStretchCap_; }
    void setBgImageTopStretchCap(double cap) { bgImageTopStretchCap_ = cap; }
    double bgImageLeftStretchCap() const { return bgImageLeftStretchCap_; }
    void setBgImageLeftStretchCap(double cap) { bgImageLeftStretchCap_ = cap; }

private:
    std::weak_ptr<CoreTextViewDelegate> delegate_;
    std::string text_;
    uint8_t textAlignment_ = 0;
    std::string fontName_;
    double fontSize_ = 0;
    std::optional<ui::Color> textColor_;
    std::optional<ui::Color> linkColor_;
    std::optional<ui::Color> highlightedLinkColor_;
    std::optional<ui::Color> highlightColor_;
    double paddingTop_ = 0;
    double paddingLeft_ = 0;
    ui::ImagePtr backgroundImage_;
    double bgImageTopStretchCap_ = 0;
    double bgImageLeftStretchCap_ = 0;
};

}  // namespace shell
