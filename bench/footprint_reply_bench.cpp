// The footprint map as a user meets it, a step of the main loop at a time: the screen, pushed over
// a home screen, asks the stand-in content server for its places (call 982 over HTTP on loopback)
// and gets a reply of 10,000, 20,000 or 40,000 places (6 MB of JSON at 10,000); the reply is
// parsed, its places come on the real map (the stand-in map server's town drawn by the map
// engine's own layers, through the SDK's map view) a slice a display refresh and their pins fall;
// a second reply of as many places replaces them (a search by place); then the back arrow is
// tapped and the screen slides away and goes with all it showed.
//
// The main loop runs on the real clock, as the application's does, one pass at a time; a display
// refresh after the last, the screen is composed when it changed, as the window host does between
// its runs of the loop. A step is what the host does before it reads input again: a pass, a
// composition (the host reads input between the two), or an input (a push, a touch) it hands on.
// Printed for each visit: the
// longest pass of each part, the longest composition, the longest step, and the longest time from
// an input to the frame that shows it, a pass and the composition after it, which is what a touch
// waits for (the main thread's CPU time and the wall time, in ms), and the number of steps over
// 50 ms of the main thread's CPU and of those over that or 100 ms of wall time. Each count's first visit is
// a cold one, a process's first (the engine's first frames, the GL driver compiling its drawing,
// the memory the places take not yet grown to): the first count's in the bench's own process,
// which visits it once more than the others, each other count's in a process of its own, forked
// for it before the bench starts a thread (with the allocator's background threads, which a fork
// leaves off, on again as the program runs them); the visits after those are warm. Target (Release build): no step over 100 ms at 10,000 places, and none over 50 ms of
// the main thread's CPU at 40,000 beside a busy loop on every core (--busy), growing no more than
// linearly beyond: the bench exits 1, naming the parts and the visits, when a step took over 50 ms
// of the main thread's CPU (beyond 40,000 places, over that share of the places: 125 ms at 100,000). Printed beside them: how long the places took to come on the map, from the step
// that took the reply to the last slice (s, wall), for the first reply and the second, and the
// process's resident memory as the screen is pushed and 10 s after the back arrow (MB), its places
// freed by then, and in a table of its own what it is made of: pages of no file (the heap, stacks,
// the libraries' data once written), pages of files (code, fonts), and the GL driver's libraries
// (Mesa's and the LLVM it compiles the drawing with, both kinds of pages). The first map view of a
// process maps the driver for the process's life (LLVM's library is never unloaded), about 64 MB:
// a cold visit's figure after the back arrow holds it, whatever the count of places. The stand-in content server runs in a process of its own, as it does for the
// application (it makes each reply anew, hundreds of megabytes at 100,000 places), and the reply's
// body the parses are timed on is fetched after the visits: the memory is the application's (a
// fetch that does not come skips the parses, and the table is printed all the same). The wall
// time of a frame with thousands of lines in sight is mostly the software rasteriser's, and waits
// on a busy machine; so is most of the main thread's CPU time in the longest map frames: the
// driver compiles its drawing of the lines (LLVM) on the first frame with lines of each map view's
// GL context, and does the vertex work and binning of every line on the thread that draws (perf
// shows which).
// The reply is parsed on the request library's thread, in none of those steps: our parser's parse
// of the same reply body is timed apart, beside RapidJSON's (the least that reading the reply asks
// wherever it is done), and the ratio of each, ours and the reply's step, to RapidJSON's.
//
// Run it with FONTCONFIG_FILE=scripts/fonts.conf, as the application is run. With
// FOOTPRINT_REPLY_BENCH_STEPS=1 every step over 50 ms of CPU or 100 ms of wall time is printed as it ends (the part of the visit,
// its CLOCK_MONOTONIC start and end, and the composition's share), to be lined up with a profile.
// Options before Google Benchmark's own: --places=10000,40000,100000 visits with those counts (the
// first count is visited once more; by default 10,000, 20,000 and 40,000); --visits=N visits each
// count N times (1 by default); --busy runs a busy loop on every core the bench may run on (its CPU
// mask) beside it for the whole run, as CI machines are loaded (the step target holds there too).
// A visit whose reply or slices do not end within the patience (120 s) is printed as stopped
// there, with what it measured until then, and the visits after it go on.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <content_server/ContentServer.h>
#include <map_server/MapServer.h>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/MainLoop.h>
#include <foundation/UserDefaults.h>

