// The web view's pictures on arbitrary bytes: each picture of a page arrives through the page's
// loader and is decoded (on the picture workers) within the page's bound of decoded
// pixels. Every picture ends decoded or broken, never both; none holds more than one picture may,
// and the page no more than a page may.
//
// Input: pictures, each a 16-bit little-endian length and that many bytes; the last one takes
// what is left. At most eight.
#include <foundation/MainLoop.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "web/WebImages.h"

namespace {

// Answers each fetch with its picture on the next turn of the run loop.
class PictureLoader final : public ui::WebLoader {
public:
    explicit PictureLoader(std::vector<std::string> pictures) : pictures_(std::move(pictures)) {}

    std::shared_ptr<ui::WebFetch> fetch(const foundation::Url& url, ui::WebFetchCompletion done) override {
        auto fetch = std::make_shared<Fetch>(std::move(done));
        const size_t index = std::stoul(url.path().substr(1));
        std::weak_ptr<Fetch> weak = fetch;
        foundation::RunLoop::current().post([weak, response = ui::WebResponse{url, 200, pictures_.at(index)}]() mutable {
            if (auto f = weak.lock())
                if (auto done = std::move(f->done)) done(&response, "");
        });
        return fetch;
    }

private:
    struct Fetch final : ui::WebFetch {
        explicit Fetch(ui::WebFetchCompletion d) : done(std::move(d)) {}
        void cancel() override { done = nullptr; }
        uint64_t bytesReceived() const override { return 0; }   // the body comes whole, at once
        ui::WebFetchCompletion done;
    };
    std::vector<std::string> pictures_;
};

std::vector<std::string> picturesOf(const uint8_t* data, size_t size) {
    std::vector<std::string> pictures;
    while (pictures.size() < 7 && size >= 2) {
        const size_t length = std::min<size_t>(data[0] | data[1] << 8, size - 2);
        pictures.emplace_back(reinterpret_cast<const char*>(data) + 2, length);
        data += 2 + length;
        size -= 2 + length;
    }
    pictures.emplace_back(reinterpret_cast<const char*>(data), size);
    return pictures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static foundation::MainLoop* mainLoop = new foundation::MainLoop;   // the decodes report to it
    const std::vector<std::string> pictures = picturesOf(data, size);
    ui::web::WebImages images(std::make_shared<PictureLoader>(pictures), nullptr);
    std::vector<foundation::Url> urls;
    for (size_t i = 0; i < pictures.size(); ++i) {
        urls.push_back(*foundation::Url::parse("http://res.test/" + std::to_string(i)));
        images.request(urls.back(), true);
    }
    mainLoop->loop().runUntil([&] { return !images.isLoading(); });
    uint64_t pagePixels = 0;
    for (const foundation::Url& url : urls) {
        const ui::Image* image = images.find(url);
        if ((image != nullptr) == images.isBroken(url)) std::abort();
        if (!image) continue;
        const uint64_t pixels = uint64_t(image->pixelWidth()) * uint64_t(image->pixelHeight());
        if (pixels > ui::web::kMostPixelsPerImage) std::abort();
        pagePixels += pixels;
    }
    if (pagePixels > ui::web::kMostPixelsPerPage) std::abort();
    return 0;
}
