// What the compositor reads of each subview of a view with markers among them, kept densely beside
// the subviews: thousands of pins are as many heap objects, and reading each one's flags, image and
// layer at every composition cost a third of it in cache misses alone. A subview's record is read
// again only after it changed (View::changed) or came into the list; the list's own changes move
// the records with the subviews.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

class Image;
class View;

// A subview as the compositor last read it.
struct SubviewRecord {
    // Its image, when it is a marker at rest: shown, not animating, drawing nothing but the image.
    const Image* marker = nullptr;
    // Its layer's geometry, as read (the model: nothing animates it).
    Point position;
    Rect bounds;
    AffineTransform transform;
    bool read = false;        // false: to be read again before it is used
    bool hidden = false;      // it draws nothing
    bool animating = false;   // what it shows depends on the time: its layer is read at every composition
};

// Main thread only, as views are. Lives in its view (View::subviewRecords_), made by the compositor.
class SubviewRecords {
public:
    // The records of `view`'s subviews: made, all to be read, the first time they are asked for.
    static SubviewRecords& of(View& view);

    // The list of subviews changed: a record comes at `index`, goes from it, or two swap.
    void inserted(size_t index);
    void erased(size_t index);
    void moved(size_t from, size_t to);
    void swapped(size_t a, size_t b);
    // Something the compositor reads of `subview` changed.
    void outdated(const View& subview);

    // The records of `subviews` (the view's own list), each outdated one read again by `read`.
    template <class Read>
    std::vector<SubviewRecord>& upToDate(const std::vector<std::shared_ptr<View>>& subviews, Read&& read) {
        assert(records_.size() == subviews.size() && "a change of the subviews' list the records missed");
        markOutdatedUnread(subviews);
        for (size_t i = 0; i < records_.size(); ++i)
            if (!records_[i].read) read(records_[i], *subviews[i]);
        return records_;
    }

private:
    // Marks the records of the subviews told outdated as unread, and forgets whom it was told of.
    void markOutdatedUnread(const std::vector<std::shared_ptr<View>>& subviews);

    std::vector<SubviewRecord> records_;   // one per subview, in their order
    // The subviews that changed since the records were last brought up to date; past as many as
    // there are records, every record is read again instead.
    std::vector<const View*> outdated_;
    bool allOutdated_ = false;
};

}  // namespace ui
