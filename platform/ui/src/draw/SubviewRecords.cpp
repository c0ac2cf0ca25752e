#include "draw/SubviewRecords.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "ui/View.h"

namespace ui {

SubviewRecords& SubviewRecords::of(View& view, Reader read) {
    if (!view.subviewRecords_) {
        view.subviewRecords_.reset(new SubviewRecords(read));
        view.subviewRecords_->records_.resize(view.subviews().size());
    }
    return *view.subviewRecords_;
}

void SubviewRecords::readAt(size_t index, const View& subview) {
    changedAt(index);
    SubviewRecord& record = records_[index];
    read_(record, subview);
    record.view = &subview;
    subview.recordIndex_ = index;
}

const std::vector<SubviewRecord>& SubviewRecords::upToDate(const std::vector<std::shared_ptr<View>>& subviews) {
    // A change of the list the records missed is a fault the tests' assert shows; elsewhere every
    // record is read afresh rather than read past the end of either list.
    assert(records_.size() == subviews.size() && "a change of the subviews' list the records missed");
    if (records_.size() != subviews.size()) records_.assign(subviews.size(), SubviewRecord{});
    markOutdatedUnread(subviews);
    for (size_t i = 0; i < records_.size(); ++i)
        if (!records_[i].read) readAt(i, *subviews[i]);
    return records_;
}

void SubviewRecords::inserted(size_t index) {
    changedAt(index);
    records_.insert(records_.begin() + ptrdiff_t(std::min(index, records_.size())), SubviewRecord{});
}

void SubviewRecords::erased(size_t index) {
    changedAt(index);
    if (index < records_.size()) records_.erase(records_.begin() + ptrdiff_t(index));
}

void SubviewRecords::moved(size_t from, size_t to) {
    changedAt(std::min(from, to));
    if (from >= records_.size()) return;
    const SubviewRecord record = records_[from];
    records_.erase(records_.begin() + ptrdiff_t(from));
    records_.insert(records_.begin() + ptrdiff_t(std::min(to, records_.size())), record);
}

void SubviewRecords::swapped(size_t a, size_t b) {
    changedAt(std::min(a, b));
    if (a < records_.size() && b < records_.size()) std::swap(records_[a], records_[b]);
}

void SubviewRecords::outdated(const View& subview) {
    if (allOutdated_) return;
    // Where the view was when last read, unless the list changed before it since.
    const size_t at = subview.recordIndex_;
    if (at < records_.size() && records_[at].view == &subview && records_[at].read) {
        readAt(at, subview);
        return;
    }
    // A view placed or animated is told of several times over in a row.
    if (!outdated_.empty() && outdated_.back() == &subview) return;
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
