// The web views' own loader, watched by a test: what the views asked it for, what each fetch
// brought so far over its connection, and how it ended (answered, failed, or cancelled: given up
// or dropped).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ui/WebLoader.h>

#include "shell/RequestWebLoader.h"

namespace shell::testsupport {

class WatchedWebLoader final : public ui::WebLoader {
public:
    struct Fetch {
        std::string url;
        std::weak_ptr<ui::WebFetch> request;   // the loader's own
        bool answered = false, failed = false, cancelled = false;

        bool isUnderWay() const { return !answered && !failed && !cancelled && !request.expired(); }
        uint64_t bytes() const {
            const auto r = request.lock();
            return r ? r->bytesReceived() : 0;
        }
    };

    std::shared_ptr<ui::WebFetch> fetch(const foundation::Url& url, ui::WebFetchCompletion done) override {
        auto watched = std::make_shared<Fetch>();
        watched->url = url.text();
        auto request = RequestWebLoader::shared()->fetch(url, [watched, done = std::move(done)](ui::WebResponse* response,
                                                                                               const std::string& error) {
            (response ? watched->answered : watched->failed) = true;
            done(response, error);
        });
        watched->request = request;
        fetches_.push_back(watched);
        return std::make_shared<WatchedFetch>(std::move(request), watched);
    }

    // The fetches asked for so far of addresses that hold `part`, in the order asked.
    std::vector<std::shared_ptr<const Fetch>> of(std::string_view part) const {
        std::vector<std::shared_ptr<const Fetch>> found;
        for (const auto& fetch : fetches_)
            if (fetch->url.find(part) != std::string::npos) found.push_back(fetch);
        return found;
    }

private:
    class WatchedFetch final : public ui::WebFetch {
    public:
        WatchedFetch(std::shared_ptr<ui::WebFetch> request, std::shared_ptr<Fetch> watched)
            : request_(std::move(request)), watched_(std::move(watched)) {}
        void cancel() override {
            watched_->cancelled = true;
            request_->cancel();
        }
        uint64_t bytesReceived() const override { return request_->bytesReceived(); }

    private:
        std::shared_ptr<ui::WebFetch> request_;
        std::shared_ptr<Fetch> watched_;
    };

    std::vector<std::shared_ptr<Fetch>> fetches_;
};

}  // namespace shell::testsupport
