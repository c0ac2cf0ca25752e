#include "ui/WindowHost.h"

#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

#include "SampleScreen.h"
#include "WindowTestSupport.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Context.h"
#include "ui/HeadlessHost.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/SdlLibrary.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

using testing::CountingClock;
using testing::FrameCounter;
using testing::handleEventsUntil;
using testing::KeyWindow;
using testing::loadedSdlFunction;
using testing::RunningWindow;
using testing::RunningWindowOn;
using testing::windowHostDisplay;
using testing::windowTestsCanRun;
using testing::xdotool;

// Screen grab of the window's area through xwd and ImageMagick; null on failure.
ImagePtr grabScreen(const std::string& display, const std::string& path) {
    const std::string grab = "xwd -root -silent -display " + display +
                             " | convert xwd:- -crop 640x1136+0+0 +repage png:" + path;
    if (std::system(grab.c_str()) != 0) return nullptr;
    return Image::fromFile(path);
}

int differingPixels(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const auto p = a.rgbaAt(x, y), q = b.rgbaAt(x, y);
            if (std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1 || std::abs(p.b - q.b) > 1) ++differing;
        }
    return differing;
}

}  // namespace

bool sdlIsLoaded() {
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);   // gives back only the reference this look took
    return handle != nullptr;
}

// SDL2 and the forty-odd libraries it brings cost every program that links the views at start;
// only opening a window loads them. Asked in a process of its own: a case before it may have
// opened a window, and SDL stays loaded for the rest of the process.
TEST(WindowHost, SdlIsLoadedOnlyWhenAWindowIsOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::VirtualTime time;
            testing::SampleScreen screen;
            const bool composed = HeadlessHost(*screen.window, 1).compose() != nullptr;
            const bool loadedBefore = sdlIsLoaded();
            unsetenv("DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            const bool opened = WindowHost::open(*screen.window) != nullptr;   // no display: no window
            const bool loadedAfter = sdlIsLoaded();                              // but SDL was asked
            std::fprintf(stderr, "composed %d, loaded before %d, opened %d, loaded after %d\n", composed,
                         loadedBefore, opened, loadedAfter);
            _exit(composed && !loadedBefore && !opened && loadedAfter ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowHost, ShowsTheSamePictureAsTheHeadlessHostUnderXvfb) {
    if (!testing::onPath("Xvfb") || !testing::onPath("xwd") || !testing::onPath("convert"))
        GTEST_SKIP() << "Xvfb, xwd or convert missing";
    testing::VirtualDisplay& display = windowHostDisplay();
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb display could be started";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    testing::VirtualTime time;
    testing::SampleScreen screen;
    auto host = WindowHost::open(*screen.window, {.title = "sample", .displayScale = 2});
    ASSERT_TRUE(host) << "SDL could not open a window on " << display.name();
    const ImagePtr headless = HeadlessHost(*screen.window, 2).compose();

    // The server maps the window on its own time: show frames until the grab matches (or give up).
    const std::string path = ::testing::TempDir() + "/window-host-" + std::to_string(getpid()) + ".png";
    int differing = -1;
    for (int attempt = 0; attempt < 40 && differing != 0; ++attempt) {
        host->pumpEvents();
        const ImagePtr shown = host->present();
        EXPECT_EQ(differingPixels(*shown, *headless), 0);  // the same composition path
        const ImagePtr grabbed = grabScreen(display.name(), path);
        ASSERT_TRUE(grabbed) << "xwd or convert failed";
        differing = differingPixels(*grabbed, *headless);
    }
    EXPECT_EQ(differing, 0);

    // The screen's brightness lights the picture shown (the start value shows it as composed):
    // the dimmest keeps a quarter of each channel.
    EXPECT_TRUE(WindowHost::isShowing());
    Screen::setMainBrightness(0);
    const ImagePtr dim = host->present();
    Screen::setMainBrightness(0.5);
    for (const Point p : {Point{40, 300}, Point{320, 60}, Point{600, 1000}}) {
        const auto lit = headless->rgbaAt(int(p.x), int(p.y)), dimmed = dim->rgbaAt(int(p.x), int(p.y));
        EXPECT_NEAR(dimmed.r, lit.r / 4.0, 1);
        EXPECT_NEAR(dimmed.g, lit.g / 4.0, 1);
        EXPECT_NEAR(dimmed.b, lit.b / 4.0, 1);
    }
    host.reset();
    EXPECT_FALSE(WindowHost::isShowing());
    unsetenv("DISPLAY");
}

namespace {

// Two scroll views, one above the other: a long page that scrolls, and a picture that zooms; a
// button at the bottom right for a click.
struct WheelScreen : ScrollViewDelegate {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<ScrollView> page = std::make_shared<ScrollView>(Rect{0, 0, 320, 250});
    std::shared_ptr<ScrollView> picture = std::make_shared<ScrollView>(Rect{0, 250, 320, 250});
    std::shared_ptr<View> pictureContent = View::make({0, 0, 320, 250});
    std::shared_ptr<Button> back = std::make_shared<Button>(Rect{260, 510, 60, 58});
    int backTaps = 0;

    void build(const std::shared_ptr<WheelScreen>& self) {
        window->makeKeyAndVisible();
        page->setContentSize({320, 2000});
        page->setBackgroundColor(Color::withRGB255(20, 120, 200));
        window->addSubview(page);
        pictureContent->setBackgroundColor(Color::withRGB255(30, 160, 60));
        picture->addSubview(pictureContent);
        picture->setContentSize({320, 250});
        picture->setMaximumZoomScale(2);
        picture->setDelegate(self);
        window->addSubview(picture);
        back->setBackgroundColor(Color::withRGB255(226, 36, 39));
        back->addTarget([this](Control&) { ++backTaps; }, ControlEventTouchUpInside);
        window->addSubview(back);
    }
    View* viewForZoomingInScrollView(ScrollView&) override { return pictureContent.get(); }
};

}  // namespace

// The window as a desktop user drives it, under Xvfb with real X input: a still screen is not
// composed again, a change is; the wheel scrolls what scrolls and zooms what zooms; Escape taps
// a step as the program says; a window the desktop resized shows the whole picture and the mouse follows.
TEST(WindowHost, PresentsOnlyChangesAndTakesTheWheelEscapeAndAResize) {
    if (!testing::onPath("Xvfb") || !testing::onPath("xdotool") || !testing::onPath("xwd") || !testing::onPath("convert"))
        GTEST_SKIP() << "Xvfb, xdotool, xwd or convert missing";
    testing::VirtualDisplay& display = windowHostDisplay();
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb display could be started";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    testing::VirtualTime time;
    auto screen = std::make_shared<WheelScreen>();
    screen->build(screen);
    auto host = WindowHost::open(*screen->window, {.title = "wheel", .displayScale = 1});
    ASSERT_TRUE(host) << "SDL could not open a window on " << display.name();
    int stepsBack = 0;
    host->setGoBack([&stepsBack] { ++stepsBack; });
    auto handleUntil = [&](const std::function<bool()>& done, double patience = 30) {
        return handleEventsUntil(*host, time, done, patience);
    };

    ASSERT_TRUE(host->presentIfChanged());   // the first picture
    ASSERT_TRUE(xdotool("search --sync --onlyvisible --name '^wheel$' >/dev/null"));
    handleUntil([] { return false; }, 0.5);   // the window takes in its first events
    host->presentIfChanged();            // shown again if the server asked
    time.advance(1);
    EXPECT_FALSE(host->presentIfChanged()) << "a still screen was composed again";
    screen->back->setTitle("返回", ControlStateNormal);
    EXPECT_TRUE(host->presentIfChanged());
    EXPECT_FALSE(host->presentIfChanged());

    // The wheel over the page scrolls it a notch each way; over the picture it zooms.
    ASSERT_TRUE(xdotool("mousemove 160 100"));
    ASSERT_TRUE(xdotool("click 5"));
    EXPECT_TRUE(handleUntil([&] { return screen->page->contentOffset().y == WindowHost::kWheelStep; }));
    ASSERT_TRUE(xdotool("click 4"));
    EXPECT_TRUE(handleUntil([&] { return screen->page->contentOffset().y == 0; }));
    ASSERT_TRUE(xdotool("mousemove 160 375 click 4"));
    EXPECT_TRUE(handleUntil([&] { return screen->picture->zoomScale() > 1.4; }));
    EXPECT_EQ(screen->page->contentOffset().y, 0);

    // Escape goes back a step.
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(handleUntil([&] { return stepsBack == 1; }));

    // Resized to twice its size, the window shows the whole picture scaled, and a click lands on
    // what is drawn under it.
    ASSERT_TRUE(xdotool("search --name '^wheel$' windowsize %@ 640 1136"));
    const std::string path = ::testing::TempDir() + "/window-host-resized-" + std::to_string(getpid()) + ".png";
    ImagePtr grabbed;
    const bool filled = handleUntil([&] {
        host->presentIfChanged();
        const std::string grab = "xwd -root -silent -display " + display.name() +
                                 " | convert xwd:- -crop 640x1136+0+0 +repage png:" + path;
        grabbed = std::system(grab.c_str()) == 0 ? Image::fromFile(path) : nullptr;
        if (!grabbed) return false;
        const auto corner = grabbed->rgbaAt(630, 1126);   // the button's corner, scaled
        return corner.r == 226 && corner.g == 36 && corner.b == 39;
    });
    EXPECT_TRUE(filled) << "the picture does not fill the resized window";
    ASSERT_TRUE(xdotool("mousemove 580 1080 click 1"));
    EXPECT_TRUE(handleUntil([&] { return screen->backTaps == 1; }));

    host.reset();
    unsetenv("DISPLAY");
}

// Real X keys into the focused text view: typed text, the arrow keys, Home, End, Backspace and
// Delete all work at the caret.
TEST(WindowHost, KeysEditTheFocusedTextAtItsCaret) {
    KeyWindow keys;
    auto text = std::make_shared<TextView>(Rect{10, 40, 300, 200});
    keys.window->addSubview(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    if (std::string why; !windowTestsCanRun(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(keys.show("keys")) << "SDL could not open a window on " << windowHostDisplay().name();
    const auto typed = [&](const std::string& sent, const std::string& want) {
        return keys.typed(sent, [&] { return text->text() == want; });
    };
    EXPECT_TRUE(typed("type abcd", "abcd"));
    EXPECT_TRUE(typed("key Left Left BackSpace Delete", "ad"));
    EXPECT_TRUE(typed("key Home type x", "xad"));
    EXPECT_TRUE(typed("key End type y", "xady"));
    EXPECT_TRUE(typed("key Left Up type '<'", "<xady"));     // up from the first line: its start
    EXPECT_TRUE(typed("key Right Down type '>'", "<xady>"));   // down from the last: the end
}

// Real X keys between fields and onto an alert: Tab and Shift+Tab move the focus, and while an
// alert is up the typed keys reach no field and Return chooses its button.
TEST(WindowHost, TabMovesBetweenFieldsAndAnAlertTakesTheKeysWhileUp) {
    KeyWindow keys;
    auto first = std::make_shared<TextField>(Rect{10, 40, 300, 40});
    auto second = std::make_shared<TextField>(Rect{10, 100, 300, 40});
    keys.window->addSubview(first);
    keys.window->addSubview(second);
    ASSERT_TRUE(first->becomeFirstResponder());
    if (std::string why; !windowTestsCanRun(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(keys.show("tabs")) << "SDL could not open a window on " << windowHostDisplay().name();
    EXPECT_TRUE(keys.typed("type a", [&] { return first->text() == "a"; }));
    EXPECT_TRUE(keys.typed("key Tab type b", [&] { return second->text() == "b"; }));
    EXPECT_TRUE(keys.typed("key shift+Tab type c", [&] { return first->text() == "ac"; }));

    struct Chosen : AlertViewDelegate {
        int index = -1;
        void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
    };
    auto chosen = std::make_shared<Chosen>();
    std::make_shared<AlertView>("温馨提示", "反馈成功", chosen, "确定")->show();
    EXPECT_TRUE(xdotool("type q"));
    EXPECT_TRUE(keys.typed("key BackSpace Tab Return", [&] { return chosen->index == 0; }));
    EXPECT_EQ(first->text(), "ac");
    EXPECT_EQ(second->text(), "b");
    EXPECT_TRUE(first->isFirstResponder());
}

// Real X keys and clicks select, copy and paste through the display's clipboard; an input
// method's composition (pushed as SDL gives it) shows at the caret until its text is typed.
TEST(WindowHost, KeysSelectCopyAndPasteThroughTheClipboardAndShowTheComposition) {
    KeyWindow keys;
    auto text = std::make_shared<TextView>(Rect{10, 40, 300, 200});
    keys.window->addSubview(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    if (std::string why; !windowTestsCanRun(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(keys.show("clipboard")) << "SDL could not open a window on " << windowHostDisplay().name();
    const auto until = [&](const std::function<bool()>& done) { return handleEventsUntil(*keys.host, keys.time, done); };

    ASSERT_TRUE(xdotool("type abcd") && until([&] { return text->text() == "abcd"; }));
    ASSERT_TRUE(xdotool("key shift+Left shift+Left"));
    EXPECT_TRUE(until([&] { return text->selectedRange() == TextRange{2, 2}; }));
    ASSERT_TRUE(xdotool("key ctrl+c"));
    const auto clipboard = [] {
        // The display's clipboard as SDL reads it.
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        auto get = reinterpret_cast<char* (*)()>(dlsym(sdl, "SDL_GetClipboardText"));
        auto release = reinterpret_cast<void (*)(void*)>(dlsym(sdl, "SDL_free"));
        char* got = get();
        std::string copy = got ? got : "";
        release(got);
        dlclose(sdl);
        return copy;
    };
    EXPECT_TRUE(until([&] { return clipboard() == "cd"; }));
    ASSERT_TRUE(xdotool("key End ctrl+v"));
    EXPECT_TRUE(until([&] { return text->text() == "abcdcd"; }));
    ASSERT_TRUE(xdotool("key ctrl+a ctrl+x"));
    EXPECT_TRUE(until([&] { return text->text().empty() && clipboard() == "abcdcd"; }));

    // A click with Shift held reaches from the caret to the clicked place.
    ASSERT_TRUE(xdotool("type 0123456789") && until([&] { return text->text() == "0123456789"; }));
    text->setCaretLocation(0);
    const Point third = text->convertPointTo({5 + 3 * TextMeasurer::current().measure("0", text->font()).width + 1, 14},
                                             nullptr);
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(int(third.x)) + " " + std::to_string(int(third.y)) +
                        " keydown shift click 1 keyup shift"));
    EXPECT_TRUE(until([&] { return text->selectedRange() == TextRange{0, 3}; }))
        << text->selectedRange().location << "+" << text->selectedRange().length << " caret " << text->caretLocation();

    // The composition, as an input method sends it.
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    auto push = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(sdl, "SDL_PushEvent"));
    SDL_Event composing{};
    composing.type = SDL_TEXTEDITING;
    std::snprintf(composing.edit.text, sizeof composing.edit.text, "%s", "ni");
    composing.edit.start = 2;
    ASSERT_EQ(push(&composing), 1);
    EXPECT_TRUE(until([&] { return text->markedText() == "ni"; }));
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "你");
    ASSERT_EQ(push(&typed), 1);
    EXPECT_TRUE(until([&] { return text->markedText().empty() && text->text() == "你3456789"; }));
    dlclose(sdl);
}

namespace {

// SDL's own functions, which the replacements a test makes call on.
const SdlLibrary* realSdl() { return sdlLibrary(); }

// SDL's own functions with some replaced by `replace` (called once, on a copy of them); null where
// SDL cannot be loaded.
template <class Replace>
const SdlLibrary* sdlReplacing(Replace replace) {
    if (!realSdl()) return nullptr;
    static SdlLibrary replaced = [&] {
        SdlLibrary copy = *realSdl();
        replace(copy);
        return copy;
    }();
    return &replaced;
}

// SDL's own functions, but that the start of text input and the rectangle given to the input
// method are written down as the host asks for them.
struct RecordedTextInput {
    static std::vector<std::string>& asked() {
        static std::vector<std::string> list;
        return list;
    }
    static SDL_Rect& placed() {   // the last rectangle given
        static SDL_Rect rect{};
        return rect;
    }
    static const SdlLibrary* library() {
        return sdlReplacing([](SdlLibrary& sdl) {
            sdl.SDL_StartTextInput = [] {
                asked().push_back("start");
                realSdl()->SDL_StartTextInput();
            };
            sdl.SDL_SetTextInputRect = [](const SDL_Rect* rect) {
                asked().push_back("place " + std::to_string(rect->y) + "+" + std::to_string(rect->h));
                placed() = *rect;
                realSdl()->SDL_SetTextInputRect(rect);
            };
        });
    }
};

// A row that places its field only when it is laid out, as a search bar does.
class RowPlacingItsField : public View {
public:
    RowPlacingItsField() : View(Rect{0, 100, 320, 60}) { addSubview(field); }
    void placeFieldAt(double y) {
        fieldY_ = y;
        setNeedsLayout();
    }
    void layoutSubviews() override { field->setFrame({10, fieldY_, 300, 30}); }
    std::shared_ptr<TextField> field = std::make_shared<TextField>();

private:
    double fieldY_ = 0;
};

}  // namespace

// The input method is told where the caret shows, laid out as the next frame shows it, before
// text input starts (it opens its window there); a composition longer than an event's own text
// comes whole, as SDL is asked to send it, with the input method's caret in it.
TEST(WindowHost, TheInputMethodOpensAtTheCaretAndALongCompositionComesWhole) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    ScopedTextMeasurer metrics(TextMeasurer::fixed());
    KeyWindow keys;
    auto row = std::make_shared<RowPlacingItsField>();
    keys.window->addSubview(row);
    keys.window->makeKeyAndVisible();
    keys.host = WindowHost::open(*keys.window, {.title = "composition", .displayScale = 1,
                                                .sdl = RecordedTextInput::library()});
    ASSERT_TRUE(keys.host) << "SDL could not open a window on " << windowHostDisplay().name();
    keys.host->presentIfChanged();
    keys.host->pumpEvents();   // no text input while nothing has the focus
    const auto hint = loadedSdlFunction<const char*(const char*)>("SDL_GetHint");
    ASSERT_TRUE(hint);
    EXPECT_STREQ(hint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT), "1");

    row->placeFieldAt(20);   // laid out with the next frame
    ASSERT_TRUE(row->field->becomeFirstResponder());
    RecordedTextInput::asked().clear();
    keys.host->pumpEvents();
    ASSERT_EQ(RecordedTextInput::asked().size(), 2u);
    const Rect caret = row->field->caretRectInWindow();
    EXPECT_EQ(caret.y, 100 + 20 + (30 - TextMeasurer::current().lineHeight(row->field->font())) / 2);
    EXPECT_EQ(RecordedTextInput::asked().front(),
              "place " + std::to_string(std::lround(caret.y)) + "+" + std::to_string(std::lround(caret.height)));
    EXPECT_EQ(RecordedTextInput::asked().back(), "start");

    // Pinyin "womendouxihuanxuexizhongguolishi" composed, the input method's caret after 喜.
    const std::string composed = "我们都喜欢学习中国历史";   // 33 bytes
    const auto push = loadedSdlFunction<int(SDL_Event*)>("SDL_PushEvent");
    const auto copy = loadedSdlFunction<char*(const char*)>("SDL_strdup");
    ASSERT_TRUE(push && copy);
    SDL_Event whole{};
    whole.type = SDL_TEXTEDITING_EXT;
    whole.editExt.text = copy(composed.c_str());   // the host frees it, as SDL's own
    whole.editExt.start = 4;
    whole.editExt.length = -1;
    ASSERT_EQ(push(&whole), 1);
    EXPECT_TRUE(handleEventsUntil(*keys.host, keys.time, [&] { return row->field->markedText() == composed; }))
        << row->field->markedText();
    const double caretAfter = TextMeasurer::current().measure("我们都喜", row->field->font()).width;
    EXPECT_EQ(row->field->caretRect().x, caretAfter - TextEntry::kCaretWidth / 2);
}

// The rows of a column of the picture the caret's blue covers more than half of.
std::pair<int, int> caretRowsAt(const Image& picture, int column) {
    int first = -1, last = -1;
    for (int y = 0; y < picture.pixelHeight(); ++y) {
        const auto p = picture.rgbaAt(column, y);
        if (p.r >= 128 || p.b < 200) continue;
        if (first < 0) first = y;
        last = y;
    }
    return {first, last};
}

// The input method is told the caret the entry draws, a whole line of its font, whether the entry
// is empty or holds text, at each scale a window opens at: its candidates then show below the
// composition, not over its lower half. A search or login field and a comment's text view alike.
TEST(WindowHost, TheInputMethodIsToldTheCaretLineTheEntryDrawsWhateverItsText) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    for (const double scale : {1.0, 1.5, 2.0}) {
        testing::VirtualTime time;
        auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        window->setBackgroundColor(Color::whiteColor());
        auto field = std::make_shared<TextField>(Rect{10, 100, 300, 35});
        field->setFont(Font::systemFont(14));
        field->setPlaceholder("请输入您的身份证号码");
        auto comment = std::make_shared<TextView>(Rect{10, 200, 300, 120});
        comment->setFont(Font::systemFont(15));
        window->addSubview(field);
        window->addSubview(comment);
        window->makeKeyAndVisible();
        auto host = WindowHost::open(*window, {.title = "caret", .displayScale = scale, .sdl = RecordedTextInput::library()});
        ASSERT_TRUE(host) << "SDL could not open a window on " << windowHostDisplay().name();
        struct Entry {
            View* view;
            std::function<void(const std::string&)> setText;
            Font font;
            double lineTop;   // where it draws its text's first line
        };
        const double fieldLine = TextMeasurer::current().lineHeight(field->font());
        const Entry entries[] = {
            {field.get(), [&](const std::string& text) { field->setText(text); }, field->font(), 100 + (35 - fieldLine) / 2},
            {comment.get(), [&](const std::string& text) { comment->setText(text); }, comment->font(), 200 + comment->textContainerInset().top},
        };
        for (const Entry& entry : entries) {
            ASSERT_TRUE(entry.view->becomeFirstResponder());
            const double line = TextMeasurer::current().lineHeight(entry.font);
            for (const char* text : {"", "1101"}) {
                SCOPED_TRACE("scale " + std::to_string(scale) + ", text \"" + text + "\" at " +
                             std::to_string(entry.lineTop));
                entry.setText(text);
                host->pumpEvents();
                const SDL_Rect told = RecordedTextInput::placed();
                EXPECT_NEAR(told.y, entry.lineTop * scale, 1);
                EXPECT_NEAR(told.h, line * scale, 1);
                const ImagePtr shown = host->present();
                const auto [first, last] = caretRowsAt(*shown, told.x + told.w / 2);
                EXPECT_NEAR(first, told.y, 1);
                EXPECT_NEAR(last + 1, told.y + told.h, 1);
            }
        }
    }
    unsetenv("DISPLAY");
}

namespace {

// The real steady clock with a wall clock that stands `kLead` before a minute turns until it is
// set going, then runs with it: the status bar's clock then has to change on a screen where
// nothing else does.
class MinuteTurningClock final : public foundation::Clock {
public:
    static constexpr foundation::WallTime kTurn{std::chrono::minutes(30'000'001)};
    static constexpr std::chrono::milliseconds kLead{1500};

    double now() const override { return foundation::RealClock::shared().now(); }
    foundation::WallTime wallTime() const override {
        const double ran = going_ ? now() - *going_ : 0;
        return kTurn - kLead + std::chrono::duration_cast<foundation::WallTime::duration>(std::chrono::duration<double>(ran));
    }
    bool advancesByItself() const override { return true; }
    void setGoing() { going_ = now(); }

private:
    std::optional<double> going_;   // main thread only
};


}  // namespace

// A still window sleeps: over one second of its loop's own waiting (after a first second for the
// window's own first events) it wakes only for the timers that mark that second, where a loop
// that looks for input at the display rate wakes sixty times.
TEST(WindowHost, AnIdleWindowSleepsUntilSomethingWakesIt) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    RunningWindow shown("idle");
    ASSERT_TRUE(shown.host) << "no window could be opened and shown";
    uint64_t readsBefore = 0, readsAfter = 0;
    int framesBefore = 0, framesAfter = 0;
    foundation::Timer from = shown.loop().addTimer(1, [&] {
        readsBefore = shown.clock.reads();
        framesBefore = shown.counter->frames;
    });
    foundation::Timer to = shown.loop().addTimer(2, [&] {
        readsAfter = shown.clock.reads();
        framesAfter = shown.counter->frames;
        shown.host->stop();
    });
    shown.host->run();
    ASSERT_GT(readsAfter, 0u);
    // A pass reads the clock a few times; sixty passes a second read it hundreds of times.
    EXPECT_LT(readsAfter - readsBefore, 40u) << "the idle loop kept waking";
    EXPECT_EQ(framesAfter, framesBefore) << "a still screen was composed again";
    unsetenv("DISPLAY");
}

// Frames still come at the display rate where they are wanted: for each tick of a display-rate
// timer that asks for one (as the map's display link does), and while an animation runs.
TEST(WindowHost, FramesAskedForAndAnimationsAreShownAtTheDisplayRate) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    RunningWindow shown("frames");
    ASSERT_TRUE(shown.host) << "no window could be opened and shown";

    // Two ticks fall into one frame only where the loop ran late.
    int ticks = 0;
    const int framesBefore = shown.counter->frames;
    foundation::Timer link = shown.loop().addRepeatingTimer(WindowHost::kFrameSeconds, [&] {
        shown.counter->setNeedsDisplay();
        if (++ticks == 60) shown.host->stop();
    });
    shown.host->run();
    link.invalidate();
    EXPECT_GE(shown.counter->frames - framesBefore, ticks / 2) << ticks << " ticks";

    // Nothing but the animation's end is scheduled: the frames between come from the host. Ten
    // of them come long before the end (a sixth of a second at the display rate; the animation
    // lasts the patience for them, so a busy machine drawing slowly still shows them).
    const int framesBeforeAnimation = shown.counter->frames;
    bool ended = false;
    shown.counter->onDraw = [&] {
        if (shown.counter->frames - framesBeforeAnimation == 10) shown.host->stop();
    };
    View::animate(
        testkit::seconds(2), [&] { shown.counter->setAlpha(0.5); },
        [&](bool) {
            ended = true;
            shown.host->stop();
        });
    shown.host->run();
    shown.counter->onDraw = nullptr;
    EXPECT_FALSE(ended) << shown.counter->frames - framesBeforeAnimation << " frames while the animation ran";
    finishAllAnimations();
    unsetenv("DISPLAY");
}

namespace {

// SDL's own functions, but that the host's reading of input ('i') and its showing of a frame ('s')
// are written down in order, beside what the test writes.
struct RecordedSteps {
    static std::string& log() {
        static std::string written;
        return written;
    }
    static double& lastShown() {   // when the last frame was shown, on the real clock
        static double at = 0;
        return at;
    }
    static const SdlLibrary* library() {
        return sdlReplacing([](SdlLibrary& sdl) {
            sdl.SDL_PollEvent = [](SDL_Event* event) {
                if (!log().ends_with('i')) log() += 'i';
                return realSdl()->SDL_PollEvent(event);
            };
            sdl.SDL_UpdateWindowSurface = [](SDL_Window* window) {
                log() += 's';
                lastShown() = foundation::RealClock::shared().now();
                return realSdl()->SDL_UpdateWindowSurface(window);
            };
        });
    }
};

}  // namespace

// The loop's work and the frame that shows it are two steps: input is read between them, so a
// touch that comes during a long piece of work waits for that alone, not for the composition of
// what it changed too.
TEST(WindowHost, InputIsReadBetweenTheLoopsWorkAndTheFrameThatShowsIt) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    RunningWindow shown("steps", RecordedSteps::library());
    ASSERT_TRUE(shown.host) << "no window could be opened and shown";
    RecordedSteps::log().clear();
    int ticks = 0;
    // Each piece of work goes on until the next frame is due, as a long one does.
    foundation::Timer link = shown.loop().addRepeatingTimer(WindowHost::kFrameSeconds, [&] {
        while (foundation::RealClock::shared().now() < RecordedSteps::lastShown() + WindowHost::kFrameSeconds)
            std::this_thread::yield();
        RecordedSteps::log() += 'w';
        shown.counter->setNeedsDisplay();
        if (++ticks == 20) shown.host->stop();
    });
    shown.host->run();
    link.invalidate();
    const std::string& log = RecordedSteps::log();
    int framesAfterWork = 0;
    for (size_t work = log.find('w'); work != std::string::npos; work = log.find('w', work + 1)) {
        const size_t frame = log.find('s', work);
        if (frame == std::string::npos) break;
        ++framesAfterWork;
        EXPECT_LT(log.find('i', work), frame) << "no input read between the work and its frame: " << log;
    }
    EXPECT_GT(framesAfterWork, 0) << log;
    unsetenv("DISPLAY");
}

// The status bar shows the time: a window left alone wakes when the minute turns and shows the new
// one, though nothing else on it changes.
TEST(WindowHost, AnIdleWindowShowsTheNewMinuteWhenItTurns) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    RunningWindowOn<MinuteTurningClock> shown("minute");
    ASSERT_TRUE(shown.host) << "no window could be opened and shown";
    bool turnShown = false;
    shown.counter->onDraw = [&] {
        if (shown.clock.wallTime() < MinuteTurningClock::kTurn) return;
        turnShown = true;
        shown.loop().post([&] { shown.host->stop(); });   // wakes the loop, which would sleep a minute
    };
    // Only the patience's end stops a loop that slept through the turn (due a second and a half
    // in); the frame it then composes does not count.
    foundation::Timer giveUp = shown.loop().addTimer(testkit::seconds(10), [&] {
        shown.counter->onDraw = nullptr;
        shown.host->stop();
    });
    // The turn comes after the window's own first events, while the loop sleeps.
    shown.clock.setGoing();
    shown.host->run();
    shown.counter->onDraw = nullptr;
    EXPECT_TRUE(turnShown) << "the new minute was not shown when it came";
    unsetenv("DISPLAY");
}

}  // namespace ui
