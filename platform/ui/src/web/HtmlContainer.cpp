/*
 * Implements the callbacks litehtml makes on its host for one page. Fonts go to litehtml as heap
 * FontHandle pointers cast to uint_ptr and are freed in delete_font. Every paint call runs inside
 * the page's clip stack through painting(). Picture addresses are escaped and resolved against the
 * page's base, and an element's own base when given, before WebImages is asked for them.
 * load_image records the sources image elements ask for, so that the first settleImages can map
 * img elements to resolved addresses, and shownPixels uses that map to give WebImages the size to
 * decode at. split_text charges each word and space against the page's word meter and hands text
 * past the budget over in fixed-width runs.
 */
#include "web/HtmlContainer.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "ui/Image.h"
#include "ui/Screen.h"
#include "web/WebFont.h"
#include "web/WordBreaks.h"

namespace ui::web {
namespace {

// What litehtml holds as a font handle: made in create_font, freed in delete_font, and draw_text
// draws lines for the litehtml decoration bits it keeps.
struct FontHandle {
    std::shared_ptr<WebFont> font;
    unsigned decoration;
};

// The handle must come from create_font and not yet be deleted.
FontHandle& handle(litehtml::uint_ptr h) { return *reinterpret_cast<FontHandle*>(h); }
cairo_t* cairoOf(litehtml::uint_ptr hdc) { return reinterpret_cast<cairo_t*>(hdc); }

// A run of text past the page's budget of words: about a third of a narrow screen's line.
constexpr size_t kRunColumns = 16;

// Case-insensitive substring match on the whole face list, with null taken as empty: "Courier New,
// serif" counts as monospace.
bool isMonospace(const char* faceNames) {
    std::string names = faceNames ? faceNames : "";
    for (char& c : names) c = char(std::tolower(static_cast<unsigned char>(c)));
    return names.find("mono") != std::string::npos || names.find("courier") != std::string::npos;
}

// Pages write addresses with spaces and Chinese in them; a browser escapes
// those bytes before it parses the address, and so do we.
std::string escapeAddress(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Each byte is escaped alone, so a UTF-8 character becomes one %XX per byte. Control
        // bytes, space, bytes from 0x7F up and the listed characters are escaped; '%' is kept, so
        // escapes the page already wrote pass through unchanged. Example: a space becomes "%20".
        if (b <= 0x20 || b >= 0x7F || std::strchr("\"<>\\^`{|}", ch)) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

// Runs a painting call with the page's clips applied, leaving the context as it was.
template <class Paint>
void painting(cairo_t* cr, const ClipStack& clips, Paint paint) {
    // save and restore bracket the clip, so each draw call starts from the context as it was and
    // no clip leaks into the next call.
    cairo_save(cr);
    clips.apply(cr);
    paint();
    cairo_restore(cr);
}

}  // namespace

// WebImages gets a callback into shownPixels to ask the size at which to decode a picture.
HtmlContainer::HtmlContainer(std::optional<foundation::Url> base, std::shared_ptr<WebLoader> loader,
                             std::function<void()> imageArrived)
    : base_(std::move(base)),
      images_(std::move(loader), std::move(imageArrived),
              [this](const foundation::Url& url, image_decoders::PixelSize natural) { return shownPixels(url, natural); }) {}

std::optional<foundation::Url> HtmlContainer::resolve(const std::string& reference, const char* relativeTo) const {
    std::optional<foundation::Url> base = base_;
    // If relativeTo fails to resolve, base becomes empty and the reference must then be absolute
    // on its own.
    if (relativeTo && *relativeTo)
        base = base ? foundation::Url::resolve(base->text(), escapeAddress(relativeTo))
                    : foundation::Url::parse(escapeAddress(relativeTo));
    const std::string escaped = escapeAddress(reference);
    if (!base) {
        auto url = foundation::Url::parse(escaped);
        return url && url->isAbsolute() ? url : std::nullopt;
    }
    return foundation::Url::resolve(base->text(), escaped);
}

// An empty src, or an address that does not resolve, yields no image, as does a picture that
// images_ does not hold.
const Image* HtmlContainer::imageAt(const std::string& src, const char* baseurl) const {
    if (src.empty()) return nullptr;
    auto url = resolve(src, baseurl);
    return url ? images_.find(*url) : nullptr;
}

litehtml::uint_ptr HtmlContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
    // Sizes of zero or below from the page become 1, and sizes past kMostFontSize are capped
    // there.
    const int shownSize = std::clamp(size, 1, kMostFontSize);
    auto* h = new FontHandle{WebFont::get({isMonospace(faceName), shownSize, weight, italic == litehtml::fontStyleItalic}),
                             decoration};
    // litehtml may pass no metrics to fill.
    if (fm) {
        fm->ascent = h->font->ascent();
        fm->descent = h->font->descent();
        fm->height = fm->ascent + fm->descent;
        fm->x_height = h->font->xHeight();
        // Spaces are drawn only where a line runs through them.
        fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != litehtml::font_decoration_none;
    }
    // litehtml owns the handle until it calls delete_font.
    return reinterpret_cast<litehtml::uint_ptr>(h);
}

void HtmlContainer::delete_font(litehtml::uint_ptr hFont) { delete reinterpret_cast<FontHandle*>(hFont); }

int HtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    return handle(hFont).font->width(text);
}

void HtmlContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position& pos) {
    cairo_t* cr = cairoOf(hdc);
    const FontHandle& h = handle(hFont);
    painting(cr, clips_, [&] {
        setSourceColor(cr, color);
        // The box's bottom less the descent gives the baseline the font draws on.
        const double baseline = pos.bottom() - h.font->descent();
        h.font->draw(cr, text, pos.x, baseline);
        if (h.decoration == litehtml::font_decoration_none) return;
        const double thickness = h.font->lineThickness();
        const double width = h.font->width(text);
        // Each line is a rectangle centred on y. All of them are added to the path and filled
        // once. Since y grows downward, underline sits below the baseline and strikethrough and
        // overline sit above it.
        auto line = [&](double y) { cairo_rectangle(cr, pos.x, y - thickness / 2, width, thickness); };
        if (h.decoration & litehtml::font_decoration_underline) line(baseline + h.font->underlinePosition());
        if (h.decoration & litehtml::font_decoration_linethrough) line(baseline - h.font->strikethroughPosition());
        if (h.decoration & litehtml::font_decoration_overline) line(baseline - h.font->ascent());
        cairo_fill(cr);
    });
}

// 96 pixels to 72 points: 12pt gives 16px.
int HtmlContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

void HtmlContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    cairo_t* cr = cairoOf(hdc);
    const Image* image = imageAt(marker.image, marker.baseurl);
    painting(cr, clips_, [&] { paintListMarker(cr, marker, image); });
}

// Only sources asked for with no base of their own are recorded, keyed by the raw src;
// indexImageElements later matches img elements' src attributes against these keys.
void HtmlContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    if (!src || !*src) return;
    auto url = resolve(src, baseurl);
    if (!url) return;
    if (!baseurl || !*baseurl) requestedSources_.emplace(src, url->text());   // as image elements ask
    images_.request(*url);
}

// Only http and https pictures are fetched, so any other scheme counts as broken.
bool HtmlContainer::isBrokenImage(const char* src, const char* baseurl) const {
    const auto url = src && *src ? resolve(src, baseurl) : std::nullopt;
    // An address that is none, or one never fetched, cannot come.
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return true;
    return images_.isBroken(*url);
}

// A picture not yet held reports 0×0.
void HtmlContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                   litehtml::size& sz) {
    const Image* image = src ? imageAt(src, baseurl) : nullptr;
    sz.width = image ? int(std::lround(image->size().width)) : 0;
    sz.height = image ? int(std::lround(image->size().height)) : 0;
}

void HtmlContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    cairo_t* cr = cairoOf(hdc);
    const Image* image = imageAt(bg.image, bg.baseurl.c_str());
    painting(cr, clips_, [&] { paintBackground(cr, bg, image); });
}

void HtmlContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                 const litehtml::position& draw_pos, bool) {
    cairo_t* cr = cairoOf(hdc);
    painting(cr, clips_, [&] { paintBorders(cr, borders, draw_pos); });
}

// The new base is resolved against the current one; if it fails to resolve, the old base stays.
void HtmlContainer::set_base_url(const litehtml::tchar_t* base_url) {
    if (!base_url || !*base_url) return;
    if (auto url = resolve(base_url)) base_ = std::move(url);
}

// For an href that is not an address, url stays empty; takeClickedLink hands the tap on and clears
// it.
void HtmlContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
    const std::string href = url ? url : "";
    clickedLink_ = LinkTap{href, resolve(href)};
}

// capitalize uppercases only the first UTF-8 character of the text litehtml passes. Replacing that
// first character copes with an uppercase form of a different byte length.
void HtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (text.empty() || tt == litehtml::text_transform_none) return;
    if (tt == litehtml::text_transform_capitalize) {
        const char* second = g_utf8_next_char(text.c_str());
        const size_t firstLength = size_t(second - text.c_str());
        gchar* upper = g_utf8_strup(text.c_str(), gssize(firstLength));
        text.replace(0, firstLength, upper);
        g_free(upper);
        return;
    }
    // Upper and lower case convert the whole string; glib returns a new buffer that is copied here
    // and then freed.
    gchar* changed = tt == litehtml::text_transform_uppercase ? g_utf8_strup(text.c_str(), gssize(text.size()))
                                                              : g_utf8_strdown(text.c_str(), gssize(text.size()));
    text = changed;
    g_free(changed);
}

void HtmlContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
                             bool valid_x, bool valid_y) {
    clips_.push(pos, bdr_radius, valid_x, valid_y);
}

void HtmlContainer::del_clip() { clips_.pop(); }

void HtmlContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, int(clientSize_.width), int(clientSize_.height));
}

