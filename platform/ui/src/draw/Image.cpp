/*
 * Wraps a Cairo ARGB32 surface with a point scale, and makes images from bytes, files, named
 * resources or drawing. Named lookups try candidate files in each resource folder, and a weak map
 * shares one decoded image while anything holds it, beside a bounded list of recent strong
 * references. Each image lazily keeps one scaled copy and one coverage map under scaledLock_,
 * which pixelsWritten drops once the pixels change. A decode made smaller than the file lowers the
 * scale so the size in points stays.
 */
#include "ui/Image.h"

#include "draw/PixelCoverage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>

#include "draw/ImageDecoders.h"
#include "ui/Context.h"
#include "ui/ImageSurface.h"

namespace ui {
namespace {


// A named image stays found while anything holds it; besides, the last few looked up are
// kept (within a small pixel budget) so a name asked for again and again is not decoded
// each time. Pictures of screens long closed are not kept for ever.
constexpr size_t kRecentNamedImages = 64;
constexpr size_t kRecentNamedImageBytes = 1 << 20;

// Four bytes a pixel, ignoring row padding: a 256 by 256 image counts 262144 bytes, so four such
// fill the recent budget exactly.
size_t pixelBytes(const Image& image) { return size_t(image.pixelWidth()) * size_t(image.pixelHeight()) * 4; }

struct NamedImages {
    std::vector<std::string> folders;
    std::map<std::string, std::weak_ptr<const Image>> cache;
    std::deque<ImagePtr> recent;  // newest first
    size_t recentBytes = 0;

    void keepRecent(const ImagePtr& image) {
        const size_t bytes = pixelBytes(*image);
        // An image larger than the whole budget is never kept here; only the weak cache finds it,
        // and only while someone holds it.
        if (bytes > kRecentNamedImageBytes) return;
        // Seen again: moved to the front, its bytes taken off first so they are not counted twice.
        if (auto it = std::find(recent.begin(), recent.end(), image); it != recent.end()) {
            recent.erase(it);
            recentBytes -= bytes;
        }
        recent.push_front(image);
        recentBytes += bytes;
        // Oldest go first; the newest alone always fits both limits, so it is never the one
        // evicted.
        while (recent.size() > kRecentNamedImages || recentBytes > kRecentNamedImageBytes) {
            recentBytes -= pixelBytes(*recent.back());
            recent.pop_back();
        }
    }
    void clear() {
        cache.clear();
        recent.clear();
        recentBytes = 0;
    }
};
NamedImages& namedImages() {
    static NamedImages n;
    return n;
}

// Existence means it opens for reading, so a file that cannot be read counts as absent.
bool fileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return f.good();
}

// Cairo's PNG writer calls this with each chunk in turn; each is appended to the vector passed as
// closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The files that may hold a named image, best first: a name with an extension
// ("add.jpg") is looked for as "add@2x.jpg" and then as given; a bare name gets
// the usual suffixes.
std::vector<std::string> candidateFiles(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (extension == ".png" || extension == ".jpg") {
        const std::string stem = name.substr(0, dot);
        if (stem.ends_with("@2x")) return {name};
        return {stem + "@2x" + extension, name};
    }
    std::vector<std::string> files;
    for (const char* suffix : {"", "@2x.png", ".png", "@2x.jpg", ".jpg"}) files.push_back(name + suffix);
    return files;
}

}  // namespace

Image::~Image() {
    cairo_surface_destroy(scaled_);
    cairo_surface_destroy(surface_);
}

std::shared_ptr<const PixelCoverage> Image::coverageAtPixelSize(int width, int height) const {
    {
        std::lock_guard<std::mutex> hold(scaledLock_);
        if (coverage_ && coverage_->width == width && coverage_->height == height) return coverage_;
    }
    cairo_surface_t* surface = surfaceAtPixelSize(width, height);
    if (!surface) return nullptr;
    auto made = std::make_shared<const PixelCoverage>(PixelCoverage::of(surface));
    // surfaceAtPixelSize hands over a reference; it is released once the coverage is made.
    cairo_surface_destroy(surface);
    std::lock_guard<std::mutex> hold(scaledLock_);
    coverage_ = made;
    return made;
}

void Image::pixelsWritten() const {
    // Tells Cairo the pixels changed outside it, then drops the scaled copy and coverage made from
    // the old ones.
    cairo_surface_mark_dirty(surface_);
    std::lock_guard<std::mutex> hold(scaledLock_);
    cairo_surface_destroy(scaled_);
    scaled_ = nullptr;
    coverage_.reset();
}

