// The fonts of web pages: a face at a size and weight, with the words it has
// already shaped, so that measuring and drawing a word again costs one lookup.
// Fonts are shared by every page a thread draws through WebFont::get.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui::web {

// The largest font size drawn, in pixels: what a page asks for past it is drawn at it.
constexpr int kMostFontSize = 1000;

struct WebFontKey {
    bool monospace = false;
    int size = 16;        // pixels (points of the view layer)
    int weight = 400;     // 100 .. 900
    bool italic = false;
    friend bool operator==(const WebFontKey&, const WebFontKey&) = default;
};

// One thread only: the one that got it (Pango's font map is per thread).
class WebFont {
public:
    // The font for `key`, shared by the calling thread's pages.
    static std::shared_ptr<WebFont> get(const WebFontKey& key);

    explicit WebFont(const WebFontKey& key);
    ~WebFont();
    WebFont(const WebFont&) = delete;
    WebFont& operator=(const WebFont&) = delete;

    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int xHeight() const { return xHeight_; }
    double underlinePosition() const { return underlinePosition_; }   // below the baseline
    double strikethroughPosition() const { return strikethroughPosition_; }  // above the baseline
    double lineThickness() const { return lineThickness_; }

    // Advance of the text in pixels, rounded.
    int width(std::string_view utf8);
    // True when that advance is a whole number of pixels as it is (Chinese characters mostly).
    bool hasWholeAdvance(std::string_view utf8);
    // Draws the text with its baseline starting at (x, baseline) in the
    // cairo context's current source.
    void draw(cairo_t* cr, std::string_view utf8, double x, double baseline);

private:
    struct Run {
        PangoFont* font;
        PangoGlyphString* glyphs;
    };
    struct Shaped {
        std::vector<Run> runs;
        double width = 0;   // pixels
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    const Shaped& shaped(std::string_view utf8);
    void forgetWords();

    PangoContext* context_ = nullptr;
    PangoAttrList* attributes_ = nullptr;
    std::unordered_map<std::string, Shaped, Hash, std::equal_to<>> words_;
    int ascent_ = 0;
    int descent_ = 0;
    int xHeight_ = 0;
    double underlinePosition_ = 0;
    double strikethroughPosition_ = 0;
    double lineThickness_ = 1;
};

}  // namespace ui::web
