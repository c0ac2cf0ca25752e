// The window host's own input-method client, against a stand-in IBus on a bus of the test's own,
// with real X keys under Xvfb: what the input method takes reaches the field only as it commits
// it, however late it answers; what it declines is typed in order; without it keys type as keys.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <testkit/Patience.h>

#include "StandInInputMethod.h"
#include "WindowTestSupport.h"
#include "host/IBusInputContext.h"
#include "host/WindowInputMethod.h"
#include "ui/Driver.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/WindowHost.h"

namespace ui {
namespace {

using testing::KeyWindow;
using testing::PrivateBus;
using testing::StandInIBus;
using testing::windowHostDisplay;
using testing::windowTestsCanRun;
using testing::xdotool;

// The window tests' display, and dbus-daemon for the stand-in's bus.
bool inputMethodTestsCanRun(std::string& why) {
    if (!testing::onPath("dbus-daemon")) {
        why = "dbus-daemon missing";
        return false;
    }
    return windowTestsCanRun(why);
}

// A window with two fields, the first focused, whose input method is the stand-in.
struct InputMethodWindow {
    std::unique_ptr<PrivateBus> bus = std::make_unique<PrivateBus>();
    std::unique_ptr<StandInIBus> ibus;
    KeyWindow keys;
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{10, 40, 300, 40});
    std::shared_ptr<TextField> other = std::make_shared<TextField>(Rect{10, 100, 300, 40});

