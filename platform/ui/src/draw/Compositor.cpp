#include "ui/Compositor.h"

#include <cairo.h>

#include "ui/Context.h"
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/KeyboardPicture.h"
#include "draw/MarkerPixels.h"
#include "draw/MarkerPlan.h"
#include "draw/PixelCoverage.h"
#include "draw/SubviewRecords.h"
#include "draw/WholePixels.h"
#include "ui/Application.h"
#include "ui/ImageSurface.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {
namespace {

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    Context c(cr);
    c.beginPath();
    c.addRoundedRect(r, radius);
}

void drawShadow(cairo_t* cr, const Layer& layer, const Rect& local) {
    const Color color = layer.shadowColor();
    const double opacity = layer.shadowOpacity() * color.alpha();
    if (opacity <= 0) return;
    const Rect shape = layer.shadowPath().value_or(local);
    const Size offset = layer.shadowOffset();
    // A soft edge: a few widening passes stand in for the blur radius.
    const int passes = layer.shadowRadius() > 0 ? 4 : 1;
    for (int i = passes; i >= 1; --i) {
        const double spread = layer.shadowRadius() * double(i) / passes;
        roundedRectPath(cr, shape.insetBy(-spread / 2, -spread / 2).offsetBy(offset.width, offset.height),
                        layer.cornerRadius() + spread / 2);
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), opacity / passes);
        cairo_fill(cr);
    }
}

// Something drawn among a view's subviews, in the view's bounds coordinates: before the
// subview at `index`, or after them all.
struct Interleaved {
    size_t index;
    std::function<void(Context&)> draw;
};

// The transform from a superview's bounds to this layer's, as drawing it starts.
void enterLayer(cairo_t* cr, const LayerState& s) {
    cairo_translate(cr, s.position.x, s.position.y);
    cairo_matrix_t m;
    cairo_matrix_init(&m, s.transform.a, s.transform.b, s.transform.c, s.transform.d, s.transform.tx, s.transform.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -s.bounds.width / 2, -s.bounds.height / 2);
}

// The image a view draws and nothing else, unturned and whole: a marker. Null for other views.
const Image* markerImage(const View& view, const LayerState& s) {
    const Image* image = view.wholePixelImage();
    if (!image || !view.subviews().empty() || s.opacity < 0.999) return nullptr;
    const Layer& layer = view.layer();
    if (layer.masksToBounds() || layer.borderWidth() > 0) return nullptr;
    if (layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0) return nullptr;
    if (s.backgroundColor && !s.backgroundColor->isClear()) return nullptr;
    const AffineTransform& t = s.transform;
    if (t.b != 0 || t.c != 0 || t.a <= 0 || t.d <= 0) return nullptr;
    return image;
}

