#include "web/WebDocument.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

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
    updateImageStates();
    request.images = states_;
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
    letGoOfLayoutBefore();
    page_ = std::move(page);
    drawing_ = std::make_shared<const PageDrawing>(std::make_shared<const PagePicture>(std::move(page_->picture)),
                                                   images_.decodedPictures());
    // Each picture is asked for once: a layout again (its pictures came) only moves in line those
    // that wait, so a page of thousands of pictures costs each layout little for them.
    if (asked_ == 0) {
        inSight_ = picturesInSight(sight());
        // The pictures' states are made now, with their list, and kept up to date after.
        updateImageStates();
    } else {
        moveInLine(sight());
    }
    if (asked_ < page_->images.size()) askForPictures();
    // Pictures whose sizes this layout knew are decoded at the size it shows them.
    images_.laidOut(sentSizes_);
    if (wanted_) send();
    // Last: the view may let go of the page with what it is told.
    if (laidOut_) laidOut_(true);
}

void WebDocument::letGoOfLayoutBefore() {
    boxesByTop_.clear();
    if (!page_) return;
    // Freed in a turn of its own: a page of thousands of pictures takes milliseconds to let go of,
    // which the turn that takes the new layout need not carry.
    struct Before {
        LaidOutPage page;
        std::unordered_multimap<std::string_view, const LaidOutPage::ImageBox*> boxesByAddress;
    };
    auto before = std::make_shared<Before>(Before{std::move(*page_), std::move(boxesByAddress_)});
    page_.reset();
    boxesByAddress_.clear();
    foundation::RunLoop::current().post([before = std::move(before)] {});
}

void WebDocument::askForPictures() {
    const size_t end = std::min(page_->images.size(), asked_ + kPicturesAskedATurn);
    for (; asked_ < end; ++asked_) {
        const std::string& text = page_->images[asked_];
        if (auto url = foundation::Url::parse(text)) images_.request(*url, inSight_.contains(text));
    }
    if (asked_ == page_->images.size()) return;
    std::weak_ptr<bool> alive = alive_;
    foundation::RunLoop::current().post([this, alive] {
        if (alive.lock() && page_ && asked_ < page_->images.size()) askForPictures();
    });
}

void WebDocument::updateImageStates() {
    const auto stateNow = [this](ImageState& state) {
        // A picture takes its room once its size came, whether it is decoded, still to be or given back.
        if (const auto size = images_.sizeOf(state.url)) {
            state.kind = ImageState::Arrived;
            state.width = int(size->width);
            state.height = int(size->height);
        } else {
            state.kind = images_.isBroken(state.url) ? ImageState::Broken : ImageState::Pending;
            state.width = state.height = 0;
        }
    };
    const auto& changed = images_.changesForLayout();
    const std::vector<std::string> none;
    const auto& images = page_ ? page_->images : none;
    if (states_.size() != images.size()) {
        // The page's first list of pictures (the same in its later layouts): each as it stands.
        stateAt_.clear();
        states_.clear();
        states_.reserve(images.size());
        for (const std::string& text : images) stateNow(states_.emplace_back(ImageState{text}));
        for (size_t i = 0; i < states_.size(); ++i) stateAt_.emplace(states_[i].url, i);
        statesChanged_ = changed.size();
    }
    for (; statesChanged_ < changed.size(); ++statesChanged_)
        if (const auto at = stateAt_.find(*changed[statesChanged_]); at != stateAt_.end()) stateNow(states_[at->second]);
}

const std::unordered_multimap<std::string_view, const LaidOutPage::ImageBox*>& WebDocument::boxesByAddress() const {
    // Made once a layout: an arrival looks at its own picture's boxes only.
    if (boxesByAddress_.empty() && page_)
        for (const LaidOutPage::ImageBox& box : page_->imageBoxes) boxesByAddress_.emplace(box.url, &box);
    return boxesByAddress_;
}

const std::vector<const LaidOutPage::ImageBox*>& WebDocument::boxesByTop() const {
    if (!boxesByTop_.empty() || !page_) return boxesByTop_;
    tallestBox_ = 0;
    boxesByTop_.reserve(page_->imageBoxes.size());
    for (const LaidOutPage::ImageBox& box : page_->imageBoxes) {
        boxesByTop_.push_back(&box);
        tallestBox_ = std::max(tallestBox_, box.height);
    }
    std::sort(boxesByTop_.begin(), boxesByTop_.end(), [](const auto* a, const auto* b) { return a->y < b->y; });
    return boxesByTop_;
}

