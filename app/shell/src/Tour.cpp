#include "shell/Tour.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <foundation/RunLoop.h>
#include <net/request/HTTPRequest.h>

#include "shell/BackNavigation.h"
#include "shell/PanNavigationController.h"
#include "ui/PictureDecoding.h"
#include "ui/Window.h"

namespace shell {
namespace {

constexpr double kPollStep = 0.02;
// More back taps than the deepest walk of the tour needs: a screen whose arrow does nothing.
constexpr int kMostBackTaps = 12;

std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

TourGuide::TourGuide(ui::Driver& driver, PanNavigationController& root, std::filesystem::path folder, double patience,
                     std::chrono::steady_clock::time_point programStarted)
    : driver_(driver), root_(root), folder_(std::move(folder)), patience_(patience), programStarted_(programStarted) {}

double TourGuide::millisecondsSinceStart() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - programStarted_).count();
}

ui::ViewController* TourGuide::topViewController() const { return root_.topViewController(); }

bool TourGuide::waitFor(const std::function<bool()>& found) {
    // Tables make their rows when laid out: look at what a frame would show.
    auto shownNow = [&] {
        driver_.window().layoutIfNeeded();
        return found();
    };
    // Time as the loop's clock tells it, not as the sum of the poll steps: on a busy machine each
    // look and each turn of the loop takes far longer than its step.
    const foundation::Clock& clock = foundation::RunLoop::current().clock();
    driver_.advance(0);
    const double due = clock.now() + (stepOutOfPatience_ ? 0 : patience_);
    while (!shownNow()) {
        if (clock.now() >= due) {
            stepOutOfPatience_ = true;
            return false;
        }
        driver_.advance(kPollStep);
    }
    return true;
}

bool TourGuide::expect(bool holds, const std::string& what) {
    if (!holds) failures_.push_back("step " + twoDigits(stepNumber_) + ": " + what);
    return holds;
}

bool TourGuide::expectText(const std::string& text) {
    return expect(waitFor([&] { return driver_.findByText(text) != nullptr; }), "no \"" + text + "\" on screen");
}

bool TourGuide::expectTag(int tag) {
    return expect(waitFor([&] { return driver_.findByTag(tag) != nullptr; }),
                  "no view tagged " + std::to_string(tag) + " on screen");
}

bool TourGuide::expectNoText(const std::string& text) {
    return expect(waitFor([&] { return driver_.findByText(text) == nullptr; }), "\"" + text + "\" is still on screen");
}

bool TourGuide::expectQuietNetwork() {
    return expect(waitFor([] { return !net::HTTPRequest::isNetworkInUse() && ui::picturesBeingDecoded() == 0; }),
                  "requests or picture decodes still running");
}

bool TourGuide::expectAtRest(const std::function<ui::View*()>& find, const std::string& what) {
    return expect(waitFor([&] {
                      ui::View* view = find();
                      return view && driver_.isAtRest(*view);
                  }),
                  what + " did not come to rest");
}

bool TourGuide::tapText(const std::string& text) {
    const std::string what = "\"" + text + "\"";
    return expectText(text) && expectQuietNetwork() &&
           expectAtRest([&] { return driver_.findByText(text); }, what) &&
           expect(driver_.tapText(text), what + " could not be tapped");
}

bool TourGuide::tapTag(int tag) {
    const std::string what = "the view tagged " + std::to_string(tag);
    return expectTag(tag) && expectQuietNetwork() && expectAtRest([&] { return driver_.findByTag(tag); }, what) &&
           expect(driver_.tapTag(tag), what + " could not be tapped");
}

bool TourGuide::tapIcon(const std::string& imageName) {
    if (!expect(waitFor([&] { return buttonShowing(driver_, imageName) != nullptr; }),
                "no icon \"" + imageName + "\" on screen") ||
        !expectQuietNetwork())
        return false;
    const ui::View* icon = buttonShowing(driver_, imageName);
    return expect(icon != nullptr, "the icon \"" + imageName + "\" went") &&
           tapWhenReachable(*icon, "the icon \"" + imageName + "\"");
}

bool TourGuide::tapWhenReachable(const ui::View& view, const std::string& what) {
    const std::shared_ptr<const ui::View> kept = view.weak_from_this().lock();   // held while waiting
    const bool reachable = waitFor([&] { return isReachable(driver_, view) && driver_.isAtRest(view); });
    if (!expect(reachable, what + " takes no touch: something lies over it or it does not come to rest")) return false;
    return expect(driver_.tap(view), what + " could not be tapped");
}

