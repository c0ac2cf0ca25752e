#include <gtest/gtest.h>

#include <cstdlib>

#include <foundation/DateFormatter.h>

#include <screens/datesearch/DateSearchRegistration.h>
#include <screens/datesearch/SearchViewController.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>
#include <shell/widgets/DateConvenience.h>

#include "ui/NavigationController.h"

namespace screens::datesearch {
namespace {

std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

std::string dayText(foundation::Date date) { return foundation::DateFormatter("yyyy-MM-dd").format(date); }
foundation::Date day(const char* text) { return *shell::MonthCalendarView::dateFromString(text); }

struct PickedConditions final : shell::ChoseConditionProtocol {
    void choseSearchCondition(const std::string& condition, int type) override { picked.push_back({condition, type}); }
    std::vector<std::pair<std::string, int>> picked;
};

// The stand-in's footprints are dated 2014 (two of them in April); the test clock may show
// another year, so tests turn the calendar to 2014 themselves.
class DateSearchTest : public shell::testsupport::ScreenTest {
protected:
    DateSearchTest() {
        shell::addImageResources();
        registerScreens(shell::ScreenRouter::shared());
        show(std::make_shared<shell::BaseViewController>());
    }
    ~DateSearchTest() override { shell::ScreenRouter::shared().clear(); }

    // As the footprint map opens it: through the router, then the delegate.
    std::shared_ptr<SearchViewController> open() {
        auto screen = std::dynamic_pointer_cast<SearchViewController>(
            shell::ScreenRouter::shared().makeScreen(shell::screen_names::kSearch));
        navigation_->pushViewController(screen, false);
        screen->setDelegate(delegate_);
        driver_->settle();
        return screen;
    }
    // The calendar, once built and showing its first month.
    shell::MonthCalendarView* shownCalendar(SearchViewController& screen) {
        if (!waitFor([&] { return screen.calendar() != nullptr; })) return nullptr;
        advance(0.2);
        return screen.calendar();
    }
    // The calendar, once the first reply built it, turned to the month of `firstDay`.
    shell::MonthCalendarView* turnedTo(SearchViewController& screen, const char* firstDay) {
        if (!waitForCalls(978, 1)) return nullptr;
        shell::MonthCalendarView* calendar = shownCalendar(screen);
        if (!calendar) return nullptr;
        calendar->setCurrentMonth(day(firstDay));
        calendar->setNeedsDisplay();
        return calendar;
    }
    // A swipe across the plain page below the grid.
    void swipe(bool toTheLeft) {
        if (toTheLeft)
            driver_->drag({260, 500}, {60, 500}, 0.2, 8);
        else
            driver_->drag({60, 500}, {260, 500}, 0.2, 8);
        advance(0.4);   // the month slides in
    }
    void tapDay(shell::MonthCalendarView& calendar, const std::string& text) {
        for (const shell::DayCell& cell : calendar.dayCells())
            if (cell.inShownMonth && dayText(cell.date) == text)
                return driver_->tap(calendar.convertPointTo(
                    {cell.frame.x + cell.frame.width / 2, cell.frame.y + cell.frame.height / 2}, nullptr));
        ADD_FAILURE() << text << " is not in the shown month";
    }
    int thisYear() const { return shell::DateConvenience::year(foundation::Date::now(clock_)); }
    std::vector<std::string> askedYears() const {
        std::vector<std::string> years;
        for (const auto& call : callsOf(978)) {
            const auto data = net::JSONTextParser().objectWithString(call.json);
            if (!data) continue;
            EXPECT_EQ((*data)["columns"], foundation::Value("4"));
            years.push_back((*data)["year"].string());
        }
        return years;
    }

    std::shared_ptr<PickedConditions> delegate_ = std::make_shared<PickedConditions>();
};

TEST_F(DateSearchTest, MarksTheDaysOfEachYearTheCalendarIsTurnedTo) {
    auto screen = open();
    ASSERT_TRUE(waitForCalls(978, 1));
    EXPECT_EQ(askedYears(), std::vector<std::string>{std::to_string(thisYear())});
    shell::MonthCalendarView* calendar = shownCalendar(*screen);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->superview(), screen->secondView());
    EXPECT_EQ(calendar->delegate().get(), screen.get());
    EXPECT_EQ(calendar->neededMarkDate(), screen->markedDate());
    // This month opens with days 1 and 5 in the calendar's own list, which draws nothing.
    ASSERT_EQ(calendar->markedDates().size(), 2u);
    EXPECT_EQ(shell::DateConvenience::day(calendar->markedDates()[1]), 5);

