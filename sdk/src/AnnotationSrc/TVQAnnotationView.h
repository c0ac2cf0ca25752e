// The view that stands for one annotation on the map: its image, where it sits relative to
// its coordinate, its selection and callout, and its drag. The map view places it every
// frame; a tap selects it and a pan drags it, reported on the SDK's notification centre.
#pragma once

#include <memory>

#include "AnnotationSrc/TVQAnnotation.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace ui {
class PanGestureRecognizer;
}

namespace sdk {

class TVQActionPaopaoView;

// Posted (sender: the annotation view, compared by address) when a view is tapped to be
// selected, when a drag begins (no sender) and when a dragged view is dropped.
inline constexpr const char* kTVQNotificationSelectAnnotationView = "TVQNotificationSelectAnnotationView";
inline constexpr const char* kTVQNotificationClearPaopao = "TVQNotificationClearPaopao";
inline constexpr const char* kTVQNotificationUptateAnnotationCoordinate = "TVQNotificationUptateAnnotationCoordinate";

// Drag states of an annotation view.
enum TVQAnnotationViewDragState : uint64_t {
    TVQAnnotationViewDragStateNone = 0,
    TVQAnnotationViewDragStateStarting = 1,
    TVQAnnotationViewDragStateDragging = 2,
    TVQAnnotationViewDragStateCanceling = 3,
    TVQAnnotationViewDragStateEnding = 4,
};

// The properties of an annotation view, with their defaults.
struct TVQAnnotationViewInternal {
    std::shared_ptr<TVQAnnotation> annotation;
    std::string reuseIdentifier;  // empty: none
    ui::ImagePtr image;
    ui::Point centerOffset{0, 0};
    ui::Point calloutOffset{0, 0};
    bool enabled = true;
    bool highlighted = false;
    bool selected = false;
    bool canShowCallout = true;
    std::shared_ptr<ui::View> leftCalloutAccessoryView;
    std::shared_ptr<ui::View> rightCalloutAccessoryView;
    std::shared_ptr<TVQActionPaopaoView> paopaoView;
    bool singleTap = false;  // a touch began and has not moved
    bool draggable = false;
    uint64_t dragState = TVQAnnotationViewDragStateNone;
};

// Main thread only; owned by the map view's cache while its model is on the map (or by the
// reuse queue, or the application). Transparent, with a zero frame until it has an image.
class TVQAnnotationView : public ui::View {
public:
    TVQAnnotationView(std::shared_ptr<TVQAnnotation> annotation, std::string reuseIdentifier);
    ~TVQAnnotationView() override;

    const std::shared_ptr<TVQAnnotation>& annotation() const { return internal_.annotation; }
    void setAnnotation(std::shared_ptr<TVQAnnotation> annotation) { internal_.annotation = std::move(annotation); }
    const std::string& reuseIdentifier() const { return internal_.reuseIdentifier; }
    const ui::ImagePtr& image() const { return internal_.image; }
    // Sizes the view to the image (pixels over the integer screen scale), keeping the point
    // it stands for where it was; no image: a zero frame.
    void setImage(ui::ImagePtr image);
    ui::Point centerOffset() const { return internal_.centerOffset; }
    void setCenterOffset(ui::Point offset) { internal_.centerOffset = offset, placingChanged(); }
    ui::Point calloutOffset() const { return internal_.calloutOffset; }
    void setCalloutOffset(ui::Point offset) { internal_.calloutOffset = offset; }
    bool isEnabled() const { return internal_.enabled; }
    void setEnabled(bool enabled) { internal_.enabled = enabled; }
    bool isHighlighted() const { return internal_.highlighted; }
    void setHighlighted(bool highlighted) { internal_.highlighted = highlighted; }
    bool isSelected() const { return internal_.selected; }
    void setSelected(bool selected) { internal_.selected = selected, placingChanged(); }
    void setSelected(bool selected, bool animated) { (void)animated, setSelected(selected); }
    bool canShowCallout() const { return internal_.canShowCallout; }
    void setCanShowCallout(bool can) { internal_.canShowCallout = can; }
    const std::shared_ptr<ui::View>& leftCalloutAccessoryView() const { return internal_.leftCalloutAccessoryView; }
    void setLeftCalloutAccessoryView(std::shared_ptr<ui::View> v) { internal_.leftCalloutAccessoryView = std::move(v); }
    const std::shared_ptr<ui::View>& rightCalloutAccessoryView() const { return internal_.rightCalloutAccessoryView; }
    void setRightCalloutAccessoryView(std::shared_ptr<ui::View> v) { internal_.rightCalloutAccessoryView = std::move(v); }
    const std::shared_ptr<TVQActionPaopaoView>& paopaoView() const { return internal_.paopaoView; }
    void setPaopaoView(std::shared_ptr<TVQActionPaopaoView> bubble) { internal_.paopaoView = std::move(bubble), placingChanged(); }
    bool isDraggable() const { return internal_.draggable; }
    // Adds a one-finger pan that drags the view, or takes it away.
    void setDraggable(bool draggable);
    uint64_t dragState() const { return internal_.dragState; }
    void setDragState(uint64_t state) { internal_.dragState = state, placingChanged(); }
    void setDragState(uint64_t state, bool animated) { (void)animated, setDragState(state); }
    // Turned with the map: a tilted, rotated map tilts and turns the view.
    bool enabled3D() const { return enabled3D_; }
    void setEnabled3D(bool on) { enabled3D_ = on, placingChanged(); }

    // Forgets the model, the selection and the callout before the view is used again.
    virtual void prepareForReuse();
    // Turns the view with the map: rotation and overlook in degrees. The composed picture is
    // the flat projection of the turned view (no perspective, as a layer with no eye
    // distance shows it): turned by -rotation, its height foreshortened by the overlook.
    void update3DView(float rotation, float overlook);

    // A tap on an enabled view that is not selected asks the map to select it.
    void handleSingleTap();
    // The pan of a draggable view, by the recogniser's state.
    void handleSingleDrag(ui::PanGestureRecognizer& pan);

    void draw(ui::Context& context, const ui::Rect& rect) override;
    // Its drawing is its image on whole pixels, so a pin wholly under others is not drawn.
    const ui::Image* wholePixelImage() const override { return internal_.image.get(); }
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    // The origin of the last frame set through setAnnotationFrame.
    ui::Point originPt() const { return originPt_; }
    // Sets the frame and remembers its origin (the anchor setImage keeps).
    void setAnnotationFrame(const ui::Rect& frame);

    // A map view's frame pass has placed the view: from now on a change to what the pass places
    // it by (its image, centre offset, 3D, selection, callout or drag) is counted.
    void setPlacedByMap() { placedByMap_ = true; }
    // Those changes to views placed by a map view, ever: while the count stands, every view a
    // pass placed is where it left it (for a map that stood still).
    static uint64_t placingChanges() { return placingChanges_; }

protected:
    // A touch that began on the enabled view and did not move has ended: selects the view.
    virtual void singleTapEnded(const ui::TouchSet& touches) {
        (void)touches;
        handleSingleTap();
    }

private:
    bool handlesTouchesItself() const { return internal_.draggable && internal_.enabled; }
    void placingChanged() {
        if (placedByMap_) ++placingChanges_;
    }

    static inline uint64_t placingChanges_ = 0;   // main thread only
    bool placedByMap_ = false;

    TVQAnnotationViewInternal internal_;
    bool enabled3D_ = false;
    ui::Point originPt_{0, 0};
    std::shared_ptr<ui::PanGestureRecognizer> dragRecognizer_;
};

}  // namespace sdk
