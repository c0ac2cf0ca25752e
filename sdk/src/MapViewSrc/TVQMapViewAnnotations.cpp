// The annotation side of the public map view: the models, their views (made once, placed
// every frame, parked for reuse when their model goes), selection with the callout, the
// end of a drag and the pin drop.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "AnnotationSrc/StretchImageUtil.h"
#include "AnnotationSrc/TVQAnnotationView.h"
#include "AnnotationSrc/TVQPinAnnotationView.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/TakeLeaving.h"
#include "MapViewSrc/ModelListWalk.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "MapViewSrc/TVQMapView.h"
#include "ui/Compositor.h"

namespace sdk {

namespace {

constexpr const char* kDefaultPinImage = "pin_red";

// Starting, dragging or canceling: the finger places the view, not the map.
bool isBeingDragged(const TVQAnnotationView& view) {
    const uint64_t state = view.dragState();
    return state == TVQAnnotationViewDragStateStarting || state == TVQAnnotationViewDragStateDragging ||
           state == TVQAnnotationViewDragStateCanceling;
}

// On the nearest whole pixel of the scale the screen is composed at: a view's anchor (a pin's tip)
// lands on the pixel its place falls in, where cutting to whole points put it up to a point left
// of and above it. The screen's own scale is not the window's, and pixels of another scale are
// rounded again when composed (up to three quarters of a pixel off at scale 1 on a 2x screen).
double onNearestDevicePixel(double points) {
    const double scale = std::max(1.0, ui::composedScale());
    return std::round(points * scale) / scale;
}

// The default view's reuse identifier: unique to its model, so it is never handed to another.
std::string keyOf(const TVQAnnotation& annotation) {
    return std::to_string(reinterpret_cast<uintptr_t>(&annotation));
}

}  // namespace

std::shared_ptr<TVQAnnotationView> TVQMapView::viewForAnnotation(const std::shared_ptr<TVQAnnotation>& annotation) const {
    if (!annotation) return nullptr;
    const auto it = annotationViews_.find(annotation.get());
    return it == annotationViews_.end() ? nullptr : it->second;
}

TVQAnnotationView* TVQMapView::cachedViewAt(const void* address) const {
    if (!address) return nullptr;
    for (const auto& [model, view] : annotationViews_)
        if (view.get() == address) return view.get();
    return nullptr;
}

std::shared_ptr<TVQAnnotationView> TVQMapView::makeAnnotationView(const std::shared_ptr<TVQAnnotation>& annotation) {
    std::shared_ptr<TVQAnnotationView> view;
    if (auto delegate = delegate_.lock()) view = delegate->viewForAnnotation(*this, annotation);
    if (!view) {
        view = std::make_shared<TVQAnnotationView>(annotation, keyOf(*annotation));
        view->setImage(BundleUtil::getImageSource(kDefaultPinImage));
        view->setCenterOffset({0, -view->frame().height / 2});
    }
    return view;
}

// --- the list ---

void TVQMapView::addAnnotation(const std::shared_ptr<TVQAnnotation>& annotation) {
    if (!annotation) return;
    annotations_.push_back(annotation);
    ++annotationListChanges_;
    ui::Point center;
    isAnnotationViewInScreen(*annotation, center);
    auto& slot = annotationViews_[annotation.get()];
    const bool made = !slot;
    if (made) {
        slot = makeAnnotationView(annotation);
        if (tapDectectView_) tapDectectView_->insertSubview(slot, annotations_.size() - 1);
    }
    const std::shared_ptr<TVQAnnotationView> view = slot;
    if (!isBeingDragged(*view)) setAnnotationViewFrame(*view, center);
    if (made) view->layoutIfNeeded();
    if (made) tell([&](TVQMapViewDelegate& d) { d.didAddAnnotationViews(*this, {view}); });
    playDropAnimation(*view);
}

void TVQMapView::addAnnotations(const std::vector<std::shared_ptr<TVQAnnotation>>& annotations) {
    for (const auto& annotation : annotations)
        if (annotation) annotations_.push_back(annotation);
    ++annotationListChanges_;
    if (m_mapView) m_mapView->setDrawFlag(1);
    QXMapViewManager::sharedInstance().drawStart();
    for (const auto& annotation : annotations)
        if (auto view = viewForAnnotation(annotation)) playDropAnimation(*view);
}

void TVQMapView::removeAnnotation(const std::shared_ptr<TVQAnnotation>& annotation) {
    if (!annotation) return;
    removeAnnotations({annotation});
}

void TVQMapView::removeAnnotations(const std::vector<std::shared_ptr<TVQAnnotation>>& annotations) {
    // Held here, as a delegate told of a deselection may change the list. The list itself is
    // taken whole (no copy of thousands of models to let go of at once).
    std::vector<std::shared_ptr<TVQAnnotation>> models = takeLeaving(annotations_, annotations);
    ++annotationListChanges_;
    ++annotationListRewrites_;
    std::vector<std::shared_ptr<TVQAnnotationView>> gone;
    gone.reserve(models.size());
    for (const auto& annotation : models) {
        if (!annotation) continue;
        const auto it = annotationViews_.find(annotation.get());
        if (it == annotationViews_.end()) continue;
        const std::shared_ptr<TVQAnnotationView> view = it->second;
        annotationViews_.erase(it);
        if (view->isSelected()) deselectAnnotationView(*view);
        view->setAnnotation(nullptr);
        // A default pin's identifier is its model's own: nobody asks for it again, so it is not parked.
        const std::string& identifier = view->reuseIdentifier();
        if (!identifier.empty() && identifier != keyOf(*annotation)) reuseAnnotationViews_[identifier] = view;
        gone.push_back(view);
    }
    // The last made first: each leaves its superview from the end of its subviews.
    for (auto view = gone.rbegin(); view != gone.rend(); ++view) (*view)->removeFromSuperview();
    for (auto& view : gone) letGo_.hold(std::move(view));
    for (auto& model : models) letGo_.hold(std::move(model));
    if (m_mapView) m_mapView->setDrawFlag(1);
    QXMapViewManager::sharedInstance().drawStart();
}

std::shared_ptr<TVQAnnotationView> TVQMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    if (identifier.empty()) return nullptr;
    const auto it = reuseAnnotationViews_.find(identifier);
    if (it == reuseAnnotationViews_.end()) return nullptr;
    std::shared_ptr<TVQAnnotationView> view = std::move(it->second);
    reuseAnnotationViews_.erase(it);
    view->prepareForReuse();
    return view;
}