    ~InputMethodWindow() {
        keys.host.reset();
        unsetenv("IBUS_ADDRESS");
    }
    // Empty where it opened, with its input method focused on the first field (unless it should
    // not be served yet); else why not.
    std::string open(const std::string& title, bool served = true) {
        // Each window of the test's display: the one before took DISPLAY with it.
        if (std::string why; !windowTestsCanRun(why)) return why;
        if (std::string why = startInputMethod(); !why.empty()) return why;
        keys.window->addSubview(field);
        keys.window->addSubview(other);
        if (!field->becomeFirstResponder()) return "the field took no focus";
        if (!keys.show(title)) return "SDL could not open a window on " + windowHostDisplay().name();
        if (served && !until([&] { return ibus->wasCalled("FocusIn"); })) return "the input method was not focused";
        return {};
    }
    // The stand-in on the bus, found where IBUS_ADDRESS says; empty where it started, else why not.
    std::string startInputMethod() {
        if (bus->address().empty()) return "no dbus-daemon could be started";
        ibus = std::make_unique<StandInIBus>(bus->address());
        if (!ibus->isReady()) return "the stand-in input method could not take its name";
        setenv("IBUS_ADDRESS", bus->address().c_str(), 1);
        return {};
    }
    // Serves the input method and handles the window's events until `done` holds (bounded).
    bool until(const std::function<bool()>& done, double patience = testkit::seconds()) {
        return testing::handleEventsUntil(
            *keys.host, keys.time,
            [&] {
                ibus->serve();
                return done();
            },
            patience);
    }
    // Sends X keys (xdotool's commands, one after another) with the input method's answers held
    // back, until it holds one.
    bool sendWithAnswersHeld(std::initializer_list<const char*> commands) {
        ibus->holdAnswers = true;
        for (const char* keys : commands)
            if (!xdotool(keys)) return false;
        return until([&] { return ibus->heldAnswers() > 0; });
    }
    // Handles what came for a short span in which nothing is meant to happen.
    void handleAWhile() {
        until([] { return false; }, 0.3);
    }
    bool fieldShows(const std::string& text) const { return field->text() == text && field->markedText().empty(); }
    // Handles events until the fields show these texts, nothing composed in either; false as soon
    // as one shows what is not the start of its text: text comes in whole words, in order, so
    // that field will never show it.
    bool untilShown(const std::string& fieldText, const std::string& otherText) {
        const auto shown = [&] {
            return fieldShows(fieldText) && other->text() == otherText && other->markedText().empty();
        };
        until([&] {
            return shown() || !fieldText.starts_with(field->text()) || !otherText.starts_with(other->text());
        });
        return shown();
    }
    // Types `letters` with the input method's answers held until its patience ran out: it is
    // given up, the letters typed as they are into the first field, and the user's alert is
    // dismissed. False where that did not happen.
    bool giveUpAfterTyping(const std::string& letters) {
        if (!sendWithAnswersHeld({("type " + letters).c_str()})) return false;
        keys.time.advance(WindowInputMethod::kAnswerPatienceSeconds * 1.1);
        if (!untilShown(letters, "")) return false;
        Driver driver(*keys.window, &keys.time.clock());
        return driver.findByText(WindowInputMethod::kGivenUpMessage) && driver.tapAlertButton("确定");
    }
};

// Latin letters in `text`: raw keys that reached the field.
bool hasLatinLetters(const std::string& text) {
    for (const char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

}  // namespace

// The input method answers each key only long after it came (a busy machine): the keys wait,
// unseen, and the field gets the committed words alone, never a letter of their spelling; the
// window's events are handled meanwhile. Each way of answering late: all at once when the typing
// is done, and one key at a time.
TEST(WindowInputMethod, LettersItTakesComeOnlyAsItCommitsThemHoweverLateItAnswers) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    for (const bool oneAtATime : {false, true}) {
        SCOPED_TRACE(oneAtATime ? "answers one at a time" : "answers all at once");
        InputMethodWindow shown;
        const std::string why = shown.open(oneAtATime ? "late-one" : "late-all");
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_TRUE(shown.sendWithAnswersHeld({"type 'lishi zhongguo'"}));
        shown.handleAWhile();
        EXPECT_EQ(shown.field->text(), "");
        EXPECT_EQ(shown.field->markedText(), "");

        // Handles events until `done` holds, answering each key as it comes where that is the way;
        // or until the field shows what the words do not begin with.
        bool leaked = false;
        const auto answering = [&](const std::function<bool()>& done) {
            shown.until([&] {
                if (oneAtATime) shown.ibus->answerHeld();
                leaked = leaked || hasLatinLetters(shown.field->text());
                return done() || !std::string_view("历史中国").starts_with(shown.field->text());
            });
            return done();
        };
        if (!oneAtATime) {
            shown.ibus->holdAnswers = false;
            shown.ibus->answerHeld();
        }
        EXPECT_TRUE(answering([&] { return shown.field->text() == "历史"; })) << shown.field->text();
        EXPECT_TRUE(answering([&] { return shown.field->markedText() == "zhongguo"; })) << shown.field->markedText();
        ASSERT_TRUE(xdotool("key space"));
        EXPECT_TRUE(answering([&] { return shown.fieldShows("历史中国"); })) << shown.field->text();
        EXPECT_FALSE(leaked) << "a letter the input method took reached the field";
        EXPECT_EQ(shown.ibus->pressesAsked(), 15);
    }
}

// The keys it declines are typed where they came among the ones it takes, answers held back
// until all were typed: a figure between two words, Return committing the letters composed,
// BackSpace with nothing composed taking the last of them.
TEST(WindowInputMethod, KeysItDeclinesAreTypedInTheOrderTheyCame) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    InputMethodWindow shown;
    const std::string why = shown.open("order");
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(shown.sendWithAnswersHeld({"type 'ni 2xi'", "key Return BackSpace"}));
    shown.handleAWhile();
    EXPECT_EQ(shown.field->text(), "");
    shown.ibus->holdAnswers = false;
    shown.ibus->answerHeld();
    EXPECT_TRUE(shown.until([&] { return shown.fieldShows("你2x"); })) << shown.field->text();
}

// Keys typed while the input method makes the window's context wait for it, and are then asked
// about: none is typed as it is meanwhile.
TEST(WindowInputMethod, KeysTypedBeforeTheInputMethodIsReadyWaitForIt) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    InputMethodWindow shown;
    const std::string why = shown.open("not-ready", false);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(xdotool("type 'ni '"));
    testing::handleEventsUntil(*shown.keys.host, shown.keys.time, [] { return false; }, 0.3);   // unserved
    EXPECT_EQ(shown.field->text(), "");
    EXPECT_TRUE(shown.untilShown("你", "")) << shown.field->text();
}

