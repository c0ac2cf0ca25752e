// The tree panel of a column with sub-columns: the tree menu under the list at its left edge, the
// handle and swipes that uncover it, and the pick that loads a node's resources.
#include <foundation/Date.h>
#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include "ListLayout.h"
#include "screens/list/ListViewController.h"
#include "screens/treemenu/TreeMenuView.h"
#include "ui/Gestures.h"
#include "ui/ImageView.h"

namespace screens::list {
namespace {

// The panel's width, and the distance the list and handle slide right to uncover it. The mask and
// the cover both start at this x.
constexpr double kPanelWidth = 220;
// Seconds per opening or closing slide.
constexpr double kSlideDuration = 0.3;
// Width of the transparent cover placed right of the open panel.
constexpr double kCoverWidth = 100;

}  // namespace

// Runs after table_ exists, because it reorders views around it. The panel and the grey mask sit
// under the list, so neither shows until the list slides away. Each gesture and button captures a
// weak pointer, so the recognizers never keep the controller alive.
void ListViewController::buildTreeMenu() {
    ui::View& screen = view();
    const double nav = navHeight();
    const double height = screen.bounds().height;
    std::weak_ptr<ListViewController> weak = self<ListViewController>();

    auto right = std::make_shared<ui::SwipeGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->rightSwipeAction();
    });
    right->setDirection(ui::SwipeDirectionRight);
    screen.addGestureRecognizer(right);
    auto left = std::make_shared<ui::SwipeGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->leftSwipeAction();
    });
    left->setDirection(ui::SwipeDirectionLeft);
    screen.addGestureRecognizer(left);

    treeMenuView_ = treemenu::TreeMenuView::make(ui::Rect{0, nav, kPanelWidth, height - nav});
    treeMenuView_->setBackgroundColor(ui::Color::clearColor());
    treeMenuView_->setAlpha(0);   // until the first reply
    screen.addSubview(treeMenuView_);

    maskView_ = ui::View::make({kPanelWidth, nav, screen.bounds().width - kPanelWidth, height - nav});
    maskView_->setBackgroundColor(ui::Color::grayColor());
    maskView_->setAlpha(0.5);
    screen.addSubview(maskView_);
    // Puts the list back in front of the panel and mask, which keeps both hidden while closed.
    screen.bringSubviewToFront(table_.get());

    const double handleSize = byIdiom(50, 60);
    // The handle is a square of 50 or 60 points, centred on the left edge. It is added last, so it
    // lies above the list.
    leftBtnmask_ = std::make_shared<ui::Button>(ui::Rect{0, (height - handleSize) / 2, handleSize, handleSize});
    leftBtnmask_->setBackgroundColor(ui::Color::clearColor());
    leftBtnmask_->setTag(kTreeHandleTag);
    leftBtnmask_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->leftClick(); },
                            ui::ControlEventTouchUpInside);
    // The arrow is centred within the handle. On a pad (60 − 60) / 2 gives 0; otherwise (50 − 39)
    // / 2 gives 5.5.
    auto arrow = std::make_shared<ui::ImageView>(isPad() ? ui::Rect{0, (handleSize - 60) / 2, 43, 60}
                                                         : ui::Rect{0, (handleSize - 39) / 2, 28, 39});
    arrow->setImage(ui::Image::named("滑动_箭头"));
    leftBtnmask_->addSubview(arrow);
    screen.addSubview(leftBtnmask_);
}

// Does nothing on a column built without the panel. The menu is replaced only when cxml is a
// dictionary. Otherwise the panel still becomes visible with whatever menu it already had.
void ListViewController::handTreeData(const foundation::Value& reply) {
    if (!treeMenuView_) return;
    treeMenuView_->setAlpha(1);
    if (reply["cxml"].isDictionary()) treeMenuView_->setMenuDatas(reply["cxml"]["tree"]);
}

// Called after a failed request, so the panel does not stay invisible with no reply.
void ListViewController::revealTreePanel() {
    if (treeMenuView_) treeMenuView_->setAlpha(1);
}