#include <net/json/JSONTextParser.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <shell/BaseViewController.h>
#include <shell/PanNavigationController.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ManagerSrc/TVQMapManager.h"
#include "StepTimes.h"
#include "ToolsSrc/QXSDKHost.h"
#include "footprint/FootprintRequests.h"
#include "footprint/TridimensionalMapViewController.h"
#include "ui/Animation.h"
#include "ui/Compositor.h"
#include "ui/Screen.h"
#include "ui/ScreenChanges.h"
#include "ui/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPlaces = 10000;
// A step's budget: of the main thread's CPU, and of wall time (beside busy cores mostly a wait for one).
constexpr double kStepCpuBudgetSeconds = 0.05;
// The CPU budget holds up to these places, and grows with them beyond.
constexpr int kBudgetedPlaces = 40000;
constexpr double kStepWallBudgetSeconds = 0.1;
constexpr double kDisplayRefreshSeconds = 1.0 / 60;
// Real time a part may take before the bench gives up (a reply of 40,000 places, its slices).
constexpr double kPatienceSeconds = 120;
// Passes after the last slice: the pins fall (a second at most), the map flies to the places, and
// after the back arrow the screen's places are freed.
constexpr double kSettleSeconds = 2.5;
// When the process's resident memory is read after the back arrow: the screen's leftovers are
// freed over the display refreshes after it.
constexpr double kResidentAfterBackSeconds = 10;

// The process's resident memory, in MB.
double residentMegabytes() {
    std::ifstream in("/proc/self/statm");
    size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// What the resident memory is made of (MB): pages of no file (the heap, stacks, a library's data
// once written), pages of files (code, fonts), and of those two the GL driver's libraries (Mesa's
// and the LLVM it compiles the drawing with), which the first map view maps for the process's life.
struct ResidentSplit {
    double anonymous = 0, files = 0, glDriver = 0;
};

// A mapping of the GL driver's: Mesa's drivers and the LLVM they compile with.
bool isGlDriverMapping(const std::string& path) {
    return path.find("/dri/") != std::string::npos || path.find("libLLVM") != std::string::npos ||
           path.find("libgallium") != std::string::npos;
}

// Whether a line of smaps opens a mapping: its address range ("7f10a9200000-7f10a96f1000 r--p ...").
bool isMappingLine(const std::string& line) {
    const std::string range = line.substr(0, line.find(' '));
    return range.find('-') != std::string::npos &&
           std::all_of(range.begin(), range.end(), [](char c) { return c == '-' || std::isxdigit(static_cast<unsigned char>(c)); });
}

ResidentSplit residentSplit() {
    ResidentSplit split;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string name;
        double kilobytes = 0;
        fields >> name >> kilobytes;
        if (name == "RssAnon:") split.anonymous = kilobytes / 1e3;
        if (name == "RssFile:" || name == "RssShmem:") split.files += kilobytes / 1e3;
    }
    // smaps: a mapping's line (its range, ..., its path), then its fields, "Rss:" among them.
    std::ifstream maps("/proc/self/smaps");
    bool driver = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.rfind("Rss:", 0) == 0) {
            if (driver) split.glDriver += std::stod(line.substr(std::strlen("Rss:"))) / 1e3;
        } else if (isMappingLine(line)) {
            driver = isGlDriverMapping(line);
        }
    }
    return split;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The stand-in content server's own data set with one person of `count` places spread over the
// map server's town, each with one resource, in place of its footprints.
fs::path dataSetWithPlaces(const fs::path& folder, int count) {
    if (fs::exists(folder / "footprints.json")) return folder;
    const fs::path source = content_server::ContentServerOptions::forTests().dataDir;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "footprints.json") fs::create_symlink(entry.path(), folder / entry.path().filename());
    std::mt19937 random(52);
    std::uniform_real_distribution<double> latitude(39.880, 39.940), longitude(116.380, 116.460);
    std::ofstream out(folder / "footprints.json");
    out << R"({"persons":[{"id":41,"name":"陈思远","resume":[],"places":[)";
    char place[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(place, sizeof place,
                      R"(%s{"ocaddr":"明都·地点%d","latitude":%.6f,"longitude":%.6f,"octime":"2014-05-01","info":[%d]})",
                      i ? "," : "", i, latitude(random), longitude(random), 201 + i % 20);
        out << place;
    }
    out << "]}]}";
    return folder;
}