bool TourGuide::tapWhenReachable(const ui::View& view, ui::Point point, const std::string& what) {
    const std::shared_ptr<const ui::View> kept = view.weak_from_this().lock();   // held while waiting
    const bool reachable = waitFor([&] {
        const ui::View* hit = driver_.window().hitTest(point, nullptr);
        return hit && hit->isDescendantOfView(&view) && driver_.isAtRest(view);
    });
    if (!expect(reachable, what + " takes no touch: something lies over it or it does not come to rest")) return false;
    driver_.tap(point);
    return true;
}

ui::ImagePtr TourGuide::snapshot(const std::string& name) {
    driver_.settle();
    const std::string file = (folder_ / (twoDigits(stepNumber_) + "-" + name + ".png")).string();
    const ui::ImagePtr picture = driver_.snapshot(snapshotScale_, std::move(writtenPicture_));
    if (!expect(picture != nullptr, "could not draw " + file)) return nullptr;
    if (!expect(stepSnapshots_.insert(name).second, "a second snapshot " + file + " would replace the first"))
        return picture;
    // Encoding a whole screen as PNG takes several times as long as drawing it; the picture is
    // no longer drawn into, so the tour goes on meanwhile. The writer lets the picture go before
    // it answers, so the next snapshot finds it held by the guide alone. One writer at a time:
    // each holds its picture and its encoder (about 3.5 MB at scale 2), and steps that take
    // snapshots faster than they are encoded would pile them up.
    finishSnapshot();
    auto written = std::make_shared<std::promise<bool>>();
    pendingSnapshot_.emplace(PendingSnapshot{stepNumber_, file, picture, written->get_future()});
    const bool posted = writer_.loop().post([picture = picture, file, written]() mutable {
        const bool done = picture->writePng(file);
        picture.reset();
        written->set_value(done);
    });
    if (!posted) written->set_value(false);
    return picture;
}

void TourGuide::finishSnapshot() {
    if (!pendingSnapshot_) return;
    PendingSnapshot& pending = *pendingSnapshot_;
    if (!pending.written.get()) failures_.push_back("step " + twoDigits(pending.step) + ": could not write " + pending.file);
    writtenPicture_ = std::move(pending.picture);
    pendingSnapshot_.reset();
}

void TourGuide::returnHome() {
    // As a user goes home: the back arrow of each screen in turn, then a tap on the home screen
    // beside a menu that is out. A screen whose arrow leads nowhere fails the step. What to tap is
    // looked for at each look and tapped at once: a screen that closes by itself meanwhile (a
    // video at its end) takes its arrow with it.
    for (int taps = 0;; ++taps) {
        const ui::View* back = nullptr;
        bool panelClose = false;
        const bool free = waitFor([&] {
            back = backTarget(driver_);
            // A panel's close icon under a veil still closes what the veil belongs to; an arrow
            // waits until nothing lies over it.
            panelClose = back && back == buttonShowing(driver_, kCloseIconImage);
            return !back || panelClose || (isReachable(driver_, *back) && driver_.isAtRest(*back));
        });
        if (!back) break;
        const std::shared_ptr<const ui::View> kept = back->weak_from_this().lock();   // held while tapped
        if (!expect(taps < kMostBackTaps, "the back arrows do not lead home") ||
            !expect(free, "the back arrow takes no touch: something lies over it or it does not come to rest") ||
            !expect(driver_.tap(*back), panelClose ? "the panel's close icon could not be tapped"
                                                   : "the back arrow could not be tapped"))
            return;
        driver_.settle();
    }
    expect(root_.viewControllers().size() == 1 && driver_.window().presentedControllers().empty(),
           "home has no back arrow, yet a screen is still over it");
}

void Tour::addStep(std::string name, int order, StepBody body) {
    steps_.push_back({std::move(name), order, std::move(body)});
}

bool Tour::run(TourGuide& guide) const {
    std::vector<const Step*> ordered;
    for (const Step& step : steps_) ordered.push_back(&step);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Step* a, const Step* b) { return a->order < b->order; });

    int number = 0;
    for (const Step* step : ordered) {
        guide.beginStep(++number);
        const size_t failuresBefore = guide.failures().size();
        step->body(guide);
        if (!guide.tookSnapshot(step->name)) guide.snapshot(step->name);
        const bool ok = guide.failures().size() == failuresBefore;
        std::printf("tour: %s %s\n", (twoDigits(number) + "-" + step->name).c_str(), ok ? "ok" : "FAILED");
        for (size_t i = failuresBefore; i < guide.failures().size(); ++i)
            std::printf("tour:   %s\n", guide.failures()[i].c_str());
        // Written through: stdout into a file is buffered, and a later step that crashes the
        // program would take these lines with it.
        std::fflush(stdout);
    }
    const size_t failuresBefore = guide.failures().size();
    guide.finishSnapshot();
    for (size_t i = failuresBefore; i < guide.failures().size(); ++i)
        std::printf("tour: %s\n", guide.failures()[i].c_str());
    std::fflush(stdout);
    return guide.failures().empty();
}

}  // namespace shell
