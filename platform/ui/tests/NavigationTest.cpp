/*
 * Tests how a navigation stack, modal presentation, window rotation and keyboard focus behave from
 * the outside. Each test builds a Window with a root controller and then pushes, pops, presents,
 * dismisses or rotates. It advances a virtual clock so that animated transitions finish when the
 * test chooses. Recording screens append every appearance callback to one shared log, so a test
 * can check the exact order across controllers, along with which views remain in the view tree and
 * what frames they get.
 */
#include "ui/NavigationController.h"

#include <gtest/gtest.h>

#include <foundation/NotificationCenter.h>

#include "UiTestSupport.h"
#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Writes each lifecycle callback to the shared log as "name event", so the order across several
// screens can be compared as one list. The log pointer is not owned, so the log must outlive the
// screen.
struct Screen_ : ViewController {
    std::string name;
    std::vector<std::string>* log;
    Screen_(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void viewDidLoad() override { log->push_back(name + " load"); }
    void viewWillAppear(bool) override { log->push_back(name + " will appear"); }
    void viewDidAppear(bool) override { log->push_back(name + " did appear"); }
    void viewWillDisappear(bool) override { log->push_back(name + " will disappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + " did disappear"); }
};

using Log = std::vector<std::string>;

}  // namespace

TEST(Navigation, PushAndPopRunTheLifeCycleInOrderOnTheClock) {
    testing::VirtualTime time;
    Log log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto home = std::make_shared<Screen_>("home", &log);
    auto nav = std::make_shared<NavigationController>(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Making the window key and visible loads the stack's only screen and runs its full appearance
    // at once, with no clock advance.
    EXPECT_EQ(log, (Log{"home load", "home will appear", "home did appear"}));
    log.clear();

    auto list = std::make_shared<Screen_>("list", &log);
    // An animated push makes the new screen top at once, but only the "will" callbacks run now.
    // The new screen's appearance is logged before the old one's disappearance.
    nav->pushViewController(list, true);
    EXPECT_EQ(nav->topViewController(), list.get());
    EXPECT_EQ(log, (Log{"list load", "list will appear", "home will disappear"}));
    // Advancing by exactly the transition duration completes the slide: the old screen's "did
    // disappear" comes before the new one's "did appear".
    time.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(log, (Log{"list load", "list will appear", "home will disappear", "home did disappear",
                        "list did appear"}));
    EXPECT_EQ(home->view().superview(), nullptr);  // off screen views leave the tree
    EXPECT_EQ(list->navigationController(), nav.get());
    log.clear();

    // The weak pointer plus the reset leaves the stack as the only owner of list, so expiry after
    // the pop shows that the stack released it.
    std::weak_ptr<Screen_> gone = list;
    list.reset();
    auto popped = nav->popViewControllerAnimated(false);
    // A pop without animation runs all four callbacks at once, beginning with the appearance of
    // the screen below.
    EXPECT_EQ(log, (Log{"home will appear", "list will disappear", "list did disappear", "home did appear"}));
    EXPECT_EQ(popped->parentViewController(), nullptr);
    popped.reset();
    EXPECT_TRUE(gone.expired());  // the stack let go of it
    // With only the root left, a pop returns null and the stack still holds one screen.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
}

TEST(Navigation, PushDuringATransitionFinishesTheFirstAndBarHidingGivesTheWholeScreen) {
    testing::VirtualTime time;
    Log log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto nav = std::make_shared<NavigationController>(std::make_shared<Screen_>("a", &log));
    window->setRootViewController(nav);
    auto b = std::make_shared<Screen_>("b", &log);
    auto c = std::make_shared<Screen_>("c", &log);
    nav->pushViewController(b, true);
    // This second push starts while the first push is still sliding. It leaves three controllers
    // on the stack, not a replaced second one.
    nav->pushViewController(c, true);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    // One virtual second is enough for both transitions, so b, which is now covered, has left the
    // view tree.
    time.advance(1);
    EXPECT_EQ(b->view().superview(), nullptr);
    // With the bar shown, the top screen sits below it: 568 - 64 = 504 high.
    EXPECT_EQ(c->view().frame(), (Rect{0, 64, 320, 504}));
    nav->setNavigationBarHidden(true, false);
    // Hiding the bar without animation lays the screen out again over the whole 320x568 window at
    // once.
    EXPECT_EQ(c->view().frame(), (Rect{0, 0, 320, 568}));
    // Returns the two screens that were removed above the root, b and c.
    auto rest = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(rest.size(), 2u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST(Navigation, ModalPresentationCoversTheWindowAndDismissCallsBack) {
    testing::VirtualTime time;
    Log log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto root = std::make_shared<Screen_>("root", &log);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto login = std::make_shared<Screen_>("login", &log);
    int presented = 0, dismissed = 0;
    // The completion block waits for the presentation animation, so it has not run yet.
    root->presentViewController(login, true, [&] { ++presented; });
    EXPECT_EQ(root->presentedViewController(), login.get());
    EXPECT_EQ(login->presentingViewController(), root.get());
    EXPECT_EQ(presented, 0);
    time.advance(0.35);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(login->view().frame(), window->bounds());
    // Dismissing from the presented screen forwards to its presenter and clears both links.
    login->dismissViewController(true, [&] { ++dismissed; });  // asks its presenter
    time.advance(0.35);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(login->view().superview(), nullptr);
    // The presenter's appearance is the last thing logged when the modal goes away.
    EXPECT_EQ(log.back(), "root did appear");
}

TEST(Navigation, AScreenInsideAPresentedStackDismissesTheStackAndNothingElse) {
    testing::VirtualTime time;
    Log log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto root = std::make_shared<Screen_>("root", &log);
    auto stack = std::make_shared<NavigationController>(root);
    window->setRootViewController(stack);
    window->makeKeyAndVisible();

    // A screen pushed on the window's own stack has nobody to be dismissed by.
    auto pushed = std::make_shared<Screen_>("pushed", &log);
    stack->pushViewController(pushed, false);
    auto other = std::make_shared<Screen_>("other", &log);
    stack->presentViewController(other, false);
    // Has no effect: pushed was not presented, and dismissing it does not reach the stack's own
    // presentation.
    pushed->dismissViewController(false);
    EXPECT_EQ(stack->presentedViewController(), other.get());
    // Clears the stack's presentation so pushed can present in the next part.
    other->dismissViewController(false);

    auto form = std::make_shared<Screen_>("form", &log);
    auto formStack = std::make_shared<NavigationController>(form);
    pushed->presentViewController(formStack, false);
    int dismissed = 0;
    // form sits inside the presented formStack, so this dismisses formStack from pushed and
    // touches nothing below it.
    form->dismissViewController(true, [&] { ++dismissed; });
    time.advance(0.35);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(pushed->presentedViewController(), nullptr);
    EXPECT_EQ(formStack->view().superview(), nullptr);
}

TEST(Navigation, FormsPresentedFromInnerScreensAreListedAndGoWithWhatTheyAreIn) {
    testing::VirtualTime time;
    Log log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto home = std::make_shared<Screen_>("home", &log);
    window->setRootViewController(std::make_shared<NavigationController>(home));
    window->makeKeyAndVisible();
    // A menu inside the home screen presents a login stack; its login screen presents a recovery
    // stack; the recovery screen shows an alert controller.
    auto menu = std::make_shared<Screen_>("menu", &log);
    // The menu becomes a child controller whose view lives inside home's view, so it is an inner
    // screen that can present.
    home->addChildViewController(menu);
    home->view().addSubview(menu->viewPointer());
    auto login = std::make_shared<Screen_>("login", &log);
    auto loginStack = std::make_shared<NavigationController>(login);
    menu->presentViewController(loginStack, false);
    auto find = std::make_shared<Screen_>("find", &log);
    auto findStack = std::make_shared<NavigationController>(find);
    login->presentViewController(findStack, false);
    auto alert = std::make_shared<Screen_>("alert", &log);
    alert->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    find->presentViewController(alert, false);
    // Every presentation in the window is listed in the order it happened, bottom first, whichever
    // inner screen made it.
    EXPECT_EQ(window->presentedControllers(),
              (std::vector<ViewController*>{loginStack.get(), findStack.get(), alert.get()}));

    // Closing the login stack closes what its screens presented, topmost first.
    log.clear();
    int dismissed = 0;
    // Dismissing loginStack removes what its screens presented, findStack and then alert, at once
    // and before its own slide. Only loginStack itself animates.
    loginStack->dismissViewController(true, [&] { ++dismissed; });
    EXPECT_EQ(findStack->view().superview(), nullptr);
    EXPECT_EQ(alert->view().superview(), nullptr);
    EXPECT_EQ(login->presentedViewController(), nullptr);
    EXPECT_EQ(find->presentedViewController(), nullptr);
    time.advance(0.35);
    EXPECT_EQ(dismissed, 1);
    // After the 0.35-second slide the completion has run once and the window lists nothing
    // presented.
    EXPECT_EQ(loginStack->view().superview(), nullptr);
    EXPECT_TRUE(window->presentedControllers().empty());
    // The login screen, covered all along, does not come back on the way out.
    EXPECT_EQ(log, (Log{"alert will disappear", "alert did disappear", "find will disappear", "find did disappear",
                        "menu will appear", "menu did appear"}));
}

}  // namespace ui

namespace ui {
namespace {

// A screen whose allowed orientations come from a mutable mask. It logs the target or former
// orientation as an int, together with its view width, at each rotation callback before calling
// the base class.
struct TurningScreen : ViewController {
    unsigned mask = InterfaceOrientationMaskAllButUpsideDown;
    std::vector<std::string>* log;
    explicit TurningScreen(std::vector<std::string>* l) : log(l) {}
    unsigned supportedInterfaceOrientations() const override { return mask; }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration) override {
        // Logging the width shows whether the bounds have changed yet when this callback runs.
        log->push_back("will turn " + std::to_string(int(to)) + " at width " + std::to_string(int(view().bounds().width)));
        ViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override {
        log->push_back("did turn from " + std::to_string(int(from)) + " at width " +
                       std::to_string(int(view().bounds().width)));
        ViewController::didRotateFromInterfaceOrientation(from);
    }
};

}  // namespace

TEST(Navigation, WindowTurnsOnlyWhatTheRootAllowsAndTellsTheTreeAroundTheBoundsChange) {
    Log log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto root = std::make_shared<TurningScreen>(&log);
    auto child = std::make_shared<TurningScreen>(&log);
    window->setRootViewController(root);
    root->addChildViewController(child);
    child->view().setFrame(root->view().bounds());
    // Flexible width and height make the child's view follow the root's new bounds after the turn.
    child->view().setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->view().addSubview(child->viewPointer());
    int posted = 0;
    // Counts status bar orientation notifications, so the test can check that one is posted per
    // real turn and none per refused one.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidChangeStatusBarOrientationNotification, nullptr, [&](const foundation::Notification&) { ++posted; });

    EXPECT_TRUE(window->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(window->bounds().size(), (Size{568, 320}));
    EXPECT_EQ(root->view().bounds().width, 568);
    // Both "will" callbacks, root then child, see the old width 320. Both "did" callbacks see 568,
    // so the bounds change happens between the two phases.
    EXPECT_EQ(log, (Log{"will turn 3 at width 320", "will turn 3 at width 320", "did turn from 1 at width 568",
                        "did turn from 1 at width 568"}));
    EXPECT_EQ(posted, 1);
    // Turning to the orientation the window already has is refused and posts nothing.
    EXPECT_FALSE(window->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));  // already there

    root->mask = InterfaceOrientationMaskLandscapeRight;
    // The root now allows only LandscapeRight, so Portrait is refused. Orientation, bounds and the
    // notification count all stay as they were.
    EXPECT_FALSE(window->rotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_EQ(window->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(window->bounds().size(), (Size{568, 320}));
    EXPECT_EQ(posted, 1);
}

// The keys go only to the screen on top: a screen pushed or presented over a focused field, or
// the field's own screen popped or dismissed, ends its editing at once, before any slide ends.
TEST(Navigation, AScreenCoveringOrTakingAwayAFocusedFieldEndsItsEditingAtOnce) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto home = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The driver taps and types through the window, timed by the test's virtual clock.
    Driver driver(*window, &time.clock());
    // Each case puts a field on a screen without animation, then runs an animated action that
    // covers that screen or removes it.
    struct Case {
        const char* what;
        std::function<ViewController&()> fieldScreen;   // brought on screen without animation
        std::function<void()> leave;
    };
    // Kept outside the cases so the "dismissed" leave action can reach the screen its setup
    // presented.
    std::shared_ptr<ViewController> second;
    const Case cases[] = {
        {"pushed over", [&]() -> ViewController& { return *home; },
         [&] { nav->pushViewController(std::make_shared<ViewController>(), true); }},
        {"presented over", [&]() -> ViewController& { return *nav->topViewController(); },
         [&] { nav->topViewController()->presentViewController(std::make_shared<ViewController>(), true); }},
        {"popped",
         [&]() -> ViewController& {
             second = std::make_shared<ViewController>();
             nav->pushViewController(second, false);
             return *second;
         },
         [&] { nav->popViewControllerAnimated(true); }},
        {"dismissed",
         [&]() -> ViewController& {
             second = std::make_shared<ViewController>();
             nav->topViewController()->presentViewController(second, false);
             return *second;
         },
         [&] { second->dismissViewController(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewController& screen = c.fieldScreen();
        auto field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
        screen.view().addSubview(field);
        // The tap must make the field first responder, or typing would be refused before the
        // action under test.
        ASSERT_TRUE(driver.tap(*field));
        ASSERT_TRUE(driver.type("a"));
        c.leave();
        // Checked before settle: focus must be lost while the slide is still running, and further
        // keys must be rejected without changing the text.
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(driver.type("b"));
        EXPECT_EQ(field->text(), "a");
        // Lets the animated transition finish before the stack is reset for the next case.
        driver.settle();
        // Back where the test began: home alone on the stack, nothing presented.
        if (nav->topViewController()->presentedViewController()) nav->topViewController()->dismissViewController(false);
        nav->popToRootViewControllerAnimated(false);
        // Removing the field keeps it from staying on home, which later cases use again.
        field->removeFromSuperview();
        driver.settle();
    }
}

}  // namespace ui