// The longest step of a part of a visit, and how many went over the budget: in the main thread's
// CPU time, and in either time (beside busy cores a step's wall time is mostly its wait for one).
struct Longest {
    const char* name = "";
    double cpu = 0, wall = 0;
    int overBudget = 0, cpuOverBudget = 0;

    // Whether the step went over the budget.
    bool add(StepTimes step) {
        const auto [stepCpu, stepWall] = step;
        cpu = std::max(cpu, stepCpu);
        wall = std::max(wall, stepWall);
        if (stepCpu <= kStepCpuBudgetSeconds && stepWall <= kStepWallBudgetSeconds) return false;
        ++overBudget;
        cpuOverBudget += stepCpu > kStepCpuBudgetSeconds;
        return true;
    }
    void add(const Longest& other) {
        cpu = std::max(cpu, other.cpu);
        wall = std::max(wall, other.wall);
        overBudget += other.overBudget;
        cpuOverBudget += other.cpuOverBudget;
    }
};

// A visit's parts.
struct Visit {
    Longest open{"open"};                       // the screen pushed, until the reply is in: the map's first frames
    Longest reply{"reply"};                     // the step that takes the reply
    Longest slices{"slices"};                   // until every place is on the map
    Longest frames{"frames"};                   // the pins falling, the map flying to the places
    Longest replacingReply{"2nd reply"};        // the second reply, clearing the map of the first
    Longest replacingSlices{"its slices"};
    Longest replacingFrames{"its frames"};
    Longest back{"back"};                       // the back arrow, the slide, the screen gone and its places freed
    Longest composition{"compose"};             // the window host's: every composition of the screen
    Longest step{"step"};                       // a pass, a composition, or an input handed on
    Longest toFrame{"to frame"};                // a pass with the composition after it: what a touch waits for
    double placingSeconds = 0, replacingSeconds = 0;   // from the reply's step to the last slice, wall
    double residentBefore = 0;                          // MB, as the screen is pushed
    double residentAfterBack = 0;                       // MB, kResidentAfterBackSeconds after the back arrow
    ResidentSplit splitBefore, splitAfterBack;          // what each is made of
    bool cold = false;                                  // the process's first visit
    const char* failure = nullptr;                      // why the visit stopped short, a literal
};

// The stand-in content server in a process of its own, as the application meets it: it makes
// each reply of 100,000 places anew (hundreds of megabytes of its own), which is not the measured
// process's memory. Forked before the bench starts a thread; it ends with the bench.
class ContentServerProcess {
public:
    ContentServerProcess() {
        int toServer[2], fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0) std::abort();
        const pid_t bench = getpid();
        child_ = fork();
        if (child_ < 0) std::abort();
        if (child_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != bench) _exit(0);
            close(toServer[1]);
            close(fromServer[0]);
            serveAsked(toServer[0], fromServer[1]);
            _exit(0);
        }
        close(toServer[0]);
        close(fromServer[1]);
        asks_ = toServer[1];
        answers_ = fromServer[0];
    }
    ~ContentServerProcess() {
        close(asks_);
        close(answers_);
        waitpid(child_, nullptr, 0);
    }
    ContentServerProcess(const ContentServerProcess&) = delete;
    ContentServerProcess& operator=(const ContentServerProcess&) = delete;

    // The port of a server whose 982 answers `places` places; 0 when it could not start.
    int serve(int places) {
        int port = 0;
        if (write(asks_, &places, sizeof places) != ssize_t(sizeof places) ||
            read(answers_, &port, sizeof port) != ssize_t(sizeof port))
            return 0;
        return port;
    }

private:
    // The server's process: a server for each count asked, in place of the one before.
    static void serveAsked(int asks, int answers) {
        const fs::path home = fs::temp_directory_path() / ("footprint-reply-bench-server-" + std::to_string(getpid()));
        std::unique_ptr<content_server::ContentServer> server;
        for (int places = 0; read(asks, &places, sizeof places) == ssize_t(sizeof places);) {
            server.reset();
            auto options = content_server::ContentServerOptions::forTests();
            options.dataDir = dataSetWithPlaces(home / ("data-" + std::to_string(places)), places);
            std::string error;
            server = content_server::ContentServer::start(options, error);
            if (!server) std::fprintf(stderr, "footprint_reply_bench: no content server: %s\n", error.c_str());
            const int port = server ? server->port() : 0;
            if (write(answers, &port, sizeof port) != ssize_t(sizeof port)) break;
        }
        server.reset();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    pid_t child_ = -1;
    int asks_ = -1, answers_ = -1;
};

