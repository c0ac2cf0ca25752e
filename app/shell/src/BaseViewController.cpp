/*
 * Base for the app's screens. On load, and again each time it appears, a screen becomes the
 * process-wide current screen; it is held weakly, so sharedInstance turns null once that screen is
 * destroyed. viewDidLoad builds a pan recognizer that feeds pangeTouch, but the pan has no effect
 * until addGen attaches it to the view, so addGen must come after viewDidLoad. The toast and the
 * failure alert are views added to the screen's own view. They are taken away by delayed main-loop
 * callbacks that hold weak references, so a screen or alert already gone by then is skipped.
 */
#include "shell/BaseViewController.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include "shell/AnimationView.h"
#include "shell/OrientationRules.h"
#include "shell/SlidingViewController.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace shell {
namespace {

// The toast slides in and out in 0.35 s and starts sliding out 2 s after it was shown, so it is
// gone about 2.35 s after the call.
constexpr double kToastSlideDuration = 0.35;
constexpr double kToastShowTime = 2.0;
constexpr double kAlertShowTime = 1.2;
constexpr double kToastWidth = 130;
const char* const kNetworkFailureMessage = "对不起网络读写错误";

// Weak, so a destroyed screen leaves it empty instead of dangling.
std::weak_ptr<BaseViewController>& currentScreen() {
    static std::weak_ptr<BaseViewController> screen;
    return screen;
}

// Where the last pan that began on any screen started, as the shell keeps it.
struct PanStart {
    float x = 0;
    float y = 0;
};
PanStart& panStart() {
    static PanStart start;
    return start;
}

double screenWidth() { return ui::Screen::main().bounds().width; }
double screenHeight() { return ui::Screen::main().bounds().height; }

}  // namespace

BaseViewController::BaseViewController() = default;
BaseViewController::~BaseViewController() = default;

std::shared_ptr<BaseViewController> BaseViewController::sharedInstance() { return currentScreen().lock(); }

// Called from both viewDidLoad and viewWillAppear, so a screen shown again after another held the
// role becomes current again.
void BaseViewController::becomeCurrentScreen() { currentScreen() = self<BaseViewController>(); }

void BaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    becomeCurrentScreen();
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    gpan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        // The callback captures the screen weakly, so the recognizer kept by the view does not
        // keep the screen alive.
        if (auto self = weak.lock()) self->pangeTouch(static_cast<ui::PanGestureRecognizer&>(r));
    });
    gpan_->setDelegate(self<BaseViewController>());
}

void BaseViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    // Each screen shows the status bar and re-enables view animations globally when it appears,
    // undoing whatever an earlier screen turned off.
    ui::Application::shared().setStatusBarHidden(false);
    becomeCurrentScreen();
    ui::View::setAnimationsEnabled(true);
}

void BaseViewController::didReceiveMemoryWarning() {
    foundation::log::debug("didReceiveMemoryWarning");
    ui::ViewController::didReceiveMemoryWarning();
}

// --- the pan that moves the sliding menu ---

void BaseViewController::pangeTouch(ui::PanGestureRecognizer& recognizer) {
    const ui::Point location = recognizer.locationInView(nullptr);  // window coordinates
    // Began records the start in window coordinates, and a Changed event at or left of that x is
    // dropped, so the menu follows only a rightward drag. Example: with a start at x 100, a change
    // at x 90 is ignored and one at x 120 is forwarded. Ended and the other states always go
    // through.
    if (recognizer.state() == ui::GestureState::Began) {
        panStart() = {float(location.x), float(location.y)};
    } else if (recognizer.state() == ui::GestureState::Changed && location.x - panStart().x <= 0) {
        return;  // level with or left of the start: the menu does not move
    }
    if (SlidingViewController* sliding = slidingViewController(*this))
        sliding->updateTopViewHorizontalCenterWithRecognizer(recognizer);
}