// Only the handle and the list move, and the panel and mask stay put. x = kPanelWidth uncovers the
// panel; x = 0 covers it again.
void ListViewController::slideTreePanelTo(double x) {
    for (ui::View* v : {static_cast<ui::View*>(leftBtnmask_.get()), static_cast<ui::View*>(table_.get())}) {
        const ui::Rect f = v->frame();
        v->setFrame({x, f.y, f.width, f.height});
    }
}

// --- opening and closing ---

void ListViewController::leftClick() {
    // leftBtnmask_ exists only after buildTreeMenu, so columns without a tree ignore this. The
    // slid list takes no touches while the panel is open.
    if (!leftBtnmask_) return;
    table_->setUserInteractionEnabled(false);
    table_->setScrollEnabled(false);
    std::weak_ptr<ListViewController> weak = self<ListViewController>();
    ui::View::animate(
        kSlideDuration,
        [&] {
            slideTreePanelTo(kPanelWidth);
            // The mask comes in front of the slid list to dim it, and the handle comes in front of
            // the mask so it stays tappable.
            view().bringSubviewToFront(maskView_.get());
            view().bringSubviewToFront(leftBtnmask_.get());
        },
        [weak](bool) {
            auto self = weak.lock();
            // The cover is made once, after the slide ends. A repeated open does not add a second
            // one.
            if (!self || self->treeCover_) return;
            // A tap right of the open panel closes it.
            self->treeCover_ = std::make_shared<ui::Button>(
                ui::Rect{kPanelWidth, 0, kCoverWidth, self->view().bounds().height});
            self->treeCover_->setBackgroundColor(ui::Color::clearColor());
            self->treeCover_->setTag(kTreeCoverTag);
            self->treeCover_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->reverseBtnclick(); },
                                        ui::ControlEventTouchUpInside);
            self->view().addSubview(self->treeCover_);
        });
}

// Opens with the same slide as leftClick, but makes no cover.
void ListViewController::rightSwipeAction() {
    if (!leftBtnmask_) return;
    table_->setUserInteractionEnabled(false);
    table_->setScrollEnabled(false);
    ui::View::animate(kSlideDuration, [&] {
        slideTreePanelTo(kPanelWidth);
        view().bringSubviewToFront(maskView_.get());
        view().bringSubviewToFront(leftBtnmask_.get());
    });
}

void ListViewController::closeTreePanel() {
    if (!leftBtnmask_) return;
    table_->setUserInteractionEnabled(true);
    table_->setScrollEnabled(true);
    // Every way of closing takes the cover away: left behind, it would swallow the list's taps.
    if (treeCover_) {
        treeCover_->removeFromSuperview();
        treeCover_.reset();
    }
    ui::View::animate(kSlideDuration, [&] {
        slideTreePanelTo(0);
        // The mask goes back beneath the list, hidden again.
        view().insertSubviewBelow(maskView_, table_.get());
    });
}

bool ListViewController::closeTopOverlay() {
    // The list's x is 0 only while the panel is closed. True means an open panel is now being
    // closed.
    if (!leftBtnmask_ || table_->frame().x == 0) return false;
    closeTreePanel();
    return true;
}

void ListViewController::reverseBtnclick() { closeTreePanel(); }
void ListViewController::leftSwipeAction() { closeTreePanel(); }

// --- picking a node ---

void ListViewController::treeMenuClick(const foundation::Notification& notification) {
    // A treeId of -1 asks for the plain column page instead of a node's resources.
    const int treeId = notification.userInfo["treeId"].intValue();
    // Page 1 makes showPage replace the rows rather than append. The saved pull-up page is cleared
    // so a refusal can't roll back to a stale page.
    page_ = 1;
    pageBeforePullUp_.reset();
    // The title becomes the column title, a slash and the node, such as 电子书库/科普.
    if (lab_) lab_->setText(dtitle_ + "/" + notification.userInfo["base"].string());
    showLoadingHud();
    if (treeId != -1)
        net::TreeMenuNetWorkService::sharedTreeMenuNetWorkService().requestTreeMenuListResource(
            &ListViewController::requestfinish, self<ListViewController>(), treeId, dataId_, page_);
    else
        requestColumnPage();
    // The panel closes at once, before the reply, and the list takes touches again.
    closeTreePanel();
}

}  // namespace screens::list