ContentServerProcess* contentServerProcess = nullptr;   // made first thing in main

// The application's pieces in one process: the map server and the map engine, a window with the
// home's navigation; the content server of the data set measured beside it.
class FootprintStage {
public:
    FootprintStage() {
        foundation::AppFolders::setShared(home_);
        net::CommUtils::setUserDefaults(defaults_);
        map_server::MapServerOptions mapOptions;
        const fs::path pack = fs::path(MIRAVEL_RESOURCE_DIR) / "vozori.bundle" / "files";
        if (fs::exists(pack)) mapOptions.filesDir = pack;   // the pack the application carries
        std::string error;
        mapServer_ = map_server::MapServer::start(mapOptions, error);
        if (!mapServer_) fail("no map server: " + error);
        ui::Screen::setMain({320, 568}, 2);
        sdk::QXSDKHostSettings host;
        host.mainBundlePath = MIRAVEL_RESOURCE_DIR;
        host.mapServerUrl = mapServer_->baseUrl();
        sdk::QXSDKHost::setSettings(host);
        manager_ = std::make_unique<sdk::TVQMapManager>();
        if (!manager_->start()) fail("the map engine did not start");
        navigation_ = std::make_shared<shell::PanNavigationController>(std::make_shared<shell::BaseViewController>());
        window_.setRootViewController(navigation_);
        window_.makeKeyAndVisible();
        Longest ignored;
        runFor(0.5, ignored);
    }

    // A content server whose 982 answers `places` places.
    void serve(int places) {
        if (places == served_) return;
        contentPort_ = contentServerProcess->serve(places);
        if (contentPort_ == 0) fail("no content server");
        net::ContentServerSettings::setBaseUrl("http://127.0.0.1:" + std::to_string(contentPort_) + "/");
        served_ = places;
        replyBody_.reset();
    }
    // That server's reply, fetched when first asked for (the visits hold no copy of it); none
    // when it did not come (a server that gave up beside busy cores), which the parses skip.
    const std::string* replyBody() {
        if (!replyBody_) replyBody_ = fetchReply();
        return replyBody_->empty() ? nullptr : &*replyBody_;
    }

    Visit visit(int places) {
        Visit v;
        v.residentBefore = residentMegabytes();
        v.splitBefore = residentSplit();
        composition_ = &v.composition;
        steps_ = &v.step;
        toFrame_ = &v.toFrame;
        // The screen is made, its view loaded (its map view with it) and pushed in one step, as
        // the tap on the menu row that opens it does.
        std::shared_ptr<footprint::TridimensionalMapViewController> screen;
        input(v.open, [&] {
            screen = std::make_shared<footprint::TridimensionalMapViewController>();
            screen->setTypeId(0);
            screen->setCustomerTitle("足迹地图");   // loads the view
            navigation_->pushViewController(screen, true);
        });
        // A part that does not end within the patience (a reply made slowly beside busy cores) ends
        // the visit there: the screen is left as the others are, and the visits after go on.
        if (const auto placing = awaitPlaces(*screen, places, v.open, v.reply, v.slices, v.frames, v.failure)) {
            v.placingSeconds = *placing;
            input(v.replacingReply, [&] { screen->choseSearchCondition("明都", footprint::kPlaceCondition); });
            if (const auto replacing = awaitPlaces(*screen, places, v.replacingReply, v.replacingReply,
                                                   v.replacingSlices, v.replacingFrames, v.failure))
                v.replacingSeconds = *replacing;
        }

        const double top = net::CommUtils::navHeight() == 64 ? 20 : 0;   // where the screen puts its back arrow
        const ui::Point arrow = screen->view().convertPointTo({10 + 22, top + 22}, nullptr);
        std::weak_ptr<footprint::TridimensionalMapViewController> gone = screen;
        screen.reset();
        input(v.back, [&] { window_.beginTouch(1, arrow); });
        runFor(0.05, v.back);
        input(v.back, [&] { window_.endTouch(1, arrow); });
        if (!runUntil([&] { return gone.expired(); }, v.back)) fail("the screen did not go after the back arrow");
        runFor(kResidentAfterBackSeconds, v.back);
        v.residentAfterBack = residentMegabytes();
        v.splitAfterBack = residentSplit();
        composition_ = nullptr;
        steps_ = nullptr;
        toFrame_ = nullptr;
        return v;
    }

private:
    [[noreturn]] static void fail(const std::string& why) {
        std::fprintf(stderr, "footprint_reply_bench: %s\n", why.c_str());
        std::abort();
    }