// The matrix a layer's own drawing runs under, from its superview's: as enterLayer and the move
// to its bounds' origin make it, by the same arithmetic as cairo's.
cairo_matrix_t layerDrawingMatrix(cairo_matrix_t m, Point position, const Rect& bounds, const AffineTransform& transform) {
    cairo_matrix_translate(&m, position.x, position.y);
    cairo_matrix_t t;
    cairo_matrix_init(&t, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    cairo_matrix_multiply(&m, &t, &m);
    cairo_matrix_translate(&m, -bounds.width / 2, -bounds.height / 2);
    cairo_matrix_translate(&m, -bounds.x, -bounds.y);
    return m;
}

// A subview read for its record: a marker at rest keeps its image and geometry; one that animates
// is read again at every composition.
void readRecord(SubviewRecord& record, const View& view) {
    const LayerState s = view.layer().presentation();
    record.read = true;
    record.hidden = view.isHidden();
    record.animating = !view.layer().running().empty();
    record.marker = record.hidden || record.animating ? nullptr : markerImage(view, s);
    record.position = s.position;
    record.bounds = s.bounds;
    record.transform = s.transform;
}

// The clip's boxes on the target's pixels, when it is boxes of whole pixels drawn straight into
// the target; none else.
std::optional<std::vector<PixelBox>> clipOnWholePixels(cairo_t* cr, cairo_surface_t* target) {
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (cairo_get_group_target(cr) != target || offsetX != 0 || offsetY != 0) return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    std::optional<std::vector<PixelBox>> boxes;
    if (list->status == CAIRO_STATUS_SUCCESS) boxes.emplace();
    for (int i = 0; boxes && i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        if (const std::optional<PixelBox> box = wholePixelBox(m, {r.x, r.y, r.width, r.height}, false))
            boxes->push_back(*box);
        else
            boxes.reset();
    }
    cairo_rectangle_list_destroy(list);
    return boxes;
}

// The pixels drawing reaches whole under the clip, none hidden yet: the clip's boxes where it is
// boxes of whole pixels (a full-screen mask painted at every composition took as long as the
// rest of it), else the clip painted into a mask. None when the picture is no image.
std::optional<CoveredPixels> uncoveredPixels(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    if (const std::optional<std::vector<PixelBox>> boxes = clipOnWholePixels(cr, target))
        return CoveredPixels(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target), *boxes);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_pattern_t* clip = cairo_pop_group(cr);
    cairo_surface_t* mask = nullptr;
    std::optional<CoveredPixels> pixels;
    if (cairo_pattern_get_surface(clip, &mask) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(mask) == CAIRO_SURFACE_TYPE_IMAGE && cairo_image_surface_get_format(mask) == CAIRO_FORMAT_A8) {
        cairo_surface_flush(mask);
        double maskX = 0, maskY = 0;   // the target's origin on the mask
        cairo_surface_get_device_offset(mask, &maskX, &maskY);
        const ReachMask reach{cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), int(-maskX),
                              int(-maskY), cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask)};
        pixels.emplace(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target), reach);
    }
    cairo_pattern_destroy(clip);
    return pixels;
}

// Looks markers over from the top down over `covered`, the pixels hidden so far: each one that
// they hide wholly is `under`, each other one is `shown` and hides its pixels from then on.
class MarkerLookout {
public:
    MarkerLookout(const std::vector<std::shared_ptr<View>>& subviews, const std::vector<SubviewRecord>& records,
                  const cairo_matrix_t& matrix, CoveredPixels& covered, std::vector<bool>& under,
                  std::vector<ShownMarker>& shown)
        : subviews_(subviews), records_(records), matrix_(matrix), covered_(covered), under_(under), shown_(shown) {}

    // The subviews from `end` down to `begin`, read from their records, but for those that
    // animate (read as they show now: `animating` is then set).
    void lookOver(size_t begin, size_t end, bool& animating) {
        for (size_t i = end; i-- > begin;) {
            const SubviewRecord& record = records_[i];
            if (record.hidden) {
                under_[i] = true;   // it draws nothing
                continue;
            }
            if (!record.animating) {
                if (record.marker)
                    place(i, *record.marker, layerDrawingMatrix(matrix_, record.position, record.bounds, record.transform),
                          record.bounds);
                continue;
            }
            animating = true;
            const View& view = *subviews_[i];
            const LayerState s = view.layer().presentation();
            if (const Image* image = markerImage(view, s))
                place(i, *image, layerDrawingMatrix(matrix_, s.position, s.bounds, s.transform), s.bounds);
        }
    }
    // Markers at rest as seen before, from the top down.
    void lookOver(const std::vector<ShownMarker>& markers) {
        for (const ShownMarker& marker : markers) place(marker.index, *records_[marker.index].marker, marker.matrix, marker.bounds);
    }

private:
    void place(size_t index, const Image& image, const cairo_matrix_t& matrix, const Rect& bounds) {
        const std::optional<PixelBox> box = wholePixelBox(matrix, bounds, true);
        if (!box) return;
        // Thousands of pins share one picture at one size: its pixels are looked up when that changes.
        if (&image != lastImage_ || !pixels_ || pixels_->width != box->width || pixels_->height != box->height) {
            pixels_ = image.coverageAtPixelSize(box->width, box->height);
            lastImage_ = &image;
        }
        if (!pixels_) return;
        if (covered_.hides(*pixels_, box->left, box->top)) {
            under_[index] = true;
            return;
        }
        covered_.add(*pixels_, box->left, box->top);
        shown_.push_back({index, matrix, bounds});
    }

