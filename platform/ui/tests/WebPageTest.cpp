// How pages look: bold and italic faces, the presentational HTML old pages still use, broken
// borders, a broken image's alt text, the body's background across the view, sizes kept to what
// can be drawn, lines a fraction of a pixel apart, empty lines kept; images arriving in a burst
// laid out once, and a NUL byte in the middle. (What pages may cost: WebPageCostTest.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "UiTestSupport.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/WebView.h"

namespace ui {
namespace {

using testing::kBook;
using testing::page;
using testing::pngOf;
using testing::nested;
using testing::repeated;

// A 320x568 web view on a virtual clock, its pages drawn at scale 1.
struct PageShot {
    testing::VirtualTime time;
    std::shared_ptr<testing::TableLoader> loader = std::make_shared<testing::TableLoader>();
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect{0, 0, 320, 568});

    PageShot() { web->setLoader(loader); }

    // Shows the whole page (its images arrived) and draws it.
    ImagePtr show(const std::string& html) {
        web->loadHTMLString(html, foundation::Url::parse(kBook + "p.xhtml"));
        testing::settle(*web, time.loop());
        return testing::drawnSnapshot(*web, *web, time.loop());
    }
};

bool isInk(const Image::Rgba& p) { return p.r < 128 && p.g < 128 && p.b < 128; }

// The dark pixels of a region, and their bounds.
struct Ink {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Ink inkIn(const Image& image, const Rect& r) {
    Ink ink;
    for (int y = int(r.y); y < int(r.maxY()) && y < image.pixelHeight(); ++y)
        for (int x = int(r.x); x < int(r.maxX()) && x < image.pixelWidth(); ++x) {
            if (!isInk(image.rgbaAt(x, y))) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

const Rect kFirstLines{0, 0, 320, 120};

TEST(WebPage, BoldAndItalicTextDrawUnlikeRegularText) {
    PageShot shot;
    const std::string words = "学而时习之 Study";
    const Ink regular = inkIn(*shot.show(page("<p>" + words + "</p>")), kFirstLines);
    ASSERT_GT(regular.count, 100);
    for (const char* tag : {"b", "strong", "th"}) {
        SCOPED_TRACE(tag);
        const std::string body = std::string(tag) == "th" ? "<table><tr><th>" + words + "</th></tr></table>"
                                                         : "<p><" + std::string(tag) + ">" + words + "</" + tag + "></p>";
        EXPECT_GT(inkIn(*shot.show(page(body)), kFirstLines).count, regular.count * 1.15);
    }
    // Slanted: the same ink, leaning over to the right at the top.
    for (const char* tag : {"i", "em"}) {
        SCOPED_TRACE(tag);
        const ImagePtr italic = shot.show(page("<p><" + std::string(tag) + ">" + words + "</" + tag + "></p>"));
        const Ink leaning = inkIn(*italic, kFirstLines);
        EXPECT_NEAR(leaning.count, regular.count, regular.count * 0.2);
        const Ink top = inkIn(*italic, {0, double(leaning.top), 320, 4});
        const ImagePtr upright = shot.show(page("<p>" + words + "</p>"));
        const Ink uprightTop = inkIn(*upright, {0, double(regular.top), 320, 4});
        EXPECT_GT(top.left, uprightTop.left);
    }
    // A chapter title is bold.
    const Ink title = inkIn(*shot.show(page("<h1>第一章</h1>")), kFirstLines);
    const Ink plainTitle = inkIn(*shot.show(page("<h1 style=\"font-weight:normal\">第一章</h1>")), kFirstLines);
    EXPECT_GT(title.count, plainTitle.count * 1.15);
}

TEST(WebPage, TableBordersPaddingAndCellAlignmentFromAttributes) {
    PageShot shot;
    const auto tableHeight = [&](const std::string& table) {
        shot.show(page(table));
        return shot.web->contentHeight();
    };
    const double plain = tableHeight("<table><tr><td>字</td></tr></table>");
    EXPECT_NEAR(tableHeight("<table cellpadding=\"10\"><tr><td>字</td></tr></table>") - plain, 18, 1);   // 10 each side, not 1
    EXPECT_NEAR(tableHeight("<table border=\"3\"><tr><td>字</td></tr></table>") - plain, 8, 1);           // 3 + a 1-pixel cell border, each side
    EXPECT_NEAR(tableHeight("<table border=\"0\"><tr><td>字</td></tr></table>"), plain, 0.5);

    // The border lines are drawn, in grey.
    const ImagePtr bordered = shot.show(page("<table border=\"1\"><tr><td>字</td></tr></table>"));
    int grey = 0;
    for (int x = 0; x < 60; ++x) {
        const Image::Rgba p = bordered->rgbaAt(x, 20);
        grey += p.r == p.g && p.g == p.b && p.r > 60 && p.r < 220;
    }
    EXPECT_GE(grey, 2);

    // align moves the cell's text; a style rule of the page still wins over the attribute.
    const auto textLeft = [&](const std::string& cell) {
        return inkIn(*shot.show(page("<table><tr><td width=\"200\" " + cell + ">字</td></tr></table>")), kFirstLines).left;
    };
    const int left = textLeft("");
    EXPECT_GT(textLeft("align=\"right\""), left + 150);
    EXPECT_GT(textLeft("align=\"center\""), left + 70);
    EXPECT_LT(textLeft("align=\"right\" style=\"text-align:left\""), left + 5);
}

TEST(WebPage, RulesTakeTheirWidthSizeAndShade) {
    PageShot shot;
    const ImagePtr rule = shot.show(page("<hr width=\"50%\" size=\"8\" noshade=\"noshade\"/>"));
    // 50% of the 304-point body, in the middle: 84 to 236; eight points high, solid grey.
    int rows = 0;
    for (int y = 0; y < 60; ++y) rows += rule->rgbaAt(160, y).r < 200;
    EXPECT_NEAR(rows, 8, 1);
    int columns = 0;
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 60; ++y)
            if (rule->rgbaAt(x, y).r < 200) {
                ++columns;
                break;
            }
    EXPECT_NEAR(columns, 152, 2);

    // A colour makes the rule a bar of that colour.
    const ImagePtr red = shot.show(page("<hr color=\"red\" size=\"6\"/>"));
    rows = 0;
    for (int y = 0; y < 60; ++y) {
        const Image::Rgba p = red->rgbaAt(160, y);
        rows += p.r > 240 && p.g < 20 && p.b < 20;
    }
    EXPECT_NEAR(rows, 6, 1);
}

bool samePixels(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Each attribute draws the page as the style it stands for does, and not as the page without it.
TEST(WebPage, ListTypesAndFontFacesFromAttributes) {
    PageShot shot;
    struct Case {
        const char* attributed;
        const char* styled;
        const char* plain;
    };
    const Case cases[] = {
        {"<ol type=\"a\"><li>甲</li><li>乙</li></ol>", "<ol style=\"list-style-type:lower-alpha\"><li>甲</li><li>乙</li></ol>",
         "<ol><li>甲</li><li>乙</li></ol>"},
        {"<ol type=\"A\"><li>甲</li><li>乙</li></ol>", "<ol style=\"list-style-type:upper-alpha\"><li>甲</li><li>乙</li></ol>",
         "<ol><li>甲</li><li>乙</li></ol>"},
        {"<ol type=\"I\"><li>甲</li><li>乙</li></ol>", "<ol style=\"list-style-type:upper-roman\"><li>甲</li><li>乙</li></ol>",
         "<ol><li>甲</li><li>乙</li></ol>"},
        {"<ul type=\"square\"><li>甲</li></ul>", "<ul style=\"list-style-type:square\"><li>甲</li></ul>", "<ul><li>甲</li></ul>"},
        {"<p><font face=\"Courier New, monospace\">iiii WWWW</font></p>", "<p><span style=\"font-family:monospace\">iiii WWWW</span></p>",
         "<p>iiii WWWW</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributed);
        const ImagePtr attributed = shot.show(page(c.attributed));
        EXPECT_GT(inkIn(*attributed, {0, 0, 46, 120}).count, 10);   // a list's markers, left of its items
        EXPECT_TRUE(samePixels(*attributed, *shot.show(page(c.styled))));
        EXPECT_FALSE(samePixels(*attributed, *shot.show(page(c.plain))));
    }
}

TEST(WebPage, DashedAndDottedBordersAreBroken) {
    PageShot shot;
    // Dark runs along the middle of the top border, between the corners.
    const auto runs = [&](const char* style) {
        const std::string box = std::string("<div style=\"width:200px;height:40px;border:4px ") + style + " #000\"></div>";
        const ImagePtr shown = shot.show(page(box));
        int count = 0;
        bool dark = false;
        for (int x = 16; x < 200; ++x) {
            const bool now = isInk(shown->rgbaAt(x, 10));
            count += now && !dark;
            dark = now;
        }
        return count;
    };
    EXPECT_EQ(runs("solid"), 1);
    EXPECT_NEAR(runs("dashed"), 184 / 24, 1);   // 12 on, 12 off
    EXPECT_NEAR(runs("dotted"), 184 / 8, 1);    // 4 on, 4 off
}

TEST(WebPage, RaisedLoweredLargerSmallerAndMonospaceText) {
    PageShot shot;
    // The base character takes x 8..24; what follows it is the raised or lowered one.
    const Rect base{8, 0, 16, 80}, after{25, 0, 40, 80};
    const ImagePtr raised = shot.show(page("<p>字<sup>上</sup></p>"));
    EXPECT_LT(inkIn(*raised, after).bottom, inkIn(*raised, base).bottom - 4);
    const ImagePtr lowered = shot.show(page("<p>字<sub>下</sub></p>"));
    EXPECT_GT(inkIn(*lowered, after).top, inkIn(*lowered, base).top + 4);

    const auto inkWidth = [&](const std::string& body) {
        const Ink ink = inkIn(*shot.show(page(body)), kFirstLines);
        return ink.right - ink.left;
    };
    const int normal = inkWidth("<p>字字字字</p>");
    EXPECT_GT(inkWidth("<p><big>字字字字</big></p>"), normal + 8);
    EXPECT_LT(inkWidth("<p><small>字字字字</small></p>"), normal - 8);
    // 13 of 16 pixels, in a block and inline, and not smaller again for code in pre.
    EXPECT_NEAR(inkWidth("<pre>字字字字</pre>"), normal * 13 / 16, 3);
    EXPECT_NEAR(inkWidth("<p><code>字字字字</code></p>"), normal * 13 / 16, 3);
    EXPECT_NEAR(inkWidth("<pre><code>字字字字</code></pre>"), normal * 13 / 16, 3);
}

TEST(WebPage, AnImageThatCannotComeShowsItsAltText) {
    PageShot shot;
    shot.loader->add(kBook + "broken.png", "not a picture");
    for (const char* src : {"missing.png", "broken.png", "data:image/png;base64,AAAA"}) {
        SCOPED_TRACE(src);
        const std::string img = std::string("<p><img src=\"") + src + "\" alt=\"插图一\"/></p>";
        const Ink alt = inkIn(*shot.show(page(img)), kFirstLines);
        EXPECT_GT(alt.count, 50);
        EXPECT_NEAR(alt.right - alt.left, 48, 4);   // three characters of 16
    }
    // An image that comes shows itself, not the text.
    shot.loader->add(kBook + "white.png", pngOf(Color::whiteColor(), {40, 20}));
    EXPECT_EQ(inkIn(*shot.show(page("<p><img src=\"white.png\" alt=\"插图一\"/></p>")), kFirstLines).count, 0);
}

TEST(WebPage, ImagesFloatByTheirAlignAndKeepTheirEdgesWhenScaledUp) {
    PageShot shot;
    shot.loader->add(kBook + "red.png", pngOf(Color::redColor(), {60, 60}));
    const std::string text = testing::repeated("字", 40);
    // Floated left: the text starts at the top, beside the picture, not on its baseline.
    const ImagePtr left = shot.show(page("<p><img align=\"left\" src=\"red.png\"/>" + text + "</p>"));
    const Ink besideLeft = inkIn(*left, {0, 0, 320, 50});
    EXPECT_GT(besideLeft.count, 100);
    EXPECT_GE(besideLeft.left, 8 + 60);
    // Floated right: the picture at the right edge, the text from the left.
    const ImagePtr right = shot.show(page("<p><img align=\"right\" src=\"red.png\"/>" + text + "</p>"));
    EXPECT_EQ(right->rgbaAt(300, 40).g, 0);
    EXPECT_LT(inkIn(*right, {0, 0, 320, 50}).left, 30);

    // Two pixels shown at 200: red to its very edge, not faded into the page.
    shot.loader->add(kBook + "tiny.png", pngOf(Color::redColor(), {2, 2}));
    const ImagePtr scaled = shot.show(page("<img style=\"display:block\" src=\"tiny.png\" width=\"200\" height=\"200\"/>"));
    for (const Point p : {Point{9, 108}, Point{206, 108}, Point{108, 9}, Point{108, 206}}) {
        const Image::Rgba pixel = scaled->rgbaAt(int(p.x), int(p.y));
        EXPECT_TRUE(pixel.r > 250 && pixel.g < 5) << p.x << "," << p.y << ": " << pixel.g;
    }
}

TEST(WebPage, ABrokenImageWithAnEmptyAltTakesNoRoom) {
    PageShot shot;
    shot.show(page("<p>前</p><p>后</p>"));
    const double plain = shot.web->contentHeight();
    shot.show(page("<p>前</p><img src=\"missing.png\" width=\"200\" height=\"120\" alt=\"\"/><p>后</p>"));
    EXPECT_LT(shot.web->contentHeight(), plain + 30);
    // Without alt text it keeps its box, as browsers keep it.
    shot.show(page("<p>前</p><img src=\"missing.png\" width=\"200\" height=\"120\"/><p>后</p>"));
    EXPECT_GT(shot.web->contentHeight(), plain + 100);
}

TEST(WebPage, TheBodyBackgroundFillsTheView) {
    PageShot shot;
    const std::string cases[] = {
        "<html><body bgcolor=\"#00ff00\"><p>短</p></body></html>",
        "<html><body style=\"background-color:#00ff00\"><p>短</p></body></html>",
    };
    for (const std::string& html : cases) {
        SCOPED_TRACE(html);
        const ImagePtr shown = shot.show(html);
        for (const Point p : {Point{1, 1}, Point{160, 400}, Point{318, 566}}) {
            const Image::Rgba pixel = shown->rgbaAt(int(p.x), int(p.y));
            EXPECT_TRUE(pixel.r == 0 && pixel.g == 255 && pixel.b == 0) << p.x << "," << p.y;
        }
    }
    const ImagePtr plain = shot.show(page("<p>短</p>"));
    EXPECT_EQ(plain->rgbaAt(160, 400).g, 255);
    EXPECT_EQ(plain->rgbaAt(160, 400).r, 255);
}

TEST(WebPage, ImagesArrivingTogetherAreLaidOutOnceAtTheNextFrame) {
    PageShot shot;
    std::string images;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "img/" + std::to_string(i) + ".png";
        shot.loader->add(kBook + name, pngOf(Color::redColor(), {20, 20.0 + i}));
        images += "<img style=\"display:block\" src=\"" + name + "\"/>";
    }
    shot.web->loadHTMLString(page(images), foundation::Url::parse(kBook + "p.xhtml"));
    ASSERT_TRUE(foundation::testsupport::runInRealTime(shot.time.loop(), [&] { return !shot.web->isLoading(); }, testkit::seconds()));
    const double before = shot.web->contentHeight();
    shot.time.runUntilIdle();   // every image comes in this turn of the loop
    EXPECT_EQ(shot.web->contentHeight(), before);
    EXPECT_TRUE(shot.web->needsLayout());
    shot.web->layoutIfNeeded();   // the next frame: one layout for all of them
    EXPECT_FALSE(shot.web->needsLayout());
    testing::settle(*shot.web, shot.time.loop());
    EXPECT_NEAR(shot.web->contentHeight() - before, 30 * 20 + 29 * 30 / 2, 2);
}

// Widths of the widest run of red and of green on the first screen.
struct Widths {
    int red = 0, green = 0;
};
Widths redAndGreenWidths(const Image& shown) {
    Widths widest;
    for (int y = 0; y < shown.pixelHeight() && y < 300; ++y) {
        Widths row;
        for (int x = 0; x < shown.pixelWidth(); ++x) {
            const Image::Rgba p = shown.rgbaAt(x, y);
            row.red += p.r > 200 && p.g < 50 && p.b < 50;
            row.green += p.g > 100 && p.r < 50 && p.b < 50;
        }
        widest.red = std::max(widest.red, row.red), widest.green = std::max(widest.green, row.green);
    }
    return widest;
}

TEST(WebPage, FontSizesAndLineHeightsStayWithinWhatCanBeDrawn) {
    struct Case {
        const char* name;
        std::string body;
        double mostHeight;
        double leastHeight = 16;
    };
    // Each line at most 3,000 pixels high: a font of 1,000 and three times that. A length past a
    // million pixels is a million, a place past the reach of a reply stops there, and a negative
    // size is none: the page is laid out as it is, not plainly.
    const Case cases[] = {
        {"a font of two million pixels", "<p style=\"font-size:2097152px;margin:0\">x</p>", 3000},
        {"twice the size, 17 deep", nested("<div style=\"font-size:2em\">x", "</div>", 17), 18 * 3000},
        {"thrice the line and twice the size, 24 deep",
         nested("<div style=\"line-height:300%;font-size:200%\">x", "</div>", 24), 25 * 3000},
        {"a line of a billion pixels", "<p style=\"line-height:1000000000px\">x</p><p>y</p>", 4000},
        // Margins of an em, each as deep as its font is large.
        {"blocks twice the size with margins, 17 deep", nested("<div style=\"font-size:2em;margin:0 0 1em\">x", "</div>", 17),
         18 * (3000 + 1000)},
        {"a margin of two billion pixels", "<p style=\"margin-top:2000000000px\">x</p><p>y</p>", 1'000'100},
        {"borders of 2^28 pixels", "<div style=\"border:268435456px dashed red\">x</div>", 2'000'100, 2'000'000},
        {"border widths of 2^28 pixels", "<div style=\"border-width:268435456px;border-style:solid\">x</div>", 2'000'100,
         2'000'000},
        {"a line of int's most pixels", "<p style=\"line-height:2147483647px\">x</p><p>y</p>", 4000, 3000},
        {"a line past int", "<p style=\"line-height:99999999999999999999\">x</p><p>y</p>", 4000, 3000},
        {"a width and an indent of a hundred million percent",
         "<p style=\"width:100000000%;text-indent:100000000%\">x</p><p>y</p>", 200},
        {"margins of a thousand times their block, 3 deep", nested("<div style=\"margin-left:-100000%\">x", "</div>", 3), 200},
        // A negative line height is the font's own: three lines are three lines tall, not on top
        // of one another. A negative font size is none, and so is a line height that it is a
        // multiple of.
        {"three lines at a negative percentage of the font", "<p style=\"line-height:-1000000000%;margin:0\">x<br/>y<br/>z</p>",
         80, 3 * 16},
        {"a negative percentage of the font, its line twice that",
         "<p style=\"font-size:-1000000000%;line-height:2\">x</p><p>y</p>", 200},
    };
    PageShot shot;
    testing::PlainPagesLog plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain.lines.clear();
        shot.show(page(c.body));
        EXPECT_GT(shot.web->contentHeight(), c.leastHeight);
        EXPECT_LT(shot.web->contentHeight(), c.mostHeight);
        EXPECT_EQ(plain.lines, std::vector<std::string>{});
    }
    // Drawn, at a size Pango takes.
    EXPECT_GT(inkIn(*shot.show(page(cases[0].body)), {0, 0, 320, 568}).count, 1000);
}

TEST(WebPage, LinesAFractionOfAPixelApartAddUpToWhatThePageAsks) {
    struct Case {
        const char* rule;
        double pixels;   // between two lines
    };
    const Case cases[] = {
        {"line-height:1.6", 25.6},
        {"line-height:160%", 25.6},
        {"line-height:1.6em", 25.6},
        {"line-height:25.6px", 25.6},
        {"line-height:1.6;font-size:14px", 22.4},
        {"line-height:1.5", 24},
    };
    PageShot shot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Forty paragraphs of a line, some with words of another face inside.
        const std::string line = std::string("<p style=\"margin:0;") + c.rule + "\">";
        shot.show(page(repeated(line + "一行</p>" + line + "一<b>行</b><i>字</i></p>", 20)));
        EXPECT_NEAR(shot.web->contentHeight() - 16, 40 * c.pixels, 1);   // the body's margins aside
    }
}

TEST(WebPage, StructuralSelectorsStillMatchOnOrdinaryPages) {
    struct Case {
        const char* rule;
        const char* body;
        bool red;
    };
    const char* items = "<ul><li>一</li><li>二</li><li>三</li></ul>";
    const char* spans = "<p><span>甲</span><span>乙</span><span>丙</span></p>";
    const Case cases[] = {
        {"li:nth-child(2)", items, true},   // litehtml's own list items, scanned by their list
        {"li:nth-child(4)", items, false},
        {"li:last-child", items, true},
        {"span:nth-last-of-type(3)", spans, true},
        {"span:only-child", spans, false},
        {"span + span", spans, true},
        {"span ~ em", spans, false},
        {"li:first-child ~ li", items, true},
    };
    PageShot shot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const ImagePtr shown =
            shot.show(page(std::string("<style>") + c.rule + " { color: #ff0000 }</style>" + c.body));
        EXPECT_EQ(redAndGreenWidths(*shown).red > 0, c.red);
    }
}

TEST(WebPage, LineBreaksOnEmptyLinesKeepTheirLines) {
    PageShot shot;
    const auto height = [&](const std::string& body) {
        shot.show(page("<p style=\"margin:0\">" + body + "</p>"));
        return shot.web->contentHeight() - 16;   // the body's margins
    };
    const double line = height("a");
    EXPECT_NEAR(height("a<br>b"), 2 * line, 1);
    EXPECT_NEAR(height("a<br><br><br>b"), 4 * line, 2);   // two empty lines between
    EXPECT_NEAR(height(repeated("<br>", 150) + "b"), 151 * line, 4);
    // Paragraphs set apart by a blank line.
    EXPECT_NEAR(height("一段<br><br>二段<br><br>三段"), 5 * line, 2);
}

TEST(WebPage, ANulByteDoesNotEndThePage) {
    PageShot shot;
    const std::string paragraphs = "<p>前</p><p>中</p><p>后</p>";
    shot.show(page(paragraphs));
    const double whole = shot.web->contentHeight();
    shot.show(page(std::string("<p>前</p>\0<p>中</p>\0", 22) + "<p>后</p>"));
    EXPECT_EQ(shot.web->contentHeight(), whole);
}

// The rows of `image` that hold grey text and nothing black: the notices the web view gives the
// reader (a page's own text here is black).
int noticeRows(const Image& image) {
    int rows = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        int grey = 0;
        bool black = false;
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const Image::Rgba p = image.rgbaAt(x, y);
            black = black || (p.r < 80 && p.g < 80 && p.b < 80);
            grey += p.r >= 100 && p.r <= 200 && std::abs(p.r - p.g) < 8 && std::abs(p.g - p.b) < 8;
        }
        rows += grey > 5 && !black;
    }
    return rows;
}

TEST(WebPage, APageCutShortOrShownPlainlySaysSo) {
    PageShot shot;
    EXPECT_LT(noticeRows(*shot.show(page("<p>前</p><p>后</p>"))), 3);   // a text's edge at most
    // Past the bytes a page may hold (a comment here, the rest of which is never read), at its end.
    shot.show(page("<p>前</p><!--" + std::string(size_t(5) << 20, 'c') + "--><p>后</p>"));
    shot.web->scrollView().setContentOffset(shot.web->scrollView().maximumContentOffset());
    const ImagePtr end = testing::drawnSnapshot(*shot.web, *shot.web, shot.time.loop());
    EXPECT_GT(noticeRows(*end), 10);
    // Too costly to lay out as it is, before its plain lines.
    const testing::ScopedLayoutBudget shortTime({0.25, 0});
    const ImagePtr plain = shot.show(page(nested("<div style=\"display:table-row\">x", "</div>", 24)));
    EXPECT_GT(noticeRows(*plain), 10);
}

}  // namespace
}  // namespace ui
