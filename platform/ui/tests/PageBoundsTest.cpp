// Pages cut down to what litehtml can lay out quickly: nesting, size, NUL
// bytes; and everything else passed on as it was meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "WebTestSupport.h"
#include "web/PageBounds.h"
#include "web/StyleSheetCost.h"

namespace ui::web {
namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The deepest nesting of the tags in well-formed output.
size_t deepest(const std::string& html, const std::string& tag) {
    size_t depth = 0, most = 0;
    for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
        if (html.compare(at + 1, tag.size(), tag) == 0) most = std::max(most, ++depth);
        else if (html.compare(at + 1, tag.size() + 1, "/" + tag) == 0) --depth;
    }
    return most;
}

using testing::repeated;

TEST(PageBounds, DeepNestingLosesItsTagsButNotItsText) {
    const PageBounds bounds;
    const std::string nested = repeated("<div>", 10000) + "最深处" + repeated("</div>", 10000) + "<p>后文</p>";
    const std::string out = boundedPage(nested, bounds);
    EXPECT_LE(deepest(out, "div"), bounds.mostDepth);
    EXPECT_NE(out.find("最深处"), std::string::npos);
    EXPECT_NE(out.find("<p>后文</p>"), std::string::npos);
}

TEST(PageBounds, ALargePageEndsAtItsBoundsWellFormed) {
    PageBounds bounds;
    bounds.mostNodes = 100;
    const std::string many = boundedPage(repeated("<p>段落</p>", 1000), bounds);
    EXPECT_LE(count(many, "<p>"), 100u);
    EXPECT_EQ(count(many, "<p>"), count(many, "</p>"));
    EXPECT_TRUE(many.ends_with("</body></html>"));

    bounds = {};
    bounds.mostTextBytes = 10;   // a character is cut whole or not at all
    const std::string text = boundedPage("<p>一二三四五六七八九十</p>", bounds);
    EXPECT_NE(text.find("<p>一二三</p>"), std::string::npos);

    bounds = {};
    bounds.mostBytes = 16;   // the rest is not even read
    EXPECT_EQ(boundedPage("<p>一二三</p><p>" + std::string(100, 'x') + "</p>", bounds).find('x'), std::string::npos);
}