    const std::vector<std::shared_ptr<View>>& subviews_;
    const std::vector<SubviewRecord>& records_;
    const cairo_matrix_t& matrix_;
    CoveredPixels& covered_;
    std::vector<bool>& under_;
    std::vector<ShownMarker>& shown_;
    const Image* lastImage_ = nullptr;
    std::shared_ptr<const PixelCoverage> pixels_;
};

// Markers at rest above the stable part beyond which it is looked over again, taking them in.
constexpr size_t kMostRestingAboveStablePart = 1024;

// The part of the list below its first marker that animates, looked over among itself.
KeptMarkerPlan stablePartOf(const std::vector<std::shared_ptr<View>>& subviews, const std::vector<SubviewRecord>& records,
                            const cairo_matrix_t& matrix, CoveredPixels covered, MarkerPlanInputs inputs) {
    KeptMarkerPlan part;
    part.inputs = std::move(inputs);
    part.stableEnd = size_t(std::find_if(records.begin(), records.end(), [](const SubviewRecord& r) { return r.animating; }) -
                            records.begin());
    part.under.assign(part.stableEnd, false);
    bool animating = false;
    MarkerLookout(subviews, records, matrix, covered, part.under, part.shown).lookOver(0, part.stableEnd, animating);
    return part;
}

// What the markers among the subviews come to at this composition (MarkerPlan), the stable part
// of the list taken from what was kept of it when nothing in it changed and the matrix and the
// clip are the same. Empty when it cannot be told (the picture is no image, the drawing is turned
// or mirrored) or there are not two markers.
MarkerPlan markerPlanOf(View& parent, cairo_t* cr) {
    const std::vector<std::shared_ptr<View>>& subviews = parent.subviews();
    const auto isMarker = [](const std::shared_ptr<View>& view) { return view->wholePixelImage() != nullptr; };
    const auto first = std::find_if(subviews.begin(), subviews.end(), isMarker);
    if (first == subviews.end() || std::find_if(first + 1, subviews.end(), isMarker) == subviews.end()) return {};
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return {};
    std::optional<CoveredPixels> uncovered = uncoveredPixels(cr);
    if (!uncovered) return {};
    SubviewRecords& records = SubviewRecords::of(parent, readRecord);
    const std::vector<SubviewRecord>& read = records.upToDate(subviews);
    std::optional<KeptMarkerPlan>& kept = records.keptPlan();
    std::optional<MarkerPlanInputs> inputs = MarkerPlanInputs::of(cr);
    bool keptHolds = kept && inputs && kept->inputs == *inputs && kept->stableEnd <= records.lowestChange() &&
                     kept->stableEnd <= subviews.size();
    if (keptHolds) {
        // Markers come to rest above it: past a number of them, the part is looked over anew with them.
        const auto animates = std::find_if(read.begin() + ptrdiff_t(kept->stableEnd), read.end(),
                                           [](const SubviewRecord& r) { return r.animating; });
        keptHolds = size_t(animates - read.begin()) - kept->stableEnd <= kMostRestingAboveStablePart;
    }
    if (!keptHolds) {
        kept.reset();
        if (inputs) kept = stablePartOf(subviews, read, m, *uncovered, std::move(*inputs));
    }
    records.forgetChanges();
    MarkerPlan plan{std::vector<bool>(subviews.size(), false), {}, std::move(uncovered)};
    MarkerLookout lookout(subviews, read, m, *plan.pixels, plan.under, plan.shown);
    const size_t stableEnd = kept ? kept->stableEnd : 0;
    bool animating = false;
    lookout.lookOver(stableEnd, subviews.size(), animating);
    if (kept) {
        std::copy(kept->under.begin(), kept->under.end(), plan.under.begin());
        lookout.lookOver(kept->shown);
    }
    return plan;
}