WebImages::Shown WebDocument::shown(const foundation::Url& url, image_decoders::PixelSize natural, bool laidOutAtSize) const {
    const auto [first, end] = boxesByAddress().equal_range(url.text());
    if (natural.width == 0 || natural.height == 0 || first == end) return {};
    const double scale = Screen::main().scale();
    const auto pixels = [&](double points) { return uint32_t(std::clamp(std::ceil(points * scale), 1.0, 65536.0)); };
    image_decoders::PixelSize largest{1, 1};
    for (auto at = first; at != end; ++at) {
        const LaidOutPage::ImageBox& box = *at->second;
        double width = box.width, height = box.height;
        // Laid out before its size came, a box shows the picture at a size it gives, or at the
        // size the picture will give it.
        if (!laidOutAtSize) {
            if (!box.widthGiven && !box.heightGiven) return {false, std::nullopt};
            if (!box.widthGiven) width = double(box.height) * natural.width / natural.height;
            if (!box.heightGiven) height = double(box.width) * natural.height / natural.width;
        }
        largest.width = std::max(largest.width, pixels(width));
        largest.height = std::max(largest.height, pixels(height));
    }
    if (largest.width >= natural.width && largest.height >= natural.height) return {};
    return {true, largest};
}

double WebDocument::screensFromSight(const std::string& url) const {
    const auto [first, end] = boxesByAddress().equal_range(url);
    if (first == end) return 0;
    int top = first->second->y, bottom = first->second->y + first->second->height;
    for (auto at = std::next(first); at != end; ++at) {
        top = std::min(top, at->second->y);
        bottom = std::max(bottom, at->second->y + at->second->height);
    }
    const Rect area = sight();
    const double apart = std::max({0.0, top - area.maxY(), area.y - bottom});
    return apart / std::max(1.0, area.height);
}

void WebDocument::forEachPictureNearSight(double screens, const std::function<void(const std::string& url)>& each) const {
    const Rect area = sight();
    const double margin = screens * std::max(1.0, area.height);
    const double from = area.y - margin, to = area.maxY() + margin;
    const auto& boxes = boxesByTop();
    // A box that reaches down into the stretch starts at most the tallest box above it.
    auto at = std::lower_bound(boxes.begin(), boxes.end(), from - tallestBox_,
                               [](const LaidOutPage::ImageBox* box, double y) { return box->y < y; });
    for (; at != boxes.end() && (*at)->y <= to; ++at)
        if ((*at)->y + std::max(1, (*at)->height) >= from) each((*at)->url);
}

void WebDocument::sizesChanged() {
    if (imagesChanged_) imagesChanged_();
}

void WebDocument::picturesChanged() {
    if (picturesChanged_) picturesChanged_();
}

void WebDocument::redraw() {
    if (!page_ || !drawing_) return;
    drawing_ = std::make_shared<const PageDrawing>(drawing_->picture(), images_.decodedPictures(), drawing_->isPlain());
    // Last: the view may let go of the page with what it is told.
    if (laidOut_) laidOut_(true);
}

void WebDocument::showing(const Rect& area) {
    if (shown_ == area) return;
    shown_ = area;
    if (!page_) return;
    images_.sightMoved();
    moveInLine(area);
}

void WebDocument::moveInLine(const Rect& area) {
    // Only fetches not started yet move in line.
    if (!isLoadingImages()) return;
    std::unordered_set<std::string> inSight = picturesInSight(area);
    for (const std::string& text : inSight_)
        if (!inSight.contains(text)) images_.setInSight(text, false);
    for (const std::string& text : inSight)
        if (!inSight_.contains(text)) images_.setInSight(text, true);
    inSight_ = std::move(inSight);
}

std::unordered_set<std::string> WebDocument::picturesInSight(const Rect& area) {
    const std::pair counts{page_->images.size(), page_->imageBoxes.size()};
    if (unboxedFor_ != counts) {
        std::unordered_set<std::string_view> boxed;
        boxed.reserve(page_->imageBoxes.size());
        for (const LaidOutPage::ImageBox& box : page_->imageBoxes) boxed.insert(box.url);
        unboxed_.clear();
        for (const std::string& url : page_->images)
            if (!boxed.contains(url)) unboxed_.push_back(url);
        unboxedFor_ = counts;
    }
    std::unordered_set<std::string> inSight(unboxed_.begin(), unboxed_.end());
    for (const LaidOutPage::ImageBox& box : page_->imageBoxes) {
        // A box of no size still shows where it is.
        const Rect placed{double(box.x), double(box.y), std::max(1.0, double(box.width)), std::max(1.0, double(box.height))};
        if (placed.intersects(area)) inSight.insert(box.url);
    }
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
