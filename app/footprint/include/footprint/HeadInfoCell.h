// The content of a place's callout bubble: the head picture, the title and the type line, then
// what the screen adds for the place: the resource count, the date and "相关资源".
#pragma once

#include <foundation/Value.h>

#include <functional>
#include <memory>
#include <string>

#include <shell/AsyncImageView.h>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace footprint {

// The pad idiom lays the screen out larger; a device that cannot tell counts as a phone.
bool isPadIdiom();

// Bubble sizes from the screen width W: width B = 0.625 W, height Hb = B x 68 / 200, content
// height H = 0.9 Hb; `pad` for the pad idiom (a device that cannot tell counts as a phone).
struct BubbleMetrics {
    double width = 0;
    double height = 0;
    double contentHeight = 0;
    bool pad = false;
    static BubbleMetrics forMainScreen();
};

class HeadInfoCell : public ui::View {
public:
    static constexpr int kCountButtonTag = 453566;
    static constexpr int kDateLabelTag = 453567;

    explicit HeadInfoCell(const ui::Rect& frame);

    // Fills the cell for a callout record (see calloutRecord): the picture loads in the
    // background, a type it does not name keeps the type line as it was, the count button shows
    // for two resources or more.
    void showCallout(const foundation::Value& record, size_t resourceCount, std::function<void()> showSourceList,
                     std::function<void()> showRelated);

    shell::AsyncImageView& headImg() { return *headImg_; }
    ui::Label& title() { return *title_; }
    ui::Label& typeLab() { return *typeLab_; }
    ui::Button* relatedBtn() const { return relatedBtn_.get(); }
    const std::string& titleStr() const { return titleStr_; }
    const std::string& typeStr() const { return typeStr_; }
    const std::string& resourceUrl() const { return resourceUrl_; }
    const std::string& polaceStr() const { return polaceStr_; }
    const std::string& dateStr() const { return dateStr_; }
    const std::string& couseId() const { return couseId_; }

private:
    BubbleMetrics metrics_;
    std::shared_ptr<shell::AsyncImageView> headImg_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> typeLab_;
    std::shared_ptr<ui::Button> commentBtn_;   // made, never shown
    std::shared_ptr<ui::Button> relatedBtn_;
    std::string titleStr_, typeStr_, resourceUrl_, polaceStr_, dateStr_, couseId_;
};

}  // namespace footprint
