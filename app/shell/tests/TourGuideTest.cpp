#include "shell/Tour.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <foundation/RunLoop.h>

#include "ShellTestSupport.h"
#include "shell/BackNavigation.h"
#include "shell/HeaderControls.h"
#include "shell/ImageResources.h"
#include "shell/PanNavigationController.h"
#include "shell/SlidingViewController.h"
#include "ui/Color.h"
#include "ui/Context.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Touch.h"
#include "ui/View.h"

namespace shell {
namespace {

using TourGuideTest = testsupport::ShellTest;

// A screen with a back arrow in its header, as every screen of the program has one: the arrow takes
// the screen away (off the stack, or back from where it was presented).
class ScreenWithBackArrow : public ui::ViewController {
public:
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view().setBackgroundColor(ui::Color::whiteColor());
        addImageButton(view(), {10, 32, 19, 19}, kBackArrowImage, [this] {
            ui::NavigationController* stack = navigationController();
            if (stack && stack->viewControllers().size() > 1) stack->popViewControllerAnimated(true);
            else dismissViewController(false);
        });
    }
};

// A form in a stack of its own, its bar hidden as the program's screens hide it.
std::shared_ptr<ui::NavigationController> formStack() {
    auto stack = std::make_shared<ui::NavigationController>(std::make_shared<ScreenWithBackArrow>());
    stack->setNavigationBarHidden(true, false);
    return stack;
}

// Home as the program has it: a sliding container whose menu can be slid out from under it.
struct TourHome {
    std::shared_ptr<SlidingViewController> sliding = std::make_shared<SlidingViewController>();
    std::shared_ptr<ui::ViewController> menu = std::make_shared<ui::ViewController>();
    std::shared_ptr<PanNavigationController> root;
    explicit TourHome(ui::Window& window) {
        sliding->setTopViewController(std::make_shared<ui::ViewController>());
        sliding->setUnderLeftViewController(menu);
        sliding->setAnchorRightRevealAmount(264);
        root = std::make_shared<PanNavigationController>(sliding);
        window.setRootViewController(root);
    }
};

struct TourRows : ui::TableViewDataSource, ui::TableViewDelegate {
    std::vector<std::string> selected;
    int numberOfRowsInSection(ui::TableView&, int) override { return 40; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
        cell->textLabel().setText("第" + std::to_string(path.row) + "行");
        return cell;
    }
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 50; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
        selected.push_back("第" + std::to_string(path.row) + "行");
    }
};

// Draws its own places (as a calendar its days): remembers where each touch lifted, and whether it
// was still moving then.
class TouchPad : public ui::View {
public:
    using ui::View::View;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event&) override {
        if (touches.empty()) return;
        lifts.push_back(touches.front()->locationInView(this));
        if (!layer().animationKeys().empty()) ++whileMoving;
    }
    std::vector<ui::Point> lifts;
    int whileMoving = 0;
};

}  // namespace

TEST_F(TourGuideTest, ATapOnAPointWaitsUntilTheViewIsFreeAndStill) {
    // The pad slides into place under a veil that goes when its own fade ends: a finger put down
    // at once would land on the veil, and a little later on a pad still moving.
    ui::Window& window = makeWindow();
    auto root = std::make_shared<PanNavigationController>(std::make_shared<ui::ViewController>());
    window.setRootViewController(root);
    auto pad = std::make_shared<TouchPad>(ui::Rect{0, 200, 320, 300});
    window.addSubview(pad);
    auto veil = ui::View::make({0, 0, 320, 568});
    window.addSubview(veil);
    ui::View::animate(0.3, [&] { veil->setAlpha(0.5); }, [veil](bool) { veil->removeFromSuperview(); });
    ui::View::animate(0.6, [&] { pad->setFrame({0, 100, 320, 300}); });
    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *root, ::testing::TempDir(), 1);

    EXPECT_TRUE(guide.tapWhenReachable(*pad, {100, 150}, "the pad's point"));
    EXPECT_EQ(pad->lifts, (std::vector<ui::Point>{{100, 50}}));
    EXPECT_EQ(pad->whileMoving, 0);
    EXPECT_TRUE(guide.failures().empty());
}