// The composition shows at the caret as the input method sends it; it follows the focus: told
// where the caret is on the screen, focused out when the field lets the keyboard go, and its
// composition given up when the focus moves to another field. A key it hands back is typed.
TEST(WindowInputMethod, TheCompositionShowsAndFollowsTheFocusAndAKeyHandedBackIsTyped) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    InputMethodWindow shown;
    const std::string why = shown.open("compose");
    ASSERT_TRUE(why.empty()) << why;
    // The window losing the desktop's focus and getting it back: its context is focused out, then
    // in again.
    const int focusedBefore = shown.ibus->timesCalled("FocusIn");
    ASSERT_TRUE(xdotool("search --maxdepth 0 --name '' windowfocus"));   // the root window
    EXPECT_TRUE(shown.until([&] { return shown.ibus->wasCalled("FocusOut"); }));
    ASSERT_TRUE(xdotool("search --name '^compose$' windowfocus"));
    EXPECT_TRUE(shown.until([&] { return shown.ibus->timesCalled("FocusIn") > focusedBefore; }));
    ASSERT_TRUE(xdotool("type xue"));
    EXPECT_TRUE(shown.until([&] { return shown.field->markedText() == "xue"; })) << shown.field->markedText();
    EXPECT_EQ(shown.field->text(), "");
    // The caret on the screen, where the window went while the composition was under way.
    ASSERT_TRUE(xdotool("search --name '^compose$' windowmove 40 30"));
    const Rect caret = shown.field->caretRectInWindow();
    EXPECT_TRUE(shown.until([&] {
        const int* told = shown.ibus->caret;
        return told[0] == 40 + std::lround(caret.x) && told[1] == 30 + std::lround(caret.y) &&
               told[3] == std::lround(caret.height);
    })) << shown.ibus->caret[0] << "," << shown.ibus->caret[1] << " " << shown.ibus->caret[3];

    // Tab moves the focus (the input method declines it) and the composition is given up before
    // the keys typed after Tab are asked about, however soon they came.
    ASSERT_TRUE(shown.sendWithAnswersHeld({"keydown Tab", "type xuexi", "keyup Tab", "key space"}));
    shown.ibus->holdAnswers = false;
    shown.ibus->answerHeld();
    EXPECT_TRUE(shown.untilShown("", "学习")) << shown.field->text() << " | " << shown.other->text();
    EXPECT_TRUE(shown.ibus->wasCalled("Reset"));

    shown.ibus->forwardKey('Q', 24 + 8, 1);
    EXPECT_TRUE(shown.until([&] { return shown.other->text() == "学习Q"; })) << shown.other->text();
    shown.ibus->forwardKey(0xff08, 22 + 8, 0);   // BackSpace
    EXPECT_TRUE(shown.until([&] { return shown.other->text() == "学习"; })) << shown.other->text();

    const int focusedOutBefore = shown.ibus->timesCalled("FocusOut");
    ASSERT_TRUE(shown.other->resignFirstResponder());
    EXPECT_TRUE(shown.until([&] { return shown.ibus->timesCalled("FocusOut") > focusedOutBefore; }));
}

// Keys the input method answers only half a second each after the one before, then at once a
// click into the other field, keys for it, Tab back and keys for the first: each key's text goes
// to the field that had the focus when it was typed, the click and Tab waiting for the keys
// before them.
TEST(WindowInputMethod, WhatKeysBringGoesToTheFieldTheyWereTypedInThoughAClickOrTabCameBeforeTheAnswers) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    InputMethodWindow shown;
    const std::string why = shown.open("click-behind");
    ASSERT_TRUE(why.empty()) << why;
    shown.ibus->secondsPerKey = 0.5;
    const Rect other = shown.other->frame();
    const std::string click = "mousemove " + std::to_string(int(other.midX())) + " " + std::to_string(int(other.midY())) + " click 1";
    // xdotool's typing takes the rest of its command: three commands, all sent long before the
    // three seconds the keys of the first word take.
    ASSERT_TRUE(xdotool("type 'ni '"));
    ASSERT_TRUE(xdotool(click + " type 'dili '"));
    ASSERT_TRUE(xdotool("key Tab type 'xuexi '"));
    EXPECT_TRUE(shown.untilShown("你学习", "地理")) << shown.field->text() << " | " << shown.other->text();
    EXPECT_TRUE(shown.field->isFirstResponder());
}

