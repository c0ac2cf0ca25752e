#include "draw/SubviewRecords.h"

#include <algorithm>
#include <unordered_set>

#include "ui/View.h"

namespace ui {

SubviewRecords& SubviewRecords::of(View& view) {
    if (!view.subviewRecords_) {
        view.subviewRecords_ = std::make_unique<SubviewRecords>();
        view.subviewRecords_->records_.resize(view.subviews().size());
    }
    return *view.subviewRecords_;
}

void SubviewRecords::inserted(size_t index) {
    records_.insert(records_.begin() + ptrdiff_t(std::min(index, records_.size())), SubviewRecord{});
}

void SubviewRecords::erased(size_t index) {
    if (index < records_.size()) records_.erase(records_.begin() + ptrdiff_t(index));
}

void SubviewRecords::moved(size_t from, size_t to) {
    if (from >= records_.size()) return;
    const SubviewRecord record = records_[from];
    records_.erase(records_.begin() + ptrdiff_t(from));
    records_.insert(records_.begin() + ptrdiff_t(std::min(to, records_.size())), record);
}

void SubviewRecords::swapped(size_t a, size_t b) {
    if (a < records_.size() && b < records_.size()) std::swap(records_[a], records_[b]);
}

void SubviewRecords::outdated(const View& subview) {
    // A view placed or animated is told of several times over in a row.
    if (allOutdated_ || (!outdated_.empty() && outdated_.back() == &subview)) return;
    if (outdated_.size() >= records_.size()) {
        allOutdated_ = true;
        outdated_ = {};
        return;
    }
    outdated_.push_back(&subview);
}

void SubviewRecords::markOutdatedUnread(const std::vector<std::shared_ptr<View>>& subviews) {
    if (allOutdated_) {
        for (SubviewRecord& record : records_) record.read = false;
    } else if (!outdated_.empty()) {
        // Found by address among the subviews' pointers, not by a walk through the views.
        const std::unordered_set<const View*> changed(outdated_.begin(), outdated_.end());
        for (size_t i = 0; i < records_.size(); ++i)
            if (changed.count(subviews[i].get())) records_[i].read = false;
    }
    allOutdated_ = false;
    outdated_.clear();
}

}  // namespace ui