void TVQMapView::addAnnotationView(const std::shared_ptr<TVQAnnotation>& annotation,
                                   const std::shared_ptr<TVQAnnotationView>& view) {
    if (!annotation || !view) return;
    annotationViews_[annotation.get()] = view;
    if (m_mapView) m_mapView->addSubview(view);
}

// --- the frame pass ---

bool TVQMapView::isAnnotationViewInScreen(const TVQAnnotation& annotation, ui::Point& center) {
    if (!m_mapView) return false;
    center = convertCoordinateToPoint(annotation.coordinate(), m_mapView.get());
    return m_mapView->pointInside(center, nullptr);
}

void TVQMapView::checkAnnotationViews() {
    if (annotations_.empty() || !m_mapView) return;
    // What every view of the pass is placed with, read once: the map's turn and tilt, and the
    // way this view's points go to the GL view's (an affine map, as views convert points).
    const TurnAndTilt turn = mapTurnAndTilt();
    const ui::Point origin = convertPointTo({0, 0}, m_mapView.get());
    const ui::Point xAxis = convertPointTo({1, 0}, m_mapView.get()) - origin;
    const ui::Point yAxis = convertPointTo({0, 1}, m_mapView.get()) - origin;
    const bool wantsAdded = delegate_.lock() != nullptr;
    std::vector<std::shared_ptr<TVQAnnotationView>> added;
    std::shared_ptr<TVQAnnotationView> selected;
    const PlacingInputs inputs{getIntenalMapStatus(), origin, xAxis, yAxis, ui::composedScale(), annotationListRewrites_,
                               annotationViews_.changes(), TVQAnnotationView::placingChanges()};
    const size_t placed = placedLeadStanding(inputs);
    bool leadHolds = true;   // no view walked is selected, carries a callout or is dragged
    ModelListWalk<TVQAnnotation> models(annotations_, annotationListChanges_);
    annotationViews_.beginPass(placed);
    for (size_t index = placed; index < models.size(); ++index) {
        const std::shared_ptr<TVQAnnotation>* model = &models[index];
        if (!models.stillListed(model->get())) continue;
        const ui::Point shown = m_mapView->geoPointToScrpt(planeOfListed(index, **model));
        const ui::Point center{origin.x + xAxis.x * shown.x + yAxis.x * shown.y,
                               origin.y + xAxis.y * shown.x + yAxis.y * shown.y};
        auto [slot, found] = annotationViews_.inOrder(index, model->get());
        const bool isNew = !found;
        if (!found) {
            models.holdList(index);
            model = &models[index];
            // Made before its slot is taken: a delegate asked for the view may change the map.
            std::shared_ptr<TVQAnnotationView> made = makeAnnotationView(*model);
            if (!models.stillListed(model->get())) continue;
            slot = &(annotationViews_[model->get()] = std::move(made));
            if (wantsAdded) added.push_back(*slot);
            tapDectectView_->insertSubview(*slot, index);
            found = slot->get();
        }
        TVQAnnotationView& view = *found;
        if (!isBeingDragged(view)) placeAnnotationView(view, center, turn);
        leadHolds = leadHolds && !view.isSelected() && !view.paopaoView() && !isBeingDragged(view);
        // Laid out as it comes, not found by the composition's walk among thousands laid out.
        if (isNew) view.layoutIfNeeded();
        if (view.isSelected()) {
            view.setHidden(false);
            selected = *slot;
            if (isSelectedAnnotationViewFront_) tapDectectView_->bringSubviewToFront(&view);
        }
        if (view.paopaoView()) {
            tapDectectView_->bringSubviewToFront(view.paopaoView().get());
            isPaoPaoViewShow_ = true;
        }
    }
    annotationViews_.endPass();
    listedPlanes_.endWalk(models.size());
    annotationsWalked_ = models.size() - placed;
    placedLead_.reset();
    // Unless a delegate took its model off the map since.
    if (selected && selected->annotation()) selectAnnotationView(*selected, false, false);
    if (!added.empty()) tell([&](TVQMapViewDelegate& d) { d.didAddAnnotationViews(*this, added); });
    // Read again after the delegate was told: what it changed meanwhile, the views were not all
    // placed by.
    const PlacingInputs after{getIntenalMapStatus(), origin, xAxis, yAxis, ui::composedScale(), annotationListRewrites_,
                              annotationViews_.changes(), TVQAnnotationView::placingChanges()};
    if (leadHolds && after == inputs) placedLead_ = PlacedLead{inputs, models.size()};
}