void BaseViewController::addGen() {
    if (gpan_) view().addGestureRecognizer(gpan_);
}

void BaseViewController::setExtraCellLineHidden(ui::TableView& tableView) {
    auto footer = ui::View::make();
    footer->setBackgroundColor(ui::Color::clearColor());
    tableView.setTableFooterView(footer);
}

// --- toast ---

void BaseViewController::showTextAnimation(const std::string& text) {
    ui::View& screenView = view();
    // Only one toast at a time: a call while a view with kToastTag is still on the screen shows
    // nothing.
    if (screenView.viewWithTag(kToastTag)) return;
    const double w = screenWidth();
    const ui::Color grey = ui::Color::withRGB255(45, 45, 45);
    // Starts just off the right edge (x = screen width) and slides to end flush with it, shrinking
    // from 40 to 35 high: on a 320-wide screen it moves from x 320 to x 190.
    auto label = std::make_shared<ui::Label>(ui::Rect{w, 20, kToastWidth, 40});
    label->setBackgroundColor(grey);
    label->setText(text);
    label->setFont(ui::Font::systemFont(16));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->layer().setCornerRadius(20);
    label->layer().setBorderColor(grey);
    label->layer().setBorderWidth(3);
    screenView.addSubview(label);
    label->setTag(kToastTag);
    ui::View::animate(kToastSlideDuration, [&] { label->setFrame({w - kToastWidth, 20, kToastWidth, 35}); });
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    // Held weakly, so a screen destroyed within 2 s is not kept alive just to remove its toast.
    foundation::RunLoop::main().postDelayed(kToastShowTime, [weak] {
        if (auto self = weak.lock()) self->removeTextAnimation();
    });
}

void BaseViewController::removeTextAnimation() {
    ui::View* found = view().viewWithTag(kToastTag);
    if (!found) return;
    const double w = screenWidth();
    // found is used only inside the synchronous animation block. The completion runs later, so it
    // goes through a weak pointer and removes the toast only if it still exists.
    std::weak_ptr<ui::View> toast = found->weak_from_this();  // the animation lives on the toast itself
    ui::View::animate(
        kToastSlideDuration, [&] { found->setFrame({w, 20, kToastWidth, 35}); },
        [toast](bool) {
            if (auto shown = toast.lock()) shown->removeFromSuperview();
        });
}

// --- failure alert ---

void BaseViewController::requestFail() { failMsg(kNetworkFailureMessage); }

void BaseViewController::failMsg(const std::string& message) {
    auto alert = std::make_shared<AnimationView>(
        ui::Rect{(screenWidth() - 300) / 2, (screenHeight() - 100) / 2, 300, 230});
    alert->setBackgroundColor(ui::Color::clearColor());

    auto titleImage = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 300, 40});
    titleImage->setImage(ui::Image::named("alert标题背景"));
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, 300, 40});
    title->setText("温馨提示");
    title->setBackgroundColor(ui::Color::clearColor());
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::systemFont(16));
    titleImage->addSubview(title);
    alert->addSubview(titleImage);

    auto bodyImage = std::make_shared<ui::ImageView>(ui::Rect{0, 40, 300, 190});
    bodyImage->setImage(ui::Image::named("alert背景"));
    alert->addSubview(bodyImage);

    alert->load(message);
    view().addSubview(alert);
    std::weak_ptr<AnimationView> weakAlert = alert;
    foundation::RunLoop::main().postDelayed(kAlertShowTime, [weakAlert] {
        if (auto shown = weakAlert.lock()) shown->removeFailAnimation();
    });
}

// --- orientation ---

unsigned BaseViewController::supportedInterfaceOrientations() const { return supportedInterfaceOrientationsFor(*this); }
bool BaseViewController::shouldAutorotate() const { return shouldAutorotateFor(*this); }
bool BaseViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
    return shouldAutorotateToInterfaceOrientationFor(*this, orientation);
}

}  // namespace shell
