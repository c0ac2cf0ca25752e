/*
 * Drives the related-people screen against the test server's people call, numbered 993, and checks
 * what it sends and shows. The fixture points the resource server at the test server and registers
 * the people and reader screens, so that a tapped row can push the reader. open sets typeId and
 * dataId before pushing, because the screen sends its call as it loads. rowPieces reads back the
 * tagged views of one visible row.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <screens/people/PeopleRegistration.h>
#include <screens/people/XiangGuanPeopleViewController.h>
#include <screens/reader/NewsDetailViewController.h>
#include <screens/reader/ReaderRegistration.h>
#include <shell/AppSettings.h>
#include <shell/AsyncImageView.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>

#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace screens::people {
namespace {

// Snapshots go to UI_SNAPSHOT_DIR when it is set, otherwise to the test framework's temporary
// directory.
std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

class PeopleTest : public shell::testsupport::ScreenTest {
protected:
    PeopleTest() {
        shell::addImageResources();
        shell::AppSettings settings = shell::AppSettings::current();
        std::string base = server_->baseUrl();
        // The base address loses its last character before it becomes the resource server address;
        // the reader then appends page paths that begin with "/".
        base.pop_back();
        settings.resourceServerUrl = base;
        shell::AppSettings::setCurrent(settings);
        registerScreens(shell::ScreenRouter::shared());
        screens::reader::registerScreens(shell::ScreenRouter::shared());
        show(std::make_shared<shell::BaseViewController>());
    }
    // Registrations are cleared so the next test starts with an empty router.
    ~PeopleTest() override { shell::ScreenRouter::shared().clear(); }

    std::shared_ptr<XiangGuanPeopleViewController> open(int typeId, int dataId) {
        auto screen = std::make_shared<XiangGuanPeopleViewController>();
        screen->setTypeId(typeId);
        screen->setDataId(dataId);
        // Pushed without animation and settled, so viewDidLoad has run and the call has gone out
        // by the time open returns.
        navigation_->pushViewController(screen, false);
        driver_->settle();
        return screen;
    }
    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }

    // The views of a visible row that carry the row tag, by kind.
    template <class Kind>
    std::vector<const Kind*> rowPieces(XiangGuanPeopleViewController& screen, int row) {
        std::vector<const Kind*> found;
        // Only visible rows have cells, so callers scroll the row into view first; an off-screen
        // row gives an empty list.
        auto* cell = screen.table()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        if (!cell) return found;
        for (const auto& piece : cell->contentView().subviews())
            if (const auto* kind = dynamic_cast<const Kind*>(piece.get()); kind && piece->tag() == 10) found.push_back(kind);
        return found;
    }
};

TEST_F(PeopleTest, ListsTheTwelvePeopleOfALectureUnderTheirCount) {
    auto screen = open(3, 201);
    ASSERT_TRUE(waitForCalls(993, 1));
    const foundation::Value data = lastDataOf(993);
    EXPECT_EQ(data["type"], foundation::Value(3));
    EXPECT_EQ(data["id"], foundation::Value(201));
    // The first page is asked for with the texts "1" and "20", not with numbers.
    EXPECT_EQ(data["pageNo"], foundation::Value("1"));
    EXPECT_EQ(data["pageSize"], foundation::Value("20"));
    EXPECT_TRUE(shows("相关人物(12)"));
    EXPECT_EQ(screen->datas().size(), 12u);
    EXPECT_FALSE(screen->hasNextPage());
    EXPECT_TRUE(shows("李白"));
    EXPECT_FALSE(shows("抱歉，暂时没有数据！"));
    // Twelve rows on one page: a footer, hidden (it shows "all shown"), since no page is left.
    ASSERT_NE(screen->pullUpFooter(), nullptr);
    // The footer exists and carries its message view, even though no page is left to load.
    EXPECT_NE(screen->pullUpFooter()->viewWithTag(shell::PullRefreshTableHeaderView::kMessageTag), nullptr);
    settle();
    driver_->settle();
    ASSERT_TRUE(driver_->snapshot(snapshotPath("related-people.png")));
}

TEST_F(PeopleTest, RowsShowThePictureOnlyWhenImgUrlIsLongAndBreakTheSummaryLines) {
    auto screen = open(3, 201);
    ASSERT_TRUE(waitForCalls(993, 1));
    // Row 10 (the eleventh person) has an "imgUrl" of its own: the row still loads "imgUrl2".
    screen->table()->scrollToRowAtIndexPath(ui::IndexPath::forRow(10, 0), ui::TableViewScrollPosition::Top, false);
    screen->table()->layoutIfNeeded();
    const auto pictures = rowPieces<shell::AsyncImageView>(*screen, 10);
    ASSERT_EQ(pictures.size(), 1u);
    const std::string shown = screen->datas()[size_t(10)]["imgUrl2"].string();
    ASSERT_NE(shown, screen->datas()[size_t(10)]["imgUrl"].string());
    // The picture's save address is matched against the cache file name made from "imgUrl2", which
    // shows the row loads "imgUrl2" rather than "imgUrl".
    EXPECT_NE(shell::AsyncImageView::cacheFileNameOf(shown).find(pictures[0]->saveUrl()), std::string::npos);
    // Row 0 (李白): picture, so the texts start at 100; "<br />" breaks the summary.
    screen->table()->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 0), ui::TableViewScrollPosition::Top, false);
    screen->table()->layoutIfNeeded();
    ASSERT_EQ(rowPieces<shell::AsyncImageView>(*screen, 0).size(), 1u);
    const auto labels = rowPieces<ui::Label>(*screen, 0);
    ASSERT_EQ(labels.size(), 2u);
    // A row with a picture starts its texts at 100.
    EXPECT_EQ(labels[0]->frame().x, 100);
    EXPECT_EQ(labels[1]->text(), "唐代诗人，字太白，号青莲居士，被后人誉为“诗仙”。\n相关资源见文章精选栏目。");
    EXPECT_EQ(labels[1]->numberOfLines(), 2);
    // Row 3 (司马迁) has an empty "imgUrl": no picture, even with an "imgUrl2".
    EXPECT_TRUE(rowPieces<shell::AsyncImageView>(*screen, 3).empty());
    // A row without a picture starts its texts at 10.
    EXPECT_EQ(rowPieces<ui::Label>(*screen, 3)[0]->frame().x, 10);
}

TEST_F(PeopleTest, APersonOpensInTheReaderWithoutAPraiseCount) {
    auto screen = open(3, 201);
    ASSERT_TRUE(waitForCalls(993, 1));
    ASSERT_TRUE(driver_->tapText("李白"));
    driver_->settle();
    auto* reader = dynamic_cast<reader::NewsDetailViewController*>(navigation_->topViewController());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->title(), "相关人物");
    EXPECT_EQ(reader->dataId(), 901);
    EXPECT_EQ(reader->typeId(), 7);
    // The people row does not pass a praise count, so the reader shows its default of 0.
    EXPECT_EQ(reader->praisecount(), 0);
    EXPECT_TRUE(reader->resourseUrl().ends_with("/res/person/1/index.xml"));
    ASSERT_TRUE(waitFor([&] { return reader->web()->url() && !reader->web()->isLoading(); }));

    // Back on the list: the rows come again from what the screen holds, with no new call.
    navigation_->popViewControllerAnimated(false);
    driver_->settle();
    settle();
    // Coming back re-shows the held rows, and the call count stays at one.
    EXPECT_EQ(callsOf(993).size(), 1u);
    EXPECT_TRUE(shows("李白"));
}

TEST_F(PeopleTest, NoPeopleShowsTheNoDataLabelAndARefusalChangesNothing) {
    auto screen = open(6, 302);   // a book nobody is related to
    ASSERT_TRUE(waitForCalls(993, 1));
    EXPECT_TRUE(shows("相关人物(0)"));
    EXPECT_TRUE(shows("抱歉，暂时没有数据！"));
    // With no rows, no pull-up footer is ever placed.
    EXPECT_EQ(screen->pullUpFooter(), nullptr);

    auto unknown = open(3, 999999);   // refused: the title and rows stay
    ASSERT_TRUE(waitForCalls(993, 2));
    // A refused reply leaves the plain title and the empty row list of a new screen.
    EXPECT_TRUE(shows("相关人物"));
    EXPECT_TRUE(unknown->datas().size() == 0);
}

TEST_F(PeopleTest, AFailedCallShowsTheFailureNotice) {
    // The test server drops call 993, which makes it fail, so requestFail shows the common notice
    // and no count appears.
    server_->setFault("993", {.drop = true});
    open(3, 201);
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    EXPECT_FALSE(shows("相关人物(12)"));
}

}  // namespace
}  // namespace screens::people
