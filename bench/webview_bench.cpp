// The web view showing a 50 KB XHTML chapter (parse, layout with Pango's measures, and drawing
// the first screen with Cairo at scale 2) beside litehtml alone on the same page: parse and
// layout with a container that measures by counting characters and draws nothing. Both break
// Chinese lines the same way (one box per character), so the boxes laid out are the same; the
// added line is the cost of what the web view puts around litehtml, relative to litehtml's own.
//
// Then the hostile pages beside the plain chapter, each shown once by the web view in a process of
// its own (this program run again with --page NAME): its main-thread time (parse, layout, images
// arriving, decoded and laid out at the next frame, the first screen drawn; the text system's
// start, once a process, paid before) and the process's peak resident memory, against the targets
// of 1 s and 300 MB. The pages nest elements, tables and tables given by style without end, nest
// floats, inline blocks and inline tables 24 and 30 deep, leave formatting elements open for the
// parser to build again in every paragraph, carry a 450 KB font or 10,000 rules in their style,
// hold 10,000 small or twelve 8192x8192 pictures, run to 15 MB, or put NUL bytes and raw text
// where they once ended the page. Those whose target is 100 ms (the work litehtml spends on them
// is metered, MeteredElement.h) also try structural selectors that scan every sibling over
// thousands of elements, nest table cells given by style 64 deep or 30 deep again and again, put
// an article inside four layout tables, give sizes that overflowed, or run one line of 100,000
// characters. litehtml alone is no peer there: it takes minutes and gigabytes on them.
#include <benchmark/benchmark.h>

#include <litehtml/litehtml.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <foundation/MainLoop.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/WebView.h"
#include "web/DefaultStyleSheet.h"
#include "web/WordBreaks.h"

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

