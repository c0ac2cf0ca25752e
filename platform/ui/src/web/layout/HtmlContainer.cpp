/*
 * Serves as litehtml's container: it makes fonts, measures and splits text, resolves addresses,
 * answers image sizes from the states handed to setImages, and collects the images the page asks
 * for. It draws nothing itself: each drawing callback (text, backgrounds, borders, list markers,
 * clips) is recorded into picture_ when one is set and is ignored when it is not. A plain page
 * changes how text is split and measured (runs of kRunColumns, measured word by word) and never
 * lets runs join in the picture. Image states should be set before a layout, because
 * get_image_size and isBrokenImage read them while litehtml lays the page out.
 */
#include "web/layout/HtmlContainer.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "web/layout/WebFont.h"
#include "web/layout/WordBreaks.h"

namespace ui::web {
namespace {

// What litehtml holds as a font handle: the key by which the picture finds the font again, the
// font used to measure, and the decoration bits the text is drawn with. create_font allocates it
// and delete_font frees it.
struct FontHandle {
    WebFontKey key;
    std::shared_ptr<WebFont> font;
    unsigned decoration;
};

// `h` must be a value returned by create_font that delete_font has not yet freed.
FontHandle& handle(litehtml::uint_ptr h) { return *reinterpret_cast<FontHandle*>(h); }

// Whether a text may join the next in one paint of the picture (PagePicture::addText). A plain
// page's runs stand apart already, and are never shaped whole here.
bool joins(bool plain, const FontHandle& font, std::string_view text) {
    return !plain && font.font->hasWholeAdvance(text);
}

// A plain page's text comes in runs about a third of a narrow screen's line long: few boxes, so
// that even a page too costly to lay out is laid out plainly at once.
constexpr size_t kRunColumns = 16;

// Matches on a lower-cased copy of the whole family list, so "Courier New" or "DejaVu Sans Mono"
// count as monospace; a null list counts as not monospace.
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
    // Leading and trailing whitespace is trimmed first. Then every byte up to space, every byte
    // from 0x7F up and the listed punctuation become %XX, one escape per byte, so "a b" gives
    // "a%20b" and each byte of a UTF-8 letter gets its own escape. '%' is kept, so an address
    // already escaped is not escaped twice.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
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

}  // namespace

HtmlContainer::HtmlContainer(std::optional<foundation::Url> base, bool plain) : base_(std::move(base)), plain_(plain) {}

// The map is rebuilt from scratch on each call; when two states share a URL, the later one wins.
void HtmlContainer::setImages(const std::vector<ImageState>& images) {
    images_.clear();
    for (const ImageState& image : images) images_[image.url] = image;
}

void HtmlContainer::setViewport(int width, int height, int screenWidth, int screenHeight) {
    viewWidth_ = width, viewHeight_ = height, screenWidth_ = screenWidth, screenHeight_ = screenHeight;
}

// A non-empty relativeTo (such as a style sheet's address) is resolved against base_ first, and
// the reference is then resolved against the result. If that gives no base, only an absolute
// reference resolves.
std::optional<foundation::Url> HtmlContainer::resolve(const std::string& reference, const char* relativeTo) const {
    std::optional<foundation::Url> base = base_;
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

// The pointer points into images_ and holds only until the next setImages.
const ImageState* HtmlContainer::imageAt(const std::string& src, const char* baseurl) const {
    const std::string url = imageUrl(src, baseurl);
    const auto found = url.empty() ? images_.end() : images_.find(url);
    return found == images_.end() ? nullptr : &found->second;
}

// An empty string stands for "no image", both for an empty src and for one that does not resolve.
std::string HtmlContainer::imageUrl(const std::string& src, const char* baseurl) const {
    if (src.empty()) return {};
    const auto url = resolve(src, baseurl);
    return url ? url->text() : std::string();
}

// The size is clamped to 1..kMostFontSize and the weight to 100..900 (950 becomes 900). Only
// monospace or not is kept from the face names. Litehtml owns the returned handle until
// delete_font.
litehtml::uint_ptr HtmlContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
    const int shownSize = std::clamp(size, 1, kMostFontSize);
    const WebFontKey key{isMonospace(faceName), shownSize, std::clamp(weight, 100, 900), italic == litehtml::fontStyleItalic};
    auto* h = new FontHandle{key, WebFont::get(key), decoration};
    if (fm) {
        fm->ascent = h->font->ascent();
        fm->descent = h->font->descent();
        fm->height = fm->ascent + fm->descent;
        fm->x_height = h->font->xHeight();
        // Spaces are drawn only where a line runs through them.
        fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != litehtml::font_decoration_none;
    }
    return reinterpret_cast<litehtml::uint_ptr>(h);
}

void HtmlContainer::delete_font(litehtml::uint_ptr hFont) { delete reinterpret_cast<FontHandle*>(hFont); }

int HtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    WebFont& font = *handle(hFont).font;
    // A page that is not plain is shaped whole, and so is a null text, which measures as empty.
    if (!plain_ || !text) return font.width(text ? text : "");
    // A plain page's runs are each a text of their own: measured by the words and spaces they
    // join, each shaped once for the page, never shaped whole, so that laying a page out plainly
    // costs about as its words do.
    int width = 0;
    splitWords(
        text, [&](std::string_view word) { width += font.width(word); }, [&](std::string_view space) { width += font.width(space); });
    return width;
}

void HtmlContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position& pos) {
    if (!picture_ || !text) return;
    const FontHandle& h = handle(hFont);
    // A word of a hundred thousand letters is one box, drawn a piece at a time: the main thread
    // shapes only the pieces in sight, each at the place its letters before it take.
    std::string_view rest = text;
    litehtml::position piece = pos;
    // Each cut lands at most kMostTextBytes in and backs up over UTF-8 continuation bytes
    // (10xxxxxx), so no character is split. If it backs up to 0, the splitting stops and the rest
    // goes as a single piece.
    while (rest.size() > PagePicture::kMostTextBytes) {
        size_t cut = PagePicture::kMostTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
        if (cut == 0) break;
        const std::string_view part = rest.substr(0, cut);
        piece.width = text_width(std::string(part).c_str(), hFont);
        picture_->addText(h.key, h.decoration, part, color, piece, joins(plain_, h, part));
        piece.x += piece.width;
        rest.remove_prefix(cut);
    }
    // The last piece gets what is left of the box. For pos.x 10 and width 100, with earlier pieces
    // measuring 120, piece.x is 130 and the width is floored to 0 instead of -20, counted in 64
    // bits so the sum cannot overflow.
    piece.width = int(std::max<int64_t>(0, int64_t(pos.x) + pos.width - piece.x));
    picture_->addText(h.key, h.decoration, rest, color, piece, joins(plain_, h, rest));
}

// 96 pixels to 72 points, rounded: 12pt gives 16px.
int HtmlContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

void HtmlContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
    if (picture_) picture_->addListMarker(marker.marker_type, marker.color, marker.pos, imageUrl(marker.image, marker.baseurl));
}

// Only http and https images are asked for. A request without baseurl (the way image elements ask)
// also records the src as written, keeping the first mapping, so imageBoxes can find it again.
// requestedSet_ keeps requested_ free of duplicates and in first-request order.
void HtmlContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    if (!src || !*src) return;
    auto url = resolve(src, baseurl);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return;
    if (!baseurl || !*baseurl) requestedSources_.emplace(src, url->text());   // as image elements ask
    if (requestedSet_.insert(url->text()).second) requested_.push_back(url->text());
}

// An image with no entry yet in images_ is not broken, since it may still come; only an explicit
// Broken state counts, besides addresses that cannot be fetched.
bool HtmlContainer::isBrokenImage(const char* src, const char* baseurl) const {
    const auto url = src && *src ? resolve(src, baseurl) : std::nullopt;
    // An address that is none, or one never fetched, cannot come.
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return true;
    const auto found = images_.find(url->text());
    return found != images_.end() && found->second.kind == ImageState::Broken;
}

void HtmlContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                   litehtml::size& sz) {
    // The image is 0 by 0 until it has arrived, so layout gives it its size only once it comes.
    const ImageState* image = src ? imageAt(src, baseurl) : nullptr;
    const bool arrived = image && image->kind == ImageState::Arrived;
    sz.width = arrived ? image->width : 0;
    sz.height = arrived ? image->height : 0;
}

void HtmlContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    if (picture_) picture_->addBackground(bg, imageUrl(bg.image, bg.baseurl.c_str()));
}

void HtmlContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                 const litehtml::position& draw_pos, bool) {
    if (picture_) picture_->addBorders(borders, draw_pos);
}

