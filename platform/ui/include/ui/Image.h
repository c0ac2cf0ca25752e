// Bitmap images: decoded from PNG or JPEG files and bytes, named images from
// resource folders, and images drawn by code. Immutable once made, but for pictures their
// sole holder draws again in place (see pixelsWritten).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Context;
class Image;
struct PixelCoverage;
using ImagePtr = std::shared_ptr<const Image>;

// Pixels are premultiplied ARGB32 (the byte order of the machine), `scale`
// pixels per point. Owned through ImagePtr; safe to share between views.
class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Nullptr when the bytes are neither a well-formed PNG nor JPEG. A picture of more than
    // `mostPixels` pixels, or of more than one picture may hold whatever is asked (4096 x 4096),
    // is decoded smaller, its scale lowered so that its size in points stays (nullptr when it
    // cannot be: an interlaced PNG, which is never shrunk, or a JPEG an eighth of which is still
    // too large). One shown at `shownPixels` (pixels both ways) may come as small as that, never
    // smaller, by the steps its decoder shrinks by (an interlaced PNG comes whole). A JPEG of
    // too many scans, or one whose decoding would hold more than libjpeg may, is refused.
    static ImagePtr fromBytes(std::span<const uint8_t> bytes, double scale = 1,
                              uint64_t mostPixels = std::numeric_limits<uint64_t>::max(),
                              std::optional<Size> shownPixels = std::nullopt);
    // Nullptr when the file is missing or not a decodable image. A "@2x" before
    // the extension gives scale 2.
    static ImagePtr fromFile(const std::string& path);
    // Looks the name up in the resource folders: a name ending in ".png" or
    // ".jpg" first with "@2x" before the extension, then as given; any other
    // name as given, then with "@2x.png", ".png", "@2x.jpg", ".jpg" appended.
    // The same image comes back while anything holds it, and for the few names
    // looked up last (small images only). Nullptr when nothing matches.
    static ImagePtr named(const std::string& name);
    static void addResourceFolder(const std::string& folder);
    static void clearResourceFolders();

    // A new transparent image of `size` points, drawn by `draw` (origin at the
    // top left). `opaque` only fills the background white first. A `reuse` image nobody
    // else holds, of the same pixel size, is cleared and drawn into instead of a new one
    // (a picture made again every frame then touches no fresh memory).
    static ImagePtr render(Size size, double scale, bool opaque, const std::function<void(Context&)>& draw,
                           ImagePtr reuse = nullptr);
    static ImagePtr withColor(const Color& color, Size size = {1, 1}, double scale = 1);
    // Takes ownership of an ARGB32 Cairo surface.
    static ImagePtr adopt(cairo_surface_t* surface, double scale);

    Size size() const;               // points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    // Premultiplied 0xAARRGGBB at a pixel; 0 outside the image.
    uint32_t pixel(int x, int y) const;
    // The pixel as straight-alpha colour components (0-255), for tests and probes.
    struct Rgba { int r, g, b, a; };
    Rgba rgbaAt(int x, int y) const;

    // PNG bytes; empty on failure.
    std::vector<uint8_t> pngData() const;
    // False when the file could not be written.
    [[nodiscard]] bool writePng(const std::string& path) const;

    cairo_surface_t* surface() const { return surface_; }
    // Its sole holder wrote the surface's pixels in place (a frame read into the picture the
    // frame before was shown from): Cairo is told, and the copies made from the old pixels at
    // other sizes are forgotten, so the next draw at any size shows the new ones.
    void pixelsWritten() const;
    // The picture at `width` x `height` pixels, a new reference the caller destroys: its own
    // surface at its own size, else a copy scaled once (with the filter a scaled draw uses) and
    // kept for the next draw at that size. Null for a size below one pixel.
    cairo_surface_t* surfaceAtPixelSize(int width, int height) const;
    // The pixels the picture at that size touches and hides (kept for the next asks at that size).
    std::shared_ptr<const PixelCoverage> coverageAtPixelSize(int width, int height) const;

private:
    Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale) {}
    cairo_surface_t* surface_;
    double scale_;
    // The last scaled copy asked for; any thread may draw an image. Both copies are made from
    // the pixels as they were when asked for, and go when they are written.
    mutable std::mutex scaledLock_;
    mutable cairo_surface_t* scaled_ = nullptr;
    mutable std::shared_ptr<const PixelCoverage> coverage_;   // of the last size asked for
};

}  // namespace ui