TEST_F(TourGuideTest, ATapWaitsUntilTheListUnderItStopsMoving) {
    // The list glides on when its text is found: a finger put down at once would lift over
    // another row, and the table takes that for no tap at all.
    ui::Window& window = makeWindow();
    auto root = std::make_shared<PanNavigationController>(std::make_shared<ui::ViewController>());
    window.setRootViewController(root);
    auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 568});
    auto rows = std::make_shared<TourRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window.addSubview(table);
    table->reloadData();
    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *root, ::testing::TempDir(), 1);

    table->setContentOffset({0, 100}, true);
    ui::View* row = driver.findByText("第9行");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(driver.isAtRest(*row));
    EXPECT_TRUE(guide.tapText("第9行"));
    EXPECT_EQ(rows->selected, std::vector<std::string>{"第9行"});
    EXPECT_TRUE(guide.failures().empty());
}

TEST_F(TourGuideTest, ReturnHomeTapsTheBackArrowsAndBesideTheMenuAsAUserDoes) {
    addImageResources();
    ui::Window& window = makeWindow();
    TourHome home(window);
    ui::Driver driver(window, &clock_);
    // The menu out with a form it presented, which presented another; a pushed reader with its own form.
    home.sliding->anchorTopViewTo(SlideSide::Right);
    driver.settle();
    auto menuLogin = formStack();
    home.menu->presentViewController(menuLogin, false);
    auto recovery = formStack();
    menuLogin->topViewController()->presentViewController(recovery, false);
    auto reader = std::make_shared<ScreenWithBackArrow>();
    home.root->pushViewController(reader, false);
    auto readerLogin = formStack();
    reader->presentViewController(readerLogin, false);
    ASSERT_EQ(window.presentedControllers().size(), 3u);

    TourGuide guide(driver, *home.root, ::testing::TempDir(), 1);
    guide.returnHome();
    EXPECT_TRUE(window.presentedControllers().empty());
    for (auto& form : {menuLogin, recovery, readerLogin}) EXPECT_EQ(form->view().window(), nullptr);
    EXPECT_EQ(home.root->topViewController(), home.sliding.get());
    EXPECT_TRUE(home.sliding->topViewHasFocus());
    EXPECT_TRUE(guide.failures().empty());
}

// A screen whose arrow takes no touch (a clear view laid over the header) keeps the user there:
// the guide does not take it away in code, it fails the step.
TEST_F(TourGuideTest, ReturnHomeFailsOnAScreenWhoseBackArrowIsCovered) {
    addImageResources();
    ui::Window& window = makeWindow();
    TourHome home(window);
    auto trap = std::make_shared<ScreenWithBackArrow>();
    home.root->pushViewController(trap, false);
    auto cover = ui::View::make({0, 0, 320, 64});
    cover->setBackgroundColor(ui::Color::clearColor());
    trap->view().addSubview(cover);

    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *home.root, ::testing::TempDir(), 1);
    guide.returnHome();
    EXPECT_EQ(home.root->topViewController(), trap.get());
    ASSERT_FALSE(guide.failures().empty());
    EXPECT_NE(guide.failures()[0].find("the back arrow takes no touch"), std::string::npos) << guide.failures()[0];
}

// A screen that closes itself while the guide waits for its arrow (a video at its end, under a
// notice that keeps the arrow from a finger) takes its arrow with it: the guide looks for what to
// tap again, rather than waiting its patience out on an arrow no longer on screen.
TEST_F(TourGuideTest, ReturnHomeGoesOnWhenTheScreenOnTopClosesByItself) {
    addImageResources();
    ui::Window& window = makeWindow();
    TourHome home(window);
    auto closing = std::make_shared<ScreenWithBackArrow>();
    home.root->pushViewController(closing, false);
    const std::weak_ptr<ui::ViewController> closed = closing;
    closing.reset();
    auto notice = ui::View::make({0, 0, 320, 568});
    window.addSubview(notice);
    ui::View::animate(1, [&] { notice->setAlpha(0.5); }, [notice](bool) { notice->removeFromSuperview(); });
    const foundation::Timer closesItself = foundation::RunLoop::current().addTimer(0.5, [&] {
        home.root->popViewControllerAnimated(true);
    });

    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *home.root, ::testing::TempDir(), 3);
    guide.returnHome();
    EXPECT_TRUE(guide.failures().empty()) << guide.failures().front();
    EXPECT_EQ(home.root->topViewController(), home.sliding.get());
    EXPECT_TRUE(closed.expired());
}

