// A laid-out page as the painting calls that draw it. The layout process records them as litehtml
// draws the page; the main thread draws those that reach into the part of the page on the
// screen, with its own fonts (named by their key) and the pictures that have come (named by their
// address). Plain data throughout, so it crosses from the one process to the other whole.
#pragma once

#include <cairo.h>

#include <litehtml/litehtml.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Geometry.h"
#include "web/layout/WebFont.h"

namespace ui {
class Image;
}

namespace ui::web {

class WireReader;
class WireWriter;

class PagePicture {
public:
    // The picture at an address, or null while it has not come.
    using ImageAt = std::function<const Image*(const std::string& url)>;
    // The most of a text one paint holds: a word longer than it is painted a piece at a time, so
    // that the main thread shapes only the pieces in sight.
    static constexpr size_t kMostTextBytes = 256;

    // Recording, in the order litehtml paints. A clip holds for the paints up to its pop.
    void pushClip(const litehtml::position& box, const litehtml::border_radiuses& radius, bool validX, bool validY);
    void popClip();
    // `wholePixels`: the text's advance is a whole number of pixels, so that a text drawn after it
    // in the same run lands where the layout placed it. The next text that stands right after such
    // a one, in the same font, colour and clip, joins its paint: a line of Chinese is one paint,
    // not one for each character, and the main thread reads and draws a run at a time.
    void addText(const WebFontKey& font, unsigned decoration, std::string_view text, const litehtml::web_color& color,
                 const litehtml::position& box, bool wholePixels = false);
    // `imageUrl` empty when the paint has no picture.
    void addBackground(const litehtml::background_paint& background, std::string_view imageUrl);
    void addBorders(const litehtml::borders& borders, const litehtml::position& box);
    void addListMarker(litehtml::list_style_type type, const litehtml::web_color& color, const litehtml::position& box,
                       std::string_view imageUrl);

    // How a picture is drawn: whole, as the page was painted, or plainly: its text and bullets
    // alone, inside their clips' boxes without rounded corners, at a cost that grows with the
    // text a part of the page holds and with nothing else it paints.
    enum class Form { Whole, Plain };

    // Draws, in their order, the paints of `form` that reach into `area` (page coordinates);
    // false when `stopped` answered true before the last (it is asked before each).
    bool draw(cairo_t* cr, const Rect& area, const ImageAt& imageAt, const std::function<bool()>& stopped = {},
              Form form = Form::Whole) const;
    size_t paintCount() const { return paints_.size(); }
    // Indexes the picture for drawing a part at a time, unless it is (the first draw does it
    // otherwise): work that grows with the page's length, whatever a part of it holds.
    void index() const;

    void write(WireWriter& out) const;
    // Reading, a slice at a time (a long page's picture is read over several turns of the loop):
    // its clips and the count of its paints, then the paints. A failed read leaves `in` failed.
    void readHead(WireReader& in);
    // Reads up to `most` more paints; the paints still to read.
    size_t readPaints(WireReader& in, size_t most);

private:
    enum class Kind : uint8_t { Text, Background, Borders, ListMarker };
    struct Clip {
        litehtml::position box;
        litehtml::border_radiuses radius;
        int32_t parent;   // the clip around it, or -1
    };
    // Clips inside one another: a page's boxes nest no deeper than its bounds let them.
    static constexpr size_t kMostClipDepth = 1000;
    struct Paint {
        Kind kind;
        uint32_t index;   // into the list of its kind
        int32_t clip;     // the innermost clip it is drawn in, or -1
        int left, top, right, bottom;   // what of the page it may touch
    };
    // Texts and addresses stand in one string of the picture's; a paint holds where.
    struct Bytes {
        uint32_t at = 0, length = 0;
    };
    struct TextPaint {
        WebFontKey font;
        unsigned decoration;
        litehtml::web_color color;
        litehtml::position box;
        Bytes text;
    };
    struct BackgroundPaint {
        litehtml::background_attachment attachment;
        litehtml::background_repeat repeat;
        litehtml::web_color color;
        litehtml::position clipBox, originBox, borderBox;
        litehtml::border_radiuses radius;
        litehtml::size imageSize;
        int positionX, positionY;
        bool isRoot;
        Bytes imageUrl;
    };
    struct BorderPaint {
        litehtml::borders borders;
        litehtml::position box;
    };
    struct MarkerPaint {
        litehtml::list_style_type type;
        litehtml::web_color color;
        litehtml::position box;
        Bytes imageUrl;
    };

    Bytes keep(std::string_view bytes);
    // Adds `text` to the last paint when it continues that paint's run; false when it does not.
    bool joinLastText(const WebFontKey& font, unsigned decoration, std::string_view text,
                      const litehtml::web_color& color, const litehtml::position& box);
    std::string_view bytesOf(Bytes bytes) const { return std::string_view(bytes_).substr(bytes.at, bytes.length); }
    // A paint of `kind` that may touch `reach` (and `overhang` around it).
    void add(Kind kind, uint32_t index, const litehtml::position& reach, int overhang = 0);
    // The clips in force while drawing (see PagePictureDrawing).
    class ClipLayers;
    void paint(cairo_t* cr, const Paint& paint, const ImageAt& imageAt, const litehtml::position& reach) const;
    // The paints of each band of rows, for drawing a part of a long page without looking at all.
    void indexBands() const;
    void clear();

    std::vector<Paint> paints_;
    std::vector<Clip> clips_;
    std::vector<TextPaint> texts_;
    std::vector<BackgroundPaint> backgrounds_;
    std::vector<BorderPaint> borders_;
    std::vector<MarkerPaint> markers_;
    std::string bytes_;
    int32_t openClip_ = -1;   // while recording
    bool lastTextJoins_ = false;   // while recording: the last paint is a text the next may join
    size_t paintsToRead_ = 0;
    // Made at the first draw after recording or reading (one thread draws a picture): the paints
    // of each band of rows, and apart those taller than a few bands (a page's background), looked
    // at by every draw.
    mutable std::vector<std::vector<uint32_t>> bands_;
    mutable std::vector<uint32_t> tall_;
    mutable int bandRows_ = 0;
};

}  // namespace ui::web