// Resolved against the current base; an address that does not resolve leaves the base as it was.
void HtmlContainer::set_base_url(const litehtml::tchar_t* base_url) {
    if (!base_url || !*base_url) return;
    if (auto url = resolve(base_url)) base_ = std::move(url);
}

void HtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (text.empty() || tt == litehtml::text_transform_none) return;
    // Only the first UTF-8 character of the given text is upper-cased; upper-casing can change its
    // byte length, which replace allows for.
    if (tt == litehtml::text_transform_capitalize) {
        const char* second = g_utf8_next_char(text.c_str());
        const size_t firstLength = size_t(second - text.c_str());
        gchar* upper = g_utf8_strup(text.c_str(), gssize(firstLength));
        text.replace(0, firstLength, upper);
        g_free(upper);
        return;
    }
    // Any transform other than capitalize and uppercase lowercases the whole text. GLib returns a
    // new buffer, which is freed once it has been copied into `text`.
    gchar* changed = tt == litehtml::text_transform_uppercase ? g_utf8_strup(text.c_str(), gssize(text.size()))
                                                              : g_utf8_strdown(text.c_str(), gssize(text.size()));
    text = changed;
    g_free(changed);
}

void HtmlContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
                             bool valid_x, bool valid_y) {
    if (picture_) picture_->pushClip(pos, bdr_radius, valid_x, valid_y);
}

void HtmlContainer::del_clip() {
    if (picture_) picture_->popClip();
}

// The client rect is the view size last given to setViewport.
void HtmlContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, viewWidth_, viewHeight_);
}

std::shared_ptr<litehtml::element> HtmlContainer::create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                                const std::shared_ptr<litehtml::document>& document) {
    auto element = createPageElement(tag, document, *this);
    // Image elements are kept weakly, so elements the document drops are skipped by settleImages
    // and imageBoxes.
    if (element && tag && std::strcmp(tag, "img") == 0) imageElements_.push_back(element);
    return element;
}

void HtmlContainer::settleImages() {
    for (const auto& weak : imageElements_)
        if (auto element = weak.lock()) settleImage(*element);
}

// A box is found only through requestedSources_, by the src exactly as written, and takes its x
// and y from the placement and its size from the position. The two flags are true only when the
// CSS size is not predefined and the laid-out side is above zero.
std::vector<LaidOutPage::ImageBox> HtmlContainer::imageBoxes() const {
    std::vector<LaidOutPage::ImageBox> boxes;
    for (const auto& weak : imageElements_) {
        const auto element = weak.lock();
        const char* src = element ? element->get_attr("src") : nullptr;
        // Only pictures asked for can come, by the addresses they were asked for.
        const auto requested = src ? requestedSources_.find(src) : requestedSources_.end();
        if (requested == requestedSources_.end()) continue;
        const litehtml::position& box = element->get_position();
        const litehtml::position placed = element->get_placement();
        boxes.push_back({requested->second, placed.x, placed.y, box.width, box.height,
                         !element->get_css_width().is_predefined() && box.width > 0,
                         !element->get_css_height().is_predefined() && box.height > 0});
    }
    return boxes;
}

// Fixed screen values: 8-bit colour, 256 colours in a palette, 96 dpi; the sizes come from
// setViewport.
void HtmlContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = viewWidth_;
    media.height = viewHeight_;
    media.device_width = screenWidth_;
    media.device_height = screenHeight_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

// Every page gets the same language and culture, whatever it declares.
void HtmlContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "zh-CN";
}

void HtmlContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                               const std::function<void(const litehtml::tchar_t*)>& on_space) {
    // litehtml's callbacks take C strings, so each part is copied into one reused buffer. The
    // pointer they get holds only for the length of that call.
    std::string piece;
    auto pass = [&piece](const std::function<void(const litehtml::tchar_t*)>& to) {
        return [&piece, &to](std::string_view part) {
            piece.assign(part);
            to(piece.c_str());
        };
    };
    const std::string_view whole = text ? text : "";
    // A plain page is cut into runs of about kRunColumns columns rather than words, which keeps
    // its boxes few.
    if (plain_) splitRuns(whole, kRunColumns, pass(on_word), pass(on_space));
    else splitWords(whole, pass(on_word), pass(on_space));
}

}  // namespace ui::web
