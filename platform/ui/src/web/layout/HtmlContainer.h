// What litehtml asks of its host while it parses, lays out and draws a page in the layout
// process: fonts and text measured through Pango, painting recorded into the page's picture,
// pictures by what the web view says has become of them, addresses resolved against the page's
// base, and the pictures and links the page holds.
#pragma once

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <foundation/Url.h>

#include "web/layout/LayoutMessages.h"
#include "web/layout/PagePicture.h"
#include "web/layout/PresentationalElements.h"

namespace ui::web {

// Lives as long as the document it serves; its thread is the one that made it.
class HtmlContainer final : public litehtml::document_container, public ImageSource {
public:
    // `plain`: the page is laid out as plain lines, its text in runs of a few words.
    HtmlContainer(std::optional<foundation::Url> base, bool plain);

    // What has become of the pictures (by their resolved address) and the size of the view.
    void setImages(const std::vector<ImageState>& images);
    void setViewport(int width, int height, int screenWidth, int screenHeight);
    // Before each layout: the image elements take the room their pictures now call for.
    void settleImages();
    // Where painting goes while litehtml draws the page; null when it does not draw.
    void recordInto(PagePicture* picture) { picture_ = picture; }

    // Every picture the page asked for, resolved, in the order it asked.
    const std::vector<std::string>& requestedImages() const { return requested_; }
    // How the page's image elements show their pictures, as laid out.
    std::vector<LaidOutPage::ImageBox> imageBoxes() const;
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
    // Links are followed by the web view, from the areas the layout reports.
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>& document) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

    bool isBrokenImage(const char* src, const char* baseurl) const override;

private:
    // The state of the picture at `src`, when the page may show one there.
    const ImageState* imageAt(const std::string& src, const char* baseurl) const;
    // The resolved address of a picture the page paints, or "" when it names none.
    std::string imageUrl(const std::string& src, const char* baseurl) const;

    std::optional<foundation::Url> base_;
    const bool plain_;
    std::map<std::string, ImageState> images_;
    std::vector<std::string> requested_;
    std::set<std::string> requestedSet_;
    // The addresses image elements asked for with no base of their own, resolved.
    std::map<std::string, std::string> requestedSources_;
    std::vector<std::weak_ptr<litehtml::element>> imageElements_;
    PagePicture* picture_ = nullptr;
    int viewWidth_ = 0, viewHeight_ = 0, screenWidth_ = 0, screenHeight_ = 0;
};

}  // namespace ui::web