    // Empty when no reply came.
    std::string fetchReply() {
        httplib::Client client("127.0.0.1", contentPort_);
        client.set_read_timeout(std::chrono::seconds(int(kPatienceSeconds)));   // a large reply is made slowly
        const std::string json = R"({"columns":"4","keyword":"","octime":"","etime":""})";
        auto answer = client.Post("/mobile.json?call=982&token=x&json=" + httplib::detail::encode_query_param(json), "",
                                  "text/plain");
        if (answer && answer->status == 200) return answer->body;
        std::fprintf(stderr, "footprint_reply_bench: no 982 reply to parse\n");
        return {};
    }

    // An input the window host hands on, a step of its own.
    void input(Longest& part, const std::function<void()>& work) {
        const StepTimes handed = timed(work);
        part.add(handed);
        countStep(handed, part.name, wallSeconds());
    }

    // One pass of the main loop, added to `part` (returned); then, a display refresh after the
    // last, the screen composed when it changed. Each is a step of its own: the host reads input
    // between them.
    StepTimes step(Longest& part) {
        const StepTimes pass = timed([&] { mainLoop_.loop().run(foundation::kDefaultRunLoopMode, 0); });
        passEndedAt_ = wallSeconds();
        part.add(pass);
        const std::optional<StepTimes> composing = composeIfDue();
        if (composing) countStep(*composing, "compose", wallSeconds());
        if (toFrame_) toFrame_->add(composing ? pass.plus(*composing) : pass);
        return pass;
    }

    // A whole step of the visit, in `part`; one over the budget is printed when asked for.
    void countStep(StepTimes whole, const char* part, double endedAt) {
        if (!steps_ || !steps_->add(whole)) return;
        static const bool printed = std::getenv("FOOTPRINT_REPLY_BENCH_STEPS") != nullptr;
        if (printed)
            std::fprintf(stderr, "step in %s at %.6f-%.6f: %.1f ms cpu, %.1f ms wall\n", part,
                         endedAt - whole.wall, endedAt, whole.cpu * 1000, whole.wall * 1000);
    }

    // The composition a display refresh after the last, when the screen changed; none else.
    std::optional<StepTimes> composeIfDue() {
        if (wallSeconds() < composedAt_ + kDisplayRefreshSeconds) return std::nullopt;
        if (ui::screenChangeCount() == composedChanges_ && !ui::anyAnimationRunning()) return std::nullopt;
        const auto composing = timed([&] {
            shown_ = ui::composeScreen(window_, ui::Screen::main().scale(), std::move(shown_));
            composedChanges_ = ui::screenChangeCount();
        });
        if (composition_) composition_->add(composing);
        composedAt_ = wallSeconds();
        return composing;
    }

    // Whether it came within the patience.
    bool runUntil(const std::function<bool()>& done, Longest& part) {
        const double end = wallSeconds() + kPatienceSeconds;
        while (!done()) {
            if (wallSeconds() > end) return false;
            const StepTimes pass = step(part);
            countStep(pass, part.name, passEndedAt_);
            std::this_thread::sleep_for(std::chrono::microseconds(200));   // the loop would wait in poll
        }
        return true;
    }
    void runFor(double seconds, Longest& part) {
        const double end = wallSeconds() + seconds;
        runUntil([&] { return wallSeconds() > end; }, part);
    }

