// The headless tour: a scripted walk through every screen the program has. Each screen family
// adds its steps; the tour runs them in order against a live content server, checks through the
// driver that each screen shows what it should, and leaves one PNG snapshot per step.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <foundation/LoopThread.h>

#include "ui/Driver.h"
#include "ui/ViewController.h"

namespace shell {

// Time a map screen's steps give the pins to drop and the map server's blocks to arrive and be
// drawn before what it shows is checked or snapped: the map tells nobody when its data is in.
constexpr double kMapSettleSeconds = 3;

class PanNavigationController;

// What a step works with: the driver, patient expectations and extra snapshots. An expectation
// that does not hold is recorded (the tour then fails) and the step goes on; once one of its waits
// has run out of patience, its later waits look once and do not wait: a step that cannot find what
// it waits for fails within its patience, not within one patience for each thing it expects.
class TourGuide {
public:
    TourGuide(ui::Driver& driver, PanNavigationController& root, std::filesystem::path folder, double patience,
              std::chrono::steady_clock::time_point programStarted = std::chrono::steady_clock::now());

    ui::Driver& driver() { return driver_; }
    PanNavigationController& root() { return root_; }

    // Waits, running the loop, until `found()` holds or the patience runs out on the loop's clock:
    // real time in the program (the looks themselves take time on a busy machine), the test's time
    // on a virtual clock.
    bool waitFor(const std::function<bool()>& found);
    // A visible view with this text (or tag) appears in time.
    bool expectText(const std::string& text);
    bool expectTag(int tag);
    // No visible view shows this text (in time).
    bool expectNoText(const std::string& text);
    // No request of the request library is running, and no picture it brought waits to be
    // decoded (in time).
    bool expectQuietNetwork();
    // A fact the step checked itself.
    bool expect(bool holds, const std::string& what);
    // Waits for the text (or tag), for the requests under way to end and for what the finger
    // would meet to stop moving, then taps it: a reply landing under the finger would reload
    // what was about to be tapped, and a list still scrolling takes a touch as a stop.
    bool tapText(const std::string& text);
    bool tapTag(int tag);
    // Taps the header icon showing the named picture (BackNavigation.h), as tapText taps a text.
    bool tapIcon(const std::string& imageName);
    // Taps `view` once it is at rest and a finger at its centre reaches it (or a control over it),
    // as a user waits for a notice or a fading overlay to go; `what` names it in the failure.
    bool tapWhenReachable(const ui::View& view, const std::string& what);
    // The same for a point (window coordinates) of what `view` draws itself, as a calendar's day:
    // once the view is at rest and a finger at the point lands on it.
    bool tapWhenReachable(const ui::View& view, ui::Point point, const std::string& what);
    // Lets time pass and runs what fell due.
    void advance(double seconds) { driver_.advance(seconds); }

    // Ends running animations and writes "<step number>-<name>.png" into the tour folder; answers
    // the picture written (nullptr when it could not be drawn), for a step to read back what it
    // shows. The picture is taken at once and encoded on the guide's writer thread while the tour
    // goes on, once the snapshot before it is written; it is drawn into the picture written the
    // time before when nobody holds that any more. A second snapshot of the same name in a step is
    // a failure and is not written: it would replace the first.
    ui::ImagePtr snapshot(const std::string& name);
    // Pixels a point of the snapshots, as a window of that scale shows the screens (0, the
    // default: the screen's own scale).
    void setSnapshotScale(double scale) { snapshotScale_ = scale; }
    // Back to the home screen as a user goes there: taps the back arrow of each screen on top
    // in turn, and beside a menu that is out; fails when that does not lead home. What to tap is
    // looked for again at each look: a screen may close by itself meanwhile, its arrow with it.
    void returnHome();
    // The screen on top of the root's stack as a `Screen`, held weakly: a screen that leaves by
    // itself while the step waits (a video closes at its end) then reads as gone, not as freed
    // memory. A step locks it where it reads the screen and holds the lock across no wait.
    template <class Screen>
    std::weak_ptr<Screen> screenOnTop() const {
        ui::ViewController* top = topViewController();
        return top ? std::dynamic_pointer_cast<Screen>(top->weak_from_this().lock()) : nullptr;
    }

    // For start-up figures: the time since the program began.
    double millisecondsSinceStart() const;

    const std::vector<std::string>& failures() const { return failures_; }

private:
    friend class Tour;
    ui::ViewController* topViewController() const;
    // Waits until the view `find` answers is at rest (ui::Driver::isAtRest).
    bool expectAtRest(const std::function<ui::View*()>& find, const std::string& what);
    void beginStep(int number) {
        stepNumber_ = number;
        stepSnapshots_.clear();
        stepOutOfPatience_ = false;
    }
    bool tookSnapshot(const std::string& name) const { return stepSnapshots_.contains(name); }
    // Waits for the snapshot being written, if any; one that could not be written is a failure of
    // its step.
    void finishSnapshot();

    struct PendingSnapshot {
        int step;
        std::string file;
        ui::ImagePtr picture;
        std::future<bool> written;
    };

    ui::Driver& driver_;
    PanNavigationController& root_;
    std::filesystem::path folder_;
    double patience_;
    double snapshotScale_ = 0;
    std::chrono::steady_clock::time_point programStarted_;
    int stepNumber_ = 0;
    bool stepOutOfPatience_ = false;   // a wait of this step ran out
    std::vector<std::string> failures_;
    std::optional<PendingSnapshot> pendingSnapshot_;
    // The picture written last, drawn into by the next snapshot: a screen's worth of fresh pages
    // for every snapshot cost more than drawing it.
    ui::ImagePtr writtenPicture_;
    std::set<std::string> stepSnapshots_;
    // Encodes the snapshots, one at a time. One thread for the tour: a thread of its own for each
    // picture took the encoder's memory fresh from the allocator each time.
    foundation::LoopThread writer_{"tour snapshots"};
};

// The steps, registered by the screen families (miravel_add_tour_steps in CMake). Main thread only.
class Tour {
public:
    using StepBody = std::function<void(TourGuide&)>;

    // Steps run by rising `order` (the home screen is 100, resource lists 200; a family picks a
    // free hundred), ties in registration order. The step ends with a snapshot named `name`,
    // unless its body took that one itself (to put the screen back for the next steps after it).
    void addStep(std::string name, int order, StepBody body);
    bool isEmpty() const { return steps_.empty(); }

    // Runs every step, printing one line per step (and one per snapshot that could not be
    // written), each written through as its step ends; true when every expectation held.
    bool run(TourGuide& guide) const;

private:
    struct Step {
        std::string name;
        int order;
        StepBody body;
    };
    std::vector<Step> steps_;
};

}  // namespace shell