// A step that cannot find what it waits for fails within one patience, however many things it
// still expects after the first that did not come, and however long each look takes (on a busy
// machine the looks, not the poll steps, are where the time goes).
TEST_F(TourGuideTest, AStepThatCannotFindWhatItWaitsForFailsWithinItsPatience) {
    addImageResources();
    constexpr double kPatience = 2;
    const struct {
        const char* step;
        std::function<void(TourGuide&)> body;
        size_t failures;
    } cases[] = {
        {"nothing-comes",
         [](TourGuide& g) {
             g.expectText("不在屏幕上");
             g.tapText("也不在");
             g.expectTag(4242);
             g.returnHome();   // an arrow under a cover that never goes
         },
         4},
        {"slow-looks",
         [this](TourGuide& g) {
             g.expect(g.waitFor([this] {
                          clock_.advance(0.1);
                          return false;
                      }),
                      "nothing came");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ui::Window& window = makeWindow();
        TourHome home(window);
        auto trap = std::make_shared<ScreenWithBackArrow>();
        home.root->pushViewController(trap, false);
        trap->view().addSubview(ui::View::make({0, 0, 320, 64}));
        ui::Driver driver(window, &clock_);
        TourGuide guide(driver, *home.root, ::testing::TempDir(), kPatience);
        Tour tour;
        tour.addStep(c.step, 1, c.body);

        const double started = clock_.now();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(tour.run(guide));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_LT(clock_.now() - started, kPatience + 0.5);
        EXPECT_NE(printed.find(std::string("tour: 01-") + c.step + " FAILED"), std::string::npos) << printed;
        EXPECT_EQ(guide.failures().size(), c.failures);
    }
}

// Each step's line is written through when the step ends: a later step that crashes the program
// loses none of them, also when stdout is a file (which the C library buffers).
TEST_F(TourGuideTest, ProgressLinesSurviveACrashInALaterStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = ::testing::TempDir() + "/tour-progress-lines.txt";
    std::remove(file.c_str());
    EXPECT_EXIT(
        {
            if (!std::freopen(file.c_str(), "w", stdout)) std::exit(2);
            ui::Window& window = makeWindow();
            auto root = std::make_shared<PanNavigationController>(std::make_shared<ui::ViewController>());
            window.setRootViewController(root);
            ui::Driver driver(window, &clock_);
            TourGuide guide(driver, *root, ::testing::TempDir(), 1);
            Tour tour;
            tour.addStep("first", 1, [](TourGuide&) {});
            tour.addStep("second", 2, [](TourGuide&) { std::abort(); });
            tour.run(guide);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::ifstream in(file);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("tour: 01-first ok"), std::string::npos) << printed;
}

// A step that takes its own snapshot (to put the screen back after it) keeps it: the end of the step
// takes none over it, and a second snapshot of one name in a step is a failure that replaces nothing.
TEST_F(TourGuideTest, AStepsSnapshotIsNotReplacedByALaterOneOfTheSameName) {
    ui::Window& window = makeWindow();
    auto home = std::make_shared<ui::ViewController>();
    auto root = std::make_shared<PanNavigationController>(home);
    window.setRootViewController(root);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("tour-own-snapshots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *root, folder, 1);
    auto paint = [&](const ui::Color& color) { home->view().setBackgroundColor(color); };
    Tour tour;
    tour.addStep("own", 1, [&](TourGuide& g) {
        paint(ui::Color::redColor());
        EXPECT_NE(g.snapshot("own"), nullptr);
        paint(ui::Color::blueColor());
    });
    tour.addStep("extra-twice", 2, [&](TourGuide& g) {
        paint(ui::Color::greenColor());
        g.snapshot("extra");
        paint(ui::Color::blueColor());
        g.snapshot("extra");
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tour.run(guide));
    const std::string printed = testing::internal::GetCapturedStdout();

    auto middle = [&](const std::string& file) {
        const ui::ImagePtr picture = ui::Image::fromFile((folder / file).string());
        EXPECT_NE(picture, nullptr) << file;
        return picture ? picture->rgbaAt(picture->pixelWidth() / 2, picture->pixelHeight() / 2) : ui::Image::Rgba{};
    };
    const ui::Image::Rgba own = middle("01-own.png"), extra = middle("02-extra.png");
    EXPECT_EQ((std::array{own.r, own.g, own.b}), (std::array{255, 0, 0}));
    EXPECT_EQ(extra.g, 255);
    EXPECT_EQ(extra.b, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "02-extra-twice.png"));
    ASSERT_EQ(guide.failures().size(), 1u);
    EXPECT_NE(guide.failures()[0].find("step 02: a second snapshot"), std::string::npos) << guide.failures()[0];
    EXPECT_NE(printed.find("tour: 01-own ok"), std::string::npos) << printed;
    EXPECT_NE(printed.find("tour: 02-extra-twice FAILED"), std::string::npos) << printed;
}

// A snapshot is drawn into the picture written before it, once that is written and held by
// nobody else: a screen's worth of fresh memory for every snapshot cost the tour more than
// drawing it. A picture a step still holds is not drawn over, and each file shows its own screen.
TEST_F(TourGuideTest, ASnapshotIsDrawnIntoAWrittenPictureNobodyHolds) {
    ui::Window& window = makeWindow();
    auto home = std::make_shared<ui::ViewController>();
    auto root = std::make_shared<PanNavigationController>(home);
    window.setRootViewController(root);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("tour-reused-pictures-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ui::Driver driver(window, &clock_);
    TourGuide guide(driver, *root, folder, 1);
    auto snapshotIn = [&](const ui::Color& color, const std::string& name) {
        home->view().setBackgroundColor(color);
        return guide.snapshot(name);
    };
    Tour tour;
    tour.addStep("pictures", 1, [&](TourGuide&) {
        const std::weak_ptr<const ui::Image> red = snapshotIn(ui::Color::redColor(), "red");
        snapshotIn(ui::Color::greenColor(), "green");
        const ui::ImagePtr blue = snapshotIn(ui::Color::blueColor(), "blue");
        EXPECT_EQ(red.lock(), blue) << "the third snapshot took a new picture, not the first one's";
        snapshotIn(ui::Color::whiteColor(), "white");
        const ui::ImagePtr black = snapshotIn(ui::Color::blackColor(), "black");
        EXPECT_NE(black, blue) << "a picture the step holds was drawn over";
        const ui::Image::Rgba kept = blue->rgbaAt(blue->pixelWidth() / 2, blue->pixelHeight() / 2);
        EXPECT_EQ((std::array{kept.r, kept.g, kept.b}), (std::array{0, 0, 255}));
    });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tour.run(guide));
    testing::internal::GetCapturedStdout();

    const std::pair<const char*, std::array<int, 3>> written[] = {
        {"red", {255, 0, 0}}, {"green", {0, 255, 0}}, {"blue", {0, 0, 255}}, {"white", {255, 255, 255}}, {"black", {0, 0, 0}}};
    for (const auto& [name, rgb] : written) {
        const std::string file = (folder / ("01-" + std::string(name) + ".png")).string();
        const ui::ImagePtr picture = ui::Image::fromFile(file);
        ASSERT_NE(picture, nullptr) << file;
        const ui::Image::Rgba middle = picture->rgbaAt(picture->pixelWidth() / 2, picture->pixelHeight() / 2);
        EXPECT_EQ((std::array{middle.r, middle.g, middle.b}), rgb) << file;
    }
    std::filesystem::remove_all(folder);
}

// One PNG writer at a time: once a snapshot is taken, every one before it is written whole. Noise
// encodes far slower than it draws; unbounded, a step taking snapshots one after another held
// every picture until its writer was done.
TEST_F(TourGuideTest, ASnapshotWaitsForTheOneBeforeItToBeWritten) {
    ui::Window& window = makeWindow();
    auto home = std::make_shared<ui::ViewController>();
    auto root = std::make_shared<PanNavigationController>(home);
    window.setRootViewController(root);
    const ui::Rect screen = ui::Screen::main().bounds();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(0, 1);
    auto noise = std::make_shared<ui::ImageView>(ui::Image::render(screen.size(), 2, true, [&](ui::Context& context) {
        for (double y = 0; y < screen.size().height; ++y)
            for (double x = 0; x < screen.size().width; ++x) {
                context.setFillColor(ui::Color::withRGB(level(random), level(random), level(random)));
                context.fillRect({x, y, 1, 1});
            }
    }));
    noise->setFrame(screen);
    home->view().addSubview(noise);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("tour-bounded-writers-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ui::Driver driver(window, &clock_);
    {
        TourGuide guide(driver, *root, folder, 1);
        constexpr int kSnapshots = 6;
        for (int taken = 1; taken <= kSnapshots; ++taken) {
            ASSERT_NE(guide.snapshot("noise-" + std::to_string(taken)), nullptr);
            for (int written = 1; written < taken; ++written) {
                const std::string file = (folder / ("00-noise-" + std::to_string(written) + ".png")).string();
                EXPECT_NE(ui::Image::fromFile(file), nullptr) << file << " not whole after snapshot " << taken;
            }
        }
        EXPECT_TRUE(guide.failures().empty());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace shell
