// What litehtml asks of its host while it parses, lays out and draws a page:
// fonts and text through Pango, painting through Cairo, images through the
// page's loader, addresses resolved against the page's base, and the link a
// click landed on.
#pragma once

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <foundation/Url.h>

#include "ui/Geometry.h"
#include "web/MeteredElement.h"
#include "web/PresentationalElements.h"
#include "web/WebImages.h"
#include "web/WebPainting.h"

namespace ui::web {

// A click on a link: the address as the page wrote it, and resolved (none when
// it is not an address).
struct LinkTap {
    std::string href;
    std::optional<foundation::Url> url;
};

// Main thread only; lives as long as the document it serves (hdc is a cairo_t*).
class HtmlContainer final : public litehtml::document_container, public ImageSource {
public:
    HtmlContainer(std::optional<foundation::Url> base, std::shared_ptr<WebLoader> loader,
                  std::function<void()> imageArrived);

    void setClientSize(Size size) { clientSize_ = size; }
    // What litehtml spends on the page, as its elements and text meter it.
    PageMeters& meters() { return meters_; }
    bool isLoadingImages() const { return images_.isLoading(); }
    // The last link a click followed, and forgets it.
    std::optional<LinkTap> takeClickedLink() { return std::exchange(clickedLink_, std::nullopt); }
    // `reference` against the page's base (and `relativeTo`, when given, first).
    std::optional<foundation::Url> resolve(const std::string& reference, const char* relativeTo = nullptr) const;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base_url) override;
    // Stylesheets of other files are not fetched: a page styles itself inline.
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>& document) override;
    // Before each layout: the image elements take the room their pictures now call for.
    void settleImages();
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

    bool isBrokenImage(const char* src, const char* baseurl) const override;

private:
    const Image* imageAt(const std::string& src, const char* baseurl) const;
    // Once the page is whole, at its first layout.
    void indexImageElements();
    // The size in pixels (on the main screen) at which the page's image elements show the
    // picture at `url`, when they all give it a size and it is smaller than its own.
    std::optional<image_decoders::PixelSize> shownPixels(const foundation::Url& url,
                                                         image_decoders::PixelSize natural) const;

    std::optional<foundation::Url> base_;
    PageMeters meters_;
    WebImages images_;
    ClipStack clips_;
    Size clientSize_;
    std::optional<LinkTap> clickedLink_;
    std::vector<std::weak_ptr<litehtml::element>> imageElements_;
    // The same, by the address of their picture.
    std::multimap<std::string, std::weak_ptr<litehtml::element>> imageElementsByUrl_;
    // The addresses asked for with no base of their own (as image elements ask), resolved.
    std::map<std::string, std::string> requestedSources_;
    bool imageElementsIndexed_ = false;
};

}  // namespace ui::web