    // May 2014, then a swipe right: April 2014, whose year is asked for once.
    calendar->setCurrentMonth(day("2014-05-01"));
    swipe(false);
    EXPECT_EQ(shell::DateConvenience::month(*calendar->currentMonth()), 4);
    ASSERT_TRUE(waitFor([&] { return calendar->isMarkedDate(day("2014-04-20")); }));
    EXPECT_EQ(askedYears().back(), "2014");
    EXPECT_TRUE(calendar->markedDates().empty());   // April is not this month
    std::vector<int> starred;
    for (const shell::DayCell& cell : calendar->dayCells())
        if (cell.inShownMonth && cell.starred) starred.push_back(shell::DateConvenience::day(cell.date));
    EXPECT_EQ(starred, (std::vector<int>{2, 20}));
    settle();
    driver_->settle();
    ASSERT_TRUE(driver_->snapshot(snapshotPath("date-search-april-2014.png")));

    // A swipe left: May, the same year, nothing more to ask.
    const size_t calls = callsOf(978).size();
    swipe(true);
    EXPECT_EQ(shell::DateConvenience::month(*calendar->currentMonth()), 5);
    settle();
    EXPECT_EQ(callsOf(978).size(), calls);
    EXPECT_TRUE(calendar->isMarkedDate(day("2014-05-16")));
    EXPECT_FALSE(calendar->isMarkedDate(day("2014-05-17")));
}

TEST_F(DateSearchTest, ATapHandsTheDayToTheOpenerOnceAndCloses) {
    auto screen = open();
    shell::MonthCalendarView* calendar = turnedTo(*screen, "2014-04-01");
    ASSERT_NE(calendar, nullptr);
    tapDay(*calendar, "2014-04-20");
    driver_->settle();
    EXPECT_EQ(delegate_->picked, (std::vector<std::pair<std::string, int>>{{"2014-04-20", 2}}));
    EXPECT_NE(navigation_->topViewController(), screen.get());
}

// A swipe is often begun on the grid itself: it turns the month and picks no day (the day under
// the finger is picked when a touch lifts where it came down).
TEST_F(DateSearchTest, ASwipeBegunOnTheDayGridTurnsTheMonthAndPicksNoDay) {
    auto screen = open();
    shell::MonthCalendarView* calendar = turnedTo(*screen, "2014-05-01");
    ASSERT_NE(calendar, nullptr);
    const ui::Point onTheGrid = calendar->convertPointTo({260, 140}, nullptr);   // a day of the second row
    driver_->drag(onTheGrid, {onTheGrid.x - 200, onTheGrid.y}, 0.2, 8);
    advance(0.4);
    EXPECT_EQ(shell::DateConvenience::month(*calendar->currentMonth()), 6);
    EXPECT_TRUE(delegate_->picked.empty());
    EXPECT_EQ(navigation_->topViewController(), screen.get());
}

// The server holds each reply (a delay it is then told to end) until the screen is closed.
TEST_F(DateSearchTest, AReplyAfterClosingChangesNothing) {
    server_->setFault("978", {.delayMs = 600000});
    auto kept = open();
    ASSERT_TRUE(waitForCallsSent(978, 1));
    driver_->tap({20, 30});   // the back area
    driver_->settle();
    EXPECT_NE(navigation_->topViewController(), kept.get());
    server_->releaseDelays();
    ASSERT_TRUE(waitForCalls(978, 1));   // the reply has reached whoever still asked for it
    EXPECT_EQ(kept->calendar(), nullptr);
    EXPECT_TRUE(kept->secondView()->subviews().empty());
    EXPECT_TRUE(delegate_->picked.empty());

    // A screen nobody holds is gone at once; its reply finds no one.
    std::weak_ptr<SearchViewController> released = open();
    ASSERT_TRUE(waitForCallsSent(978, 2));
    released.lock()->btnBack();
    driver_->settle();
    EXPECT_TRUE(released.expired());
    server_->releaseDelays();
    ASSERT_TRUE(waitForCalls(978, 2));
    EXPECT_EQ(driver_->visibleAlert(), nullptr);
}

TEST_F(DateSearchTest, ARepliesStatusIsNotReadAndAFailureLeavesThePageEmpty) {
    server_->setFault("978", {.delayMs = 60000, .times = 1});
    auto screen = open();
    ASSERT_TRUE(waitForCallsSent(978, 1));
    // A refusal without "etimes" still builds the calendar, with nothing marked.
    screen->requestFinish(foundation::Value::dictionary({{"status", 2}, {"message", "不行"}}));
    ASSERT_NE(screen->calendar(), nullptr);
    EXPECT_TRUE(screen->calendar()->neededMarkDate().empty());
    screen->btnBack();
    driver_->settle();

    server_->setFault("978", {.drop = true});
    auto failed = open();
    ASSERT_TRUE(waitFor([&] { return driver_->findByText("对不起网络读写错误") != nullptr; }));
    EXPECT_EQ(failed->calendar(), nullptr);
    EXPECT_TRUE(failed->secondView()->subviews().empty());
}

}  // namespace
}  // namespace screens::datesearch
