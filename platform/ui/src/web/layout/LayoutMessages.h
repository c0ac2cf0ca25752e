// What the web view asks of its layout process and what comes back: a page with the width to lay
// it out at, what has become of its pictures and the processor time it may take; the page laid
// out, as its picture, its links and the pictures it asks for. Both cross the process boundary as
// bytes (Wire.h). An idle process is also told to let go of the page it holds.
#pragma once

#include <litehtml/litehtml.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <foundation/Url.h>

#include "web/layout/PagePicture.h"
#include "web/layout/Wire.h"

namespace ui::web {

struct ImageState {
    enum Kind : uint8_t { Pending, Arrived, Broken };
    std::string url;
    Kind kind = Pending;
    int width = 0, height = 0;   // in pixels of the page, once it arrived
};

struct LayoutRequest {
    // Names the page: a layout of the same page again (its pictures came, its width changed)
    // reuses what the process made of it, when it still holds it.
    uint64_t page = 0;
    // The page as it came (shared with the web view's page, never copied to be sent); laid out
    // as plain lines of its text when `plain` is set.
    std::shared_ptr<const std::string> html = std::make_shared<const std::string>();
    bool plain = false;
    std::string base;            // the address the page's own resolve against; empty for none
    int width = 0, height = 0;   // of the view, in pixels of the page
    int screenWidth = 0, screenHeight = 0;
    // The processor time the layout may take (LayoutBudget.h); at least a millisecond.
    uint32_t cpuMilliseconds = 1;
    std::vector<ImageState> images;   // those the page asked for in an earlier layout
};

// A click on a link: the address as the page wrote it, and resolved (none when it is not one).
struct LinkTap {
    std::string href;
    std::optional<foundation::Url> url;
};

struct LaidOutPage {
    // Where a link takes a click: a box of what its anchor holds, drawn at that place.
    struct LinkArea {
        litehtml::position box;
        uint32_t link;   // into links
    };
    // How an image element shows the picture at `url` (laid out before it came: a side the page
    // gives has its length, the other none).
    struct ImageBox {
        std::string url;
        int x = 0, y = 0;   // where the box lies on the page
        int width = 0, height = 0;
        bool widthGiven = false, heightGiven = false;
    };

    int height = 0;
    // The colour the page's canvas is painted (the root's background, or the body's).
    std::optional<litehtml::web_color> canvas;
    PagePicture picture;
    std::vector<LinkTap> links;
    std::vector<LinkArea> linkAreas;   // later ones over earlier ones
    std::vector<std::string> images;   // every picture the page asks for, resolved, in order
    std::vector<ImageBox> imageBoxes;
};

// A request is its head, then the page's bytes: they are sent as they lie, a slice at a time.
std::string encodeHead(const LayoutRequest& request);
std::string encode(const LayoutRequest& request);
std::optional<LayoutRequest> decodeRequest(std::string_view bytes);
// Tells an idle process to let go of the page it holds; it answers nothing.
std::string encodeLetGo();
bool isLetGo(std::string_view bytes);
std::string encode(const LaidOutPage& page);

// Reads a laid-out page a slice at a time: a long page's picture, links and pictures are read over
// several turns of the main loop, none of them long.
class PageDecoder {
public:
    explicit PageDecoder(std::string bytes);
    PageDecoder(const PageDecoder&) = delete;
    PageDecoder& operator=(const PageDecoder&) = delete;

    // Reads up to `items` more of the picture's paints, the links, their areas and the pictures
    // (and what comes before them); true once the whole page is read, or found not to be one.
    bool decodeSome(size_t items);
    // The page, once read, when the bytes held one whole.
    std::optional<LaidOutPage> take();

private:
    enum class Stage { Head, Paints, Links, LinkAreas, Images, ImageBoxes, Done };
    void readHead();
    // Reads up to `items` of the list the stage reads (its count first); the items still to read.
    size_t readList(size_t& items);
    void readItem();

    const std::string bytes_;
    WireReader in_;
    LaidOutPage page_;
    Stage stage_ = Stage::Head;
    size_t left_ = 0;           // of the list being read
    bool counted_ = false;      // its count was read
};

// None when the bytes are not one whole page.
std::optional<LaidOutPage> decodePage(std::string_view bytes);

}  // namespace ui::web
