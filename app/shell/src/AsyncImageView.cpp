#include "shell/AsyncImageView.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <span>

#include <foundation/Files.h>
#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <foundation/Url.h>

#include "ui/PictureDecoding.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include "LocalImageFiles.h"
#include "shell/ImageCache.h"
#include "shell/RequestWebLoader.h"

namespace shell {
namespace files = local_image_files;
using foundation::Files;

namespace {

constexpr std::string_view kOfflinePrefix = "offline://";

// Writes PNG bytes into the local image folder; false when it could not.
bool writeBytes(const std::vector<uint8_t>& png, const std::filesystem::path& path) {
    (void)Files::createDirectories(path.parent_path());   // a failure shows in the write
    if (png.empty()) return false;
    return !Files::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

bool writePng(const ui::ImagePtr& image, const std::filesystem::path& path) { return writeBytes(image->pngData(), path); }

std::string saveUnderName(const ui::ImagePtr& image, const std::string& name) {
    if (!image) return "";
    const std::filesystem::path path = files::folder() / name;
    return writePng(image, path) ? path.string() : "";
}

// The line every image view's pictures take, beside the web views' pictures: the same places per
// host, through the same loader.
ui::PictureFetches& pictureFetches() {
    static auto* fetches = new ui::PictureFetches(RequestWebLoader::shared());
    return *fetches;
}

}  // namespace

AsyncImageView::~AsyncImageView() { cancelDownload(); }

// --- class operations ---

std::string AsyncImageView::cacheFileNameOf(const std::string& address) {
    return files::cacheFileName(files::cacheName(files::escapedAddress(address)));
}

ui::ImagePtr AsyncImageView::getImage(const std::string& address) {
    const std::filesystem::path path = files::folder() / cacheFileNameOf(address);
    return Files::exists(path) ? ui::Image::fromFile(path.string()) : nullptr;
}

void AsyncImageView::deleteByPath(const std::string& address) {
    const std::filesystem::path path = files::folder() / cacheFileNameOf(address);
    if (!Files::exists(path)) return;
    if (const std::error_code error = Files::remove(path)) foundation::log::warning("desc:", error.message());
}

std::string AsyncImageView::saveImage(const ui::ImagePtr& image) { return saveUnderName(image, "kQuelmoUserPhoto.png"); }

std::string AsyncImageView::saveImageRandomName(const ui::ImagePtr& image) {
    static std::random_device random;
    const uint32_t number = random() % 100000000u + 1;
    return saveUnderName(image, std::to_string(number) + ".png");
}

// --- local files ---

void AsyncImageView::saveImage(const ui::ImagePtr& image, const std::string& fileName) {
    if (!image || fileName.empty()) return;
    if (const auto path = files::fileNamed(fileName)) (void)writePng(image, *path);   // write errors are let go
}

ui::ImagePtr AsyncImageView::createImageFromFile(const std::string& fileName) {
    const auto path = files::fileNamed(fileName);
    if (!path || !Files::exists(*path)) return nullptr;
    ui::ImagePtr image = ui::Image::fromFile(path->string());
    if (image && imageType_ == kMemoryCachedImageType) ImageCache::sharedImageCache().addImage(image, fileName);
    return image;
}

struct AsyncImageView::CacheCopy {
    ui::ImagePtr image;
    std::optional<files::PictureSize> picture;
};

// As createImageFromFile, with the picture's size the copy carries.
std::optional<AsyncImageView::CacheCopy> AsyncImageView::readCacheCopy(const std::string& fileName) {
    const auto path = files::fileNamed(fileName);
    const auto file = path ? Files::readFile(*path) : std::nullopt;
    if (!file) return std::nullopt;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
    ui::ImagePtr image = ui::Image::fromBytes(bytes);
    if (!image) return std::nullopt;
    if (imageType_ == kMemoryCachedImageType) ImageCache::sharedImageCache().addImage(image, fileName);
    return CacheCopy{image, files::pictureSizeOf(bytes)};
}

bool AsyncImageView::isSmallerThanShown(const CacheCopy& copy) const {
    const auto shown = shownPixels();
    if (!shown) return false;
    const auto shortOf = [](int held, double wanted, std::optional<uint32_t> picture) {
        return held < std::ceil(wanted) && (!picture || *picture > uint32_t(held));
    };
    const auto& picture = copy.picture;
    return shortOf(copy.image->pixelWidth(), shown->width, picture ? std::optional(picture->width) : std::nullopt) ||
           shortOf(copy.image->pixelHeight(), shown->height, picture ? std::optional(picture->height) : std::nullopt);
}

// --- loading ---

void AsyncImageView::loadFromUrl(const std::string& address) {
    load_ = std::make_shared<const bool>(true);
    std::string escaped = files::escapedAddress(address);
    if (escaped.starts_with(kOfflinePrefix)) {
        std::string name = escaped.substr(kOfflinePrefix.size());
        if (!files::fileNamed(name)) {
            // A name that would reach outside the local image folder is neither read nor fetched.
            foundation::log::warning("refused the local image name ", name);
            cancelDownload();
            setImage(defaultImage_);
            tellDownloadDelegate(false);
            return;
        }
        if (ui::ImagePtr local = createImageFromFile(name)) {
            setImage(local);
            return;
        }
        escaped = std::move(name);
    }

    setImage(defaultImage_);
    cancelDownload();
    const std::string name = files::cacheName(escaped);
    if (const auto copy = readCacheCopy(files::cacheFileName(name))) {
        // Started first: a delegate told of the copy may give the view another address.
        if (isSmallerThanShown(*copy)) download(escaped, name, true);
        showPicture(copy->image);
        return;
    }
    download(escaped, name, false);
}

void AsyncImageView::download(const std::string& escaped, const std::string& name, bool sharpening) {
    saveUrl_ = name;
    sharpening_ = sharpening;
    std::weak_ptr<AsyncImageView> weak = std::static_pointer_cast<AsyncImageView>(shared_from_this());
    const auto url = foundation::Url::parse(escaped);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        // Told later, on the main loop, as a download that fails is.
        foundation::log::info("not a picture's address: ", escaped);
        foundation::RunLoop::current().post([weak, load = std::weak_ptr<const bool>(load_)] {
            auto self = weak.lock();
            if (self && !load.expired()) self->downloadFailed();
        });
        return;
    }
    // A download replaced or cancelled never reports: its completion does not run.
    imageConnection_ = pictureFetches().fetch(*url, isInSight(), [weak](ui::WebResponse* response, const std::string& error) {
        if (auto self = weak.lock()) self->downloadFinished(response, error);
    });
}

void AsyncImageView::cancelDownload() {
    if (!imageConnection_) return;
    imageConnection_->cancel();
    imageConnection_.reset();
}

bool AsyncImageView::isInSight() const {
    const ui::Window* shownIn = window();
    return shownIn && convertRectTo(bounds(), shownIn).intersects(shownIn->bounds());
}

void AsyncImageView::didMoveToWindow() {
    ui::ImageView::didMoveToWindow();
    if (imageConnection_) imageConnection_->setInSight(isInSight());
}

void AsyncImageView::showPicture(const ui::ImagePtr& image) {
    setImage(image);
    setNeedsDisplay();
    tellDelegatesOfPicture(image);
}

void AsyncImageView::tellDelegatesOfPicture(const ui::ImagePtr& image) {
    tellDownloadDelegate(true);
    if (auto delegate = weiBoImageDelegate_.lock()) delegate->downloadResult(indexPath_, image, imageType_);
    weiBoImageDelegate_.reset();
}

void AsyncImageView::tellDownloadDelegate(bool succeeded) {
    if (auto delegate = downloadDelegate_.lock()) delegate->downloadResult(succeeded);
    downloadDelegate_.reset();
}

std::optional<ui::Size> AsyncImageView::shownPixels() const {
    const ui::Size points = bounds().size();
    if (points.width <= 0 || points.height <= 0) return std::nullopt;   // no size yet: within the bound alone
    const double scale = ui::Screen::main().scale();
    return ui::Size{points.width * scale, points.height * scale};
}

void AsyncImageView::downloadFinished(ui::WebResponse* response, const std::string& error) {
    // Only a 2xx answer is the picture: an error page is no picture, even one that decodes as one,
    // and must neither be shown nor replace the copy.
    if (!response || response->statusCode < 200 || response->statusCode > 299) {
        foundation::log::info("picture ", saveUrl_, " did not come: ", error);
        return downloadFailed();
    }
    // Decoded on a picture worker at no more than the size the view shows it, where its PNG copy
    // is written too: a large picture neither holds up the main loop nor is held whole. The body
    // is moved there, not copied.
    auto body = std::make_shared<const std::string>(std::move(response->body));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body->data()), body->size());
    imageConnection_.reset();
    const auto copy = files::fileNamed(files::cacheFileName(saveUrl_));
    std::weak_ptr<AsyncImageView> weak = std::static_pointer_cast<AsyncImageView>(shared_from_this());
    std::weak_ptr<const bool> load = load_;
    const auto shown = shownPixels();
    const uint64_t memory = ui::memoryToDecode(bytes, std::numeric_limits<uint64_t>::max(), shown);
    ui::decodeOnPictureWorker(
        load, memory,
        [body = std::move(body), bytes, shown, copy] {
            ui::ImagePtr image = ui::Image::fromBytes(bytes, 1, std::numeric_limits<uint64_t>::max(), shown);
            if (!image || !copy) return image;
            // Decoded smaller than the picture, its size in points is still the picture's pixels.
            const files::PictureSize picture{uint32_t(std::lround(image->size().width)),
                                             uint32_t(std::lround(image->size().height))};
            (void)writeBytes(files::withPictureSize(image->pngData(), picture), *copy);   // write errors are let go
            return image;
        },
        [weak, load](ui::ImagePtr image) {
            auto self = weak.lock();
            // A view given another address meanwhile drops this picture.
            if (self && !load.expired()) self->pictureDecoded(image);
        });
}

void AsyncImageView::pictureDecoded(const ui::ImagePtr& image) {
    if (sharpening_) {
        // The copy shown stays unless a sharper picture came; the delegates were told of it.
        if (!image) return;
        setImage(image);
        if (imageType_ == kMemoryCachedImageType)
            ImageCache::sharedImageCache().addImage(image, files::cacheFileName(saveUrl_));
        setNeedsDisplay();
        return;
    }
    ui::View::transition(*this, drand48(), ui::AnimationOptionTransitionCrossDissolve, [&] { setImage(image); });
    if (image) {
        if (imageType_ == kMemoryCachedImageType)
            ImageCache::sharedImageCache().addImage(image, files::cacheFileName(saveUrl_));
        tellDelegatesOfPicture(image);
    } else {
        foundation::log::info("down load false");
        setImage(defaultImage_);
        tellDownloadDelegate(false);
    }
    setNeedsDisplay();
}

void AsyncImageView::downloadFailed() {
    imageConnection_.reset();
    if (sharpening_) return;   // the copy shown stays
    setImage(defaultImage_);
    tellDownloadDelegate(false);
}

}  // namespace shell