    // Steps until a new reply is in (the step that brings it goes to `reply`, those before to
    // `waiting`), then until every place is on the map, then the frames after. Returns the seconds
    // from the reply's step to the last slice; none, with `failure` set, when a part did not end
    // within the patience.
    std::optional<double> awaitPlaces(const footprint::TridimensionalMapViewController& screen, int places,
                                      Longest& waiting, Longest& reply, Longest& slices, Longest& frames,
                                      const char*& failure) {
        const foundation::Value* before = screen.sourceArray().empty() ? nullptr : screen.sourceArray().front().get();
        const auto replyIn = [&] {
            return screen.sourceArray().size() == size_t(places) && screen.sourceArray().front().get() != before;
        };
        const double end = wallSeconds() + kPatienceSeconds;
        while (!replyIn()) {
            if (wallSeconds() > end) {
                failure = "the reply did not come within the patience";
                return std::nullopt;
            }
            Longest pass;
            const StepTimes whole = step(pass);
            Longest& part = replyIn() ? reply : waiting;
            part.add(pass);
            countStep(whole, part.name, passEndedAt_);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double replyTaken = wallSeconds();
        if (!runUntil([&] { return !screen.isPlacingPlaces(); }, slices)) {
            failure = "the places did not come on the map within the patience";
            return std::nullopt;
        }
        const double placed = wallSeconds() - replyTaken;
        if (screen.mymapview()->annotations().size() != size_t(places)) fail("not every place came on the map");
        runFor(kSettleSeconds, frames);
        return placed;
    }

    fs::path home_ = [] {
        auto folder = fs::temp_directory_path() / ("footprint-reply-bench-" + foundation::Files::randomUuid());
        fs::create_directories(folder);
        return folder;
    }();
    foundation::UserDefaults defaults_{home_ / "defaults.json"};
    foundation::MainLoop mainLoop_;
    std::unique_ptr<map_server::MapServer> mapServer_;
    std::unique_ptr<sdk::TVQMapManager> manager_;
    ui::Window window_{{0, 0, 320, 568}};
    std::shared_ptr<shell::PanNavigationController> navigation_;
    int contentPort_ = 0;
    int served_ = 0;
    std::optional<std::string> replyBody_;
    ui::ImagePtr shown_;
    uint64_t composedChanges_ = 0;
    double composedAt_ = 0;
    double passEndedAt_ = 0;   // wall seconds: a pass is counted after the composition that follows it
    Longest* composition_ = nullptr;
    Longest* steps_ = nullptr;
    Longest* toFrame_ = nullptr;
};

FootprintStage& stage() {
    static FootprintStage* s = new FootprintStage;   // lives to the end: its views die with the process
    return *s;
}

// What the runs found, printed at the end: the visits by places, our parse and RapidJSON's of each
// reply (main-thread CPU seconds).
std::map<int, std::vector<Visit>> visits;
std::map<int, double> ourParseSeconds, parseSeconds;
std::map<int, size_t> replyBytes;

void BM_FootprintVisit(benchmark::State& state) {
    static bool visited = false;   // by this process
    const int places = int(state.range(0));
    stage().serve(places);
    for (auto _ : state) {
        visits[places].push_back(stage().visit(places));
        visits[places].back().cold = !std::exchange(visited, true);
    }
    const Visit& last = visits[places].back();
    state.counters["reply_cpu_ms"] = last.reply.cpu * 1000;
    state.counters["slice_cpu_ms"] = last.slices.cpu * 1000;
    state.counters["back_cpu_ms"] = last.back.cpu * 1000;
}

// As the request thread reads a 982 reply, the body in hand.
void BM_OurParse(benchmark::State& state) {
    const int places = int(state.range(0));
    stage().serve(places);
    const std::string* fetched = stage().replyBody();
    if (!fetched) return state.SkipWithError("no reply to parse");
    const std::string& body = *fetched;
    replyBytes[places] = body.size();
    const double started = threadSeconds();
    for (auto _ : state) {
        std::optional<foundation::Value> reply = net::JSONTextParser().objectWithString(body);
        if (!reply || !reply->isDictionary()) state.SkipWithError("the reply is no JSON object");
        benchmark::DoNotOptimize(reply);
    }
    ourParseSeconds[places] = (threadSeconds() - started) / double(state.iterations());
}

void BM_RapidJsonParse(benchmark::State& state) {
    const int places = int(state.range(0));
    stage().serve(places);
    const std::string* fetched = stage().replyBody();
    if (!fetched) return state.SkipWithError("no reply to parse");
    const std::string& body = *fetched;
    const double started = threadSeconds();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(body.data(), body.size());
        if (!document.IsObject()) state.SkipWithError("the reply is no JSON object");
        benchmark::DoNotOptimize(document);
    }
    parseSeconds[places] = (threadSeconds() - started) / double(state.iterations());
}
// The visits and parses of each place count, `visitsEach` visits each; the first count is visited
// once more (the first visit is the process's first, its cold one).
void registerRuns(const std::vector<int>& placeCounts, int visitsEach) {
    for (size_t i = 0; i < placeCounts.size(); ++i)
        benchmark::RegisterBenchmark("BM_FootprintVisit", BM_FootprintVisit)
            ->Arg(placeCounts[i])
            ->Iterations(i == 0 ? visitsEach + 1 : visitsEach)
            ->Unit(benchmark::kMillisecond);
    using Run = void (*)(benchmark::State&);
    for (const auto& [name, run] : {std::pair<const char*, Run>{"BM_OurParse", BM_OurParse},
                                    std::pair<const char*, Run>{"BM_RapidJsonParse", BM_RapidJsonParse}}) {
        benchmark::internal::Benchmark* parses = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond);
        for (const int places : placeCounts) parses->Arg(places);
    }
}