size_t TVQMapView::placedLeadStanding(const PlacingInputs& now) const {
    if (!placedLead_ || !(placedLead_->inputs == now) || placedLead_->count > annotations_.size()) return 0;
    // Up to the first model that moved since.
    size_t standing = 0;
    while (standing < placedLead_->count && listedPlanes_.holds(standing, annotations_[standing]->coordinate())) ++standing;
    return standing;
}

TVQMapView::TurnAndTilt TVQMapView::mapTurnAndTilt() const {
    auto* control = m_mapView ? m_mapView->controller()->getCMapControl() : nullptr;
    if (!control) return {0, 0};
    const auto status = control->GetMapStatus();
    return {status.fRotation, status.fOverlooking};
}

void TVQMapView::setAnnotationViewFrame(TVQAnnotationView& view, ui::Point center) {
    placeAnnotationView(view, center, mapTurnAndTilt());
}

void TVQMapView::placeAnnotationView(TVQAnnotationView& view, ui::Point center, TurnAndTilt turn) {
    view.setPlacedByMap();
    const float rotation = turn.rotation, overlook = turn.overlook;
    const ui::Point offset = view.centerOffset();
    if (view.enabled3D()) {
        const ui::Size image = view.image() ? view.image()->size() : ui::Size{0, 0};
        const double w = int(image.width), h = int(image.height);
        const double r = rotation * std::numbers::pi / 180, o = overlook * std::numbers::pi / 180;
        const double x = onNearestDevicePixel(center.x - w / 2 + offset.x * std::cos(r) * std::cos(o) +
                                              offset.y * std::sin(r) * std::cos(o));
        const double y = onNearestDevicePixel(center.y - h / 2 - offset.x * std::sin(r) * std::cos(o) +
                                              offset.y * std::cos(r) * std::cos(o));
        view.setTransform(ui::AffineTransform::identity());
        view.setAnnotationFrame({x, y, w, h});
        view.update3DView(rotation, overlook);
        return;
    }
    const ui::Size before = view.frame().size();
    view.setTransform(ui::AffineTransform::identity());
    const ui::Size after = view.frame().size();
    view.setAnnotationFrame({onNearestDevicePixel(center.x - before.width / 2 + offset.x),
                             onNearestDevicePixel(center.y - before.height / 2 + offset.y), after.width, after.height});
}

void TVQMapView::updateMap() {
    TVQNotificationCenter::sharedInstance().defaultCenter().post(kTVQNotificationMainMapPaint, this);
}

// --- selection ---

void TVQMapView::selectAnnotation(const std::shared_ptr<TVQAnnotation>& annotation, bool) {
    auto view = viewForAnnotation(annotation);
    if (!view || view->isSelected()) return;
    selectAnnotationView(*view, true, true);
}

