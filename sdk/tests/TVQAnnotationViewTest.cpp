// Annotation views, callout bubbles and pins without a map: image sizing around the anchor,
// bubble widths, taps and drags and what they post, pins sharing their bundle picture.
#include "AnnotationSrc/TVQAnnotationView.h"

#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include "AnnotationSrc/TVQActionPaopaoView.h"
#include "AnnotationSrc/StretchImageUtil.h"
#include "AnnotationSrc/TVQPinAnnotationView.h"
#include "AnnotationTestSupport.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "ui/Driver.h"
#include "ui/Button.h"
#include "ui/Gestures.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

using namespace sdk;
using sdktest::TestAnnotation;

namespace {

// Counts what annotation views post on the SDK's centre.
struct Posts {
    // The observers are registered with a null sender, so posts from any view are recorded, each
    // name and sender in the order it arrives.
    Posts() {
        auto& center = TVQNotificationCenter::sharedInstance().defaultCenter();
        for (const char* name : {kTVQNotificationSelectAnnotationView, kTVQNotificationClearPaopao,
                                 kTVQNotificationUptateAnnotationCoordinate})
            tokens.push_back(center.addObserver(name, nullptr, [this](const foundation::Notification& n) {
                names.push_back(n.name);
                senders.push_back(n.sender);
            }));
    }
    std::vector<foundation::ObserverToken> tokens;
    std::vector<std::string> names;
    std::vector<const void*> senders;
};

class AnnotationViewTest : public ::testing::Test {
protected:
    // The SDK images are put into the temporary bundle before any pin loads its picture. The
    // window is made visible so the driver's taps and drags reach its subviews.
    AnnotationViewTest() {
        sdktest::installSdkImages(home);
        window->makeKeyAndVisible();
    }
    // Tests change the screen scale, so the default of 2 is restored after each one.
    ~AnnotationViewTest() override { ui::Screen::setMain({320, 568}, 2); }

    // The view is put in the window, so gestures sent through the driver land on it.
    std::shared_ptr<TVQAnnotationView> addView(ui::Rect frame) {
        auto view = std::make_shared<TVQAnnotationView>(std::make_shared<TestAnnotation>(CLLocationCoordinate2D{0, 0}),
                                                        "r");
        view->setAnnotationFrame(frame);
        window->addSubview(view);
        return view;
    }

    // Members are initialised in declaration order: the clock comes before the loop that uses it,
    // and the window before the driver that references it.
    foundation::VirtualClock clock;
    foundation::MainLoop loop{clock};
    // Fixed metrics make label widths exact, so bubble sizes can be checked to the point.
    ui::ScopedTextMeasurer metrics{ui::TextMeasurer::fixed()};
    sdktest::SdkHome home;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    ui::Driver driver{*window, &clock};
};

}  // namespace

// Trace: frame {100,100,30,30} has centre (115,115), and the offset of -10 puts the anchor at
// (115,125). The 40 x 40 image on a scale-2 screen is 20 x 20 points. Keeping the centre gives the
// frame {105,105,20,20}.
TEST_F(AnnotationViewTest, AnImageSizesTheViewInPointsAroundTheSameAnchor) {
    ui::Screen::setMain({320, 480}, 2);
    TVQAnnotationView view(nullptr, "");
    view.setCenterOffset({0, -10});
    view.setAnnotationFrame({100, 100, 30, 30});  // stands for (115, 125)
    const auto image = ui::Image::render({40, 40}, 1, false, [](ui::Context&) {});  // 40 x 40 pixels
    view.setImage(image);
    EXPECT_EQ(view.frame(), (ui::Rect{105, 105, 20, 20}));
    EXPECT_EQ(view.center().x, 115);
    EXPECT_EQ(view.center().y - view.centerOffset().y, 125);
    // Clearing the image collapses the frame to the zero rect.
    view.setImage(nullptr);
    EXPECT_EQ(view.frame(), (ui::Rect{0, 0, 0, 0}));
}

