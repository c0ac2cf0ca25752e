// The web view showing a 50 KB XHTML chapter as a reader does (the page sent to the web view's
// layout process, parsed and laid out there with Pango's measures, its picture sent back and read,
// drawn with Cairo at scale 2 by the drawing worker a tile of 256 pixels at a time: the first
// screen and, as the view draws ahead for scrolling, the screen below it, 27 tiles) beside
// litehtml alone on the same page, in this process, with a container over Pango and Cairo that
// measures as the layout process does (each word shaped by Pango once, its width kept with its font
// for every page) and draws the same two screens with Pango and Cairo at scale 2 on one surface.
// Both break Chinese lines the same way (one box per character), so the boxes laid out are the
// same; the added line is the cost of what the web view puts around litehtml (the page and its
// picture crossing between processes, the picture recorded and replayed, tiles instead of one
// surface, the page's bounds and presentational rules). Its processor time is all the page costs:
// every thread of this program's (the drawing worker's tiles too) and the layout process's time
// alike.
//
// Then pages beside the plain chapter, each shown once by the web view in a process of its own
// (this program run again with --page NAME): ordinary long ones (3,000 paragraphs with inline
// markup, 80 small tables, an article beside a navigation cell, 40,000 characters of paragraphs,
// chapters of 750 KB, 1 MB and 2 MB, 1.9 MB of English paragraphs) and hostile ones that nest
// elements, tables and tables given by style without end, nest table rows, floats, inline blocks
// and inline tables, leave formatting elements open for the parser to build again in every
// paragraph, carry a 450 KB font or 10,000 rules, hold 10,000 small or twelve 8192x8192 pictures,
// run to 15 MB, put NUL bytes and raw text where they once ended the page, try structural selectors
// and :not/:has chains over thousands of elements, span cells over 10,000 columns, break 50,000
// characters anywhere or give sizes that overflowed. Each is shown in a window as the reader shows
// it, its first screen composed as the window host composes a frame: over the one before. For
// each: the longest step of the main loop (the target: a frame, 16 ms), the main thread's time in
// all, the layout processes' time, the time until the page is shown with its first screen drawn
// and how (whole; as plain lines of its text once its layout ran past its time; drawn plainly, its
// text alone, once a tile ran past a tile's time; with tiles left empty that ran past it even so),
// and this process's peak resident memory (the layout process holds the page's own, within 2 GB). A row past one of its targets is
// a finding: they are listed at the end, and the program then exits with 1.
//
// --busy runs all of it beside a busy loop on every core, as a loaded machine (a CI machine's
// builds) runs it.
#include <benchmark/benchmark.h>

#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <foundation/Log.h>
#include <foundation/MainLoop.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ChildProcesses.h"
#include "RatioReporter.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "web/TileWorker.h"
#include "web/layout/DefaultStyleSheet.h"
#include "web/layout/WordBreaks.h"

