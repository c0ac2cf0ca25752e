// The panel the footprint map lays over itself for a list: a red header with its title and a table
// whose rows the opener supplies (a person's text résumé, or the resources of one place).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/View.h"

namespace footprint {

class MapSourceListView : public ui::View {
public:
    static constexpr int32_t kWordResumeList = 1;
    static constexpr int32_t kPlaceResourceList = 2;

    // `delegate` is the table's delegate and data source (held weakly by the table).
    template <class Delegate>
    MapSourceListView(const ui::Rect& frame, const std::shared_ptr<Delegate>& delegate, int32_t type,
                      const std::string& title)
        : MapSourceListView(frame, type, title) {
        sourceTab_->setDelegate(delegate);
        sourceTab_->setDataSource(delegate);
    }

    int32_t type() const { return type_; }
    ui::TableView& sourceTab() { return *sourceTab_; }
    const ui::Label& titleLabel() const { return *title_; }

private:
    MapSourceListView(const ui::Rect& frame, int32_t type, const std::string& title);

    int32_t type_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::TableView> sourceTab_;
};

}  // namespace footprint
