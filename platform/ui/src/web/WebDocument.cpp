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
                         std::function<void(bool)> laidOut)
    : html_(readPart(std::move(html))),
      base_(std::move(base)),
      id_(nextPageId()),
      laidOut_(std::move(laidOut)),
      images_(std::move(loader), std::move(imagesChanged),
              [this](const foundation::Url& url, image_decoders::PixelSize natural) { return shownPixels(url, natural); }) {}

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
    boxesByAddress_.clear();
    page_ = std::move(page);
    drawing_ = std::make_shared<const PageDrawing>(std::move(page_->picture), images_.arrivedPictures());
    // Each picture is asked for once: a layout again (its pictures came) only moves in line those
    // that wait, so a page of thousands of pictures costs each layout little for them.
    const Rect shown = shown_.value_or(Rect{0, 0, sent_.width, sent_.height});
    if (asked_ == 0) {
        inSight_ = picturesInSight(shown);
        // The pictures' states are made now, with their list, and kept up to date after.
        updateImageStates();
    } else {
        moveInLine(shown);
    }
    if (asked_ < page_->images.size()) askForPictures();
    if (wanted_) send();
    // Last: the view may let go of the page with what it is told.
    if (laidOut_) laidOut_(true);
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
        if (const Image* image = images_.find(state.url)) {
            state.kind = ImageState::Arrived;
            state.width = int(std::lround(image->size().width));
            state.height = int(std::lround(image->size().height));
        } else if (images_.isBroken(state.url)) {
            state.kind = ImageState::Broken;
        }
    };
    const auto& ended = images_.endedInOrder();
    const std::vector<std::string> none;
    const auto& images = page_ ? page_->images : none;
    if (states_.size() != images.size()) {
        // The page's first list of pictures (the same in its later layouts): each as it stands.
        stateAt_.clear();
        states_.clear();
        states_.reserve(images.size());
        for (const std::string& text : images) stateNow(states_.emplace_back(ImageState{text}));
        for (size_t i = 0; i < states_.size(); ++i) stateAt_.emplace(states_[i].url, i);
        statesEnded_ = ended.size();
    }
    for (; statesEnded_ < ended.size(); ++statesEnded_)
        if (const auto at = stateAt_.find(*ended[statesEnded_]); at != stateAt_.end()) stateNow(states_[at->second]);
}

std::optional<image_decoders::PixelSize> WebDocument::shownPixels(const foundation::Url& url,
                                                                  image_decoders::PixelSize natural) const {
    if (natural.width == 0 || natural.height == 0 || !page_) return std::nullopt;
    const double scale = Screen::main().scale();
    // The boxes by address, made once a layout: an arrival looks at its own picture's boxes only.
    if (boxesByAddress_.empty())
        for (const LaidOutPage::ImageBox& box : page_->imageBoxes) boxesByAddress_.emplace(box.url, &box);
    image_decoders::PixelSize largest;
    for (auto [at, end] = boxesByAddress_.equal_range(url.text()); at != end; ++at) {
        const LaidOutPage::ImageBox& box = *at->second;
        if (!box.widthGiven && !box.heightGiven) return std::nullopt;   // shown at its own size
        const double width = box.widthGiven ? box.width : double(box.height) * natural.width / natural.height;
        const double height = box.heightGiven ? box.height : double(box.width) * natural.height / natural.width;
        largest.width = std::max(largest.width, uint32_t(std::min(std::ceil(width * scale), 65536.0)));
        largest.height = std::max(largest.height, uint32_t(std::min(std::ceil(height * scale), 65536.0)));
    }
    if (largest.width == 0 || (largest.width >= natural.width && largest.height >= natural.height)) return std::nullopt;
    return largest;
}

void WebDocument::showing(const Rect& area) {
    if (shown_ == area) return;
    shown_ = area;
    if (page_) moveInLine(area);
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
