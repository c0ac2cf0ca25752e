#include "web/WebDocument.h"

#include <foundation/Log.h>

#include <algorithm>
#include <cmath>

#include "ui/Screen.h"
#include "web/layout/LayoutBudget.h"

namespace ui::web {
namespace {

uint64_t nextPageId() {
    static uint64_t id = 0;
    return ++id;
}

// Only what is read of a page is kept, and crosses to the layout process.
std::shared_ptr<const std::string> readPart(std::string html) {
    if (html.size() > WebDocument::kMostBytesRead) {
        html.resize(WebDocument::kMostBytesRead);
        html.shrink_to_fit();
    }
    return std::make_shared<const std::string>(std::move(html));
}

}  // namespace

WebDocument::WebDocument(std::string html, std::optional<foundation::Url> base,
                         std::shared_ptr<WebLoader> loader, std::function<void()> imagesChanged,
                         std::function<void()> picturesChanged, std::function<void(bool)> laidOut)
    : html_(readPart(std::move(html))),
      base_(std::move(base)),
      id_(nextPageId()),
      imagesChanged_(std::move(imagesChanged)),
      picturesChanged_(std::move(picturesChanged)),
      laidOut_(std::move(laidOut)),
      images_(std::move(loader), this) {}

WebDocument::~WebDocument() {
    // An idle process is kept for the next page; one still laying this page out is ended.
    LayoutProcess::giveBack(std::move(process_));
}

void WebDocument::layout(Size viewport) {
    wanted_ = viewport;
    if (!isLayingOut()) send();
}

void WebDocument::send() {
    if (!wanted_) return;
    sent_ = *wanted_;
    wanted_.reset();
    if (!process_ || process_->hasEnded()) process_ = LayoutProcess::take();
    if (!process_) return arrived(LayoutProcess::Outcome::Failed, {});
    const Rect screen = Screen::main().bounds();
    LayoutRequest request;
    request.page = id_;
    request.html = html_;
    request.plain = plain_;
    request.base = base_ ? base_->text() : std::string();
    request.width = std::max(1, int(sent_.width));
    request.height = int(sent_.height);
    request.screenWidth = int(screen.width);
    request.screenHeight = int(screen.height);
    // A plain layout is bounded by this build's budget whatever pages are given: it is the page's
    // last way to be shown.
    const LayoutBudget budget = plain_ ? LayoutBudget::forThisBuild() : layoutBudget();
    request.cpuMilliseconds = uint32_t(std::clamp(budget.secondsFor(html_->size()) * 1e3, 1.0, 3600e3));
    request.images = imageStates();
    sentSizes_ = images_.sizesKnown();
    std::weak_ptr<bool> alive = alive_;
    process_->layOut(request, [this, alive](LayoutProcess::Outcome outcome, LaidOutPage page) {
        if (alive.lock()) arrived(outcome, std::move(page));
    });
}

void WebDocument::arrived(LayoutProcess::Outcome outcome, LaidOutPage page) {
    using Outcome = LayoutProcess::Outcome;
    if (outcome != Outcome::LaidOut) {
        process_.reset();
        wanted_ = wanted_.value_or(sent_);
        if (outcome != Outcome::Failed && !plain_) {
            foundation::log::info("web view: ", base_ ? base_->text() : std::string("a page"),
                                  " is shown as plain lines: ", LayoutProcess::reason(outcome));
            plain_ = true;
            return send();
        }
        if (outcome == Outcome::Failed && !retried_) {
            retried_ = true;
            return send();
        }
        foundation::log::error("web view: ", base_ ? base_->text() : std::string("a page"), " could not be laid out: ",
                               LayoutProcess::reason(outcome));
        wanted_.reset();
        if (laidOut_) laidOut_(false);
        return;
    }
    page_ = std::move(page);
    boxes_.clear();
    for (const LaidOutPage::ImageBox& box : page_->imageBoxes) {
        auto [it, added] = boxes_.try_emplace(box.url, PictureBoxes{box.y, box.y + box.height, {}});
        it->second.top = std::min(it->second.top, box.y);
        it->second.bottom = std::max(it->second.bottom, box.y + box.height);
        it->second.boxes.push_back(&box);
    }
    drawing_ = std::make_shared<const PageDrawing>(std::make_shared<const PagePicture>(std::move(page_->picture)),
                                                   page_->images,
                                                   [this](const foundation::Url& url) { return images_.find(url); });
    inSight_ = picturesInSight(sight());
    for (const std::string& text : page_->images)
        if (auto url = foundation::Url::parse(text)) images_.request(*url, inSight_.contains(text));
    // Pictures whose sizes this layout knew are decoded at the size it shows them.
    images_.laidOut(sentSizes_);
    if (wanted_) send();
    // Last: the view may let go of the page with what it is told.
    if (laidOut_) laidOut_(true);
}

std::vector<ImageState> WebDocument::imageStates() const {
    std::vector<ImageState> states;
    if (!page_) return states;
    for (const std::string& text : page_->images) {
        const auto url = foundation::Url::parse(text);
        if (!url) continue;
        ImageState state{text};
        // A picture takes its room once its size came, whether it is decoded, still to be or given back.
        if (const auto size = images_.sizeOf(*url)) {
            state.kind = ImageState::Arrived;
            state.width = int(size->width);
            state.height = int(size->height);
        } else if (images_.isBroken(*url)) {
            state.kind = ImageState::Broken;
        }
        states.push_back(std::move(state));
    }
    return states;
}

WebImages::Shown WebDocument::shown(const foundation::Url& url, image_decoders::PixelSize natural, bool laidOutAtSize) const {
    const auto placed = boxes_.find(url.text());
    if (natural.width == 0 || natural.height == 0 || placed == boxes_.end()) return {};
    const double scale = Screen::main().scale();
    const auto pixels = [&](double points) { return uint32_t(std::clamp(std::ceil(points * scale), 1.0, 65536.0)); };
    image_decoders::PixelSize largest{1, 1};
    for (const LaidOutPage::ImageBox* box : placed->second.boxes) {
        double width = box->width, height = box->height;
        // Laid out before its size came, a box shows the picture at a size it gives, or at the
        // size the picture will give it.
        if (!laidOutAtSize) {
            if (!box->widthGiven && !box->heightGiven) return {false, std::nullopt};
            if (!box->widthGiven) width = double(box->height) * natural.width / natural.height;
            if (!box->heightGiven) height = double(box->width) * natural.height / natural.width;
        }
        largest.width = std::max(largest.width, pixels(width));
        largest.height = std::max(largest.height, pixels(height));
    }
    if (largest.width >= natural.width && largest.height >= natural.height) return {};
    return {true, largest};
}

double WebDocument::screensFromSight(const std::string& url) const {
    const auto placed = boxes_.find(url);
    if (placed == boxes_.end()) return 0;
    const Rect area = sight();
    const double apart = std::max({0.0, placed->second.top - area.maxY(), area.y - placed->second.bottom});
    return apart / std::max(1.0, area.height);
}

void WebDocument::sizesChanged() {
    if (imagesChanged_) imagesChanged_();
}

void WebDocument::picturesChanged() {
    if (picturesChanged_) picturesChanged_();
}

void WebDocument::redraw() {
    if (!page_ || !drawing_) return;
    drawing_ = std::make_shared<const PageDrawing>(drawing_->picture(), page_->images,
                                                   [this](const foundation::Url& url) { return images_.find(url); },
                                                   drawing_->isPlain());
    // Last: the view may let go of the page with what it is told.
    if (laidOut_) laidOut_(true);
}

void WebDocument::showing(const Rect& area) {
    if (shown_ == area) return;
    shown_ = area;
    if (!page_) return;
    images_.sightMoved();
    // Only fetches not started yet move in line.
    if (!images_.isLoading()) return;
    std::set<std::string> inSight = picturesInSight(area);
    for (const std::string& text : inSight_)
        if (!inSight.contains(text))
            if (auto url = foundation::Url::parse(text)) images_.setInSight(*url, false);
    for (const std::string& text : inSight)
        if (!inSight_.contains(text))
            if (auto url = foundation::Url::parse(text)) images_.setInSight(*url, true);
    inSight_ = std::move(inSight);
}

std::set<std::string> WebDocument::picturesInSight(const Rect& area) const {
    std::set<std::string> boxed, seen;
    for (const LaidOutPage::ImageBox& box : page_->imageBoxes) {
        boxed.insert(box.url);
        // A box of no size still shows where it is.
        const Rect placed{double(box.x), double(box.y), std::max(1.0, double(box.width)), std::max(1.0, double(box.height))};
        if (placed.intersects(area)) seen.insert(box.url);
    }
    std::set<std::string> inSight;
    for (const std::string& url : page_->images)
        if (seen.contains(url) || !boxed.contains(url)) inSight.insert(url);
    return inSight;
}

std::optional<LinkTap> WebDocument::click(Point point) const {
    if (!page_) return std::nullopt;
    // The link is the nearest anchor around what lies under the point: the last area drawn there.
    const int x = int(std::lround(point.x)), y = int(std::lround(point.y));
    for (auto area = page_->linkAreas.rbegin(); area != page_->linkAreas.rend(); ++area)
        if (x >= area->box.x && x < area->box.right() && y >= area->box.y && y < area->box.bottom())
            return page_->links[area->link];
    return std::nullopt;
}

}  // namespace ui::web
