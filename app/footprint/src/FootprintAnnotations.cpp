/*
 * Builds the callout bubble: a transparent annotation view sized by the main screen's bubble
 * metrics, showing no callout of its own, with the background picture as a touchable content view.
 * Any touch on it, wherever it lands, is posted as kAddDeleteBtnNotification with the bubble
 * itself as the object.
 */
#include "footprint/FootprintAnnotations.h"

#include <foundation/NotificationCenter.h>

namespace footprint {

CalloutAnnotationView::CalloutAnnotationView(std::shared_ptr<sdk::TVQAnnotation> annotation,
                                             std::string reuseIdentifier)
    : sdk::TVQAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    const BubbleMetrics metrics = BubbleMetrics::forMainScreen();
    setBackgroundColor(ui::Color::clearColor());
    setCanShowCallout(false);
    // Lifts the bubble's centre half its height and 40 points more above the coordinate, so the
    // bubble stands over its pin, not on it.
    setCenterOffset({0, -metrics.height / 2 - 40});
    setFrame({0, 0, metrics.width, metrics.height});
    contentView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, metrics.width, metrics.height});
    contentView_->setImage(ui::Image::named("弹出背景.png"));
    contentView_->setUserInteractionEnabled(true);
    addSubview(contentView_);
}

void CalloutAnnotationView::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    foundation::NotificationCenter::defaultCenter().post(kAddDeleteBtnNotification, this);
}

}  // namespace footprint
