// One resource of a list as a row: an optional thumbnail, a two-line title, grey detail lines
// chosen by the layout type, the related-resources badge and, at the right end, the praise icon
// and count (or, in the news layout, the related-people icon).
#pragma once

#include <foundation/Value.h>

#include <string>

#include "ui/TableViewCell.h"

namespace screens::list {

// Reused by the list's table; main thread only.
class ListCell : public ui::TableViewCell {
public:
    // Every drawing of the row; refilling a cell removes every content view tagged 1 or more.
    static constexpr int kDrawingTag = 10;
    static constexpr int kPeopleIconTag = 1001;
    // Layout types: 10 news (summary, people icon); 9 and 11 duration and date; 3 duration and
    // lecturer; 0, 5, 6 and 7 author and date; any other the title alone.
    static constexpr int kNewsLayout = 10;

    explicit ListCell(std::string reuseIdentifier);

    // Clears the row and draws `record` in layout `type`; `rowIndex` picks the badge picture.
    // A type-3 record without an author gets "资源中心" written into it.
    void renderContent(foundation::Value& record, int type, int rowIndex);
};

}  // namespace screens::list