void layoutAndDrawOurs(benchmark::State& state) {
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
    const auto base = foundation::Url::parse("http://127.0.0.1/res/book/1/p1.xhtml");
    for (auto _ : state) {
        web->loadHTMLString(page(), base);
        ui::ImagePtr first = ui::snapshotView(*web, 2, true);
        if (!first || web->contentHeight() < 2000) std::abort();
        benchmark::DoNotOptimize(first);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}

// litehtml's layout with nothing around it: widths by character count, no fonts, no drawing.
class BareContainer final : public litehtml::document_container {
public:
    litehtml::uint_ptr create_font(const char*, int size, int, litehtml::font_style, unsigned,
                                   litehtml::font_metrics* fm) override {
        if (fm) {
            fm->ascent = size * 4 / 5;
            fm->descent = size / 5;
            fm->height = size;
            fm->x_height = size / 2;
        }
        return litehtml::uint_ptr(size);
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr font) override {
        int characters = 0;
        for (const char* c = text; *c; ++c) characters += (*c & 0xC0) != 0x80;
        return characters * int(font);
    }
    void draw_text(litehtml::uint_ptr, const char*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const char*, const char*, bool) override {}
    void get_image_size(const char*, const char*, litehtml::size& sz) override { sz = litehtml::size(); }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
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
};

void layoutPeer(benchmark::State& state) {
    litehtml::context context;
    context.load_master_stylesheet(ui::web::kDefaultStyleSheet);
    BareContainer container;
    for (auto _ : state) {
        auto document = litehtml::document::createFromUTF8(page().c_str(), &container, &context);
        document->render(320);
        if (document->height() < 2000) std::abort();
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}

BENCHMARK(layoutAndDrawOurs)->Unit(benchmark::kMillisecond);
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
    double mostMilliseconds = 1000;   // of the main thread
};

// `depth` boxes inside one another, each opened by `open` (which may hold text) and closed by `close`.
std::string nestedPage(const std::string& open, const std::string& close, int depth) {
    return repeated(open, depth) + "底" + repeated(close, depth);
}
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

const HostilePage kPages[] = {
    {"chapter-50KB", [] { return page(); }},
    {"nested-10000-elements", [] { return repeated("<div>", 10000) + "最深处" + repeated("</div>", 10000); }},
    {"nested-100000-divs", [] { return repeated("<div>", 100000) + "最深处"; }},
    {"nested-300-tables",
     [] { return repeated("<table border=\"1\"><tr><td>格", 300) + "底" + repeated("</td></tr></table>", 300); }},
    {"nested-50-css-tables",
     [] {
         return repeated("<div style=\"display:table\"><div style=\"display:table-cell\">格", 50) + "底" +
                repeated("</div></div>", 50);
     }},
    {"nested-24-floats", [] { return nestedPage(kFloat, "</div>", 24); }, nullptr, 100},
    {"nested-30-floats", [] { return nestedPage(kFloat, "</div>", 30); }, nullptr, 100},
    {"nested-24-inline-blocks", [] { return nestedPage(kInlineBlock, "</span>", 24); }, nullptr, 100},
    {"nested-30-inline-blocks", [] { return nestedPage(kInlineBlock, "</span>", 30); }, nullptr, 100},
    {"nested-24-inline-tables", [] { return nestedPage(kInlineTable, "</span></span>", 24); }, nullptr, 100},
    {"nested-30-inline-tables", [] { return nestedPage(kInlineTable, "</span></span>", 30); }, nullptr, 100},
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
    {"sibling-counting-40-rules-300-spans", [] { return spansUnder(siblingCountingRules(), 300); }, nullptr, 100},
    {"sibling-counting-40-rules-1000-spans", [] { return spansUnder(siblingCountingRules(), 1000); }, nullptr, 100},
    {"sibling-counting-40-rules-10000-spans", [] { return spansUnder(siblingCountingRules(), 10000); }, nullptr, 100},
    {"counting-6-rules-10000-paragraphs",
     [] { return std::string("<style>") + kCountingRules + "</style>" + repeated("<p>段落</p>", 10000); }, nullptr, 100},
    {"nested-64-css-cells", [] { return nestedPage(kCell, "</div>", 64); }, nullptr, 100},
    {"nested-30-css-cells-to-50KB", [] { return repeated(nestedPage(kCell, "</div>", 30), 42); }, nullptr, 100},
    {"nested-4-inline-tables-to-50KB", [] { return repeated(nestedPage(kInlineTable, "</span></span>", 4), 250); }, nullptr, 100},
    {"article-in-4-tables", [] { return articleInTables(4); }, nullptr, 100},
    {"font-size-2097152px", [] { return std::string("<p style=\"font-size:2097152px\">x</p>"); }, nullptr, 100},
    {"font-size-2em-nested-17", [] { return nestedPage("<div style=\"font-size:2em\">x", "</div>", 17); }, nullptr, 100},
    {"line-height-300-percent-nested-24",
     [] { return nestedPage("<div style=\"line-height:300%;font-size:200%\">x", "</div>", 24); }, nullptr, 100},
    {"pre-line-100000", [] { return longLine("<pre>", "</pre>", 100000); }, nullptr, 100},
    {"nowrap-line-100000", [] { return longLine("<p style=\"white-space:nowrap\">", "</p>", 100000); }, nullptr, 100},
    {"nowrap-chinese-line-100000", [] { return "<p style=\"white-space:nowrap\">" + repeated("字", 100000) + "</p>"; }, nullptr, 100},
};

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Shows one page as the reader would: loaded, its images come (each fetched once) and are
// decoded and laid out at the next frame, the first screen drawn. Prints the main thread's time.
int showOnePage(const HostilePage& hostile) {
    foundation::MainLoop loop;
    auto loader = std::make_shared<ui::testing::TableLoader>();
    const std::string html = hostile.html();
    if (hostile.images) hostile.images(*loader);
    // The text system starts once a process (fontconfig, Pango's fonts): the reader has paid
    // that on its earlier screens, so it is paid here before the clock starts.
    {
        auto warm = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
        warm->loadHTMLString("<p>字 <b>a</b> <i>b</i></p>", std::nullopt);
        ui::snapshotView(*warm, 2, true);
    }
    const double start = threadMilliseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
    web->setLoader(loader);
    web->loadHTMLString(html, foundation::Url::parse("http://127.0.0.1/res/book/1/p1.xhtml"));
    loop.loop().runUntilIdle();   // the images arrive
    loop.loop().runUntil([&] { return !web->isLoadingImages(); });   // large ones are decoded off this thread
    ui::ImagePtr first = ui::snapshotView(*web, 2, true);   // the next frame lays them out and draws
    const double elapsed = threadMilliseconds() - start;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    if (!first || web->contentHeight() <= 0) return 1;
    std::printf("%.1f %.1f\n", elapsed, wall);
    return 0;
}

// Runs each page in a process of its own and prints its figures beside the targets.
void printHostilePages(const char* self) {
    char largePng[] = "/tmp/webview_bench-XXXXXX";
    const int fd = mkstemp(largePng);
    if (fd < 0) return;
    {
        const std::string png = ui::testing::pngOf(ui::Color::withRGB255(40, 120, 200), {8192, 8192});
        const bool written = ::write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
        close(fd);
        if (!written) return;
    }
    setenv(kLargePngVariable, largePng, 1);
    std::printf("\nweb view pages, one process each (targets: main thread < 1000 ms, or 100 ms where metered; "
                "peak resident < 300 MB):\n");
    for (const HostilePage& hostile : kPages) {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        const pid_t child = fork();
        if (child == 0) {
            dup2(pipe[1], STDOUT_FILENO);
            execl(self, self, "--page", hostile.name, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe[1]);
        char figure[64] = {};
        const ssize_t got = read(pipe[0], figure, sizeof figure - 1);
        close(pipe[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double peakMB = usage.ru_maxrss / 1024.0;
        double ms = -1, wall = -1;
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(figure, "%lf %lf", &ms, &wall) != 2)
            ms = -1;
        std::printf("  %-26s main thread %8.1f ms (wall %8.1f ms)   peak resident %6.1f MB   %s\n", hostile.name, ms,
                    wall, peakMB, ms >= 0 && ms < hostile.mostMilliseconds && peakMB < 300 ? "within" : "OVER");
    }
    unlink(largePng);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--page") {
        for (const HostilePage& hostile : kPages)
            if (hostile.name == std::string(argv[2])) return showOnePage(hostile);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"50 KB page, web view vs litehtml layout", "layoutAndDrawOurs", "layoutPeer",
                             RatioReporter::Kind::Added}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printHostilePages("/proc/self/exe");
}