// An input method that does not answer holds the keys for its patience on the loop's clock, no
// longer: then it is given up, the user is told, and the keys held type as they are, as do the
// ones after while it stays silent. Once it answered the keys given up on (what it sends for
// them dropped), the next keys go through it again, its composition of the others let go; and
// so they do after a field gets the focus, whether it answered or not.
TEST(WindowInputMethod, AnInputMethodGivenUpIsAskedAgainOnceItAnswersOrAFieldGetsTheFocus) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    {
        SCOPED_TRACE("it answers again");
        InputMethodWindow shown;
        const std::string why = shown.open("silent");
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_TRUE(shown.sendWithAnswersHeld({"type ab"}));
        shown.handleAWhile();
        shown.keys.time.advance(WindowInputMethod::kAnswerPatienceSeconds * 0.9);
        shown.handleAWhile();
        EXPECT_EQ(shown.field->text(), "") << "given up before its patience ran out";
        shown.keys.time.advance(WindowInputMethod::kAnswerPatienceSeconds * 0.2);
        EXPECT_TRUE(shown.untilShown("ab", "")) << shown.field->text();
        Driver driver(*shown.keys.window, &shown.keys.time.clock());
        EXPECT_TRUE(driver.findByText(WindowInputMethod::kGivenUpMessage)) << "the user was not told";
        EXPECT_TRUE(driver.tapAlertButton("确定"));

        ASSERT_TRUE(xdotool("type c"));
        EXPECT_TRUE(shown.untilShown("abc", "")) << shown.field->text();
        EXPECT_EQ(shown.ibus->pressesAsked(), 2) << "a key was asked about while it was silent";
        const int resets = shown.ibus->timesCalled("Reset");
        shown.ibus->holdAnswers = false;
        shown.ibus->answerHeld();
        // Reset, its composition of the keys given up on let go, tells that it is asked again.
        shown.until([&] { return shown.ibus->timesCalled("Reset") > resets || !shown.ibus->clientIsConnected(); });
        ASSERT_GT(shown.ibus->timesCalled("Reset"), resets) << "not asked again once it answered";
        ASSERT_TRUE(xdotool("type 'ni '"));
        EXPECT_TRUE(shown.untilShown("abc你", "")) << shown.field->text() << " [" << shown.field->markedText() << "]";
    }
    {
        SCOPED_TRACE("a field gets the focus");
        InputMethodWindow shown;
        const std::string why = shown.open("silent-focus");
        ASSERT_TRUE(why.empty()) << why;
        ASSERT_TRUE(shown.giveUpAfterTyping("ab"));
        ASSERT_TRUE(shown.keys.typed("key Tab", [&] { return shown.other->isFirstResponder(); }));
        ASSERT_TRUE(xdotool("type 'ni '"));
        shown.until([&] { return shown.ibus->pressesAsked() == 2 + 3 || !shown.other->text().empty(); });
        EXPECT_EQ(shown.ibus->pressesAsked(), 2 + 3);
        EXPECT_EQ(shown.other->text(), "") << "typed as it is";
        shown.ibus->holdAnswers = false;
        shown.ibus->answerHeld();
        EXPECT_TRUE(shown.untilShown("ab", "你")) << shown.field->text() << " | " << shown.other->text();
    }
}

// An input method that ends its connection while it holds a key lets it be typed at once; one
// started again, at another address, serves the next key, the focus where it was.
TEST(WindowInputMethod, AnInputMethodThatEndsLetsItsKeysTypeAndOneStartedAgainServesTheNextKey) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    InputMethodWindow shown;
    const std::string why = shown.open("ending");
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(shown.sendWithAnswersHeld({"type de"}));
    shown.ibus.reset();
    EXPECT_TRUE(testing::handleEventsUntil(*shown.keys.host, shown.keys.time, [&] { return shown.fieldShows("de"); }))
        << shown.field->text();

    // Its daemon goes (the window's connection ends) and starts again at another address.
    bool ended = false;
    foundation::log::setSink([&](foundation::log::Level, std::string_view line) {
        ended = ended || line.find("ended its connection") != std::string_view::npos;
    });
    shown.bus = std::make_unique<PrivateBus>();   // the old one stops as this one starts
    const bool connectionEnded =
        testing::handleEventsUntil(*shown.keys.host, shown.keys.time, [&] { return ended; });
    foundation::log::setSink({});
    ASSERT_TRUE(connectionEnded) << "the window was not told its input method went";
    ASSERT_EQ(shown.startInputMethod(), "");
    ASSERT_TRUE(xdotool("type 'ni '"));
    EXPECT_TRUE(shown.untilShown("de你", "")) << shown.field->text();
}

