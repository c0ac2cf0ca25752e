// The presentational attributes that old pages still style themselves with, which litehtml
// leaves out: a table's border and cellpadding, a cell's or row's align and bgcolor, hr's width,
// size, color and noshade, a list's type (not an item's: litehtml numbers the items in a class
// of its own), font's face (litehtml sets a property "font-face" that nothing reads), body's
// bgcolor and text, an image's align (left and right float it); and an image that cannot be
// shown gives way to its alt text (none, and no room, for an empty one).
// The attributes become style at the place a browser gives them: above the default style sheet,
// below the page's own rules. The elements of every tag are made here (PageElement.h).
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <string>


namespace ui::web {

// What the container tells an image element about its picture.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // True once the image at `src` failed to come or to decode (or cannot be fetched at all).
    virtual bool isBrokenImage(const char* src, const char* baseurl) const = 0;
};

// The element litehtml should make for `tag`: its own class for the tag, as a PageElement (a list
// item, whose class litehtml keeps to itself, is left to it: null). `images` outlives the document.
std::shared_ptr<litehtml::element> createPageElement(const char* tag, const std::shared_ptr<litehtml::document>& document,
                                                     const ImageSource& images);

// Before a layout: an image element made here takes the room its picture, as it now stands
// (come, broken or still on its way), calls for.
void settleImage(litehtml::element& image);

// The style that the element's presentational attributes stand for ("" when none); `table` is
// the table a cell or row belongs to, if any.
std::string presentationalStyle(const litehtml::element& element, const litehtml::element* table);

}  // namespace ui::web
