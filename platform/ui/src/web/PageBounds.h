// What a page may cost before litehtml sees it. litehtml's styling and layout grow faster than
// the page with nesting (a nested table lays its cells out again for each table around it) and
// its memory with every word, so a hostile page could hold the main thread for minutes. The page
// is parsed once here (the HTML5 parser litehtml itself uses, which takes any bytes, NUL
// included) and written out again within bounds for litehtml to parse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui::web {

struct PageBounds {
    size_t mostBytes = 2 * 1024 * 1024;   // of the page as it came; the rest is not read
    // What the first parse may build (see ParseBounds.h): elements, those the parser opens again
    // for every paragraph included; open elements; and formatting elements it keeps opening again.
    size_t mostParsedElements = 40000;
    size_t mostParseDepth = 400;
    size_t mostOpenFormatting = 16;
    size_t mostDepth = 100;               // elements inside one another; deeper ones lose their tags
    // Elements, each of which costs litehtml some microseconds to make and style, and again for
    // every element around it (where it looks inherited style up); a table part given by style
    // brings a table and a row of its own around it. Past either bound elements lose their tags,
    // and the rest of the page's text reads as plain lines (a line for each paragraph, list item,
    // heading, row ...).
    size_t mostElements = 1200;
    size_t mostNestedElements = 12'000;   // each counted as many times as it lies deep
    size_t mostNodes = 30000;             // elements and texts; the page ends after them
    size_t mostTextBytes = 400 * 1024;    // of text, style sheets aside; the page ends after it
    // Style sheets cost litehtml their parse and, for every element, a try of every selector:
    // sheets past these bounds are left out whole, in the page's order; the page goes on.
    size_t mostStyleBytes = 512 * 1024;
    size_t mostSelectorTries = 2'000'000;   // selectors of the sheets kept, times the page's elements
};

// The page as well-formed HTML within `bounds`. Elements beyond the nesting bounds keep their
// text (their tags go; text written without its element is always escaped, and a style sheet
// without its element is left out); what lies past the size bounds is left out. Scripts and
// comments, which nothing reads, are left out too.
std::string boundedPage(std::string_view html, const PageBounds& bounds = {});

}  // namespace ui::web