TEST(PageBounds, KeepsWhatThePageMeant) {
    struct Case {
        std::string html;
        std::string kept;
    };
    const Case cases[] = {
        {std::string("<p>前</p>\0<p>后</p>", 22), "<p>前</p><p>后</p>"},
        {"<p title='a \"b\" &amp; c'>x &lt; y &amp; z</p>", "<p title=\"a &quot;b&quot; &amp; c\">x &lt; y &amp; z</p>"},
        {"<style>p > b { color: red }</style>", "<style>p > b { color: red }</style>"},
        {"<pre>\n\nindented</pre>", "<pre>\n\nindented</pre>"},
        {"<p>a&nbsp;b</p>", "<p>a&nbsp;b</p>"},
        {"<table border=1><tr><td>c</td></tr></table>", "<table border=\"1\"><tbody><tr><td>c</td></tr></tbody></table>"},
        {"<p>a<br/>b<img src=\"x.png\" alt=\"图\"></p>", "<p>a<br>b<img src=\"x.png\" alt=\"图\"></p>"},
        {"<p>x<script>document.write('y')</script><!-- note -->z</p>", "<p>xz</p>"},
        {"<!DOCTYPE html><p>s</p>", "<!DOCTYPE html><html><head></head><body><p>s</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const std::string out = boundedPage(c.html);
        EXPECT_NE(out.find(c.kept), std::string::npos) << out;
    }
}

TEST(PageBounds, NothingWrittenBackEndsThePageOrComesAlive) {
    // A NUL inside an unknown tag's name.
    const std::string nul = boundedPage(std::string("<p>前</p><x\0y>中</x\0y><p>后</p>", 30));
    EXPECT_EQ(nul.find('\0'), std::string::npos);
    EXPECT_NE(nul.find("<p>后</p>"), std::string::npos) << nul;

    // Raw text whose element lies past the depth bound: its markup stays text.
    PageBounds bounds;
    bounds.mostDepth = 2;
    for (const char* element : {"xmp", "plaintext", "iframe", "noembed", "noframes"}) {
        SCOPED_TRACE(element);
        const std::string inner = "<img src=\"http://evil.test/x.png\"><a href=\"http://evil.test/\">链接</a>";
        const std::string out = boundedPage(std::string("<div><div><") + element + ">" + inner, bounds);
        EXPECT_EQ(out.find("<img"), std::string::npos) << out;
        EXPECT_EQ(out.find("<a "), std::string::npos) << out;
        EXPECT_NE(out.find("&lt;img"), std::string::npos) << out;
    }
    // A style sheet there is never shown, as text or as style.
    const std::string style = boundedPage("<div><div><style>p { color: red }</style>正文</div></div>", bounds);
    EXPECT_EQ(style.find("color"), std::string::npos) << style;
    EXPECT_NE(style.find("正文"), std::string::npos);
}

TEST(PageBounds, PastItsElementsThePageReadsAsPlainLines) {
    PageBounds bounds;
    bounds.mostElements = 6;   // html, head, body, the first two paragraphs and the list
    const std::string out = boundedPage(
        "<html><head></head><body><p>一</p><p>二</p><ul><li>三\n   行</li><li>四 <b>粗</b>  <i>斜</i></li></ul>"
        "<style>p { color: red }</style><h2>五</h2><table><tr><td>甲</td><td>乙</td></tr></table><p>六</p></body></html>",
        bounds);
    EXPECT_EQ(count(out, "<p>"), 2u) << out;
    EXPECT_EQ(count(out, "<li>"), 0u) << out;
    EXPECT_EQ(out.find("color"), std::string::npos) << out;   // a style sheet there is never shown
    // One block of text for each element still open, its line breaks kept; white space collapsed,
    // a line for each paragraph, item, heading and row, cells apart.
    EXPECT_NE(out.find("<ul><div style=\"white-space:pre-wrap\">三 行\n四 粗 斜\n</div></ul>"), std::string::npos) << out;
    EXPECT_NE(out.find("</ul><div style=\"white-space:pre-wrap\">五\n甲 乙 \n六\n</div></body>"), std::string::npos) << out;

    bounds = {};
    bounds.mostNestedElements = 20;   // html 1, head and body 2 each, then the divs at 3, 4 and 5
    const std::string deep = boundedPage("<div><div><div><div><p>深</p></div></div></div></div><p>后</p>", bounds);
    EXPECT_TRUE(deep.ends_with("<div><div><div><div style=\"white-space:pre-wrap\">深\n</div></div></div></div>"
                               "<div style=\"white-space:pre-wrap\">后\n</div></body></html>"))
        << deep;
}

TEST(PageBounds, StyleSheetsHaveBoundsOfTheirOwnAndNeverEndThePage) {
    std::string paragraphs;
    for (int i = 0; i < 300; ++i) paragraphs += "<p class=\"c\">第" + std::to_string(i) + "段</p>";
    const auto pageWith = [&](const std::string& sheets) {
        return boundedPage("<html><head>" + sheets + "</head><body>" + paragraphs + "</body></html>");
    };
    // An embedded font of 450 KB: read, and the chapter's rules beside it kept.
    const std::string font = "<style>@font-face { font-family: f; src: url(data:font/woff2;base64," +
                             std::string(450 * 1024, 'A') + ") } p.c { color: #333 }</style>";
    const std::string withFont = pageWith(font);
    EXPECT_NE(withFont.find("p.c { color: #333 }"), std::string::npos);
    EXPECT_NE(withFont.find("第299段"), std::string::npos);

    // 10,000 rules cost too much on a chapter: that sheet goes, the next small one stays.
    std::string rules = "<style>";
    for (int i = 0; i < 10000; ++i) rules += ".r" + std::to_string(i) + " { margin: 1px }";
    const std::string withRules = pageWith(rules + "</style><style>p.c { color: #333 }</style>");
    EXPECT_EQ(withRules.find(".r9999"), std::string::npos);
    EXPECT_NE(withRules.find("p.c { color: #333 }"), std::string::npos);
    EXPECT_NE(withRules.find("第299段"), std::string::npos);

    // Past the bytes sheets may take: left out whole.
    PageBounds bounds;
    bounds.mostStyleBytes = 100;
    const std::string small = boundedPage("<style>p { color: red }" + std::string(200, ' ') + "</style><p>正文</p>", bounds);
    EXPECT_EQ(small.find("color"), std::string::npos);
    EXPECT_NE(small.find("<p>正文</p>"), std::string::npos);
}

TEST(PageBounds, CountsTheSelectorsOfAStyleSheet) {
    struct Case {
        const char* css;
        size_t selectors;
    };
    const Case cases[] = {
        {"p { color: red } h1, h2 > b { font: 12px a, b }", 3},
        {"a:not(.x, .y), b { }", 2},
        {"@media screen { p, q { } } @font-face { src: url(a,b) } r { }", 3},
        {"/* a, b { } */ p[title='{,}'] { content: \"}\" } q { }", 2},
        {"@import url(x.css); p { }", 1},
        {"@keyframes k { from { } to { } } p { }", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(selectorCount(c.css), c.selectors);
    }
}

}  // namespace
}  // namespace ui::web
