/*
 * Turns layout requests, let-go notices and laid-out pages into bytes and back, each led by its
 * own mark so that bytes of one kind are never read as another. A request is written as a head
 * whose last field is the page's length, so the page's bytes can be sent after it as they lie and
 * still read back as one text. A laid-out page is read by PageDecoder in stages (head, paints,
 * links, link areas, images, image boxes), a bounded number of items per decodeSome call, keeping
 * its place in between. Any failed read ends decoding, and take then gives nothing.
 */
#include "web/layout/LayoutMessages.h"

#include <algorithm>

#include "web/layout/Wire.h"
#include "web/layout/WireShapes.h"

namespace ui::web {
namespace {

// The first bytes of each message, so that a reply is never read as something else.
constexpr uint32_t kRequestMark = 0x514C5257;   // "WRLQ"
constexpr uint32_t kPageMark = 0x504C5257;      // "WRLP"
constexpr uint32_t kLetGoMark = 0x474C5257;     // "WRLG"

}  // namespace

std::string encodeHead(const LayoutRequest& r) {
    WireWriter out;
    out.put(kRequestMark);
    out.put(r.page);
    out.put(r.plain);
    out.put(r.base);
    // Written as 32-bit values in this order; decodeRequest reads them back in the same order.
    for (int value : {r.width, r.height, r.screenWidth, r.screenHeight}) out.put(int32_t(value));
    out.put(r.cpuMilliseconds);
    out.count(r.images.size());
    for (const ImageState& image : r.images) {
        out.put(image.url);
        out.put(uint8_t(image.kind));
        out.put(int32_t(image.width));
        out.put(int32_t(image.height));
    }
    // Only the length is written here; encode appends the page itself, so the two together read
    // back as one text.
    out.put(uint32_t(r.html->size()));   // the page's bytes follow
    return out.take();
}

std::string encode(const LayoutRequest& r) { return encodeHead(r) + *r.html; }

std::optional<LayoutRequest> decodeRequest(std::string_view bytes) {
    WireReader in(bytes);
    LayoutRequest r;
    if (in.get<uint32_t>() != kRequestMark) return std::nullopt;
    r.page = in.get<uint64_t>();
    r.plain = in.getBool();
    r.base = in.getText();
    for (int* value : {&r.width, &r.height, &r.screenWidth, &r.screenHeight}) *value = in.get<int32_t>();
    // A zero would make LayoutDeadline::set(0) disarm the timer, leaving the layout unbounded, so
    // at least one millisecond is kept.
    r.cpuMilliseconds = std::max<uint32_t>(1, in.get<uint32_t>());
    // Each image takes at least 13 bytes (a text's 4-byte length, 1 for its kind, 8 for its size),
    // so a count the remaining bytes cannot hold fails before anything is reserved.
    const size_t images = in.count(4 + 1 + 8);
    r.images.reserve(images);
    for (size_t i = 0; i < images && in.ok(); ++i) {
        ImageState image;
        image.url = in.getText();
        const auto kind = in.get<uint8_t>();
        // The request is still filled in, but the failed reader makes it return none.
        if (kind > ImageState::Broken) in.fail();
        image.kind = ImageState::Kind(kind);
        image.width = in.get<int32_t>();
        image.height = in.get<int32_t>();
        r.images.push_back(std::move(image));
    }
    r.html = std::make_shared<const std::string>(in.getText());
    // Bytes left over mean the message is not a request.
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    return r;
}

std::string encodeLetGo() {
    WireWriter out;
    out.put(kLetGoMark);
    return out.take();
}

bool isLetGo(std::string_view bytes) {
    WireReader in(bytes);
    // The mark and nothing after it: a request also starts with four bytes, but a different mark.
    return in.get<uint32_t>() == kLetGoMark && in.atEnd();
}

std::string encode(const LaidOutPage& page) {
    WireWriter out;
    out.put(kPageMark);
    out.put(int32_t(page.height));
    out.put(page.canvas.has_value());
    // The canvas follows only when its flag is set.
    if (page.canvas) put(out, *page.canvas);
    page.picture.write(out);
    out.count(page.links.size());
    for (const LinkTap& link : page.links) {
        out.put(link.href);
        // An empty text stands for no resolved address; the reader turns it back into none.
        out.put(link.url ? link.url->text() : std::string());
    }
    out.count(page.linkAreas.size());
    for (const LaidOutPage::LinkArea& area : page.linkAreas) {
        put(out, area.box);
        out.put(area.link);
    }
    out.count(page.images.size());
    for (const std::string& url : page.images) out.put(url);
    out.count(page.imageBoxes.size());
    for (const LaidOutPage::ImageBox& box : page.imageBoxes) {
        out.put(box.url);
        out.put(int32_t(box.x));
        out.put(int32_t(box.y));
        out.put(int32_t(box.width));
        out.put(int32_t(box.height));
        out.put(box.widthGiven);
        out.put(box.heightGiven);
    }
    return out.take();
}

PageDecoder::PageDecoder(std::string bytes) : bytes_(std::move(bytes)), in_(bytes_) {}

// The head is read on the first call whatever `items` is. For paints, the first readPaints call
// reads none and gives the count left, so the difference counts what was read: with 500 left and
// 200 items, before is 500, left 300, and items drops to 0. A finished stage moves on in the same
// call while items remain.
bool PageDecoder::decodeSome(size_t items) {
    if (stage_ == Stage::Head) readHead();
    while (in_.ok() && stage_ != Stage::Done && items > 0) {
        if (stage_ == Stage::Paints) {
            const size_t before = page_.picture.readPaints(in_, 0);
            const size_t left = page_.picture.readPaints(in_, items);
            items -= before - left;
            if (left == 0) stage_ = Stage::Links;
        } else if (readList(items) == 0) {
            stage_ = Stage(int(stage_) + 1);
            counted_ = false;
        }
    }
    // A page whose last list is read with bytes left over is not one page.
    if (stage_ == Stage::Done && !in_.atEnd()) in_.fail();
    // Failure ends decoding, so callers looping on decodeSome stop, and take gives none.
    if (!in_.ok()) stage_ = Stage::Done;
    return stage_ == Stage::Done;
}

std::optional<LaidOutPage> PageDecoder::take() {
    if (stage_ != Stage::Done || !in_.ok()) return std::nullopt;
    return std::move(page_);
}

void PageDecoder::readHead() {
    if (in_.get<uint32_t>() != kPageMark) in_.fail();
    page_.height = in_.get<int32_t>();
    // A negative height fails.
    if (page_.height < 0) in_.fail();
    if (in_.getBool()) {
        litehtml::web_color canvas;
        get(in_, canvas);
        page_.canvas = canvas;
    }
    page_.picture.readHead(in_);
    stage_ = Stage::Paints;
}

// `items` is shared with decodeSome, so the budget spans stages; on failure 0 is returned so the
// caller moves on.
size_t PageDecoder::readList(size_t& items) {
    if (!counted_) {
        // The least bytes an item of each list takes, so that a count the bytes cannot hold fails
        // before anything is reserved for it.
        switch (stage_) {
            // At least 8 bytes a link: the lengths of its two texts.
            case Stage::Links: left_ = in_.count(8), page_.links.reserve(left_); break;
            case Stage::LinkAreas: left_ = in_.count(16 + 4), page_.linkAreas.reserve(left_); break;
            case Stage::Images: left_ = in_.count(4), page_.images.reserve(left_); break;
            // A text's length, four 32-bit sides and places, and two flags.
            case Stage::ImageBoxes: left_ = in_.count(4 + 16 + 2), page_.imageBoxes.reserve(left_); break;
            default: in_.fail();
        }
        counted_ = true;
    }
    for (; left_ > 0 && items > 0 && in_.ok(); --left_, --items) readItem();
    return in_.ok() ? left_ : 0;
}

void PageDecoder::readItem() {
    switch (stage_) {
        case Stage::Links: {
            LinkTap link{std::string(in_.getText()), std::nullopt};
            const std::string_view url = in_.getText();
            if (!url.empty()) link.url = foundation::Url::parse(url);
            page_.links.push_back(std::move(link));
            break;
        }
        case Stage::LinkAreas: {
            LaidOutPage::LinkArea area;
            get(in_, area.box);
            area.link = in_.get<uint32_t>();
            // Links are read before their areas, so an index past them can be caught here.
            if (area.link >= page_.links.size()) in_.fail();
            page_.linkAreas.push_back(area);
            break;
        }
        case Stage::Images: page_.images.emplace_back(in_.getText()); break;
        case Stage::ImageBoxes: {
            LaidOutPage::ImageBox box;
            box.url = in_.getText();
            box.x = in_.get<int32_t>();
            box.y = in_.get<int32_t>();
            box.width = in_.get<int32_t>();
            box.height = in_.get<int32_t>();
            box.widthGiven = in_.getBool();
            box.heightGiven = in_.getBool();
            page_.imageBoxes.push_back(std::move(box));
            break;
        }
        default: in_.fail();
    }
}

std::optional<LaidOutPage> decodePage(std::string_view bytes) {
    PageDecoder decoder{std::string(bytes)};
    // With no limit on items, a single call normally reads the whole page.
    while (!decoder.decodeSome(SIZE_MAX)) {
    }
    return decoder.take();
}

}  // namespace ui::web