// A marker as markersUnderOthers saw it: its image on whole pixels, without the cut at its bounds,
// so that what it hides there is hidden; straight onto the pixels where they lie inside the clip.
void drawMarker(View& view, const ShownMarker& marker, cairo_t* cr, MarkerPixels& pixels) {
    cairo_save(cr);
    cairo_set_matrix(cr, &marker.matrix);
    Context context(cr, &pixels);
    view.draw(context, marker.bounds);
    view.clearNeedsDisplay();
    cairo_restore(cr);
}

// Where the drawing of the subviews goes on in `now`, the list as a drawing left it: after
// `drawn`, the one drawn last; where that left the list, at `following`, the one after it then;
// where both left, at `drawnAt`, where it was. With none drawn yet, at `next`.
size_t whereDrawingGoesOn(const std::vector<std::shared_ptr<View>>& now, const std::shared_ptr<View>& drawn,
                          const std::shared_ptr<View>& following, size_t drawnAt, size_t next) {
    if (!drawn) return std::min(next, now.size());
    if (const auto at = std::find(now.begin(), now.end(), drawn); at != now.end()) return size_t(at - now.begin()) + 1;
    if (const auto at = std::find(now.begin(), now.end(), following); following && at != now.end())
        return size_t(at - now.begin());
    return std::min(drawnAt, now.size());
}

// The subviews, read in place: a copy of the list touched the count of every one of them twice,
// thousands of pins most of which are not drawn. Each drawn one is held while it draws, and the
// one after it; a drawing that changes the tree (which may move or free what the list holds) ends
// the reading in place, and the subviews after the one drawn last (or, where it left, from the
// one after it) are drawn from the list as it is then.
void drawSubviews(View& view, cairo_t* cr, const Interleaved* between) {
    const std::vector<std::shared_ptr<View>>& subviews = view.subviews();
    const uint64_t tree = View::treeChanges();
    const MarkerPlan markers = markerPlanOf(view, cr);
    size_t shownLeft = markers.shown.size();   // the shown markers still to draw: from the bottom up
    std::optional<MarkerPixels> markerPixels;
    if (markers.pixels) markerPixels.emplace(cr, *markers.pixels);
    bool betweenDrawn = !between;
    const auto drawBetween = [&](size_t index) {
        if (betweenDrawn || between->index != index) return;
        Context context(cr);
        between->draw(context);
        betweenDrawn = true;
    };
    std::shared_ptr<View> drawn, following;
    size_t drawnAt = 0;
    size_t i = 0;
    for (; i < subviews.size() && View::treeChanges() == tree; ++i) {
        drawBetween(i);
        if (View::treeChanges() != tree) break;
        if (!markers.under.empty() && markers.under[i]) continue;
        drawn = subviews[i];
        following = i + 1 < subviews.size() ? subviews[i + 1] : nullptr;
        drawnAt = i;
        if (shownLeft > 0 && markers.shown[shownLeft - 1].index == i) {
            drawMarker(*drawn, markers.shown[--shownLeft], cr, *markerPixels);
            continue;
        }
        Context context(cr);
        drawViewTree(*drawn, context);
    }
    if (View::treeChanges() != tree) {
        const std::vector<std::shared_ptr<View>> now = view.subviews();
        for (i = whereDrawingGoesOn(now, drawn, following, drawnAt, i); i < now.size(); ++i) {
            drawBetween(i);
            Context context(cr);
            drawViewTree(*now[i], context);
        }
    }
    if (!betweenDrawn) drawBetween(between->index);
}