// The window sleeps while nothing comes, its input method connected and focused: a second of
// its loop's waiting wakes it only for the timers that mark that second.
TEST(WindowInputMethod, AnIdleWindowSleepsWithItsInputMethodFocused) {
    if (std::string why; !inputMethodTestsCanRun(why)) GTEST_SKIP() << why;
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "no dbus-daemon could be started";
    StandInIBus ibus(bus.address());
    ASSERT_TRUE(ibus.isReady());
    setenv("IBUS_ADDRESS", bus.address().c_str(), 1);
    testing::RunningWindow shown("idle-input-method");
    ASSERT_TRUE(shown.host) << "no window could be opened and shown";
    auto field = std::make_shared<TextField>(Rect{10, 40, 300, 40});
    shown.window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());

    // The second measured begins half a second after the input method was focused.
    uint64_t readsBefore = 0, readsAfter = 0;
    int framesBefore = 0, framesAfter = 0;
    foundation::Timer from, to;
    const foundation::FdSource serving =
        shown.loop().addFdSource(ibus.descriptor(), foundation::FdEvent::Readable, [&](foundation::FdEvent) {
            ibus.serve();
            if (from.isValid() || readsAfter > 0 || !ibus.wasCalled("FocusIn")) return;
            from = shown.loop().addTimer(0.5, [&] {
                readsBefore = shown.clock.reads();
                framesBefore = shown.counter->frames;
            });
            to = shown.loop().addTimer(1.5, [&] {
                readsAfter = shown.clock.reads();
                framesAfter = shown.counter->frames;
                shown.host->stop();
            });
        });
    const foundation::Timer giveUp = shown.loop().addTimer(testkit::seconds(), [&] { shown.host->stop(); });
    shown.host->run();
    unsetenv("IBUS_ADDRESS");
    unsetenv("DISPLAY");
    ASSERT_TRUE(ibus.wasCalled("FocusIn")) << "the input method was not focused";
    ASSERT_GT(readsAfter, 0u);
    EXPECT_LT(readsAfter - readsBefore, 40u) << "the idle loop kept waking";
    EXPECT_EQ(framesAfter, framesBefore) << "a still screen was composed again";
}

namespace {

// IBus's address file for `display` in `folder`, written as its daemon writes it.
void writeAddressFile(const std::string& folder, const std::string& fileName, const std::string& address, pid_t pid) {
    std::filesystem::create_directories(folder + "/ibus/bus");
    std::ofstream(folder + "/ibus/bus/" + fileName) << "# This file is created by ibus-daemon.\n"
                                                    << "IBUS_ADDRESS=" << address << "\n"
                                                    << "IBUS_DAEMON_PID=" << pid << "\n";
}

std::string machineId() {
    char* id = dbus_get_local_machine_id();
    std::string copy = id ? id : "";
    dbus_free(id);
    return copy;
}

}  // namespace

// Where the input method listens: the environment's IBUS_ADDRESS first, else the file its daemon
// wrote for the display (by the machine's id, the display's host and number), while that daemon
// runs.
TEST(WindowInputMethod, TheInputMethodIsFoundWhereItsDaemonSaysForTheDisplay) {
    const std::string folder = ::testing::TempDir() + "/ibus-config-" + std::to_string(getpid());
    const std::string id = machineId();
    ASSERT_FALSE(id.empty());
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keptConfig = savedConfig ? savedConfig : "";
    unsetenv("IBUS_ADDRESS");
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    writeAddressFile(folder, id + "-unix-5", "unix:path=/run/five", getpid());
    writeAddressFile(folder, id + "-far-3", "unix:path=/run/far", getpid());
    writeAddressFile(folder, id + "-unix-7", "unix:path=/run/seven", gone);

    struct Case {
        const char* display;
        const char* want;
    };
    const Case cases[] = {
        {":5", "unix:path=/run/five"}, {":5.0", "unix:path=/run/five"}, {"far:3", "unix:path=/run/far"},
        {":7", ""},   // its daemon ended
        {":9", ""},   // none wrote one
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(IBusInputContext::findAddress(c.display), c.want);
    }
    setenv("IBUS_ADDRESS", "unix:path=/run/asked", 1);
    EXPECT_EQ(IBusInputContext::findAddress(":5"), "unix:path=/run/asked");
    unsetenv("IBUS_ADDRESS");
    if (savedConfig) {
        setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace ui
