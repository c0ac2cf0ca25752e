/*
 * Records litehtml's painting calls into flat lists and turns them into wire bytes and back. Each
 * call becomes one Paint, in call order, that points into the list of its kind, names its
 * innermost clip and holds the page area it may touch; texts and image addresses are packed into
 * one shared byte string. pushClip and popClip move `openClip_` along a chain of parent indexes,
 * and every paint recorded takes the clip open at that moment. Reading runs readHead once, then
 * readPaints over as many slices as needed; both replay the paints through the same add methods,
 * and any failure empties the picture.
 */
#include "web/layout/PagePicture.h"

#include <algorithm>

#include "web/layout/Wire.h"
#include "web/layout/WireShapes.h"

namespace ui::web {
namespace {

// Far past any page, within what litehtml's int adds up without overflow.
constexpr int kUnbounded = 1 << 24;

// Field order here must match get() below: width, style, colour.
void put(WireWriter& out, const litehtml::border& b) {
    putCoordinate(out, b.width);
    out.put(b.style);
    put(out, b.color);
}
void put(WireWriter& out, const WebFontKey& key) {
    out.put(key.monospace);
    out.put(int32_t(key.size));
    out.put(int32_t(key.weight));
    out.put(key.italic);
}

void get(WireReader& in, litehtml::border& b) {
    b.width = getCoordinate(in);
    // The limit passed is one past the last style the reader takes.
    b.style = in.getEnum<litehtml::border_style>(litehtml::border_style_outset + 1);
    get(in, b.color);
}
void get(WireReader& in, WebFontKey& key) {
    key.monospace = in.getBool();
    // Font size and weight are clamped, so a stream cannot ask for a zero-sized or out-of-range
    // font.
    key.size = std::clamp(in.get<int32_t>(), 1, kMostFontSize);
    key.weight = std::clamp(in.get<int32_t>(), 100, 900);
    key.italic = in.getBool();
}

// A clip litehtml sets around an overflowing box clips only along the sides it says are valid:
// the box, reaching without end along the others.
litehtml::position unboundedWhereInvalid(litehtml::position box, bool validX, bool validY) {
    // Example: a box at x 10, width 50, with validX false becomes x -16777216, width 33554432; 2 *
    // 2^24 still fits an int, and so do litehtml's sums.
    if (!validX) {
        box.x = -kUnbounded;
        box.width = 2 * kUnbounded;
    }
    if (!validY) {
        box.y = -kUnbounded;
        box.height = 2 * kUnbounded;
    }
    return box;
}

}  // namespace

void PagePicture::pushClip(const litehtml::position& box, const litehtml::border_radiuses& radius, bool validX,
                           bool validY) {
    // A clip change ends any run of text joining.
    lastTextJoins_ = false;
    // Clips are never removed, only left behind by popClip, so the clip indexes stored in earlier
    // paints stay valid.
    clips_.push_back({unboundedWhereInvalid(box, validX, validY), radius, openClip_});
    openClip_ = int32_t(clips_.size() - 1);
}

void PagePicture::popClip() {
    lastTextJoins_ = false;
    // A pop with no clip open changes nothing.
    if (openClip_ >= 0) openClip_ = clips_[size_t(openClip_)].parent;
}

void PagePicture::add(Kind kind, uint32_t index, const litehtml::position& reach, int overhang) {
    // The sums are done in 64 bits and clamped into int, and a negative size counts as zero.
    // Example: x 100, width 40, overhang 16 gives left 84 and right 156.
    const int64_t right = int64_t(reach.x) + std::max(reach.width, 0) + overhang;
    const int64_t bottom = int64_t(reach.y) + std::max(reach.height, 0) + overhang;
    lastTextJoins_ = false;
    paints_.push_back({kind, index, openClip_, int(std::max<int64_t>(int64_t(reach.x) - overhang, INT32_MIN)),
                       int(std::max<int64_t>(int64_t(reach.y) - overhang, INT32_MIN)), int(std::min<int64_t>(right, INT32_MAX)),
                       int(std::min<int64_t>(bottom, INT32_MAX))});
    // A band index built from the old list would miss this paint; the next draw builds the index
    // again.
    bands_.clear();
}

PagePicture::Bytes PagePicture::keep(std::string_view bytes) {
    // The offset is taken before appending, so it points at the first byte of `bytes`.
    const Bytes kept{uint32_t(bytes_.size()), uint32_t(bytes.size())};
    bytes_ += bytes;
    return kept;
}

void PagePicture::addText(const WebFontKey& font, unsigned decoration, std::string_view text,
                          const litehtml::web_color& color, const litehtml::position& box, bool wholePixels) {
    // When joined, no new Paint is made; the last paint grows instead.
    if (!joinLastText(font, decoration, text, color, box)) {
        texts_.push_back({font, decoration, color, box, keep(text)});
        // Glyphs reach past their line box (a line height below the font's, accents, descenders,
        // slanted letters) by up to about their size.
        add(Kind::Text, uint32_t(texts_.size() - 1), box, font.size);
    }
    // Set on both paths, so a run keeps growing only while every text in it has a whole-pixel
    // advance. readPaints passes no flag, so texts read back keep the runs they were written with.
    lastTextJoins_ = wholePixels;
}

bool PagePicture::joinLastText(const WebFontKey& font, unsigned decoration, std::string_view text,
                               const litehtml::web_color& color, const litehtml::position& box) {
    if (!lastTextJoins_ || paints_.empty()) return false;
    Paint& last = paints_.back();
    TextPaint& run = texts_[last.index];
    // The colour is compared channel by channel.
    const bool sameLook = run.font == font && run.decoration == decoration && run.color.red == color.red &&
                          run.color.green == color.green && run.color.blue == color.blue &&
                          run.color.alpha == color.alpha;
    // The new text must sit on the same line and start exactly where the run ends. Example: a run
    // at x 10, width 12, takes a text at x 22 but not one at x 23.
    const bool follows = run.box.y == box.y && run.box.height == box.height &&
                         int64_t(run.box.x) + run.box.width == box.x && box.width >= 0;
    // The run's text ends the picture's bytes, so the text is added right after it.
    const bool fits = run.text.at + run.text.length == bytes_.size() && run.text.length + text.size() <= kMostTextBytes;
    // The clip check also guards reads of `texts_` through `last.index`: the kind is checked
    // before the joined state is changed.
    if (last.kind != Kind::Text || last.clip != openClip_ || !sameLook || !follows || !fits) return false;
    bytes_ += text;
    run.text.length += uint32_t(text.size());
    run.box.width += box.width;
    // Only the right edge moves, with the same font-size overhang add() gives; top and bottom
    // already match because y and height are equal.
    last.right = int(std::min<int64_t>(int64_t(box.x) + box.width + font.size, INT32_MAX));
    bands_.clear();
    return true;
}

void PagePicture::addBackground(const litehtml::background_paint& b, std::string_view imageUrl) {
    backgrounds_.push_back({b.attachment, b.repeat, b.color, b.clip_box, b.origin_box, b.border_box, b.border_radius,
                            b.image_size, b.position_x, b.position_y, b.is_root, keep(imageUrl)});
    // A background reaches exactly its clip box, with no overhang.
    add(Kind::Background, uint32_t(backgrounds_.size() - 1), b.clip_box);
}

void PagePicture::addBorders(const litehtml::borders& borders, const litehtml::position& box) {
    borders_.push_back({borders, box});
    add(Kind::Borders, uint32_t(borders_.size() - 1), box);
}

void PagePicture::addListMarker(litehtml::list_style_type type, const litehtml::web_color& color,
                                const litehtml::position& box, std::string_view imageUrl) {
    markers_.push_back({type, color, box, keep(imageUrl)});
    add(Kind::ListMarker, uint32_t(markers_.size() - 1), box);
}

void PagePicture::write(WireWriter& out) const {
    // Wire order: the clips, the paint count, the five counts below, then each paint. readHead and
    // readPaints read back in that same order.
    out.count(clips_.size());
    for (const Clip& c : clips_) {
        put(out, c.box);
        put(out, c.radius);
        out.put(c.parent);
    }
    out.count(paints_.size());
    // How many of each kind, and the bytes of their texts and addresses: the reader makes room
    // for them at once, rather than growing its lists as it reads (a step of the main thread
    // would then copy a long page's lists whole).
    for (size_t kind : {texts_.size(), backgrounds_.size(), borders_.size(), markers_.size(), bytes_.size()})
        out.put(uint32_t(kind));
    // Each paint's fields are written in the same order the matching case in readPaints reads
    // them.
    for (const Paint& p : paints_) {
        out.put(uint8_t(p.kind));
        out.put(p.clip);
        switch (p.kind) {
            case Kind::Text: {
                const TextPaint& t = texts_[p.index];
                put(out, t.font);
                out.put(uint32_t(t.decoration));
                put(out, t.color);
                put(out, t.box);
                out.put(bytesOf(t.text));
                break;
            }
            case Kind::Background: {
                const BackgroundPaint& b = backgrounds_[p.index];
                out.put(b.attachment);
                out.put(b.repeat);
                put(out, b.color);
                put(out, b.clipBox);
                put(out, b.originBox);
                put(out, b.borderBox);
                put(out, b.radius);
                putCoordinate(out, b.imageSize.width), putCoordinate(out, b.imageSize.height);
                putCoordinate(out, b.positionX), putCoordinate(out, b.positionY);
                out.put(b.isRoot);
                out.put(bytesOf(b.imageUrl));
                break;
            }
            case Kind::Borders: {
                const BorderPaint& b = borders_[p.index];
                // Sides go left, top, right, bottom, as readPaints reads them.
                for (const litehtml::border* side : {&b.borders.left, &b.borders.top, &b.borders.right, &b.borders.bottom})
                    put(out, *side);
                put(out, b.borders.radius);
                put(out, b.box);
                break;
            }
            case Kind::ListMarker: {
                const MarkerPaint& m = markers_[p.index];
                out.put(m.type);
                put(out, m.color);
                put(out, m.box);
                out.put(bytesOf(m.imageUrl));
                break;
            }
        }
    }
}

void PagePicture::readHead(WireReader& in) {
    clear();
    // These are the fewest bytes one clip (box, radii, parent) and one paint (kind, clip and the
    // least of its fields) take on the wire; they are passed to count().
    constexpr size_t kClipBytes = 16 + 32 + 4, kLeastPaintBytes = 1 + 4 + 20;
    const size_t clipCount = in.count(kClipBytes);
    clips_.reserve(clipCount);
    std::vector<uint16_t> depths;   // of each clip, in clips around it
    depths.reserve(clipCount);
    for (size_t i = 0; i < clipCount && in.ok(); ++i) {
        Clip c;
        get(in, c.box);
        get(in, c.radius);
        c.parent = in.get<int32_t>();
        // A clip lies inside one made before it: the chain of parents ends, and not too deep.
        if (c.parent < -1 || c.parent >= int32_t(i)) in.fail();
        // `depths` is read only while the stream is still good, because a parent already rejected
        // could index past its end.
        const size_t depth = in.ok() && c.parent >= 0 ? depths[size_t(c.parent)] + 1u : 1u;
        if (depth > kMostClipDepth) in.fail();
        depths.push_back(uint16_t(depth));
        clips_.push_back(c);
    }
    paintsToRead_ = in.count(kLeastPaintBytes);
    paints_.reserve(paintsToRead_);
    // Room as the writer says, within what the paints and their bytes can hold.
    const auto paintsOfKind = [&] { return std::min<size_t>(in.get<uint32_t>(), paintsToRead_); };
    texts_.reserve(paintsOfKind());
    backgrounds_.reserve(paintsOfKind());
    borders_.reserve(paintsOfKind());
    markers_.reserve(paintsOfKind());
    bytes_.reserve(std::min<size_t>(in.get<uint32_t>(), in.remaining()));
}

size_t PagePicture::readPaints(WireReader& in, size_t most) {
    // `paintsToRead_` carries over between calls. A slice ends after `most` paints, when no paints
    // remain, or at the first failure.
    for (; paintsToRead_ > 0 && most > 0 && in.ok(); --paintsToRead_, --most) {
        const auto kind = in.get<uint8_t>();
        const auto clip = in.get<int32_t>();
        if (clip < -1 || clip >= int32_t(clips_.size())) in.fail();
        // The checked clip becomes `openClip_`, so add() records this paint under the same clip it
        // was written with.
        openClip_ = clip;
        switch (Kind(kind)) {
            case Kind::Text: {
                WebFontKey font;
                get(in, font);
                const auto decoration = in.get<uint32_t>();
                litehtml::web_color color;
                get(in, color);
                litehtml::position box;
                get(in, box);
                const std::string_view text = in.getText();
                // The paint is kept only when the whole record was read.
                if (in.ok()) addText(font, decoration, text, color, box);
                break;
            }
            case Kind::Background: {
                litehtml::background_paint b;
                b.attachment = in.getEnum<litehtml::background_attachment>(litehtml::background_attachment_fixed + 1);
                b.repeat = in.getEnum<litehtml::background_repeat>(litehtml::background_repeat_no_repeat + 1);
                get(in, b.color);
                get(in, b.clip_box);
                get(in, b.origin_box);
                get(in, b.border_box);
                get(in, b.border_radius);
                b.image_size.width = getCoordinate(in), b.image_size.height = getCoordinate(in);
                b.position_x = getCoordinate(in), b.position_y = getCoordinate(in);
                b.is_root = in.getBool();
                const std::string_view url = in.getText();
                if (in.ok()) addBackground(b, url);
                break;
            }
            case Kind::Borders: {
                litehtml::borders b;
                for (litehtml::border* side : {&b.left, &b.top, &b.right, &b.bottom}) get(in, *side);
                get(in, b.radius);
                litehtml::position box;
                get(in, box);
                if (in.ok()) addBorders(b, box);
                break;
            }
            case Kind::ListMarker: {
                const auto type = in.getEnum<litehtml::list_style_type>(litehtml::list_style_type_upper_roman + 1);
                litehtml::web_color color;
                get(in, color);
                litehtml::position box;
                get(in, box);
                const std::string_view url = in.getText();
                if (in.ok()) addListMarker(type, color, box, url);
                break;
            }
            // An unknown kind byte fails the read.
            default: in.fail();
        }
    }
    // The next recording starts outside any clip.
    openClip_ = -1;
    if (!in.ok()) {
        // A failure drops the paints read in earlier slices too, and returning 0 tells the caller
        // there is nothing more to read.
        clear();
        return 0;
    }
    return paintsToRead_;
}

// Resets both the recording state and the reading state, and drops the band index along with the
// paints.
void PagePicture::clear() {
    paints_.clear();
    clips_.clear();
    texts_.clear();
    backgrounds_.clear();
    borders_.clear();
    markers_.clear();
    bytes_.clear();
    bands_.clear();
    tall_.clear();
    openClip_ = -1;
    paintsToRead_ = 0;
}

}  // namespace ui::web