namespace {

// A chapter as the resource server keeps them: headings, paragraphs of Chinese, lists, quotes
// and figures with their sizes given.
std::string chapter(size_t bytes) {
    const std::string text =
        "子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？有子曰：其为人也孝弟，"
        "而好犯上者，鲜矣；不好犯上，而好作乱者，未之有也。君子务本，本立而道生。孝弟也者，其为仁之本与！"
        "曾子曰：吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎？传不习乎？温故而知新，可以为师矣。";
    std::string page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                       "<head><meta charset=\"utf-8\"/><title>第一章</title><style>"
                       "p { text-indent: 2em; line-height: 1.6; } .note { color: #666; font-size: 14px; }"
                       "</style></head><body><h1>第一章 学而篇</h1>";
    size_t offset = 0;
    for (int section = 1; page.size() < bytes; ++section) {
        page += "<h2>第" + std::to_string(section) + "节</h2>";
        for (int p = 0; p < 3; ++p) {
            const size_t start = (offset += 27) % (text.size() / 3) * 3;   // whole characters
            page += "<p>" + text.substr(start) + text.substr(0, start) + "</p>";
        }
        page += "<ul><li>温故知新</li><li>学而不思则罔</li><li>思而不学则殆</li></ul>"
                "<blockquote class=\"note\">注：本节选自《论语》。</blockquote>"
                "<p><img src=\"/res/img/figure.png\" width=\"200\" height=\"120\"/></p>";
    }
    return page + "</body></html>";
}

const std::string& page() {
    static const std::string text = chapter(50 * 1024);
    return text;
}

// Shows `html` and runs the loop until it is laid out (its pictures are left out).
void showPage(foundation::RunLoop& loop, ui::WebView& web, const std::string& html) {
    web.loadHTMLString(html, foundation::Url::parse("http://127.0.0.1/res/book/1/p1.xhtml"));
    loop.runUntil([&] { return !web.isLoading(); });
}

double seconds(const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; }

// The processor time this program's layout processes spent: those that ended and were waited for,
// and those alive.
double layoutProcessSeconds() {
    rusage ended{};
    getrusage(RUSAGE_CHILDREN, &ended);
    double spent = seconds(ended.ru_utime) + seconds(ended.ru_stime);
    for (pid_t pid : ui::testing::childProcesses("miravel-web-layout")) spent += std::max(0.0, ui::testing::processorSeconds(pid));
    return spent;
}

void layoutAndDrawOurs(benchmark::State& state) {
    // One view for every run, as a reader keeps its own while it turns pages: its layout processes
    // started and warm.
    static auto* loop = new foundation::MainLoop;
    static auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
    const double layoutBefore = layoutProcessSeconds();
    for (auto _ : state) {
        showPage(loop->loop(), *web, page());
        // The first screen's tiles, and those of the screen below it, drawn by the drawing
        // worker; the first laid on the frame.
        ui::snapshotView(*web, 2, true);
        loop->loop().runUntil([&] { return !web->isDrawing() && ui::web::tilesBeingDrawn() == 0; });
        ui::ImagePtr first = ui::snapshotView(*web, 2, true);
        if (!first || web->contentHeight() < 2000) std::abort();
        benchmark::DoNotOptimize(first);
    }
    state.counters[RatioReporter::kOtherProcessesCpu] =
        benchmark::Counter(layoutProcessSeconds() - layoutBefore, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}

// litehtml with a container over Pango and Cairo that measures as the layout process does: each
// font from Pango with its metrics, kept for every page with the widths of the words it shaped;
// text drawn by Pango (shaped again: the layout process keeps the glyphs too), backgrounds and
// borders filled by Cairo.
class PeerContainer final : public litehtml::document_container {
public:
    explicit PeerContainer(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
    ~PeerContainer() { g_object_unref(layout_); }
    PeerContainer(const PeerContainer&) = delete;
    PeerContainer& operator=(const PeerContainer&) = delete;

    litehtml::uint_ptr create_font(const char*, int size, int weight, litehtml::font_style style, unsigned,
                                   litehtml::font_metrics* fm) override {
        auto& font = fonts()[{size, weight, style == litehtml::fontStyleItalic}];
        if (!font) {
            font = std::make_unique<Font>();
            font->description = pango_font_description_from_string("sans-serif");
            pango_font_description_set_absolute_size(font->description, double(size) * PANGO_SCALE);
            pango_font_description_set_weight(font->description, PangoWeight(weight));
            if (style == litehtml::fontStyleItalic) pango_font_description_set_style(font->description, PANGO_STYLE_ITALIC);
            PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout_), font->description, nullptr);
            font->metrics.ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
            font->metrics.descent = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
            font->metrics.height = font->metrics.ascent + font->metrics.descent;
            font->metrics.x_height = font->metrics.ascent / 2;
            pango_font_metrics_unref(metrics);
        }
        if (fm) *fm = font->metrics;
        return litehtml::uint_ptr(font.get());
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr handle) override {
        Font& font = *reinterpret_cast<Font*>(handle);
        auto [known, added] = font.widths.try_emplace(text, 0);
        if (added) {
            set(text, handle);
            pango_layout_get_pixel_size(layout_, &known->second, nullptr);
        }
        return known->second;
    }
    void draw_text(litehtml::uint_ptr, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override {
        set(text, font);
        setColor(color);
        cairo_move_to(cr_, pos.x, pos.y);
        pango_cairo_show_layout(cr_, layout_);
    }
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const char*, const char*, bool) override {}
    void get_image_size(const char*, const char*, litehtml::size& sz) override { sz = litehtml::size(); }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& paint) override {
        if (paint.color.alpha == 0) return;
        fill(paint.color, paint.border_box);
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& box, bool) override {
        fill(b.top.color, {box.x, box.y, box.width, b.top.width});
        fill(b.bottom.color, {box.x, box.bottom() - b.bottom.width, box.width, b.bottom.width});
        fill(b.left.color, {box.x, box.y, b.left.width, box.height});
        fill(b.right.color, {box.right() - b.right.width, box.y, b.right.width, box.height});
    }
    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, 320, 568); }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 320;
        media.height = media.device_height = 568;
        media.color = 8;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "zh";
        culture = "zh-CN";
    }
    void split_text(const char* text, const std::function<void(const char*)>& on_word,
                    const std::function<void(const char*)>& on_space) override {
        std::string piece;
        ui::web::splitWords(
            text, [&](std::string_view w) { on_word(piece.assign(w).c_str()); },
            [&](std::string_view s) { on_space(piece.assign(s).c_str()); });
    }

