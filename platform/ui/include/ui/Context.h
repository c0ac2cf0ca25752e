// A drawing context over Cairo: paths, fills, strokes, gradients, images and
// text, in points with the origin at the top left. Views get one in draw().
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ui/AttributedString.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/TextMeasurer.h"

typedef struct _cairo cairo_t;

namespace ui {

class MarkerPixels;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct GradientStop {
    double location;  // 0..1
    Color color;
};

// Does not own the Cairo context it wraps. Main thread only.
class Context {
public:
    explicit Context(cairo_t* cr) : cr_(cr) {}
    // The compositor's, for drawing markers: images on whole pixels go straight onto `pixels`
    // where they can.
    Context(cairo_t* cr, MarkerPixels* pixels) : cr_(cr), markerPixels_(pixels) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);

    void setFillColor(const Color& c) { fill_ = c; }
    void setStrokeColor(const Color& c) { stroke_ = c; }
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(const std::vector<double>& lengths, double phase = 0);
    void setAlpha(double alpha) { alpha_ = alpha; }
    void setShouldAntialias(bool on);

    // Path building.
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    // Angles in radians, clockwise on screen when `clockwise` (y grows downwards).
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // A line from the current point towards `corner`, rounded by an arc of
    // `radius` that turns onto the line from `corner` to `end` (the arc ends
    // on that line). A straight line to `corner` when the three are collinear.
    void addArcToPoint(Point corner, Point end, double radius);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void closePath();

    // Painting the current path; each consumes it.
    void fillPath();
    void strokePath();
    void fillAndStrokePath();
    void clip();

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void clearRect(const Rect& r);
    void clipToRect(const Rect& r);

    void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end);
    void drawRadialGradient(const std::vector<GradientStop>& stops, Point center, double startRadius,
                            double endRadius);

    // Scales the image into the rectangle. A rectangle on whole pixels of an unturned drawing
    // takes the image scaled once to its size (kept with the image) and copies it there.
    void drawImage(const Image& image, const Rect& r, double alpha = 1);
    // The same with the rectangle moved and sized to the nearest whole pixels: for a marker that
    // moves over the screen, whose picture then need not be filtered anew at every position.
    void drawImageOnWholePixels(const Image& image, const Rect& r, double alpha = 1);

    // Lays out the text inside `r` (top aligned) as the text measurer would
    // with Pango, and draws it.
    void drawText(std::string_view utf8, const Rect& r, const Font& font, const Color& color,
                  TextAlignment alignment = TextAlignment::Left, int maxLines = 1,
                  LineBreakMode lineBreak = LineBreakMode::TruncateTail);

    // Lays the text out in lines (word wrap) as wide as `frame` and draws the
    // lines that fit whole into its height, from its top; the rest is cut.
    void drawAttributedText(const AttributedString& text, const Rect& frame);

    cairo_t* cairo() const { return cr_; }

private:
    void drawImageIn(const Image& image, const Rect& r, double alpha, bool snap);

    void setSource(const Color& c);
    cairo_t* cr_;
    Color fill_ = Color::blackColor();
    Color stroke_ = Color::blackColor();
    double alpha_ = 1;
    MarkerPixels* markerPixels_ = nullptr;
};

}  // namespace ui