void drawLayerContent(View& view, const LayerState& s, cairo_t* cr, const Interleaved* between) {
    const Layer& layer = view.layer();
    const Rect local{0, 0, s.bounds.width, s.bounds.height};
    const double radius = layer.cornerRadius();

    drawShadow(cr, layer, local);
    if (s.backgroundColor && !s.backgroundColor->isClear()) {
        const Color& bg = *s.backgroundColor;
        roundedRectPath(cr, local, radius);
        cairo_set_source_rgba(cr, bg.red(), bg.green(), bg.blue(), bg.alpha());
        cairo_fill(cr);
    }

    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRectPath(cr, local, radius);
        cairo_clip(cr);
    }
    cairo_translate(cr, -s.bounds.x, -s.bounds.y);
    {
        // A view's own drawing stays inside its bounds.
        cairo_save(cr);
        cairo_rectangle(cr, s.bounds.x, s.bounds.y, s.bounds.width, s.bounds.height);
        cairo_clip(cr);
        Context context(cr);
        view.draw(context, s.bounds);
        view.clearNeedsDisplay();
        cairo_restore(cr);
    }
    drawSubviews(view, cr, between);
    cairo_restore(cr);

    if (layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
        const double w = layer.borderWidth();
        roundedRectPath(cr, local.insetBy(w / 2, w / 2), radius - w / 2);
        const Color& c = layer.borderColor();
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }
}

// Where a layer's drawing can land, in its bounds' coordinates: its own drawing's extent and the
// frames of its subviews, when none of them draws past its frame; none when it may land anywhere
// in its bounds or past them.
std::optional<Rect> reachOf(const View& view, const LayerState& s) {
    const Layer& layer = view.layer();
    if (layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0) return std::nullopt;
    if ((s.backgroundColor && !s.backgroundColor->isClear()) || layer.borderWidth() > 0) return std::nullopt;
    std::optional<Rect> reach = view.drawingExtent();
    for (const auto& sub : view.subviews()) {
        if (!reach) return std::nullopt;
        const Layer& subLayer = sub->layer();
        const LayerState t = subLayer.presentation();
        if (sub->isHidden() || t.opacity <= 0.001) continue;
        if ((!sub->subviews().empty() && !subLayer.masksToBounds()) ||
            (subLayer.shadowOpacity() > 0 && subLayer.shadowColor().alpha() > 0) || !t.transform.isIdentity())
            return std::nullopt;
        reach = reach->unite({t.position.x - t.bounds.width / 2, t.position.y - t.bounds.height / 2, t.bounds.width,
                                  t.bounds.height});
    }
    return reach;
}

// Clips the drawing to the whole pixels `reach` touches (in the layer's bounds' coordinates), so a
// group made now is no larger than them.
void clipToPixelsOf(cairo_t* cr, const LayerState& s, const Rect& reach) {
    double xs[] = {reach.x - s.bounds.x, reach.maxX() - s.bounds.x}, ys[] = {reach.y - s.bounds.y, reach.maxY() - s.bounds.y};
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (double x : xs)
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            left = std::min(left, dx), right = std::max(right, dx), top = std::min(top, dy), bottom = std::max(bottom, dy);
        }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(left), std::floor(top), std::ceil(right) - std::floor(left),
                    std::ceil(bottom) - std::floor(top));
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

// Whether all the layer draws stays inside its bounds: it has no sublayers, or masks to its
// bounds, and casts no shadow (a shadow spreads past them).
bool drawsInsideBounds(const View& view) {
    const Layer& layer = view.layer();
    if (!view.subviews().empty() && !layer.masksToBounds()) return false;
    return layer.shadowOpacity() <= 0 || layer.shadowColor().alpha() <= 0;
}

