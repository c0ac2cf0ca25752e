// Pictures fetched outside web pages (the application's image views) taking their turns with the
// web views' pictures: one scheduler for both, so a host's places and the floor under what its
// link brings count every picture fetched from it, and those in sight go first.
#pragma once

#include <cstdint>
#include <memory>

#include <foundation/Url.h>

#include "ui/WebLoader.h"

namespace ui {

namespace web {
class PageFetches;
}

// One picture asked for. Cancelling it, or dropping the last reference to it, takes it out of
// line, or cancels it under way: its completion never runs after.
class PictureFetch final : public WebFetch {
public:
    PictureFetch(std::weak_ptr<web::PageFetches> fetches, std::string key);
    ~PictureFetch() override;

    void cancel() override;
    uint64_t bytesReceived() const override;
    // Whether the picture is in sight now: one not started yet moves in line.
    void setInSight(bool inSight);

private:
    std::weak_ptr<web::PageFetches> fetches_;
    std::string key_;
};

// A line of pictures, like one page's in front. Main thread only; the fetches go through
// `loader` and their completions run on the main loop, as the loader's do.
class PictureFetches {
public:
    explicit PictureFetches(std::shared_ptr<WebLoader> loader);
    // What it asked for is cancelled.
    ~PictureFetches();
    PictureFetches(const PictureFetches&) = delete;
    PictureFetches& operator=(const PictureFetches&) = delete;

    // Asks for `url`, started in its turn; `done` runs as the loader's completion does, or with no
    // response once the fetch is given up (see ui/WebLoader.h). The same address may be asked for
    // again while a fetch of it is in line: each is a fetch of its own.
    [[nodiscard]] std::shared_ptr<PictureFetch> fetch(const foundation::Url& url, bool inSight, WebFetchCompletion done);

private:
    std::shared_ptr<web::PageFetches> fetches_;
    uint64_t asked_ = 0;
};

}  // namespace ui