// The allocator the program ships with turns its background threads off in a forked child,
// whatever the parent ran with (jemalloc's fork handler): without them the child gives nothing
// it freed back, and its memory after the back arrow is not the program's. On again when the
// program's settings ask for them; nothing on another allocator.
void restartAllocatorBackgroundThreads() {
    using Control = int (*)(const char*, void*, size_t*, void*, size_t);
    const auto control = reinterpret_cast<Control>(dlsym(RTLD_DEFAULT, "mallctl"));
    bool asked = false;
    size_t size = sizeof asked;
    if (!control || control("opt.background_thread", &asked, &size, nullptr, 0) != 0 || !asked) return;
    bool on = true;
    if (control("background_thread", nullptr, nullptr, &on, sizeof on) != 0)
        std::fprintf(stderr, "footprint_reply_bench: the allocator's background threads did not start again\n");
}

// A cold visit of `places` places: the first of a process forked for it, which must be made while
// this one has no thread but the main one.
Visit coldVisit(int places) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        close(pipeEnds[0]);
        restartAllocatorBackgroundThreads();
        stage().serve(places);
        Visit v = stage().visit(places);
        v.cold = true;
        const bool written = write(pipeEnds[1], &v, sizeof v) == ssize_t(sizeof v);
        std::fflush(nullptr);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    static_assert(std::is_trivially_copyable_v<Visit>);   // its names are the same literals in both
    Visit v;
    const bool read = ::read(pipeEnds[0], &v, sizeof v) == ssize_t(sizeof v);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "footprint_reply_bench: the cold visit of %d places failed\n", places);
        std::abort();
    }
    return v;
}

// A busy loop on every core the bench may run on (its CPU mask, as taskset leaves it), each held
// to its core, for as long as it lives, as CI machines are loaded: forked processes (made before
// any thread of the bench) that die with the bench whatever way it ends.
class BusyCores {
public:
    BusyCores() {
        const pid_t bench = getpid();
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) std::abort();
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (!CPU_ISSET(core, &allowed)) continue;
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != bench) _exit(0);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                sched_setaffinity(0, sizeof one, &one);
                for (;;) asm volatile("");
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~BusyCores() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> children_;
};

// The bench's own options, taken out of the arguments Google Benchmark reads.
struct Options {
    std::vector<int> placeCounts = {kPlaces, 2 * kPlaces, 4 * kPlaces};
    int visits = 1;
    bool busy = false;

    static Options take(int& argc, char** argv) {
        Options options;
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--busy") {
                options.busy = true;
            } else if (arg.rfind("--visits=", 0) == 0) {
                options.visits = std::max(1, std::stoi(arg.substr(std::strlen("--visits="))));
            } else if (arg.rfind("--places=", 0) == 0) {
                options.placeCounts.clear();
                std::istringstream counts(arg.substr(std::strlen("--places=")));
                for (std::string count; std::getline(counts, count, ',');) options.placeCounts.push_back(std::stoi(count));
            } else {
                argv[kept++] = argv[i];
            }
        }
        argc = kept;
        return options;
    }
};

std::string cell(const Longest& longest) {
    char text[40];
    std::snprintf(text, sizeof text, "%.0f/%.0f", longest.cpu * 1000, longest.wall * 1000);
    return text;
}

std::string beforeAfter(double before, double after) {
    char text[40];
    std::snprintf(text, sizeof text, "%.0f, %.0f", before, after);
    return text;
}

