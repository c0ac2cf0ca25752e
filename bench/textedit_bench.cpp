// A key in a text view holding 100,000 characters (the character typed, or taken again with
// Backspace, then the frame that shows it drawn at scale 2) beside Pango laying out the same
// text once at the same width and font, which is what every key cost while the view laid out its
// whole text (three times a key). Two texts: paragraphs of a few hundred characters, as a long
// comment or feedback has, and the same characters as one paragraph, of which the view lays out
// again only the lines about the edit and draws only those in sight (see TextView.h). The goal is
// a key under 16 ms.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <foundation/MainLoop.h>

#include <memory>
#include <string>

#include "RatioReporter.h"
#include "ui/Compositor.h"
#include "ui/Keyboard.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace {

constexpr int kCharacters = 100000;
const ui::Font kFont = ui::Font::systemFont(12);
constexpr double kWidth = 310;   // the view's text width (320 less the insets)

// Chinese with Latin words and punctuation, a line break every `paragraph` characters (0: none).
std::string text(int paragraph) {
    const std::u32string pattern = U"学而时习之，不亦说乎？Learning with practice, is it not a pleasure? 有朋自远方来，不亦乐乎。";
    std::u32string chars;
    for (int i = 0; chars.size() < size_t(kCharacters); ++i) {
        chars += pattern[size_t(i) % pattern.size()];
        if (paragraph > 0 && chars.size() % size_t(paragraph) == 0) chars += U'\n';
    }
    std::string utf8;
    for (char32_t c : chars) {
        if (c < 0x80) utf8 += char(c);
        else if (c < 0x800) utf8 += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        else utf8 += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return utf8;
}

void keyOurs(benchmark::State& state) {
    foundation::VirtualClock clock;
    foundation::MainLoop loop(clock);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    auto view = std::make_shared<ui::TextView>(ui::Rect{0, 20, 320, 300});
    view->setFont(kFont);
    window->addSubview(view);
    view->setText(text(int(state.range(0))));
    view->becomeFirstResponder();
    view->setCaretLocation(kCharacters / 2);   // mid-text, mid-paragraph
    bool typed = false;
    for (auto _ : state) {
        if (typed) ui::Keyboard::deleteBackward();
        else ui::Keyboard::type("字");
        typed = !typed;
        benchmark::DoNotOptimize(ui::snapshotView(*view, 2));
    }
    view->resignFirstResponder();
    loop.loop().runUntilIdle();
}

void layoutPeer(benchmark::State& state) {
    const std::string shown = text(int(state.range(0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoFontDescription* font = pango_font_description_from_string(kFont.drawingFamilies().c_str());
    pango_font_description_set_absolute_size(font, kFont.pointSize() * PANGO_SCALE);
    for (auto _ : state) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, shown.data(), int(shown.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical);
        g_object_unref(layout);
    }
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

BENCHMARK(keyOurs)->Arg(300)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutPeer)->Arg(300)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"a key, paragraphs of 300: view vs Pango layout", "keyOurs/300", "layoutPeer/300"},
                            {"a key, one paragraph: view vs Pango layout", "keyOurs/0", "layoutPeer/0"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
