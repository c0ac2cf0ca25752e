// Map labels into pixels: the engine's label rasteriser (FreeType, WenQuanYi Micro Hei)
// beside Pango drawing the same strings with Cairo into ARGB images of the same size, on
// 1,000 CJK labels of 4 to 10 characters (a fifth of them on two lines), each with a halo
// (the text 8 times in the halo colour 2 pixels off, then once in the text colour).
// Run with FONTCONFIG_FILE=scripts/fonts.conf so Pango finds the same font.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "framework/map/text/TextRasterizer.h"

namespace {

using namespace _tavin_framework;

constexpr int kFontSize = 20;
constexpr uint32_t kTextColour = 0xFF202020;
constexpr uint32_t kHaloColour = 0xFFFFFFFF;
// The halo is drawn at four axial and four diagonal offsets of 2 pixels.
constexpr int kHaloOffsets[8][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {2, 2}, {2, -2}, {-2, 2}, {-2, -2}};

struct Label {
    std::vector<unsigned short> utf16;  // zero-terminated, a backslash between lines
    std::string utf8;                   // the same, a line feed between lines
    int width = 0, height = 0;          // the texture size our rasteriser gives it
};

// One, two or three bytes, by the code point's size. 0x800 gives E0 A0 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

const std::vector<Label>& Labels() {
    // The fixed seed makes the same 1,000 labels on every run.
    static const std::vector<Label> labels = [] {
        const std::u32string pool =
            U"北京上海天津重庆广州深圳南京杭州西安成都武汉长沙沈阳大连青岛厦门东西南北中路街道大桥公园广场医院学校"
            U"银行饭店超市车站机场地铁商场小区花园新村胡同门口环岛立交人民解放建设和平胜利光明幸福文化体育";
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(4, 10), pick(0, int(pool.size()) - 1), twoLines(0, 4);
        std::vector<Label> out(1000);
        for (Label& label : out) {
            const int n = length(random);
            // One label in five (twoLines draws 0 to 4) breaks at n / 2. With n = 7 the break
            // comes before the fourth character, giving lines of 3 and 4.
            const int breakAt = twoLines(random) == 0 ? n / 2 : -1;
            for (int i = 0; i < n; ++i) {
                if (i == breakAt) {
                    label.utf16.push_back('\\');
                    label.utf8 += '\n';
                }
                const char32_t c = pool[size_t(pick(random))];
                // The code point goes straight into one UTF-16 unit, so it must be below 0x10000.
                label.utf16.push_back(static_cast<unsigned short>(c));
                AppendUtf8(label.utf8, c);
            }
            // RenderTextBitmap is given only a pointer, so the end is marked by this zero.
            label.utf16.push_back(0);
            CTextBitmap bitmap;
            // One untimed rendering records the texture size, so that the peer draws into an image
            // of the same size.
            RenderTextBitmap(label.utf16.data(), kFontSize, {kTextColour, kHaloColour, 0}, 2, bitmap);
            label.width = bitmap.textureWidth;
            label.height = bitmap.textureHeight;
        }
        return out;
    }();
    return labels;
}

void BM_LabelsOurs(benchmark::State& state) {
    const std::vector<Label>& labels = Labels();
    for (auto _ : state) {
        for (const Label& label : labels) {
            CTextBitmap bitmap;
            // A new bitmap for each label, so each timed pass does all of a label's work.
            RenderTextBitmap(label.utf16.data(), kFontSize, {kTextColour, kHaloColour, 0}, 2, bitmap);
            benchmark::DoNotOptimize(bitmap.pixels.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}

void SetSource(cairo_t* cr, uint32_t colour) {
    // The top byte becomes alpha. 0xFF202020 gives alpha 1 and 0x20 / 255 ≈ 0.125 in each other
    // channel.
    cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, (colour >> 8 & 0xFF) / 255.0, (colour >> 16 & 0xFF) / 255.0,
                          (colour >> 24) / 255.0);
}

void BM_LabelsPeer(benchmark::State& state) {
    const std::vector<Label>& labels = Labels();
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei");
    // The size is taken in pixels, scaled by PANGO_SCALE into Pango units.
    pango_font_description_set_absolute_size(font, kFontSize * PANGO_SCALE);
    for (auto _ : state) {
        for (const Label& label : labels) {
            // A surface, context and layout are made and freed for each label, just as our side
            // makes a bitmap for each.
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, label.width, label.height);
            cairo_t* cr = cairo_create(surface);
            PangoLayout* layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_text(layout, label.utf8.c_str(), int(label.utf8.size()));
            SetSource(cr, kHaloColour);
            for (const auto& offset : kHaloOffsets) {
                cairo_move_to(cr, offset[0], offset[1]);
                pango_cairo_show_layout(cr, layout);
            }
            // The text is drawn last, at the origin, so it covers the halo's eight copies.
            SetSource(cr, kTextColour);
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, layout);
            // The drawing is flushed before its data is read.
            cairo_surface_flush(surface);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
            g_object_unref(layout);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    }
    pango_font_description_free(font);
    // Counted per label, so items/s can be compared with the other side's.
    state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}

BENCHMARK(BM_LabelsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelsPeer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The time of ours is compared with Pango and Cairo's on the same labels.
    RatioReporter reporter({{"1,000 CJK labels with a halo", "BM_LabelsOurs", "BM_LabelsPeer"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