TEST_F(AnnotationViewTest, BubbleWidthsFollowTheTextWithinTheirBoundsAndAccessories) {
    // Worked widths: "ab" at 7.5 per character is 15, below the minimum of 86. Twenty detail
    // characters at 6.5 are 130, plus 10 makes 140. Sixty title characters are 450, capped at 300.
    // A left view narrows the maximum by its width plus its room: 300 - 40 - 35 = 225 and 300 - 20
    // - 23 = 257.
    struct Case {
        const char* name;
        std::string title;
        std::optional<std::string> detail;
        double leftWidth;  // 0: no left view
        double width;      // of the text's room
        double maxWidth;
        bool detailShown;
    };
    // Fixed metrics: ASCII is half the point size (15 for titles, 13 for details).
    const Case cases[] = {
        {"short title: the minimum", "ab", std::nullopt, 0, 86, 300, false},
        {"a detail wider than the title", "ab", std::string(20, 'x'), 0, 20 * 6.5 + 10, 300, true},
        {"a long title: the maximum", std::string(60, 'x'), std::nullopt, 0, 300, 300, false},
        {"a wide left view leaves 300 - 40 - 35", std::string(60, 'x'), std::nullopt, 40, 225, 225, false},
        {"a narrow left view takes its width + 3", std::string(60, 'x'), std::nullopt, 20, 257, 257, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ui::View> left = c.leftWidth > 0 ? ui::View::make({0, 0, c.leftWidth, 30}) : nullptr;
        auto bubble = TVQActionPaopaoView::make(left);
        bubble->setText(c.title, c.detail);
        const auto& button = bubble->getPaopaoButton();
        EXPECT_EQ(button->maxWidth(), c.maxWidth);
        EXPECT_EQ(button->frame().height, 41);
        EXPECT_EQ(!button->detailLabel()->isHidden(), c.detailShown);
        // The room mirrors the view's rule: nothing without a left view, 35 when it is wider than
        // 32, otherwise its width plus 3 (so 20 gives 23).
        const double room = c.leftWidth == 0 ? 0 : c.leftWidth > 32 ? 35 : c.leftWidth + 3;
        // The halves spread under the accessories too; the labels move right of the left one.
        EXPECT_EQ(bubble->frame().width, c.width + room);
        EXPECT_EQ(button->frame().width, c.width + room);
        EXPECT_EQ(button->label()->frame().x, 5 + room);
        EXPECT_EQ(bubble->detailText(), c.detail);
        if (left) {
            // The left view sits 6 in and is centred vertically in the 41-high button: floor(11 /
            // 2) = 5.
            EXPECT_EQ(left->frame().origin(), (ui::Point{6, std::floor((41 - 30) / 2.0)}));
        }
        // Its bottom centre sits on the point it is shown at.
        bubble->showAtPoint({150, 200});
        // The bubble's bottom lies on the given y. Its x is the point less half the width,
        // floored; for example, a width of 86 gives x = 107.
        EXPECT_EQ(bubble->frame().maxY(), 200);
        EXPECT_EQ(bubble->frame().x, 150 - std::floor(bubble->frame().width / 2));
    }
}

// Only the first tap posts. Taps on a selected view or a disabled view post nothing. A drag that
// moves does not count as a tap.
TEST_F(AnnotationViewTest, TapsSelectOnlyAStillUnselectedEnabledView) {
    Posts posts;
    auto view = addView({100, 100, 20, 40});
    driver.tap({110, 120});
    ASSERT_EQ(posts.names.size(), 1u);
    EXPECT_EQ(posts.names[0], kTVQNotificationSelectAnnotationView);
    EXPECT_EQ(posts.senders[0], view.get());

    view->setSelected(true);
    driver.tap({110, 120});
    view->setSelected(false);
    view->setEnabled(false);
    driver.tap({110, 120});
    view->setEnabled(true);
    driver.drag({105, 105}, {115, 130}, 0.2, 4);  // moved: not a tap
    EXPECT_EQ(posts.names.size(), 1u);
}

// The drag moves the finger by (50, 100). The origin becomes x = 100 + 50 = 150 and y = 100 - 50 +
// 100 + 20 = 170. The open bubble is cleared before the coordinate update is asked for, and the
// view is the sender.
TEST_F(AnnotationViewTest, ADragLiftsMovesAndDropsTheViewAndAsksForItsCoordinate) {
    Posts posts;
    auto view = addView({100, 100, 20, 40});
    view->setDraggable(true);
    driver.drag({110, 120}, {160, 220}, 0.3, 5);
    // The driver is settled first, so the drop has finished before the state and frame are
    // checked.
    driver.settle();
    EXPECT_EQ(view->dragState(), TVQAnnotationViewDragStateEnding);
    // Lifted by 50, moved with the finger, settled by 20.
    EXPECT_EQ(view->frame().origin(), (ui::Point{150, 100 - 50 + 100 + 20}));
    const std::vector<std::string> want = {kTVQNotificationClearPaopao, kTVQNotificationUptateAnnotationCoordinate};
    EXPECT_EQ(posts.names, want);
    EXPECT_EQ(posts.senders.back(), view.get());

    // Switched off again: the finger moves nothing.
    view->setDraggable(false);
    posts.names.clear();
    driver.drag({160, 180}, {200, 200}, 0.3, 5);
    // The origin stays at (150, 170), where the previous drag left it.
    EXPECT_EQ(view->frame().origin(), (ui::Point{150, 170}));
    EXPECT_TRUE(posts.names.empty());
}

// The drag handler is called directly with a recognizer already in the Cancelled state, on a view
// with no annotation.
TEST_F(AnnotationViewTest, ACancelledDragIsCancelingAndPostsNothing) {
    Posts posts;
    struct CancelledPan : ui::PanGestureRecognizer {
        CancelledPan() { setState(ui::GestureState::Cancelled); }
    };
    TVQAnnotationView view(nullptr, "");
    view.setDraggable(true);
    CancelledPan pan;
    view.handleSingleDrag(pan);
    EXPECT_EQ(view.dragState(), TVQAnnotationViewDragStateCanceling);
    EXPECT_TRUE(posts.names.empty());
}

// At scale 1 a pin is 20 x 40 with an offset of -20, half its height, so its bottom edge lies on
// the anchor point.
TEST_F(AnnotationViewTest, PinsTakeOnlyTheirThreeColours) {
    ui::Screen::setMain({320, 480}, 1);
    TVQPinAnnotationView pin(nullptr, "p");
    EXPECT_EQ(pin.frame().size(), (ui::Size{20, 40}));
    EXPECT_EQ(pin.centerOffset(), (ui::Point{0, -20}));
    EXPECT_EQ(pin.pinColor(), TVQPinAnnotationColorRed);
    pin.setPinColor(TVQPinAnnotationColorGreen);
    EXPECT_EQ(pin.pinColor(), TVQPinAnnotationColorGreen);
    // The pixel at (5, 5) is checked to see that the green picture was loaded.
    EXPECT_EQ(pin.image()->rgbaAt(5, 5).g, 255);
    const ui::ImagePtr green = pin.image();
    // A value outside the three colours is ignored: the colour and the exact image pointer are
    // kept.
    pin.setPinColor(3);
    EXPECT_EQ(pin.pinColor(), TVQPinAnnotationColorGreen);
    EXPECT_EQ(pin.image(), green);
    // Reuse forgets the model, the selection and the bubble.
    pin.setAnnotation(std::make_shared<TestAnnotation>(CLLocationCoordinate2D{1, 2}));
    pin.setSelected(true);
    pin.setPaopaoView(TVQActionPaopaoView::make());
    // Reuse clears the annotation, the selection and the bubble.
    pin.prepareForReuse();
    EXPECT_EQ(pin.annotation(), nullptr);
    EXPECT_FALSE(pin.isSelected());
    EXPECT_EQ(pin.paopaoView(), nullptr);
}

// Thousands of pins on a map read their picture from the bundle once and share it; a picture
// missing from the bundle is looked for again next time.
TEST_F(AnnotationViewTest, PinsShareTheirBundlePicture) {
    // Two pins of the default colour get the very same image object.
    TVQPinAnnotationView first(nullptr, "p"), second(nullptr, "p");
    ASSERT_NE(first.image(), nullptr);
    EXPECT_EQ(first.image(), second.image());
    second.setPinColor(TVQPinAnnotationColorPurple);
    EXPECT_NE(first.image(), second.image());
    // The lookup returns the cached object that the purple pin already holds.
    EXPECT_EQ(BundleUtil::getImageSource("pin_purple"), second.image());

    // A missing picture returns null and is not remembered as missing, so the file written next is
    // found on the following lookup.
    EXPECT_EQ(BundleUtil::getImageSource("pin_late"), nullptr);
    // The PNG bytes come from a 4 x 4 image rendered at scale 2.
    const auto late = ui::Image::render({4, 4}, 2, false, [](ui::Context&) {})->pngData();
    sdktest::SdkHome::write(home.bundle() / "vozori.bundle/images/pin_late@2x.png", std::string(late.begin(), late.end()));
    EXPECT_NE(BundleUtil::getImageSource("pin_late"), nullptr);
}

// The custom view is moved to origin (0,0) and sets the bubble's size, and no standard button is
// made. Shown at (160, 300), the bubble spans x 110 to 210 and y 250 to 300. The tap at (160, 280)
// lands on the clear button, not on the 10 x 10 subview at its corner, and the delegate hears one
// click.
TEST_F(AnnotationViewTest, ACustomBubbleIsTheApplicationsViewAndATouchOnItTellsTheDelegate) {
    struct Delegate : TVQActionPaopaoViewDelegate {
        void onMoreButtonClicked() override { ++clicks; }
        int clicks = 0;
    };
    auto delegate = std::make_shared<Delegate>();
    auto content = ui::View::make({30, 40, 100, 50});
    content->addSubview(ui::View::make({0, 0, 10, 10}));
    auto bubble = TVQActionPaopaoView::makeWithCustomView(content);
    EXPECT_TRUE(bubble->getIsCustom());
    EXPECT_EQ(bubble->getPaopaoButton(), nullptr);
    EXPECT_EQ(content->frame(), (ui::Rect{0, 0, 100, 50}));
    EXPECT_EQ(bubble->frame().size(), (ui::Size{100, 50}));
    // The clear button lies under the view's own subviews.
    EXPECT_NE(dynamic_cast<ui::Button*>(content->subviews().front().get()), nullptr);
    bubble->setDelegate(delegate);
    bubble->showAtPoint({160, 300});
    window->addSubview(bubble);
    driver.tap({160, 280});
    EXPECT_EQ(delegate->clicks, 1);
    // Without a view it is the standard bubble.
    EXPECT_FALSE(TVQActionPaopaoView::makeWithCustomView(nullptr)->getIsCustom());
}