void TVQMapView::deselectAnnotation(const std::shared_ptr<TVQAnnotation>& annotation, bool) {
    auto view = viewForAnnotation(annotation);
    if (view && view->isSelected()) deselectAnnotationView(*view);
}

void TVQMapView::selectAnnotationView(TVQAnnotationView& view, bool needClear, bool needNotify) {
    if (needClear) clearPaopao();
    view.setSelected(true);
    if (view.canShowCallout()) {
        const ui::Rect f = view.frame();
        const ui::Point calloutOffset = view.calloutOffset();
        ui::Point anchor{f.x + f.width / 2 + calloutOffset.x, f.y + calloutOffset.y};
        const std::shared_ptr<TVQAnnotation>& model = view.annotation();
        const std::optional<std::string> title = model ? model->title() : std::nullopt;
        const std::optional<std::string> subtitle = model ? model->subtitle() : std::nullopt;
        auto self = std::static_pointer_cast<TVQMapView>(shared_from_this());
        std::shared_ptr<TVQActionPaopaoView> bubble = view.paopaoView();
        if (bubble && bubble->getIsCustom()) {
            anchor = {view.center().x + calloutOffset.x, f.y + calloutOffset.y};
        } else {
            if (!title) return;  // nothing to show: no bubble and no report
            if (!bubble) {
                bubble = TVQActionPaopaoView::make(view.leftCalloutAccessoryView(), view.rightCalloutAccessoryView());
                bubble->setText(*title, subtitle);
                view.setPaopaoView(bubble);
            } else if (bubble->text() != *title || bubble->detailText() != subtitle) {
                bubble->setText(*title, subtitle);
            }
        }
        bubble->setDelegate(self);
        bubble->showAtPoint(anchor);
        if (tapDectectView_) tapDectectView_->addSubview(bubble);
        isPaoPaoViewShow_ = true;
    }
    if (needNotify) tell([&](TVQMapViewDelegate& d) { d.didSelectAnnotationView(*this, view); });
}

void TVQMapView::deselectAnnotationView(TVQAnnotationView& view) {
    view.setSelected(false);
    if (view.paopaoView()) {
        view.paopaoView()->removeFromSuperview();
        isPaoPaoViewShow_ = false;
    }
    tell([&](TVQMapViewDelegate& d) { d.didDeselectAnnotationView(*this, view); });
}

// The cached views, not the models: the user's location icon is cached without a model in the list.
void TVQMapView::clearPaopao() {
    for (const auto& [model, view] : annotationViews_) {
        if (!view->isSelected()) continue;
        const std::shared_ptr<TVQAnnotationView> selected = view;   // the delegate may change the cache
        deselectAnnotationView(*selected);
        return;
    }
}

void TVQMapView::onMoreButtonClicked() {
    std::shared_ptr<TVQAnnotationView> selected;
    for (const auto& [model, view] : annotationViews_)
        if (view->isSelected()) selected = view;
    if (selected) tell([&](TVQMapViewDelegate& d) { d.annotationViewForBubble(*this, *selected); });
}

// --- drag and drop ---

void TVQMapView::updateAnnotationCoordinate(TVQAnnotationView& view) {
    if (const auto& model = view.annotation()) {
        const ui::Rect f = view.frame();
        const ui::Point offset = view.centerOffset();
        const ui::Point point{f.x - offset.x + f.width / 2, f.y - offset.y + f.height / 2};
        model->setCoordinate(convertPointToCoordinate(point, this));
    }
    tell([&](TVQMapViewDelegate& d) {
        d.didChangeDragState(*this, view, TVQAnnotationViewDragStateEnding, TVQAnnotationViewDragStateDragging);
    });
}

double TVQMapView::pinDropDuration(double y, double mapHeight) {
    const int yi = int(y);
    if (yi < 1 || yi >= mapHeight) return 0;
    return std::clamp(float(yi) / 200.0f, 0.5f, 1.0f);
}

void TVQMapView::playDropAnimation(TVQAnnotationView& view) {
    const auto* pin = dynamic_cast<TVQPinAnnotationView*>(&view);
    if (!pin || !pin->animatesDrop()) return;
    const ui::Rect f = view.frame();
    const double duration = pinDropDuration(f.y, frame().height);
    if (duration == 0) return;
    view.setAnnotationFrame({f.x, 0, f.width, f.height});
    // It lands where it was placed, on its device pixel.
    ui::View::animate(duration, [&] { view.setAnnotationFrame(f); });
}

}  // namespace sdk