cairo_surface_t* Image::surfaceAtPixelSize(int width, int height) const {
    if (width <= 0 || height <= 0) return nullptr;
    if (width == pixelWidth() && height == pixelHeight()) return cairo_surface_reference(surface_);
    std::lock_guard<std::mutex> hold(scaledLock_);
    // One scaled copy per image: asking for a new size replaces the old one.
    if (scaled_ && cairo_image_surface_get_width(scaled_) == width && cairo_image_surface_get_height(scaled_) == height)
        return cairo_surface_reference(scaled_);
    cairo_surface_t* copy = newImageSurface(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_scale(cr, double(width) / pixelWidth(), double(height) / pixelHeight());
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // PAD repeats the edge pixels, so scaling does not fade the border toward transparent; SOURCE
    // writes without blending.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    cairo_surface_destroy(scaled_);
    scaled_ = copy;
    return cairo_surface_reference(scaled_);
}

ImagePtr Image::adopt(cairo_surface_t* surface, double scale) {
    if (!surface) return nullptr;
    // The Image takes over the caller's reference, released in its destructor; a scale of zero or
    // less becomes 1.
    return ImagePtr(new Image(surface, scale > 0 ? scale : 1));
}

ImagePtr Image::fromBytes(std::span<const uint8_t> bytes, double scale, uint64_t mostPixels,
                          std::optional<Size> shownPixels) {
    cairo_surface_t* surface = image_decoders::decodeImage(bytes, image_decoders::decodeBoundsFor(mostPixels, shownPixels));
    if (!surface) return nullptr;
    // Decoded smaller than the picture: fewer pixels to a point.
    const auto natural = image_decoders::pixelSizeOf(bytes);
    const int width = cairo_image_surface_get_width(surface);
    // E.g. a 4000-pixel-wide file decoded at 1000 with scale 1 gets scale 0.25, so size() still
    // reports 4000 points.
    if (natural && natural->width > uint32_t(width)) scale *= double(width) / natural->width;
    return adopt(surface, scale);
}

ImagePtr Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    const std::string stem = file.substr(0, dot);
    const bool doubled = stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
    return fromBytes(bytes, doubled ? 2 : 1);
}

void Image::addResourceFolder(const std::string& folder) {
    namedImages().folders.push_back(folder);
    // The cache and recent list are dropped because the same name may now find another file.
    namedImages().clear();
}

void Image::clearResourceFolders() {
    namedImages().folders.clear();
    namedImages().clear();
}

ImagePtr Image::named(const std::string& name) {
    // Names come from code, but keep them inside the resource folders anyway.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return nullptr;
    auto& n = namedImages();
    if (auto it = n.cache.find(name); it != n.cache.end()) {
        if (ImagePtr held = it->second.lock()) {
            n.keepRecent(held);
            return held;
        }
        // Its image has been freed: the stale entry goes and the folders are searched again.
        n.cache.erase(it);
    }
    ImagePtr found;
    // Folders in the order added, in each the candidates best first; a file that exists but does
    // not decode lets the search go on.
    for (const std::string& folder : n.folders) {
        for (const std::string& file : candidateFiles(name)) {
            const std::string path = folder + "/" + file;
            if (!fileExists(path)) continue;
            found = fromFile(path);
            if (found) break;
        }
        if (found) break;
    }
    if (found) {
        n.cache[name] = found;
        n.keepRecent(found);
    }
    return found;
}

ImagePtr Image::render(Size size, double scale, bool opaque, const std::function<void(Context&)>& draw,
                       ImagePtr reuse) {
    if (scale <= 0) scale = 1;
    // E.g. 10.2 points at scale 2 is 20.4, rounded up to 21 pixels; a zero size still gives one
    // pixel.
    const int w = std::max(1, int(std::ceil(size.width * scale)));
    const int h = std::max(1, int(std::ceil(size.height * scale)));
    // reuse is taken by value, so a caller still holding its own copy makes the count above 1 and
    // gets a new surface instead.
    const bool reusable = reuse && reuse.use_count() == 1 && reuse->scale() == scale && reuse->pixelWidth() == w &&
                          reuse->pixelHeight() == h &&
                          cairo_image_surface_get_format(reuse->surface()) == CAIRO_FORMAT_ARGB32;
    cairo_surface_t* s = reusable ? reuse->surface() : newImageSurface(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    if (reusable) {
        // Old pixels are cleared first, or OVER would blend the new drawing onto them.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_scale(cr, scale, scale);
    if (opaque) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    {
        Context ctx(cr);
        if (draw) draw(ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    if (!reusable) return adopt(s, scale);
    // The same pointer comes back, with its stale scaled copy and coverage gone.
    reuse->pixelsWritten();
    return reuse;
}

ImagePtr Image::withColor(const Color& color, Size size, double scale) {
    return render(size, scale, false, [&](Context& c) {
        c.setFillColor(color);
        c.fillRect({0, 0, size.width, size.height});
    });
}

// Points are pixels over scale, e.g. 200 pixels at scale 2 is 100.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }
int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }

uint32_t Image::pixel(int x, int y) const {
    // Outside the image gives 0, the same as a transparent black pixel.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + size_t(y) * cairo_image_surface_get_stride(surface_);
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v;
}

Image::Rgba Image::rgbaAt(int x, int y) const {
    const uint32_t v = pixel(x, y);
    const int a = int(v >> 24);
    if (a == 0) return {0, 0, 0, 0};
    // Rounded back to straight colour: alpha 128 and stored 64 gives (64*255+64)/128 = 128.
    auto unpremultiply = [a](uint32_t c) { return int((c * 255 + a / 2) / a); };
    return {unpremultiply(v >> 16 & 0xFF), unpremultiply(v >> 8 & 0xFF), unpremultiply(v & 0xFF), a};
}

std::vector<uint8_t> Image::pngData() const {
    std::vector<uint8_t> out;
    if (cairo_surface_write_to_png_stream(surface_, appendBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

bool Image::writePng(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ui
