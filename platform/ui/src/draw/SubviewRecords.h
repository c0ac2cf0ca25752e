// What the compositor reads of each subview of a view with markers among them, kept densely beside
// the subviews: thousands of pins are as many heap objects, and reading each one's flags, image and
// layer at every composition cost a third of it in cache misses alone. A subview that changed
// (View::changed) is read again there and then, while it is in the cache (a frame that moves
// thousands of pins does not leave them to be read cold by the composition after), or, where its
// record is not found at once, by the next composition; so is one that came into the list. The
// list's own changes move the records with the subviews.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "draw/MarkerPlan.h"
#include "ui/Geometry.h"

namespace ui {

class Image;
class View;

// A subview as the compositor last read it.
struct SubviewRecord {
    const View* view = nullptr;   // the subview read, none before the first read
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
    // How a subview is read into its record.
    using Reader = void (*)(SubviewRecord& record, const View& subview);

    // The records of `view`'s subviews, read with `read`: made, all to be read, the first time they
    // are asked for.
    static SubviewRecords& of(View& view, Reader read);

    // The list of subviews changed: a record comes at `index`, goes from it, or two swap.
    void inserted(size_t index);
    void erased(size_t index);
    void moved(size_t from, size_t to);
    void swapped(size_t a, size_t b);
    // Something the compositor reads of `subview` changed.
    void outdated(const View& subview);

    // The records of `subviews` (the view's own list), each outdated one read again.
    const std::vector<SubviewRecord>& upToDate(const std::vector<std::shared_ptr<View>>& subviews);

    // The lowest place in the list where a record was read again, or came, went or moved, since
    // the changes were last forgotten: the records below it are as they were then.
    size_t lowestChange() const { return lowestChange_; }
    void forgetChanges() { lowestChange_ = SIZE_MAX; }
    // What the compositor keeps of the markers' plan between compositions.
    std::optional<KeptMarkerPlan>& keptPlan() { return keptPlan_; }

private:
    explicit SubviewRecords(Reader read) : read_(read) {}
    // Reads the subview into the record at `index`.
    void readAt(size_t index, const View& subview);
    // Marks the records of the subviews told outdated as unread, and forgets whom it was told of.
    void markOutdatedUnread(const std::vector<std::shared_ptr<View>>& subviews);

    Reader read_;
    std::vector<SubviewRecord> records_;   // one per subview, in their order
    // The subviews that changed since the records were last brought up to date; past as many as
    // there are records, every record is read again instead.
    std::vector<const View*> outdated_;
    bool allOutdated_ = false;
    void changedAt(size_t index) { lowestChange_ = std::min(lowestChange_, index); }

    size_t lowestChange_ = 0;
    std::optional<KeptMarkerPlan> keptPlan_;
};

}  // namespace ui
