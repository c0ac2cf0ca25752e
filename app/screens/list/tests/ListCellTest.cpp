// A resource row: which lines each layout draws, where the texts start, the badge that cycles
// with the row, the author written back for lecturers, and a clean refill of a reused cell.
#include "screens/list/ListCell.h"

#include <gtest/gtest.h>

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>

#include <algorithm>

#include "shell/ImageResources.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace screens::list {
namespace {

// The constructor registers image resources so Image::named finds the badges. One cell is refilled
// across cases, as a table reuses its cells.
class ListCellTest : public ::testing::Test {
protected:
    ListCellTest() { shell::addImageResources(); }

    // The default record is type 9, 45 minutes long, with 18 praises and an empty thumbnail. Extra
    // keys override it, such as {"length", 30}.
    static foundation::Value record(foundation::ValueDictionary extra = {}) {
        foundation::Value r = foundation::Value::dictionary({{"id", 7},
                                                            {"type", 9},
                                                            {"title", "第3讲 丝绸之路的开辟"},
                                                            {"info", "第一行<br />第二行"},
                                                            {"author", "陈思远"},
                                                            {"created", "2014-03-09"},
                                                            {"length", "45"},
                                                            {"up", 18},
                                                            {"imgUrl2", ""}});
        for (const auto& [key, value] : extra) r.set(key, value);
        return r;
    }

