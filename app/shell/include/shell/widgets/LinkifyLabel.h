// A label that draws its text word by word, colours mentions ("@"), hashtags
// ("#") and web links in it, and tells its delegate which one was tapped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Label.h"

namespace shell {

// Every method is optional.
class LinkifyLabelDelegate {
public:
    virtual ~LinkifyLabelDelegate() = default;
    virtual void twitterAccountClicked(const std::string& word) { (void)word; }
    virtual void twitterHashtagClicked(const std::string& word) { (void)word; }
    virtual void websiteClicked(const std::string& link) { (void)link; }
};

// Words are what lies between white space; in each word only the first match
// is coloured. A line feed in the text becomes the marker ">newLine", which
// starts a new line where it stands. Taps are matched against where the last
// drawing put each coloured part. The delegate is not owned. Main thread only.
class LinkifyLabel : public ui::Label {
public:
    static constexpr const char* kLineBreakMarker = ">newLine";

    explicit LinkifyLabel(const ui::Rect& frame = {});

    // The height the text takes at `width` when laid out as drawn, plus 30.
    static float height(const std::string& text, float width, const ui::Font& font, ui::LineBreakMode lineBreak);
    // Decodes "&amp;", "&lt;", "&gt;", "&quot;" (dropped), "&#039;", line
    // feeds (to the marker) and "<3" (to "♥"), in that order.
    static std::string htmlToText(const std::string& text);

    const std::optional<ui::Font>& fontLink() const { return fontLink_; }
    void setFontLink(std::optional<ui::Font> font) { fontLink_ = font; }
    const std::optional<ui::Font>& fontHashtag() const { return fontHashtag_; }
    void setFontHashtag(std::optional<ui::Font> font) { fontHashtag_ = font; }
    const ui::Color& colorLink() const { return colorLink_; }
    void setColorLink(const ui::Color& color) { colorLink_ = color; setNeedsDisplay(); }
    const ui::Color& colorHashtag() const { return colorHashtag_; }
    void setColorHashtag(const ui::Color& color) { colorHashtag_ = color; setNeedsDisplay(); }
    void setDelegate(const std::shared_ptr<LinkifyLabelDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<LinkifyLabelDelegate> delegate() const { return delegate_.lock(); }

    // The coloured parts of the last drawing and where they were drawn.
    const std::vector<ui::Rect>& touchLocations() const { return touchLocations_; }
    const std::vector<std::string>& touchWords() const { return touchWords_; }

    void draw(ui::Context& context, const ui::Rect& rect) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    std::vector<ui::Rect> touchLocations_;
    std::vector<std::string> touchWords_;
    std::optional<ui::Font> fontLink_;
    std::optional<ui::Font> fontHashtag_;
    ui::Color colorLink_ = ui::Color::withRGB255(129, 171, 193);
    ui::Color colorHashtag_ = ui::Color::withWhite(2.0 / 3, 1);
    std::weak_ptr<LinkifyLabelDelegate> delegate_;
};

}  // namespace shell
