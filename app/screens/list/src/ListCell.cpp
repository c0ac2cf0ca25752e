/*
 * Builds the contents of one list row from a record dictionary and a layout type number.
 * renderContent first sweeps away every tagged view left from the row's last use, then adds an
 * optional thumbnail, the title, a coloured badge, a people icon, the grey detail lines and, by
 * type, either a news summary or a praise icon with its count, and ends with a hairline separator.
 * Sizes come from byIdiom in ListLayout.h, so each frame has a phone and a pad value. The record
 * can be changed as a side effect: a type 3 row with no author gets one written into it.
 */
#include "screens/list/ListCell.h"

#include <foundation/Utf.h>

#include <optional>
#include <string_view>
#include <vector>

#include "ListLayout.h"
#include "shell/AsyncImageView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace screens::list {
namespace {

// "imgUrl2" must be text of two characters or more for a thumbnail.
bool hasThumbnail(const foundation::Value& record) {
    // The length is counted in UTF-16 code units, not bytes, so two Chinese characters count 2
    // rather than 6.
    const foundation::Value& url = record["imgUrl2"];
    return url.isString() && foundation::utf::utf16Length(url.stringView()) >= 2;
}

// A missing key or any non-string value counts as blank, as well as empty text.
bool isBlank(const foundation::Value& text) { return !text.isString() || text.stringView().empty(); }

// Replaces every "<br />" with a line break.
std::string withLineBreaks(std::string text) {
    constexpr std::string_view kBreak = "<br />";
    // The search resumes one past the "\n" just written, so replaced text is not scanned again;
    // "a<br />b<br />" becomes "a\nb\n".
    for (size_t at = text.find(kBreak); at != std::string::npos; at = text.find(kBreak, at + 1))
        text.replace(at, kBreak.size(), "\n");
    return text;
}

// Every label made here carries kDrawingTag, which is what lets renderContent's sweep remove it
// when the cell is drawn again.
std::shared_ptr<ui::Label> drawingLabel(const ui::Rect& frame, const std::string& text, double fontSize,
                                        const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTag(ListCell::kDrawingTag);
    return label;
}

// Each of the two lines carries its own y, because the gap between them differs by layout and
// idiom.
struct DetailLines {
    std::string first;
    double firstY = 0;
    std::string second;
    double secondY = 0;
};

// The grey lines under the title for the ordinary layouts; none for news and title-only rows.
std::optional<DetailLines> detailLinesFor(foundation::Value& record, int type) {
    // description() is used so that a numeric length still reads as text.
    const std::string length = record["length"].description();
    switch (type) {
    case 9:
    case 11:
        return DetailLines{"时长:" + length + "分钟", byIdiom(50, 46), "日期:" + record["created"].description(),
                           byIdiom(70, 84)};
    case 3:
        // Written into the record itself: later readers of the row see the lecturer too.
        if (isBlank(record["author"])) record.set("author", "资源中心");
        return DetailLines{"时长:" + length + "分钟", byIdiom(46, 46), "讲师:" + record["author"].string(),
                           byIdiom(66, 84)};
    case 0:
    case 5:
    case 6:
    case 7:
        return DetailLines{isBlank(record["author"]) ? "作者:资源中心" : "作者:" + record["author"].string(),
                           byIdiom(46, 46), "日期:" + record["created"].description(), byIdiom(66, 84)};
    default:
        return std::nullopt;
    }
}

}  // namespace

ListCell::ListCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, std::move(reuseIdentifier)) {}

