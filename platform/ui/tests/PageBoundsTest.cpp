// Pages written out again for litehtml: cut down where only a page made to hurt reaches (nesting,
// size), table spans stopped where a browser stops them, empty lines kept, a page shown plainly as
// plain lines; and everything else passed on as it was meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "WebTestSupport.h"
#include "web/layout/PageBounds.h"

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

TEST(PageBounds, APageCutAtItsBoundsEndsWellFormedAndSaysSo) {
    const auto with = [](auto change) {
        PageBounds bounds;
        change(bounds);
        return bounds;
    };
    struct Case {
        const char* name;
        PageBounds bounds;
        std::string html;
        const char* kept;
        const char* lost;
    };
    const Case cases[] = {
        {"past its nodes", with([](PageBounds& b) { b.mostNodes = 100; }), repeated("<p>段落</p>", 1000) + "<p>末</p>",
         "<p>段落</p>", "末"},
        {"past its text, cut at a character", with([](PageBounds& b) { b.mostTextBytes = 10; }),
         "<p>一二三四五六七八九十</p><p>末</p>", "<p>一二三</p>", "四"},
        {"past its bytes, the rest not even read", with([](PageBounds& b) { b.mostBytes = 16; }),
         "<p>一二三</p><p>" + std::string(100, 'x') + "</p>", "一二三", "xxx"},
        {"past what its parser may build", with([](PageBounds& b) { b.mostParsedElements = 100; }),
         repeated("<p>段落</p>", 1000) + "<p>末</p>", "<p>段落</p>", "末"},
    };
    const std::string notice = kCutPageNotice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = boundedPage(c.html, c.bounds);
        EXPECT_NE(out.find(c.kept), std::string::npos) << out;
        EXPECT_EQ(out.find(c.lost), std::string::npos) << out;
        EXPECT_EQ(count(out, "<p>"), count(out, "</p>"));
        // Told at the end of the page, inside it.
        EXPECT_EQ(count(out, notice), 1u);
        EXPECT_TRUE(out.ends_with(notice + "</div></body></html>")) << out.substr(out.size() - std::min<size_t>(out.size(), 200));
        // Whole within the bounds every page has, and nothing said.
        const std::string whole = boundedPage(c.html);
        EXPECT_NE(whole.find(c.lost), std::string::npos);
        EXPECT_EQ(whole.find(notice), std::string::npos);
    }
}

TEST(PageBounds, AContentsPageOfFortyThousandLinksIsKeptWhole) {
    std::string links;
    for (int i = 1; i <= 40'000; ++i)
        links += "<li><a href=\"chapter-" + std::to_string(i) + ".xhtml\">第" + std::to_string(i) + "章 学而时习之，不亦说乎</a></li>\n";
    const std::string page = testing::page("<h1>目录</h1><ul>" + links + "</ul>");
    ASSERT_GT(page.size(), size_t(2'800'000));
    const std::string out = boundedPage(page);
    EXPECT_EQ(count(out, "<a href="), 40'000u);
    EXPECT_NE(out.find("第40000章"), std::string::npos);
    EXPECT_EQ(out.find(kCutPageNotice), std::string::npos);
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

TEST(PageBounds, APlainPageReadsAsPlainLines) {
    PageBounds bounds;
    bounds.plain = true;
    const std::string out = boundedPage(
        "<html><head><title>题</title></head><body><p>一</p><ul><li>三\n   行</li><li>四 <b>粗</b>  <i>斜</i></li></ul>"
        "<style>p { color: red }</style><h2>五</h2><table><tr><td>甲</td><td>乙</td></tr></table><p>六</p></body></html>",
        bounds);
    EXPECT_EQ(out.find("red"), std::string::npos) << out;   // a style sheet (or a title) is never shown
    EXPECT_EQ(out.find("题"), std::string::npos) << out;
    // The reader is told first that the page is plain.
    EXPECT_LT(out.find(kPlainPageNotice), out.find("一"));
    // One block of text, its line breaks kept; white space collapsed, a line for each paragraph,
    // item, heading and row, cells apart.
    EXPECT_TRUE(out.ends_with("<div style=\"white-space:pre-wrap\">一\n三 行\n四 粗 斜\n五\n甲 乙 \n六\n</div>")) << out;
}

TEST(PageBounds, CellSpansStopWhereABrowserStopsThem) {
    struct Case {
        const char* cell;
        const char* written;
    };
    const Case cases[] = {
        {"<td colspan=\"10000\">", "<td colspan=\"1000\">"},
        {"<th colspan=\" 1001x\">", "<th colspan=\"1000\">"},
        {"<td colspan=\"3\">", "<td colspan=\"3\">"},
        {"<td rowspan=\"99999999999999999999\">", "<td rowspan=\"65534\">"},
        {"<td rowspan=\"2\" title=\"99999\">", "<td rowspan=\"2\" title=\"99999\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string out = boundedPage(std::string("<table><tr>") + c.cell + "格</td></tr></table>");
        EXPECT_NE(out.find(c.written), std::string::npos) << out;
    }
}

TEST(PageBounds, ABreakThatEndsAnEmptyLineKeepsTheLine) {
    const std::string zero = "\u200B";
    struct Case {
        const char* body;
        const char* written;   // the body as written, "~" for the character of no width
    };
    const Case cases[] = {
        {"a<br><br><br>b", "a<br>~<br>~<br>b"},
        {"<p>一</p><br><p>二</p>", "<p>一</p>~<br><p>二</p>"},
        {"<div><br>文</div>", "<div>~<br>文</div>"},
        {"文<br>\n<br>", "文<br>\n~<br>"},
        {"<img src=\"x.png\"><br><span></span><br>", "<img src=\"x.png\"><br><span></span>~<br>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string want = c.written;
        for (size_t at; (at = want.find('~')) != std::string::npos;) want.replace(at, 1, zero);
        EXPECT_NE(boundedPage(std::string("<body>") + c.body + "</body>").find("<body>" + want + "</body>"), std::string::npos)
            << boundedPage(std::string("<body>") + c.body + "</body>");
    }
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

    // 10,000 rules: a large sheet, kept whole (what it costs to apply is the layout's to bound).
    std::string rules = "<style>";
    for (int i = 0; i < 10000; ++i) rules += ".r" + std::to_string(i) + " { margin: 1px }";
    const std::string withRules = pageWith(rules + "</style><style>p.c { color: #333 }</style>");
    EXPECT_NE(withRules.find(".r9999"), std::string::npos);
    EXPECT_NE(withRules.find("p.c { color: #333 }"), std::string::npos);
    EXPECT_NE(withRules.find("第299段"), std::string::npos);

    // Past the bytes sheets may take: left out whole.
    PageBounds bounds;
    bounds.mostStyleBytes = 100;
    const std::string small = boundedPage("<style>p { color: red }" + std::string(200, ' ') + "</style><p>正文</p>", bounds);
    EXPECT_EQ(small.find("color"), std::string::npos);
    EXPECT_NE(small.find("<p>正文</p>"), std::string::npos);
}

}  // namespace
}  // namespace ui::web