// The layer drawn into a group of the whole pixels of the clip's extents, laid over the picture
// at its opacity. The group is a picture of its own (newImageSurface), not Cairo's group, whose
// pixels Cairo takes with calloc: the shipped allocator clears a large calloc by giving its pages
// back and faulting them in again, a fault a page at each composition of a fading panel. The
// group draws with the picture's matrix moved to its own pixels; the clip's shape beyond its
// extents is the picture's, applied as the group is laid.
void drawInGroup(View& view, const LayerState& s, cairo_t* cr, const Interleaved* between) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double left, top, right, bottom;
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    const int x = int(std::floor(left)), y = int(std::floor(top));
    const int width = int(std::ceil(right)) - x, height = int(std::ceil(bottom)) - y;
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* group = newImageSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(group) != CAIRO_STATUS_SUCCESS) {   // no memory for it: the layer is left out
        cairo_surface_destroy(group);
        return;
    }
    cairo_t* groupCr = cairo_create(group);
    cairo_matrix_t toGroup;
    cairo_matrix_init_translate(&toGroup, -x, -y);
    cairo_matrix_multiply(&m, &m, &toGroup);
    cairo_set_matrix(groupCr, &m);
    cairo_set_tolerance(groupCr, cairo_get_tolerance(cr));
    cairo_set_antialias(groupCr, cairo_get_antialias(cr));
    drawLayerContent(view, s, groupCr, between);
    cairo_destroy(groupCr);
    cairo_surface_flush(group);
    cairo_set_source_surface(cr, group, x, y);
    cairo_paint_with_alpha(cr, s.opacity);
    cairo_surface_destroy(group);
}

// A translucent layer is drawn into a group first, so its overlapping parts fade together rather
// than one through another. A group is as large as the clip, so it is clipped first to the whole
// pixels its drawing reaches, or to its bounds' when its drawing stays inside them (a loading
// panel over the whole screen, or a half-faded label, took a full-screen group at every
// composition).
void drawLayerContentWithOpacity(View& view, const LayerState& s, cairo_t* cr, const Interleaved* between = nullptr) {
    if (s.opacity >= 0.999) {
        drawLayerContent(view, s, cr, between);
        return;
    }
    cairo_save(cr);
    if (const std::optional<Rect> reach = between ? std::nullopt : reachOf(view, s))
        clipToPixelsOf(cr, s, *reach);
    else if (drawsInsideBounds(view))
        clipToPixelsOf(cr, s, s.bounds);
    drawInGroup(view, s, cr, between);
    cairo_restore(cr);
}

// Whether nothing the layer draws can reach the part of the picture still open to drawing (the
// clip, in the layer's own coordinates). Only a layer whose drawing stays inside its bounds can
// tell. Thousands of pins off the screen then cost a few calls each, not a paint.
bool isOutOfSight(const View& view, const LayerState& s, cairo_t* cr) {
    if (!drawsInsideBounds(view)) return false;
    double left, top, right, bottom;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    return right <= 0 || bottom <= 0 || left >= s.bounds.width || top >= s.bounds.height;
}

void drawTree(View& view, Context& context, const Interleaved* between) {
    if (view.isHidden()) return;
    const LayerState s = view.layer().presentation();
    if (s.opacity <= 0.001) return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    enterLayer(cr, s);
    if (!between && isOutOfSight(view, s, cr)) {
        cairo_restore(cr);
        return;
    }
    if (!between && markerImage(view, s)) {
        // Its image on whole pixels and nothing else, as drawMarker draws it: not cut at bounds
        // between pixels.
        cairo_translate(cr, -s.bounds.x, -s.bounds.y);
        Context context(cr);
        view.draw(context, s.bounds);
        view.clearNeedsDisplay();
        cairo_restore(cr);
        return;
    }
    drawLayerContentWithOpacity(view, s, cr, between);
    cairo_restore(cr);
}

}  // namespace

void drawViewTree(View& view, Context& context) { drawTree(view, context, nullptr); }

void drawViewHierarchy(View& view, Context& context) {
    view.layoutIfNeeded();
    if (view.isHidden()) return;
    const LayerState s = view.layer().presentation();
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    drawLayerContentWithOpacity(view, s, cr);
    cairo_restore(cr);
}

