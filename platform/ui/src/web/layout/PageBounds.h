// The page as litehtml gets it: parsed once here (the HTML5 parser litehtml itself uses, which
// takes any bytes, NUL included) and written out again well-formed, within bounds that only a
// page made to hurt reaches: how deep it nests (litehtml lays boxes out by recursion), how much
// it holds, how much its parser may build. What litehtml then spends on the page is bounded by
// the layout process's deadline, not here (LayoutProcess.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui::web {

// The bounds on what a page holds are twice what the longest ordinary pages need: a contents
// page of 40,000 links takes 2.8 MB and 120,000 nodes, 3 MB of small tables 330,000 nodes.
struct PageBounds {
    size_t mostBytes = 4 * 1024 * 1024;   // of the page as it came; the rest is not read
    // What the first parse may build (see ParseBounds.h): elements, those the parser opens again
    // for every paragraph included; open elements; and formatting elements it keeps opening again.
    size_t mostParsedElements = 800'000;
    size_t mostParseDepth = 400;
    size_t mostOpenFormatting = 16;
    size_t mostDepth = 100;                  // elements inside one another; deeper ones lose their tags
    size_t mostNodes = 800'000;              // elements and texts; the page ends after them
    size_t mostTextBytes = 4 * 1024 * 1024;  // of text, style sheets aside; the page ends after it
    size_t mostStyleBytes = 512 * 1024;      // of style sheets, in the page's order; one past it is left out
    // Every element loses its tags: the page's text reads as plain lines (a line for each
    // paragraph, list item, heading, row ...). How a page too costly to lay out is shown.
    bool plain = false;
    // The page is known to lose some of what it holds later (a table too large to lay out loses
    // rows): it ends with kCutPageNotice.
    bool cutShort = false;
};

// What the reader is told, in a line of its own set apart from the page, where the page ends
// short of what it holds (after it), and when it is shown as plain lines (before it).
inline constexpr const char* kCutPageNotice = "本页过长，以下内容未显示。";
inline constexpr const char* kPlainPageNotice = "本页无法按原样排版，仅显示文字。";

// The page as well-formed HTML within `bounds`. Elements beyond the nesting bound keep their
// text (their tags go; text written without its element is always escaped, and a style sheet
// without its element is left out); what lies past the size bounds is left out, and the page
// ends with kCutPageNotice. Scripts and comments, which nothing reads, are left out too. Spans of
// table cells stop where a browser's do, and a line break that ends an empty line keeps the line,
// as in a browser. A plain page starts with kPlainPageNotice.
std::string boundedPage(std::string_view html, const PageBounds& bounds = {});

}  // namespace ui::web