// img elements are held weakly, so elements the document drops are skipped later.
std::shared_ptr<litehtml::element> HtmlContainer::create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                                const std::shared_ptr<litehtml::document>& document) {
    auto element = createPageElement(tag, document, *this, meters_);
    if (element && tag && std::strcmp(tag, "img") == 0) imageElements_.push_back(element);
    return element;
}

// The index is built once, at the first call; img elements created after it are not in it.
void HtmlContainer::settleImages() {
    if (!imageElementsIndexed_) indexImageElements();
    for (const auto& weak : imageElements_)
        if (auto element = weak.lock()) settleImage(*element);
}

// An element joins the index only if its src attribute is a key load_image recorded. Those asked
// for with a base, or never asked for, stay out.
void HtmlContainer::indexImageElements() {
    // Only pictures asked for can come, by the addresses they were asked for.
    for (const auto& weak : imageElements_) {
        const auto element = weak.lock();
        const char* src = element ? element->get_attr("src") : nullptr;
        const auto requested = src ? requestedSources_.find(src) : requestedSources_.end();
        if (requested != requestedSources_.end()) imageElementsByUrl_.emplace(requested->second, weak);
    }
    imageElementsIndexed_ = true;
}

// Returns none when the natural size has a zero side, since it is divided by. It also returns none
// when any element shows the picture at its own size, or when the largest box covers the natural
// size. Example: natural 800×600, one element with a width of 200 and no height, scale 2: 200
// wide, 200·600/800 = 150 high, giving 400×300, which is returned. A second element 1000 wide
// would make it 2000×1500, and the result would be none.
std::optional<image_decoders::PixelSize> HtmlContainer::shownPixels(const foundation::Url& url,
                                                                    image_decoders::PixelSize natural) const {
    if (natural.width == 0 || natural.height == 0) return std::nullopt;
    const double scale = Screen::main().scale();
    image_decoders::PixelSize largest;
    const auto [first, last] = imageElementsByUrl_.equal_range(url.text());
    for (auto it = first; it != last; ++it) {
        const auto element = it->second.lock();
        if (!element) continue;
        // Laid out before the picture came: a side the page gives has its length, the other none.
        const litehtml::position& box = element->get_position();
        const bool widthGiven = !element->get_css_width().is_predefined() && box.width > 0;
        const bool heightGiven = !element->get_css_height().is_predefined() && box.height > 0;
        if (!widthGiven && !heightGiven) return std::nullopt;   // shown at its own size
        const double width = widthGiven ? box.width : double(box.height) * natural.width / natural.height;
        const double height = heightGiven ? box.height : double(box.width) * natural.height / natural.width;
        // Capped at 65536 before the cast, so a huge box cannot overflow uint32_t.
        largest.width = std::max(largest.width, uint32_t(std::min(std::ceil(width * scale), 65536.0)));
        largest.height = std::max(largest.height, uint32_t(std::min(std::ceil(height * scale), 65536.0)));
    }
    // A width of 0 means no live element was found.
    if (largest.width == 0 || (largest.width >= natural.width && largest.height >= natural.height)) return std::nullopt;
    return largest;
}

// The viewport is the client size; the device is the main screen's bounds; colour depth and
// resolution are fixed.
void HtmlContainer::get_media_features(litehtml::media_features& media) const {
    const Rect screen = Screen::main().bounds();
    media.type = litehtml::media_type_screen;
    media.width = int(clientSize_.width);
    media.height = int(clientSize_.height);
    media.device_width = int(screen.width);
    media.device_height = int(screen.height);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

// Every page is given the same fixed language and culture.
void HtmlContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "zh-CN";
}

// pass reuses one string to NUL-terminate each piece before handing it to litehtml.
void HtmlContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                               const std::function<void(const litehtml::tchar_t*)>& on_space) {
    const std::string_view whole = text ? text : "";
    std::string piece;
    auto pass = [&piece](const std::function<void(const litehtml::tchar_t*)>& to) {
        return [&piece, &to](std::string_view part) {
            piece.assign(part);
            to(piece.c_str());
        };
    };
    // Each piece becomes a box: past the page's budget of them, the rest of its text comes in runs.
    size_t restAt = whole.size();
    // After the first refused charge, restAt holds that piece's offset and every later piece is
    // dropped. Example: for "a b c" with room for two charges, "a" and " " pass, "b" is refused,
    // restAt becomes 2, and the runs get "b c".
    auto metered = [&](const std::function<void(const litehtml::tchar_t*)>& to) {
        return [&, to = pass(to)](std::string_view part) {
            if (restAt < whole.size()) return;
            if (meters_.words.charge(1)) to(part);
            else restAt = size_t(part.data() - whole.data());
        };
    };
    // When the word budget is already spent, the whole text goes out in runs.
    if (!meters_.words.spent()) splitWords(whole, metered(on_word), metered(on_space));
    else restAt = 0;
    // The rest of the text after restAt is cut into runs of kRunColumns columns, handed over
    // without charging the meter.
    if (restAt < whole.size()) splitRuns(whole.substr(restAt), kRunColumns, pass(on_word), pass(on_space));
}

}  // namespace ui::web
