#include "AnnotationSrc/StretchImageUtil.h"

#include <cmath>
#include <unordered_map>

#include "ConfigSrc/QXBundlePaths.h"
#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ToolsSrc/QXSDKHost.h"
#include "ui/Context.h"

namespace sdk {

std::string BundleUtil::getMyBundlePath(const std::string& imageName) {
    const auto path = QXSDKImagePath(imageName);
    return path ? path->string() : std::string{};
}

// Decoded once and shared while any view holds it: thousands of pins on a map share one picture.
// Keyed by what names the file (bundle folder, scale, name), so a picture in use costs no file
// system call; a picture nobody holds any more is read again next time.
ui::ImagePtr BundleUtil::getImageSource(const std::string& imageName) {
    static std::unordered_map<std::string, std::weak_ptr<const ui::Image>> shared;
    const std::string key = QXSDKHost::mainBundlePath().string() + '\n' +
                            (QXSDKDeviceInfo::retinaScreenScale() > 1.0 ? "2x\n" : "1x\n") + imageName;
    if (const auto it = shared.find(key); it != shared.end())
        if (ui::ImagePtr image = it->second.lock()) return image;
    const std::string path = getMyBundlePath(imageName);
    ui::ImagePtr image = path.empty() ? nullptr : ui::Image::fromFile(path);
    if (!image) return nullptr;
    if (shared.size() >= 64) std::erase_if(shared, [](const auto& entry) { return entry.second.expired(); });
    shared[key] = image;
    return image;
}

namespace {

// Where the source span [s0, s1) of an image side of length n lands when the span is drawn
// into [d0, d1): the whole side's start and length.
void mapSpan(double s0, double s1, double d0, double d1, double n, double& start, double& length) {
    const double k = (d1 - d0) / (s1 - s0);
    start = d0 - s0 * k;
    length = n * k;
}

// The three spans of one side: fixed cap, one stretched line, fixed rest.
struct Spans {
    double src[4];
    double dst[4];
};

Spans spansOf(double n, int cap, double d0, double d1) {
    if (cap <= 0 || cap + 1 >= n) return {{0, 0, n, n}, {d0, d0, d1, d1}};
    const double rest = n - cap - 1;
    return {{0, double(cap), double(cap) + 1, n}, {d0, d0 + cap, std::max(d0 + cap, d1 - rest), d1}};
}

}  // namespace

void StretchImage::drawIn(ui::Context& context, const ui::Rect& rect) const {
    if (!image) return;
    const ui::Size n = image->size();
    const Spans xs = spansOf(n.width, leftCapWidth, rect.x, rect.maxX());
    const Spans ys = spansOf(n.height, topCapHeight, rect.y, rect.maxY());
    for (int i = 0; i < 3; ++i) {
        if (xs.src[i + 1] <= xs.src[i] || xs.dst[i + 1] <= xs.dst[i]) continue;
        for (int j = 0; j < 3; ++j) {
            if (ys.src[j + 1] <= ys.src[j] || ys.dst[j + 1] <= ys.dst[j]) continue;
            double x, w, y, h;
            mapSpan(xs.src[i], xs.src[i + 1], xs.dst[i], xs.dst[i + 1], n.width, x, w);
            mapSpan(ys.src[j], ys.src[j + 1], ys.dst[j], ys.dst[j + 1], n.height, y, h);
            context.save();
            context.clipToRect({xs.dst[i], ys.dst[j], xs.dst[i + 1] - xs.dst[i], ys.dst[j + 1] - ys.dst[j]});
            context.drawImage(*image, {x, y, w, h});
            context.restore();
        }
    }
}

StretchImageView::StretchImageView(StretchImage image, StretchImage highlighted)
    : image_(std::move(image)), highlightedImage_(std::move(highlighted)) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
}

void StretchImageView::draw(ui::Context& context, const ui::Rect&) {
    const StretchImage& shown = highlighted_ && highlightedImage_.image ? highlightedImage_ : image_;
    shown.drawIn(context, bounds());
}

StretchImage StretchImageUtil::getStretchImage(const std::string& name, ui::Point stretchPoint) {
    if (name.empty()) return {};
    return {BundleUtil::getImageSource(name), int(stretchPoint.x), int(stretchPoint.y)};
}

std::shared_ptr<StretchImageView> StretchImageUtil::getStretchImageViewWithImageName(
    const std::string& name, const std::string& highlightedName, const ui::Rect& stretchRect) {
    const ui::Point caps{stretchRect.x, stretchRect.y};
    auto view = std::make_shared<StretchImageView>(getStretchImage(name, caps), getStretchImage(highlightedName, caps));
    view->sizeToFit();
    ui::Rect f = view->frame();
    if (stretchRect.width > 0) f.width = stretchRect.width;
    if (stretchRect.height > 0) f.height = stretchRect.height;
    view->setFrame(f);
    return view;
}

}  // namespace sdk