ImagePtr snapshotView(View& view, double scale, bool opaque) {
    const Rect b = view.bounds();
    return Image::render(b.size(), scale, opaque, [&](Context& c) { drawViewHierarchy(view, c); });
}

namespace {

// The network activity mark: eight spokes fading round the circle.
void drawActivitySpokes(Context& c, Point center, const Color& ink) {
    c.setLineWidth(1.5);
    c.setLineCap(LineCap::Round);
    for (int spoke = 0; spoke < 8; ++spoke) {
        const double angle = spoke * M_PI / 4;
        const double dx = std::cos(angle), dy = std::sin(angle);
        c.setStrokeColor(ink.withAlphaComponent(0.3 + 0.7 * spoke / 7));
        c.beginPath();
        c.moveTo({center.x + 3 * dx, center.y + 3 * dy});
        c.lineTo({center.x + 6 * dx, center.y + 6 * dy});
        c.strokePath();
    }
}

// Time, battery and, while requests run, the activity mark, dark on the default style and white on the light one.
void drawStatusBarPicture(Context& c, const char* time, double width, const Color& ink, bool busy) {
    c.drawText(time, {0, 3, width, 16}, Font::boldSystemFont(12), ink, TextAlignment::Center);
    c.setStrokeColor(ink);
    c.setLineWidth(1);
    c.strokeRect({width - 31.5, 6.5, 22, 10});
    c.setFillColor(ink);
    c.fillRect({width - 30, 8, 19, 7});
    c.fillRect({width - 9, 9.5, 2, 4});
    if (busy) drawActivitySpokes(c, {14, 11}, ink);
}

// The status bar unless hidden. The time is the clock's wall time (UTC), so snapshots on a
// virtual clock repeat. Its picture is kept while it stays the same (it changes once a
// minute): laying its text out anew for every composed frame cost as much as the rest of
// a map frame's composition.
void drawStatusBar(Context& c, double width, double scale) {
    const Application& app = Application::shared();
    if (app.isStatusBarHidden()) return;
    const bool light = app.statusBarStyle() == StatusBarStyle::LightContent;
    const bool busy = app.isNetworkActivityIndicatorVisible();
    const auto wall = foundation::RunLoop::current().clock().wallTime();
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", utc.tm_hour, utc.tm_min);
    char key[96];
    std::snprintf(key, sizeof key, "%s %d %d %.17g %.17g", time, light, busy, width, scale);
    static std::string keptKey;
    static ImagePtr kept;  // main thread only, as composition is
    if (!kept || keptKey != key) {
        const Color ink = light ? Color::whiteColor() : Color::blackColor();
        kept = Image::render({width, Application::kStatusBarHeight}, scale, false,
                             [&](Context& bar) { drawStatusBarPicture(bar, time, width, ink, busy); });
        keptKey = key;
    }
    if (kept) c.drawImage(*kept, {0, 0, width, Application::kStatusBarHeight});
}

}  // namespace

namespace {
double lastComposedScale = 0;   // main thread only; none composed yet
}  // namespace

double composedScale() { return lastComposedScale > 0 ? lastComposedScale : Screen::main().scale(); }

ImagePtr composeScreen(Window& window, double scale, ImagePtr reuse) {
    lastComposedScale = scale;
    window.layoutIfNeeded();
    const Rect b = window.bounds();
    return Image::render(b.size(), scale, false, [&](Context& c) {
        c.setFillColor(Color::blackColor());
        c.fillRect({0, 0, b.width, b.height});
        if (Keyboard::isVisible()) {
            // Over the screens, under the alerts and sheets.
            const Interleaved keyboard{window.subviewsUnderKeyboard(),
                                       [](Context& under) { drawKeyboard(under, Keyboard::frame()); }};
            drawTree(window, c, &keyboard);
        } else {
            drawViewTree(window, c);
        }
        drawStatusBar(c, b.width, scale);
    }, std::move(reuse));
}

}  // namespace ui
