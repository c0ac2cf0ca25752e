/*
 * Gives each picture fetch a numbered key on one shared PageFetches and returns a handle that acts
 * on that key through a weak reference, so once the PictureFetches is gone the handle's calls do
 * nothing and bytesReceived reads 0.
 */
#include "ui/PictureFetches.h"

#include <string>

#include "web/FetchScheduler.h"

namespace ui {

PictureFetch::PictureFetch(std::weak_ptr<web::PageFetches> fetches, std::string key)
    : fetches_(std::move(fetches)), key_(std::move(key)) {}

PictureFetch::~PictureFetch() { cancel(); }

void PictureFetch::cancel() {
    if (auto fetches = fetches_.lock()) fetches->cancel(key_);
    // Dropped after cancelling, so the destructor's call after an explicit cancel asks nothing
    // again.
    fetches_.reset();
}

uint64_t PictureFetch::bytesReceived() const {
    const auto fetches = fetches_.lock();
    return fetches ? fetches->bytesReceived(key_) : 0;
}

void PictureFetch::setInSight(bool inSight) {
    if (auto fetches = fetches_.lock()) fetches->setInSight(key_, inSight);
}

PictureFetches::PictureFetches(std::shared_ptr<WebLoader> loader)
    : fetches_(std::make_shared<web::PageFetches>(std::move(loader), nullptr)) {}

PictureFetches::~PictureFetches() = default;

std::shared_ptr<PictureFetch> PictureFetches::fetch(const foundation::Url& url, bool inSight, WebFetchCompletion done) {
    // Keys are 1, 2, 3 and on in asking order, so no two handles of one PictureFetches share one.
    std::string key = std::to_string(++asked_);
    fetches_->fetch(key, url, inSight, std::move(done));
    return std::make_shared<PictureFetch>(fetches_, std::move(key));
}

}  // namespace ui
