// Markup cut down before the parser builds it: pages that would make the parser build far more
// than they hold, or nest without end, and ordinary pages that pass as they came.
#include <gtest/gtest.h>

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "web/layout/ParseBounds.h"

namespace ui::web {
namespace {

struct ParsedShape {
    size_t elements = 0;
    size_t depth = 0;
};

// What the parser builds from `html`: its elements and their deepest nesting.
ParsedShape parsedShape(const std::string& html) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, html.data(), html.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    ParsedShape shape;
    std::vector<std::pair<const GumboNode*, size_t>> stack{{output->root, 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        ++shape.elements;
        shape.depth = std::max(shape.depth, depth);
        for (unsigned i = 0; i < node->v.element.children.length; ++i)
            stack.push_back({static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1});
    }
    return shape;
}

TEST(ParseBounds, PagesThatMakeTheParserBuildWithoutEndAreCutDown) {
    const PageBounds bounds;
    struct Case {
        const char* what;
        std::string html;
        const char* kept;   // text that must survive
    };
    std::string reopened;   // 49 KB: every paragraph leaves a formatting element of its own open
    for (int i = 0; i < 2000; ++i) reopened += "<p><b class=\"c" + std::to_string(i) + "\">段" + std::to_string(i) + "</p>";
    const Case cases[] = {
        {"formatting opened again for every paragraph", reopened, "段1999"},
        {"nesting without end", testing::repeated("<div>", 40000) + "最深处" + testing::repeated("</div>", 40000) + "<p>后文</p>", "后文"},
        {"anchors inside anchors", testing::repeated("<a href=\"x\"><span>链", 20000), "链"},
        {"cells left open", "<table>" + testing::repeated("<tr><td><i class=\"x\"><div>格", 20000), "格"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bounded = withinParseBounds(c.html, bounds).markup;
        const ParsedShape shape = parsedShape(bounded);
        EXPECT_LE(shape.elements, bounds.mostParsedElements + 10);   // html, head, body and the like
        EXPECT_LE(shape.depth, bounds.mostParseDepth + bounds.mostOpenFormatting + 10);
        EXPECT_NE(bounded.find(c.kept), std::string::npos);
    }
    // Up to the bound the page is as it came.
    const size_t sixteen = reopened.find("段15</p>");
    EXPECT_TRUE(withinParseBounds(reopened, bounds).markup.starts_with(reopened.substr(0, sixteen)));
}

TEST(ParseBounds, OrdinaryPagesPassAsTheyCame) {
    std::string page = "<!DOCTYPE html><html><head><title>a < b</title><style>p > b { color: red }</style>"
                       "<script>if (a < b) document.write('<b><i><u>')</script></head><body>";
    for (int i = 0; i < 3000; ++i) page += "<p>段落 <b>粗</b> <i>斜</i>";   // paragraphs never closed
    page += "<ul>" + testing::repeated("<li>项 <a href=\"x\">链</a>", 500) + "</ul>";
    page += "<table>" + testing::repeated("<tr><td>格<td>格", 500) + "</table>";
    page += testing::repeated("<font color=\"red\">红", 200);   // alike, left open: the parser keeps three
    page += "<!-- <div><div><div> --><p title=\"a > b\">尾</p><textarea><b><b></textarea></body></html>";
    const BoundedMarkup bounded = withinParseBounds(page, PageBounds{});
    const std::string& passed = bounded.markup;
    EXPECT_FALSE(bounded.cut);
    const auto differ = std::mismatch(passed.begin(), passed.end(), page.begin(), page.end());
    EXPECT_TRUE(passed == page) << "differs at " << differ.first - passed.begin() << ": "
                                << std::string(differ.first, passed.end()).substr(0, 80);
}

}  // namespace
}  // namespace ui::web