    // The texts of the drawn labels, depth first.
    std::vector<std::string> texts() {
        std::vector<std::string> found;
        collectTexts(cell.contentView(), found);
        return found;
    }
    static void collectTexts(const ui::View& view, std::vector<std::string>& found) {
        for (const auto& v : view.subviews()) {
            if (auto* label = dynamic_cast<ui::Label*>(v.get()); label && !label->text().empty())
                found.push_back(label->text());
            collectTexts(*v, found);
        }
    }
    bool hasText(const std::string& text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Looks only at direct subviews. A null image never matches.
    const ui::ImageView* imageWith(const ui::ImagePtr& image) {
        for (const auto& v : cell.contentView().subviews())
            if (auto* view = dynamic_cast<ui::ImageView*>(v.get()); view && image && view->image() == image) return view;
        return nullptr;
    }
    const ui::Label* labelWith(const std::string& text) {
        for (const auto& v : cell.contentView().subviews())
            if (auto* label = dynamic_cast<ui::Label*>(v.get()); label && label->text() == text) return label;
        return nullptr;
    }

    // Members are built in declaration order, so the clock and loop exist before the cell and are
    // destroyed after it.
    foundation::VirtualClock clock;
    foundation::MainLoop loop{clock};
    ListCell cell{"CelllistViewcontroller"};
};

TEST_F(ListCellTest, EachLayoutDrawsItsDetailLines) {
    struct Case {
        int type;
        foundation::ValueDictionary extra;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    // Each case gives a type, overrides, texts that must show and texts that must not. Type 11
    // with a numeric length still shows 30分钟. A null author (type 6) and an empty one (type 7)
    // both fall back to 资源中心. Type 10 turns <br /> into a newline.
    const Case cases[] = {
        {9, {}, {"时长:45分钟", "日期:2014-03-09", "18"}, {"作者:陈思远"}},
        {11, {{"length", 30}}, {"时长:30分钟", "日期:2014-03-09"}, {}},
        {3, {}, {"时长:45分钟", "讲师:陈思远"}, {"日期:2014-03-09"}},
        {0, {}, {"作者:陈思远", "日期:2014-03-09"}, {}},
        {6, {{"author", nullptr}}, {"作者:资源中心", "日期:2014-03-09"}, {}},
        {7, {{"author", ""}}, {"作者:资源中心"}, {}},
        {4, {}, {"第3讲 丝绸之路的开辟", "相关资源", "18"}, {"时长:45分钟", "作者:陈思远", "日期:2014-03-09"}},
        {10, {}, {"第一行\n第二行"}, {"18", "时长:45分钟"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        foundation::Value r = record(c.extra);
        cell.renderContent(r, c.type, 0);
        for (const auto& text : c.shown) EXPECT_TRUE(hasText(text)) << text << " in " << ::testing::PrintToString(texts());
        for (const auto& text : c.absent) EXPECT_FALSE(hasText(text)) << text;
    }
}

// The news layout shows the people icon and no praise picture; type 9 hides the icon and draws the
// picture.
TEST_F(ListCellTest, ANewsRowShowsThePeopleIconAndNoPraiseAndOtherRowsTheOpposite) {
    const ui::ImagePtr praise = ui::Image::named("赞_图标");
    ASSERT_NE(praise, nullptr);
    foundation::Value r = record();
    cell.renderContent(r, ListCell::kNewsLayout, 0);
    ui::View* people = cell.contentView().viewWithTag(ListCell::kPeopleIconTag);
    ASSERT_NE(people, nullptr);
    EXPECT_FALSE(people->isHidden());
    EXPECT_EQ(imageWith(praise), nullptr);

    cell.renderContent(r, 9, 0);
    people = cell.contentView().viewWithTag(ListCell::kPeopleIconTag);
    ASSERT_NE(people, nullptr);
    EXPECT_TRUE(people->isHidden());
    EXPECT_NE(imageWith(praise), nullptr);
}

// Layout 3 writes the fallback author into the record itself, which is why renderContent takes a
// mutable record.
TEST_F(ListCellTest, ALecturerRowWithoutAnAuthorWritesTheResourceCentreIntoTheRecord) {
    foundation::Value lecture = record({{"author", ""}});
    cell.renderContent(lecture, 3, 0);
    EXPECT_TRUE(hasText("讲师:资源中心"));
    EXPECT_EQ(lecture["author"].string(), "资源中心");

    foundation::Value article = record({{"author", nullptr}});
    cell.renderContent(article, 0, 0);
    EXPECT_TRUE(article["author"].isNull());   // the author-and-date layout leaves the record alone
}

TEST_F(ListCellTest, TextsStartBesideAThumbnailOfTwoCharactersOrMore) {
    struct Case {
        foundation::ValueDictionary extra;
        int type;
        double x;
    };
    // Only an imgUrl2 string of two or more characters moves the title to x 120. One character,
    // null or a number leave it at 10, and imgUrl3 does not change that.
    const Case cases[] = {
        {{{"imgUrl2", "ab"}}, 9, 120},
        {{{"imgUrl2", "a"}}, 9, 10},
        {{{"imgUrl2", "a"}, {"imgUrl3", "http://host/cover.jpg"}}, 6, 10},
        {{{"imgUrl2", nullptr}}, 0, 10},
        {{{"imgUrl2", 12345}}, 0, 10},   // not text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        foundation::Value r = record(c.extra);
        cell.renderContent(r, c.type, 0);
        const ui::Label* title = labelWith("第3讲 丝绸之路的开辟");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->frame().x, c.x);
    }
}

TEST_F(ListCellTest, TheRelatedResourcesBadgeCyclesThroughFivePictures) {
    // Row 5 wraps back to 01, so the badge index is row % 5 + 1.
    const char* expected[] = {"相关资源01", "相关资源02", "相关资源03", "相关资源04", "相关资源05", "相关资源01", "相关资源02"};
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        foundation::Value r = record();
        cell.renderContent(r, 9, row);
        const ui::ImagePtr badge = ui::Image::named(expected[row]);
        ASSERT_NE(badge, nullptr);
        EXPECT_NE(imageWith(badge), nullptr);
    }
}

TEST_F(ListCellTest, RefillingAReusedCellLeavesNothingOfThePreviousRow) {
    foundation::Value news = record({{"imgUrl2", "http://host/a.jpg"}});
    cell.renderContent(news, ListCell::kNewsLayout, 0);
    // The list adds its touch areas over the drawings; they go too.
    auto area = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    // Tagged like the list's touch areas, which are added after the drawing.
    area->setTag(1000000);
    cell.contentView().addSubview(area);

    foundation::Value plain = record({{"title", "另一行"}});
    cell.renderContent(plain, 4, 1);
    // A fresh cell filled with the same row gives the expected subview count, so an equal count
    // means nothing of the news row is left.
    ListCell fresh("CelllistViewcontroller");
    fresh.renderContent(plain, 4, 1);
    EXPECT_EQ(cell.contentView().subviews().size(), fresh.contentView().subviews().size());
    EXPECT_FALSE(hasText("第3讲 丝绸之路的开辟"));
    EXPECT_EQ(cell.contentView().viewWithTag(1000000), nullptr);
}

}  // namespace
}  // namespace screens::list