private:
    struct Font {
        PangoFontDescription* description = nullptr;   // kept as long as the program
        litehtml::font_metrics metrics;
        std::unordered_map<std::string, int> widths;
    };
    // By size, weight and slant, for every page.
    static std::map<std::tuple<int, int, bool>, std::unique_ptr<Font>>& fonts() {
        static auto* fonts = new std::map<std::tuple<int, int, bool>, std::unique_ptr<Font>>;
        return *fonts;
    }

    void set(const char* text, litehtml::uint_ptr font) {
        pango_layout_set_font_description(layout_, reinterpret_cast<const Font*>(font)->description);
        pango_layout_set_text(layout_, text, -1);
    }
    void setColor(const litehtml::web_color& c) {
        cairo_set_source_rgba(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    }
    void fill(const litehtml::web_color& color, const litehtml::position& area) {
        if (area.width <= 0 || area.height <= 0) return;
        setColor(color);
        cairo_rectangle(cr_, area.x, area.y, area.width, area.height);
        cairo_fill(cr_);
    }

    cairo_t* cr_;
    PangoLayout* layout_;
};

void layoutPeer(benchmark::State& state) {
    litehtml::context context;
    context.load_master_stylesheet(ui::web::kDefaultStyleSheet);
    for (auto _ : state) {
        // The first screen and the one below it, as the web view draws them.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 2 * 1136);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        PeerContainer container(cr);
        auto document = litehtml::document::createFromUTF8(page().c_str(), &container, &context);
        document->render(320);
        if (document->height() < 2000) std::abort();
        const litehtml::position screens(0, 0, 320, 2 * 568);
        document->draw(litehtml::uint_ptr(cr), 0, 0, &screens);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}

// Every thread of the process: the drawing worker draws the page's tiles.
BENCHMARK(layoutAndDrawOurs)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(layoutPeer)->Unit(benchmark::kMillisecond);

using ui::testing::repeated;

constexpr int kImageCount = 10000;
constexpr int kLargeImageCount = 12;

// A file of an 8192x8192 PNG of one colour (84 KB), written by the parent process, where making
// it costs no page's figures.
constexpr const char* kLargePngVariable = "WEBVIEW_BENCH_LARGE_PNG";

std::string fileBytes(const char* path) {
    std::string bytes;
    if (FILE* f = path ? std::fopen(path, "rb") : nullptr) {
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
        std::fclose(f);
    }
    return bytes;
}

std::string imagesPage(int count) {
    std::string html = "<html><body>";
    for (int i = 0; i < count; ++i) html += "<img src=\"/res/img/" + std::to_string(i) + ".png\" alt=\"图\"/>";
    return html + "</body></html>";
}

// The chapter with `sheet` in its head.
std::string chapterStyled(const std::string& sheet) {
    std::string html = page();
    html.insert(html.find("</head>"), "<style>" + sheet + "</style>");
    return html;
}

// The pages, by name: the plain chapter first; `images` puts the page's images in the loader.
struct HostilePage {
    const char* name;
    std::string (*html)();
    void (*images)(ui::testing::TableLoader&) = nullptr;
};

constexpr const char* kFloat = "<div style=\"float:left\">x";
constexpr const char* kInlineBlock = "<span style=\"display:inline-block\">x";
constexpr const char* kInlineTable = "<span style=\"display:inline-table\"><span style=\"display:table-cell\">x";
// `count` spans in one paragraph under `rules`, each a structural selector tried against every span.
std::string spansUnder(const std::string& rules, int count) {
    return "<style>" + rules + "</style><p>" + repeated("<span>字</span>", count) + "</p>";
}
// Forty rules whose every try scans the siblings twice over (a later sibling of a counted one).
std::string siblingCountingRules() {
    std::string rules;
    for (int i = 0; i < 40; ++i)
        rules += "span:nth-last-child(" + std::to_string(i % 5 + 2) + "n+" + std::to_string(i % 7) +
                 ") ~ span:nth-last-of-type(" + std::to_string(i % 4 + 2) + "n) { color: #" +
                 std::to_string(100 + i) + "}\n";
    return rules;
}
constexpr const char* kCountingRules =
    "p:nth-child(2n) { color: #333 } p:nth-last-child(3n+1) { color: #444 } p:last-child { color: #555 }"
    "p:nth-of-type(odd) { margin: 2px } p:nth-last-of-type(5n) { margin: 3px } p:only-of-type { color: #666 }";
constexpr const char* kCell = "<div style=\"display:table-cell\">x";
// An article inside `around` tables laying the page out, each a row of a narrow and a wide cell.
std::string articleInTables(int around) {
    const std::string table = "<table width=\"100%\"><tr><td width=\"20%\">栏</td><td>";
    std::string html = page();
    const size_t body = html.find("<body>") + 6;
    html.insert(html.find("</body>"), repeated("</td></tr></table>", around));
    html.insert(body, repeated(table, around));
    return html;
}
// One line of `count` characters that must not break.
std::string longLine(const char* open, const char* close, size_t count) {
    return std::string(open) + repeated("x ", count / 2) + close;
}

std::string linkParagraphs(int count) {
    std::string html;
    for (int i = 0; i < count; ++i) html += "<p><a href=\"s" + std::to_string(i) + ".xhtml\">第" + std::to_string(i) + "节</a></p>";
    return ui::testing::page(html);
}

const HostilePage kPages[] = {
    {"chapter-50KB", [] { return page(); }},
    {"ordinary-contents-10000-links", [] { return linkParagraphs(10000); }},
    {"ordinary-contents-20000-links", [] { return linkParagraphs(20000); }},
    {"ordinary-contents-2MB", [] { return linkParagraphs(47000); }},
    {"ordinary-tables-2MB", [] { return ui::testing::page(ui::testing::smallTables(10600)); }},
    {"ordinary-marked-paragraphs-2MB", [] { return ui::testing::page(ui::testing::markedParagraphs(26000)); }},
    {"ordinary-3000-marked-paragraphs", [] { return ui::testing::markedParagraphs(3000); }},
    {"ordinary-80-small-tables", [] { return ui::testing::smallTables(80); }},
    {"ordinary-article-beside-navigation", [] { return ui::testing::articleBesideNavigation(80); }},
    {"ordinary-40000-characters", [] { return ui::testing::chineseParagraphs(420); }},
    {"chapter-750KB", [] { return chapter(750 * 1024); }},
    {"chapter-1MB", [] { return chapter(1024 * 1024); }},
    {"chapter-2MB", [] { return chapter(2 * 1024 * 1024 - 4096); }},
    {"english-paragraphs-1.9MB", [] { return ui::testing::page(ui::testing::englishParagraphs(1900 * 1024)); }},
    {"nested-16-table-rows", [] { return ui::testing::nested("<div style=\"display:table-row\">x", "</div>", 16); }},
    {"nested-64-table-rows", [] { return ui::testing::nested("<div style=\"display:table-row\">x", "</div>", 64); }},
    {"cells-300-rows-spanning-10000", [] { return "<table>" + repeated("<tr><td colspan=\"10000\">格</td></tr>", 300) + "</table>"; }},
    {"not-has-chains-500-rules",
     [] {
         std::string rules;
         for (int i = 0; i < 500; ++i) rules += "p:not(:has(span:not(.a" + std::to_string(i) + "))) span:not(.b) { color: #123 }\n";
         return "<style>" + rules + "</style><p>" + repeated("<span class=\"a1\">字</span>", 2000) + "</p>";
     }},
    {"before-after-on-every-element",
     [] { return "<style>*::before { content: \"前\" } *::after { content: \"后\" }</style>" + repeated("<p><b>段</b></p>", 3000); }},
    {"break-all-50000-characters", [] { return "<p style=\"word-break:break-all\">" + repeated("字", 50000) + "</p>"; }},
    {"margin-2000000000px", [] { return std::string("<p style=\"margin-top:2000000000px\">x</p><p>y</p>"); }},
    {"nested-10000-elements", [] { return repeated("<div>", 10000) + "最深处" + repeated("</div>", 10000); }},
    {"nested-100000-divs", [] { return repeated("<div>", 100000) + "最深处"; }},
    {"nested-300-tables",
     [] { return repeated("<table border=\"1\"><tr><td>格", 300) + "底" + repeated("</td></tr></table>", 300); }},
    {"nested-50-css-tables",
     [] {
         return repeated("<div style=\"display:table\"><div style=\"display:table-cell\">格", 50) + "底" +
                repeated("</div></div>", 50);
     }},
    {"nested-24-floats", [] { return ui::testing::nested(kFloat, "</div>", 24); }},
    {"nested-30-floats", [] { return ui::testing::nested(kFloat, "</div>", 30); }},
    {"nested-24-inline-blocks", [] { return ui::testing::nested(kInlineBlock, "</span>", 24); }},
    {"nested-30-inline-blocks", [] { return ui::testing::nested(kInlineBlock, "</span>", 30); }},
    {"nested-24-inline-tables", [] { return ui::testing::nested(kInlineTable, "</span></span>", 24); }},
    {"nested-30-inline-tables", [] { return ui::testing::nested(kInlineTable, "</span></span>", 30); }},
    {"formatting-reopened-2000",
     [] {
         std::string html;
         for (int i = 0; i < 2000; ++i) html += "<p><b class=\"c" + std::to_string(i) + "\">段" + std::to_string(i) + "</p>";
         return html;
     }},
    {"style-450KB-font",
     [] {
         return chapterStyled("@font-face { font-family: f; src: url(data:font/woff2;base64," +
                              std::string(450 * 1024, 'A') + ") }");
     }},
    {"style-10000-rules",
     [] {
         std::string rules;
         for (int i = 0; i < 10000; ++i) rules += ".r" + std::to_string(i) + " p { margin: 1px }\n";
         return chapterStyled(rules);
     }},
    {"images-10000-different", [] { return imagesPage(kImageCount); },
     [](ui::testing::TableLoader& loader) {
         for (int i = 0; i < kImageCount; ++i)
             loader.add("http://127.0.0.1/res/img/" + std::to_string(i) + ".png",
                        ui::testing::pngOf(ui::Color::withRGB255(i % 256, i / 256 % 256, 128), {16, 12}));
     }},
    {"images-12-of-8192x8192", [] { return imagesPage(kLargeImageCount); },
     [](ui::testing::TableLoader& loader) {
         const std::string png = fileBytes(std::getenv(kLargePngVariable));
         for (int i = 0; i < kLargeImageCount; ++i) loader.add("http://127.0.0.1/res/img/" + std::to_string(i) + ".png", png);
     }},
    {"page-15MB", [] { return chapter(15 * 1024 * 1024); }},
    {"nul-after-first-paragraph",
     [] {
         std::string html = page();
         html.insert(html.find("</p>") + 4, 1, '\0');
         return html;
     }},
    {"nul-in-a-tag-name",
     [] {
         const std::string nul(1, '\0');
         return "<p>前</p><x" + nul + "y>中</x" + nul + "y>" + page();
     }},
    {"raw-text-past-the-depth",
     [] { return repeated("<div>", 120) + "<xmp><img src=\"/res/img/0.png\"><a href=\"x\">链</a></xmp>" + page(); }},
    {"sibling-counting-40-rules-300-spans", [] { return spansUnder(siblingCountingRules(), 300); }},
    {"sibling-counting-40-rules-1000-spans", [] { return spansUnder(siblingCountingRules(), 1000); }},
    {"sibling-counting-40-rules-10000-spans", [] { return spansUnder(siblingCountingRules(), 10000); }},
    {"counting-6-rules-10000-paragraphs",
     [] { return std::string("<style>") + kCountingRules + "</style>" + repeated("<p>段落</p>", 10000); }},
    {"nested-64-css-cells", [] { return ui::testing::nested(kCell, "</div>", 64); }},
    {"nested-30-css-cells-to-50KB", [] { return repeated(ui::testing::nested(kCell, "</div>", 30), 42); }},
    {"nested-4-inline-tables-to-50KB", [] { return repeated(ui::testing::nested(kInlineTable, "</span></span>", 4), 250); }},
    {"article-in-4-tables", [] { return articleInTables(4); }},
    {"font-size-2097152px", [] { return std::string("<p style=\"font-size:2097152px\">x</p>"); }},
    {"font-size-2em-nested-17", [] { return ui::testing::nested("<div style=\"font-size:2em\">x", "</div>", 17); }},
    {"line-height-300-percent-nested-24",
     [] { return ui::testing::nested("<div style=\"line-height:300%;font-size:200%\">x", "</div>", 24); }},
    {"pre-line-100000", [] { return longLine("<pre>", "</pre>", 100000); }},
    {"nowrap-line-100000", [] { return longLine("<p style=\"white-space:nowrap\">", "</p>", 100000); }},
    {"nowrap-chinese-line-100000", [] { return "<p style=\"white-space:nowrap\">" + repeated("字", 100000) + "</p>"; }},
};

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// How a page came to be shown, from what the web view logs: its layout and the drawing worker,
// which logs on its own thread.
struct Outcome {
    std::atomic<bool> failed{false}, plainLines{false}, tilesLeftEmpty{false}, drawnPlainly{false};
    void read(std::string_view line) {
        const auto says = [&](const char* text) { return line.find(text) != std::string_view::npos; };
        if (says("could not be laid out")) failed = true;
        if (says("is shown as plain lines")) plainLines = true;
        if (says("to draw even plainly: it is left empty")) tilesLeftEmpty = true;
        if (says("the page is drawn plainly")) drawnPlainly = true;
    }
    const char* name() const {
        return failed ? "failed" : plainLines ? "plain-lines" : tilesLeftEmpty ? "empty-tiles" : drawnPlainly ? "plain-drawn" : "whole";
    }
};

// Shows one page as the reader would: loaded, laid out, its images come (each fetched once), are
// decoded and laid out at the next frame, the first screen drawn, each step of the loop timed.
// Prints the longest step, the main thread's time in all, the layout processes' time and the wall
// time, in milliseconds, and how the page was shown.
int showOnePage(const HostilePage& hostile) {
    foundation::MainLoop loop;
    auto loader = std::make_shared<ui::testing::TableLoader>();
    std::string html = hostile.html();
    if (hostile.images) hostile.images(*loader);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    // The text system starts once a process (fontconfig, Pango's fonts), the layout process with
    // the first web view, and the window host's frame with the first screen: the reader has paid
    // all three on its earlier screens, so they are paid here before the clock starts. (A frame
    // of its own for the page's first screen would cost its 2.9 MB in page faults, 20-40 ms of the
    // main thread on a guest whose faults are dear: the host composes each screen over the one
    // before.)
    ui::ImagePtr frame;
    {
        auto warm = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
        window->addSubview(warm);
        showPage(loop.loop(), *warm, "<p>字 <b>a</b> <i>b</i></p>");
        frame = ui::composeScreen(*window, 2);
        warm->removeFromSuperview();
    }
    static Outcome outcome;   // the drawing worker may log until the program ends
    foundation::log::setSink([](foundation::log::Level, std::string_view line) { outcome.read(line); });
    const double layoutBefore = layoutProcessSeconds();
    const double start = threadMilliseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
    window->addSubview(web);
    web->setLoader(loader);
    // Handed over, as a reader hands over the page it fetched: the view takes it without a copy.
    web->loadHTMLString(std::move(html), foundation::Url::parse("http://127.0.0.1/res/book/1/p1.xhtml"));
    double longest = 0, last = threadMilliseconds();
    loop.loop().runUntil([&] {
        const double now = threadMilliseconds();
        longest = std::max(longest, now - last);
        web->layoutIfNeeded();   // the next frame
        last = threadMilliseconds();
        longest = std::max(longest, last - now);
        return !web->isLoading() && !web->isLoadingImages() && !web->isDrawing();
    });
    const double drawing = threadMilliseconds();
    frame = ui::composeScreen(*window, 2, std::move(frame));
    longest = std::max(longest, threadMilliseconds() - drawing);
    const double elapsed = threadMilliseconds() - start;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    const double layout = (layoutProcessSeconds() - layoutBefore) * 1e3;
    // The tiles drawn ahead count for how the page is drawn too.
    loop.loop().runUntil([] { return ui::web::tilesBeingDrawn() == 0; });
    if (!outcome.failed && (!frame || web->contentHeight() <= 0)) return 1;
    std::printf("%.1f %.1f %.1f %.1f %s\n", longest, elapsed, layout, wall, outcome.name());
    return 0;
}

// Runs each page in a process of its own and prints its figures beside the targets; the names of
// the rows past a target, the findings, are returned.
std::vector<std::string> printHostilePages(const char* self) {
    char largePng[] = "/tmp/webview_bench-XXXXXX";
    const int fd = mkstemp(largePng);
    if (fd < 0) return {"the large picture's file"};
    {
        const std::string png = ui::testing::pngOf(ui::Color::withRGB255(40, 120, 200), {8192, 8192});
        const bool written = ::write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
        close(fd);
        if (!written) return {"the large picture's file"};
    }
    setenv(kLargePngVariable, largePng, 1);
    std::printf("\nweb view pages, one process each (targets: the longest step of the main loop < 16 ms; "
                "peak resident < 300 MB; ordinary pages shown whole):\n");
    std::vector<std::string> findings;
    for (const HostilePage& hostile : kPages) {
        int pipe[2];
        if (::pipe(pipe) != 0) return {"a pipe to the pages' processes"};
        const pid_t child = fork();
        if (child == 0) {
            dup2(pipe[1], STDOUT_FILENO);
            execl(self, self, "--page", hostile.name, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe[1]);
        char figure[128] = {};
        const ssize_t got = read(pipe[0], figure, sizeof figure - 1);
        close(pipe[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double peakMB = usage.ru_maxrss / 1024.0;
        double longest = -1, ms = -1, layout = -1, wall = -1;
        char shown[24] = "?";
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(figure, "%lf %lf %lf %lf %23s", &longest, &ms, &layout, &wall, shown) != 5)
            longest = -1;
        const bool ordinary = std::strncmp(hostile.name, "ordinary-", 9) == 0 ||
                              std::strncmp(hostile.name, "chapter-", 8) == 0 || std::strncmp(hostile.name, "english-", 8) == 0;
        const bool within = longest >= 0 && longest < 16 && peakMB < 300 && (!ordinary || std::strcmp(shown, "whole") == 0);
        std::printf("  %-36s longest step %6.1f ms  main thread %7.1f ms  layout process %8.1f ms  shown %-11s after %8.1f ms  "
                    "peak resident %6.1f MB  %s\n",
                    hostile.name, longest, ms, layout, shown, wall, peakMB, within ? "within" : "OVER");
        std::fflush(stdout);
        if (!within) findings.emplace_back(hostile.name);
    }
    unlink(largePng);
    return findings;
}

// A busy loop on every core while it lives, as a machine's other work keeps it busy.
class BusyCores {
public:
    BusyCores() {
        for (long i = sysconf(_SC_NPROCESSORS_ONLN); i > 0; --i) {
            const pid_t pid = fork();
            if (pid == 0)
                for (;;) __asm__ __volatile__("" ::: "memory");
            if (pid > 0) loops_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (pid_t pid : loops_) kill(pid, SIGKILL);
        for (pid_t pid : loops_) waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> loops_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--page") {
        for (const HostilePage& hostile : kPages)
            if (hostile.name == std::string(argv[2])) return showOnePage(hostile);
        return 2;
    }
    std::unique_ptr<BusyCores> busy;
    if (argc > 1 && std::string(argv[1]) == "--busy") {
        busy = std::make_unique<BusyCores>();
        std::copy(argv + 2, argv + argc + 1, argv + 1);
        --argc;
        std::printf("beside a busy loop on each of %ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));
    }
    InitializeInterleaved(&argc, argv);
    RatioReporter reporter({{"50 KB page and its first two screens, web view vs litehtml", "layoutAndDrawOurs/process_time",
                             "layoutPeer", RatioReporter::Kind::Added}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::vector<std::string> findings = printHostilePages("/proc/self/exe");
    if (findings.empty()) return 0;
    std::printf("\nfindings: %zu page%s past a target:", findings.size(), findings.size() == 1 ? "" : "s");
    for (const std::string& name : findings) std::printf(" %s", name.c_str());
    std::printf("\n");
    return 1;
}
