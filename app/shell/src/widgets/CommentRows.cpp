// The comment panel's rows: their heights and the pieces each row is made of, which differ for
// the user's own comment.
#include "shell/widgets/CommentViewController.h"

#include <net/service/CommUtils.h>

#include "shell/widgets/CoreTextView.h"
#include "shell/widgets/PagedTable.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

namespace shell {
namespace {

// One reuse identifier is shared by every comment row.
constexpr const char* kReuseIdentifier = "CelllistViewcontroller";

// Each label carries kRowPieceTag, the same tag the separator and praise icon get, marking them as
// this row's pieces.
std::shared_ptr<ui::Label> rowLabel(const ui::Rect& frame, double pointSize, const ui::Color& color, std::string text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::systemFont(pointSize));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText(std::move(text));
    label->setTag(CommentViewController::kRowPieceTag);
    return label;
}

}  // namespace

// Measures the wrapped height at 17 points with 4 and 8 as the last two measuring arguments. The
// same figure sets both the row height and the body label's frame.
double CommentViewController::getJSHeight(const std::string& text, double width) {
    return CoreTextView::measureFrameHeightForText(text, "Helvetica-Light", 17, width, 4, 8);
}

int CommentViewController::numberOfRowsInSection(ui::TableView&, int) { return int(datas_.size()); }

double CommentViewController::heightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // A row index past the data gets zero height.
    if (size_t(path.row) >= datas_.size()) return 0;
    const std::string content = datas_[size_t(path.row)]["content"].description();
    // The row height is the body height, rounded through float, plus 55 points: the body starts 32
    // points down, and the bottom 30 hold the buttons or praise pieces. Example: a 40-point body
    // gives a 95-point row.
    return double(float(getJSHeight(content, table.bounds().width))) + 30 + 25;
}

// The row is the user's own only when someone is logged in and it carries their name: with
// nobody logged in, a comment without an author name is nobody's.
bool CommentViewController::isOwnRow(const foundation::Value& row) const {
    const auto user = net::CommUtils::getUserInfo();
    if (!user) return false;
    const std::string_view name = (*user)["user_name"].stringView();
    return !name.empty() && row["userName"].stringView() == name;
}

std::shared_ptr<ui::TableViewCell> CommentViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& path) {
    // Takes a reusable cell, makes it transparent and non-selectable, then fills it.
    auto cell = reusableCellWithoutPieces(table, kReuseIdentifier);
    cell->setBackgroundColor(ui::Color::clearColor());
    cell->contentView().setBackgroundColor(ui::Color::clearColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // A row past the data gets an empty cell.
    if (size_t(path.row) < datas_.size())
        addRowPieces(cell->contentView(), datas_[size_t(path.row)], path.row, table.bounds().width,
                     heightForRowAtIndexPath(table, path));
    return cell;
}

// T is the table width and h the row height. The bottom pieces are placed from h, so they follow
// each row's height.
void CommentViewController::addRowPieces(ui::View& content, const foundation::Value& row, int index, double T,
                                         double h) {
    const bool own = isOwnRow(row);
    content.addSubview(rowLabel({10, 5, T - 120, 25}, 16, ui::Color::withRGB255(94, 163, 208),
                                own ? "我自己" : row["userName"].description()));
    auto time = rowLabel({T - 110, 5, 100, 25}, 12, ui::Color::withRGB255(171, 171, 171), row["time"].description());
    time->setTextAlignment(ui::TextAlignment::Right);
    content.addSubview(time);
    const std::string text = row["content"].description();
    auto body = rowLabel({10, 32, T - 20, getJSHeight(text, T)}, 16, ui::Color::withRGB255(121, 121, 121), text);
    body->setLineBreakMode(ui::LineBreakMode::CharWrap);
    body->setNumberOfLines(0);
    content.addSubview(body);
    auto separator = ui::View::make({0, h - 0.5, T, 0.5});
    separator->setBackgroundColor(ui::Color::withRGB255(221, 221, 221));
    separator->setTag(kRowPieceTag);
    content.addSubview(separator);

    // Others' comments get only praise pieces. The user's own comments get edit and delete
    // buttons, followed by praise pieces when state is 1, or otherwise a red notice in their
    // place.
    if (!own) {
        addPraisePieces(content, index, row["upnum"].intValue(), T, h);
        return;
    }
    std::weak_ptr<CommentViewController> weak = self();
    const struct {
        double x;
        const char* title;
        void (CommentViewController::*action)(const ui::Button&);
    } buttons[] = {{5, "编辑", &CommentViewController::replayBtnClick2}, {60, "删除", &CommentViewController::deleteCommentBtn}};
    for (const auto& item : buttons) {
        auto button = std::make_shared<ui::Button>(ui::Rect{item.x, h - 30, 50, 30});
        button->setBackgroundColor(ui::Color::clearColor());
        button->setTitle(item.title, ui::ControlStateNormal);
        button->setTitleColor(ui::Color::blueColor(), ui::ControlStateNormal);
        button->titleLabel().setFont(ui::Font::systemFont(14));
        // The tag holds the row index above kRowButtonTagBase. rowOfButton turns it back into the
        // row, so edit, delete and praise capture no row data.
        button->setTag(kRowButtonTagBase + index);
        button->addTarget(
            [weak, action = item.action](ui::Control& sender) {
                // Calls the chosen member function on the controller if it still exists, passing
                // the tapped button.
                if (auto s = weak.lock()) ((*s).*action)(static_cast<ui::Button&>(sender));
            },
            ui::ControlEventTouchUpInside);
        content.addSubview(button);
    }
    if (row["state"].intValue() == 1) {
        addPraisePieces(content, index, row["upnum"].intValue(), T, h);
        return;
    }
    auto notice = rowLabel({T - 80, h - 30, 70, 30}, 12, ui::Color::redColor(),
                           mycommentdata_["state"].intValue() != 0 ? mycommentdata_["auditInfo"].description() : "待审核");
    notice->setTextAlignment(ui::TextAlignment::Right);
    content.addSubview(notice);
}

// The icon and count only display. A clear 80 by 30 button over them takes the tap and carries the
// same row-index tag as the edit and delete buttons.
void CommentViewController::addPraisePieces(ui::View& content, int index, int upnum, double T, double h) {
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{T - 80, h - 22, 15, 13});
    icon->setImage(ui::Image::named("赞_图标"));
    icon->setTag(kRowPieceTag);
    content.addSubview(icon);
    auto count = rowLabel({T - 70, h - 25, 70, 25}, 12, ui::Color::withRGB255(221, 221, 221),
                          "(" + std::to_string(upnum) + ")");
    count->setTextAlignment(ui::TextAlignment::Center);
    content.addSubview(count);
    auto button = std::make_shared<ui::Button>(ui::Rect{T - 80, h - 30, 80, 30});
    button->setBackgroundColor(ui::Color::clearColor());
    button->setTag(kRowButtonTagBase + index);
    std::weak_ptr<CommentViewController> weak = self();
    button->addTarget(
        [weak](ui::Control& sender) {
            if (auto s = weak.lock()) s->commentPraise(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    content.addSubview(button);
}

}  // namespace shell