void printVisits(const std::string& loadBefore, bool busy) {
    std::printf("\nfootprint map, longest pass of the main loop in each part, longest composition, longest step: a pass, "
                "a composition or an input handed on, what the window host does before it reads input again, and "
                "longest time from an input to the frame that shows it: a pass and the composition after it (ms, "
                "main-thread CPU/wall), and the steps over 50 ms of CPU, and over that or 100 ms of wall time, load %s -> %s%s\n",
                loadBefore.c_str(), loadAverage().c_str(), busy ? ", beside a busy loop on every core of the bench's" : "");
    std::printf("%-7s %-6s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-20s %-16s %s\n", "places", "visit",
                "open", "reply", "slices", "frames", "2nd reply", "its slices", "its frames", "back", "compose", "step", "to frame",
                "steps>50ms cpu, any", "MB before, after", "placed in s, 2nd");
    for (const auto& [places, made] : visits)
        for (const Visit& v : made)
            std::printf("%-7d %-6s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-20s %-16s %.1f, %.1f%s\n", places,
                        v.cold ? "cold" : "warm", cell(v.open).c_str(), cell(v.reply).c_str(),
                        cell(v.slices).c_str(), cell(v.frames).c_str(), cell(v.replacingReply).c_str(),
                        cell(v.replacingSlices).c_str(), cell(v.replacingFrames).c_str(), cell(v.back).c_str(),
                        cell(v.composition).c_str(), cell(v.step).c_str(), cell(v.toFrame).c_str(),
                        (std::to_string(v.step.cpuOverBudget) + ", " + std::to_string(v.step.overBudget)).c_str(),
                        beforeAfter(v.residentBefore, v.residentAfterBack).c_str(), v.placingSeconds, v.replacingSeconds,
                        v.failure ? (std::string(", stopped: ") + v.failure).c_str() : "");
    std::printf("\nresident memory as the screen is pushed and %.0f s after the back arrow (MB): all of it, of no file "
                "(heap, stacks, libraries' written data), of files (code, fonts), and the GL driver's libraries (both kinds)\n",
                kResidentAfterBackSeconds);
    std::printf("%-7s %-6s %-22s %-22s %-22s %s\n", "places", "visit", "all: before, after", "no file: before, after",
                "files: before, after", "GL driver: before, after");
    for (const auto& [places, made] : visits)
        for (const Visit& v : made)
            std::printf("%-7d %-6s %-22s %-22s %-22s %s\n", places, v.cold ? "cold" : "warm",
                        beforeAfter(v.residentBefore, v.residentAfterBack).c_str(),
                        beforeAfter(v.splitBefore.anonymous, v.splitAfterBack.anonymous).c_str(),
                        beforeAfter(v.splitBefore.files, v.splitAfterBack.files).c_str(),
                        beforeAfter(v.splitBefore.glDriver, v.splitAfterBack.glDriver).c_str());
    for (const auto& [places, seconds] : parseSeconds) {
        if (ourParseSeconds.count(places))
            std::printf("%d places: our parse (request thread) / RapidJSON parse of the reply = %.2f cpu (%.1f / %.1f ms)\n",
                        places, ourParseSeconds[places] / seconds, ourParseSeconds[places] * 1000, seconds * 1000);
        if (!visits.count(places)) continue;
        const Visit& v = visits[places].back();
        std::printf("%d places (%.1f MB): reply step / RapidJSON parse of the reply = %.2f cpu (%.1f / %.1f ms)\n",
                    places, double(replyBytes[places]) / 1e6, v.reply.cpu / seconds, v.reply.cpu * 1000, seconds * 1000);
    }
}

// Names, on standard error, the parts of each visit with a step over the CPU budget; whether there
// were none.
bool eachStepWithinCpuBudget() {
    bool within = true;
    for (const auto& [places, made] : visits) {
        const double budget = kStepCpuBudgetSeconds * std::max(1.0, double(places) / kBudgetedPlaces);
        for (const Visit& v : made)
            for (const Longest* part : {&v.open, &v.reply, &v.slices, &v.frames, &v.replacingReply, &v.replacingSlices,
                                        &v.replacingFrames, &v.back, &v.composition}) {
                if (part->cpu <= budget) continue;
                std::fprintf(stderr, "footprint_reply_bench: %d places, %s visit: a step in %s took %.0f ms of the main thread's CPU (budget %.0f)\n",
                             places, v.cold ? "cold" : "warm", part->name, part->cpu * 1000, budget * 1000);
                within = false;
            }
    }
    return within;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Options::take(argc, argv);
    ContentServerProcess server;
    contentServerProcess = &server;
    std::optional<BusyCores> busy;
    if (options.busy) busy.emplace();
    const std::string loadBefore = loadAverage();
    for (size_t i = 1; i < options.placeCounts.size(); ++i)
        visits[options.placeCounts[i]].push_back(coldVisit(options.placeCounts[i]));
    benchmark::Initialize(&argc, argv);
    registerRuns(options.placeCounts, options.visits);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printVisits(loadBefore, options.busy);
    return eachStepWithinCpuBudget() ? 0 : 1;
}
