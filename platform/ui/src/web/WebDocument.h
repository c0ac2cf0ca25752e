// One page as the web view shows it: laid out in the layout process (LayoutProcess.h), drawn from
// the picture that comes back, its pictures fetched and decoded here, clicked at a point. A page
// that costs the layout process more than its budget (LayoutBudget.h) is laid out again as plain
// lines of its text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <foundation/Url.h>

#include "ui/Geometry.h"
#include "ui/WebLoader.h"
#include "web/layout/LayoutMessages.h"
#include "web/layout/PageBounds.h"
#include "web/LayoutProcess.h"
#include "web/PageDrawing.h"
#include "web/WebImages.h"

namespace ui::web {

// Main thread only. Nothing in a page runs: litehtml has no script engine, and event attributes
// stay plain attributes.
class WebDocument final : private WebImages::Page {
public:
    // What of a page is read, and so kept and sent to the layout process: the rest is cut off
    // before anything else is done with it.
    static constexpr size_t kMostBytesRead = PageBounds{}.mostBytes + 4;

    // `html` is UTF-8 (bad bytes are replaced, NUL bytes end nothing; a page past the bounds of
    // PageBounds.h is cut down first). Pictures start coming through `loader` once the first
    // layout says which the page shows; `imagesChanged` runs when pictures came whose sizes the
    // page wants a new layout for, `picturesChanged` when pictures were decoded or given back, and
    // the page wants drawing anew (redraw()). `laidOut` runs after each layout that came back, and
    // after each drawing anew, with false when the page could not be laid out at all (no layout
    // process would start).
    WebDocument(std::string html, std::optional<foundation::Url> base, std::shared_ptr<WebLoader> loader,
                std::function<void()> imagesChanged, std::function<void()> picturesChanged,
                std::function<void(bool)> laidOut);
    ~WebDocument() override;
    WebDocument(const WebDocument&) = delete;
    WebDocument& operator=(const WebDocument&) = delete;

    // Asks for the page laid out for `viewport`. Asked while a layout is under way, the latest
    // size asked for is laid out once it came back.
    void layout(Size viewport);
    // Draws the latest layout anew with the pictures the page holds now.
    void redraw();
    // True from the first layout that came back (what is drawn and clicked is the latest).
    bool isLaidOut() const { return page_.has_value(); }
    bool isLayingOut() const { return process_ && process_->isBusy(); }
    // True once the page is shown as plain lines of its text: laid out as it is, it cost too much,
    // its process stopped answering or sent what is no page.
    bool isPlain() const { return plain_; }
    int height() const { return page_ ? page_->height : 0; }
    // True while an image of the page is still being fetched or decoded (or waits for a layout to
    // be), or not asked for yet.
    bool isLoadingImages() const { return images_.isLoading() || (page_ && asked_ < page_->images.size()); }
    // The colour the page's canvas is painted (the root's background, or the body's), which
    // fills the view around and below the page; none when the page sets none.
    std::optional<litehtml::web_color> canvasColor() const { return page_ ? page_->canvas : std::nullopt; }
    // The page as it is drawn, from its latest layout; null before the first.
    std::shared_ptr<const PageDrawing> drawing() const { return drawing_; }
    // The part of the page in sight (page coordinates): its pictures are fetched first. Until told,
    // the first screen of the page.
    void showing(const Rect& area);
    // Whether the page is shown in front (on the key window's top screen): its pictures are
    // fetched before those of pages behind.
    void setInFront(bool inFront) { images_.setInFront(inFront); }
    // A click at a point of the page; the link it followed, if any.
    std::optional<LinkTap> click(Point point) const;

private:
    void send();
    void arrived(LayoutProcess::Outcome outcome, LaidOutPage page);
    // Asks for the page's pictures not asked for yet, in its order, a slice a turn: a page of
    // thousands of pictures holds the main thread for them no longer than a frame may.
    void askForPictures();
    // Hands what the last layout left to a later turn of the loop to free.
    void letGoOfLayoutBefore();
    static constexpr size_t kPicturesAskedATurn = 1000;
    // Brings states_ up to the pictures whose size came, or that broke, since it was last.
    void updateImageStates();
    // Tells the fetches not started yet which pictures are in sight of `area` now.
    void moveInLine(const Rect& area);
    // The pictures of the page in sight of `area`: those of the image elements it overlaps, and
    // those the page asks for without an element (backgrounds), which may lie anywhere.
    std::unordered_set<std::string> picturesInSight(const Rect& area);
    // The part of the page in sight: until told, its first screen.
    Rect sight() const { return shown_.value_or(Rect{0, 0, sent_.width, sent_.height}); }
    // The image elements of the latest layout by their pictures' addresses, and by their tops:
    // each made at its first look after a layout.
    const std::unordered_multimap<std::string_view, const LaidOutPage::ImageBox*>& boxesByAddress() const;
    const std::vector<const LaidOutPage::ImageBox*>& boxesByTop() const;

    // How the page's image elements show their pictures (WebImages::Page): at the size in pixels
    // (on the main screen) of the largest element showing it, when smaller than its own.
    WebImages::Shown shown(const foundation::Url& url, image_decoders::PixelSize natural, bool laidOutAtSize) const override;
    double screensFromSight(const std::string& url) const override;
    void forEachPictureNearSight(double screens, const std::function<void(const std::string& url)>& each) const override;
    void sizesChanged() override;
    void picturesChanged() override;

    // Shared with the requests that carry it to the layout process, never copied for them.
    const std::shared_ptr<const std::string> html_;
    const std::optional<foundation::Url> base_;
    const uint64_t id_;
    std::function<void()> imagesChanged_, picturesChanged_;
    std::function<void(bool)> laidOut_;
    uint64_t sentSizes_ = 0;   // the pictures' sizes known when the layout under way was asked for
    WebImages images_;
    std::unique_ptr<LayoutProcess> process_;
    std::optional<Size> wanted_;   // asked for, not sent yet
    Size sent_;
    bool plain_ = false;
    bool retried_ = false;   // with a new process, after one failed before it had the page
    std::optional<LaidOutPage> page_;   // its picture handed to drawing_
    mutable std::unordered_multimap<std::string_view, const LaidOutPage::ImageBox*> boxesByAddress_;
    mutable std::vector<const LaidOutPage::ImageBox*> boxesByTop_;
    mutable int tallestBox_ = 0;   // of boxesByTop_
    std::optional<Rect> shown_;
    std::unordered_set<std::string> inSight_;   // pictures asked for as in sight
    size_t asked_ = 0;   // of the page's pictures, asked for
    // The page's pictures without an image element, for the numbers of pictures and elements the
    // page has (the same in each layout of it).
    std::vector<std::string> unboxed_;
    std::pair<size_t, size_t> unboxedFor_{0, 0};
    // The page's pictures as the layout process is told of them, kept from one layout to the next
    // and brought up to date with those that changed since: a page of thousands of pictures costs
    // a layout what changed.
    std::vector<ImageState> states_;
    std::unordered_map<std::string_view, size_t> stateAt_;   // by address, into states_
    size_t statesChanged_ = 0;   // of the pictures' changesForLayout(), taken into states_
    std::shared_ptr<const PageDrawing> drawing_;
    // Replies check it: one that outlives the page does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::web