void ListCell::renderContent(foundation::Value& record, int type, int rowIndex) {
    ui::View& content = contentView();
    // The subviews are copied first because removing a view changes the list being walked; only
    // views tagged 1 or more are removed, so untagged views in the content view survive.
    for (const auto& subview : std::vector(content.subviews()))
        if (subview->tag() >= 1) subview->removeFromSuperview();
    const double w = screenWidth();
    const bool pad = isPad();

    const bool thumbnail = hasThumbnail(record);
    if (thumbnail) {
        // Type 6 gets a tall portrait frame and loads "imgUrl3", although hasThumbnail only
        // checked "imgUrl2".
        const bool portrait = type == 6;
        const ui::Rect frame = portrait ? (pad ? ui::Rect{37, 5, 82, 110} : ui::Rect{23, 10, 60, 80})
                                        : (pad ? ui::Rect{10, 8, 139, 104} : ui::Rect{10, 12, 100, 75});
        auto image = std::make_shared<shell::AsyncImageView>(frame);
        image->setTag(kDrawingTag);
        content.addSubview(image);
        image->loadFromUrl(record[portrait ? "imgUrl3" : "imgUrl2"].string());
    }
    // Every text item starts at this x: 120 on a phone and 155 on a pad past a thumbnail,
    // otherwise 10.
    const double x = thumbnail ? byIdiom(120, 155) : 10;

    // On a pad the title stops short of the right-hand column of 60 + 80 points that the badge
    // occupies.
    auto title = drawingLabel(pad ? ui::Rect{x, 10, w - 60 - 80 - x, 40} : ui::Rect{x, 10, w - x, 40},
                              record["title"].string(), byIdiom(14, 17), ui::Color::blackColor());
    title->setNumberOfLines(2);
    title->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    content.addSubview(title);
    title->sizeToFit();

    auto badge = std::make_shared<ui::ImageView>(pad ? ui::Rect{w - 60 - 80, 85, 80, 30}
                                                     : ui::Rect{w - 50 - 43, 82, 43, 13});
    // rowIndex % 5 + 1 cycles through images 1 to 5; row 7 gives "相关资源03".
    badge->setImage(ui::Image::named("相关资源0" + std::to_string(rowIndex % 5 + 1)));
    badge->setTag(kDrawingTag);
    auto badgeText = drawingLabel(pad ? ui::Rect{0, 0, 80, 30} : ui::Rect{0, 0, 43, 13}, "相关资源", byIdiom(8, 15),
                                  ui::Color::whiteColor());
    badgeText->setTextAlignment(ui::TextAlignment::Center);
    badge->addSubview(badgeText);
    content.addSubview(badge);

    // This icon stays visible only for kNewsLayout; every other type hides it below and shows the
    // praise icon and count in that corner.
    auto people = std::make_shared<ui::ImageView>(pad ? ui::Rect{w - 45, 83, 32, 32} : ui::Rect{w - 40, 76, 19, 19});
    people->setImage(ui::Image::named("Vemla人物库_图标"));
    people->setTag(kPeopleIconTag);
    content.addSubview(people);

    if (auto lines = detailLinesFor(record, type)) {
        const double lineWidth = pad ? w - 60 - 80 - 20 : w - 20;
        const double lineHeight = byIdiom(25, 30);
        // Both detail lines share x, width, height, font and colour, and differ only in text and
        // y.
        for (const auto& [text, y] : {std::pair{lines->first, lines->firstY}, std::pair{lines->second, lines->secondY}})
            content.addSubview(drawingLabel({x, y, lineWidth, lineHeight}, text, byIdiom(12, 15), kDetailGrey));
    }
    if (type == kNewsLayout) {
        // The summary is laid out after the detail lines, is cut to two lines with character
        // wrapping, and is shrunk by sizeToFit once it has been added.
        auto summary = drawingLabel({x, byIdiom(45, 47), w - 10 - x, 40}, withLineBreaks(record["info"].description()),
                                    byIdiom(12, 15), ui::Color::withWhite(145.0 / 255));
        summary->setNumberOfLines(2);
        summary->setLineBreakMode(ui::LineBreakMode::CharWrap);
        content.addSubview(summary);
        summary->sizeToFit();
    }

    content.setBackgroundColor(kScreenGrey);
    if (type != kNewsLayout) {
        people->setHidden(true);
        auto praiseIcon = std::make_shared<ui::ImageView>(pad ? ui::Rect{w - 40, 83, 30, 30} : ui::Rect{w - 35, 80, 15, 13});
        praiseIcon->setImage(ui::Image::named("赞_图标"));
        praiseIcon->setTag(kDrawingTag);
        content.addSubview(praiseIcon);
        auto count = drawingLabel(pad ? ui::Rect{w - 40, 53, 30, 30} : ui::Rect{w - 35, 65, 15, 15},
                                  std::to_string(record["up"].intValue()), byIdiom(12, 15), kDetailGrey);
        count->setTextAlignment(ui::TextAlignment::Right);
        content.addSubview(count);
    }

    // The separator is an empty 0.5-point label whose translucent grey background draws the line,
    // at y 99.5 on a phone and 119.5 on a pad.
    auto separator = drawingLabel(pad ? ui::Rect{10, 119.5, w - 20, 0.5} : ui::Rect{10, 99.5, w - 20, 0.5}, "", 12,
                                  ui::Color::clearColor());
    separator->setBackgroundColor(ui::Color::withRGB255(155, 155, 155, 155.0 / 255));
    content.addSubview(separator);
}

}  // namespace screens::list
