// The month calendar: rows and heights, what each cell shows (holidays, Chinese
// day names, boxes, stars), taps on cells and arrows, the sliding switch, and
// the date and array helpers under it.
#include "shell/widgets/MonthCalendarView.h"

#include <foundation/GregorianCalendar.h>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/ColorExpanded.h"
#include "shell/widgets/ArrayConvenience.h"
#include "shell/widgets/DateConvenience.h"
#include "ui/Compositor.h"

namespace shell {
namespace {

foundation::Date dayOf(int year, int month, int day, int hour = 0) {
    return foundation::GregorianCalendar().date(year, month, day, hour);
}

class Picker : public MonthCalendarViewDelegate {
public:
    struct Switch { int month; float height; bool animated; };
    void switchedToMonth(MonthCalendarView&, int month, float height, bool animated) override {
        switches.push_back({month, height, animated});
    }
    void dateSelected(MonthCalendarView&, foundation::Date date) override { selected.push_back(date); }
    std::vector<Switch> switches;
    std::vector<foundation::Date> selected;
};

class MonthCalendarViewTest : public testsupport::ShellTest {
protected:
    MonthCalendarViewTest() {
        advance(12 * 3600);  // noon of 1 January 2020 (a Wednesday) in every nearby time zone
    }
    // A calendar on screen under a 64-point bar, past its first reset.
    std::shared_ptr<MonthCalendarView> showCalendar(ui::Size screen = {320, 568}) {
        makeWindow(screen);
        auto calendar = std::make_shared<MonthCalendarView>();
        calendar->setDelegate(picker);
        calendar->setFrame({0, 64, calendar->frame().width, 0});
        window_->addSubview(calendar);
        advance(0.1);
        return calendar;
    }
    void show(MonthCalendarView& calendar, foundation::Date month) {
        calendar.setCurrentMonth(month);
        calendar.updateSize();
    }
    // A tap at a point of the calendar.
    void tapAt(const MonthCalendarView& calendar, ui::Point p) { tap({p.x, calendar.frame().y + p.y}); }

    std::shared_ptr<Picker> picker = std::make_shared<Picker>();
};

TEST_F(MonthCalendarViewTest, ResetsToTodayATenthOfASecondAfterBeingMade) {
    makeWindow();
    auto calendar = std::make_shared<MonthCalendarView>();
    calendar->setDelegate(picker);
    EXPECT_FALSE(calendar->currentMonth());
    EXPECT_EQ(calendar->frame().height, 0);
    advance(0.09);
    EXPECT_FALSE(calendar->currentMonth());
    advance(0.02);
    ASSERT_TRUE(calendar->currentMonth());
    EXPECT_EQ(*calendar->currentMonth(), dayOf(2020, 1, 1));  // today at 00:00
    EXPECT_EQ(calendar->frame().height, 291);  // 31 days from a Wednesday: 5 rows
    ASSERT_EQ(picker->switches.size(), 1u);
    EXPECT_EQ(picker->switches[0].month, 1);
    EXPECT_EQ(picker->switches[0].height, 291);
    EXPECT_FALSE(picker->switches[0].animated);
}

TEST_F(MonthCalendarViewTest, RowsAndHeightsFollowTheMonthsFirstWeekdayAndLength) {
    auto calendar = showCalendar();
    struct Case { foundation::Date month; int rows; float height; };
    const Case cases[] = {
        {dayOf(2010, 2, 10), 4, 245},  // 28 days from a Monday
        {dayOf(2010, 8, 20), 6, 337},  // 31 days from a Sunday
        {dayOf(2020, 1, 1), 5, 291},
        {dayOf(2015, 2, 1), 5, 291},   // 28 days from a Sunday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        show(*calendar, c.month);
        EXPECT_EQ(calendar->numRows(), c.rows);
        EXPECT_EQ(calendar->calendarHeight(), c.height);
        EXPECT_EQ(calendar->frame().height, c.height);
        EXPECT_EQ(calendar->dayCells().size(), size_t(c.rows * 7));
    }
}

TEST_F(MonthCalendarViewTest, CellsShowNumbersHolidaysOfTheShownMonthAndChineseDayNames) {
    auto calendar = showCalendar();
    show(*calendar, dayOf(2019, 12, 5));  // December 2019 starts on a Sunday: six leading November days
    const auto cells = calendar->dayCells();
    ASSERT_EQ(cells.size(), 42u);
    EXPECT_EQ(cells[0].title, "25");       // 25 November, grey
    EXPECT_FALSE(cells[0].inShownMonth);
    EXPECT_EQ(cells[6].title, "1");
    EXPECT_EQ(cells[6].date, dayOf(2019, 12, 1));
    EXPECT_EQ(cells[6].textColor, ui::Color::blackColor());
    EXPECT_EQ(cells[0].textColor, colorWithRGBHex(0xaaaaaa));
    EXPECT_EQ(cells[41].date, dayOf(2020, 1, 5));  // the next month rolls into the next year
    EXPECT_EQ(cells[37].title, "1");                // 1 January as a next-month cell keeps its number
    EXPECT_EQ(cells[37].chineseDayName, "初七");

    show(*calendar, dayOf(2020, 1, 1));
    const auto january = calendar->dayCells();
    EXPECT_EQ(january[2].title, "元旦");  // the same day, now in the shown month
    EXPECT_EQ(january[2].box, DayCell::Box::Today);
    EXPECT_EQ(january[2].textColor, ui::Color::whiteColor());
    EXPECT_EQ(january[0].chineseDayName, "初五");  // 30 December 2019
    EXPECT_EQ(january[26].chineseDayName, "初一");  // 25 January 2020, the new year
    EXPECT_EQ(january[25].chineseDayName, "三十");
}

TEST_F(MonthCalendarViewTest, ChineseDayNamesAndHolidaysOfKnownDates) {
    struct Case { foundation::Date date; const char* name; };
    const Case cases[] = {
        {dayOf(2019, 2, 5, 12), "初一"},   // spring festival
        {dayOf(2014, 9, 8, 12), "十五"},   // mid-autumn
        {dayOf(2020, 10, 1, 12), "十五"},
        {dayOf(2017, 7, 22, 12), "廿九"},  // the day before the leap sixth month
        {dayOf(2017, 7, 23, 12), "初一"},
    };
    for (const Case& c : cases) EXPECT_EQ(MonthCalendarView::getChineseMonthWithDate(c.date), c.name);
    EXPECT_EQ(MonthCalendarView::getChineseMonthWithDate(std::nullopt), "");

    EXPECT_EQ(MonthCalendarView::getJieRi(10, 1), "国庆节");
    EXPECT_EQ(MonthCalendarView::getJieRi(11, 1), "植树节");  // the table's own date for it
    EXPECT_EQ(MonthCalendarView::getJieRi(3, 12), "");
    EXPECT_EQ(MonthCalendarView::getJieRi(2, 15), "");
}

TEST_F(MonthCalendarViewTest, TappingTheFirstCellOfAWednesdayMonthSelectsTheDayBeforeLastOfThePreviousMonth) {
    auto calendar = showCalendar();  // January 2020
    tapAt(*calendar, {10, 80});      // first cell: day 0 + 2 - 3 = -1
    ASSERT_EQ(picker->selected.size(), 1u);
    EXPECT_EQ(picker->selected[0], dayOf(2019, 12, 30));
    EXPECT_TRUE(calendar->isAnimating());
    EXPECT_EQ(DateConvenience::month(*calendar->currentMonth()), 12);
    ASSERT_EQ(picker->switches.size(), 2u);
    EXPECT_EQ(picker->switches[1].month, 12);
    EXPECT_EQ(picker->switches[1].height, 337);
    EXPECT_TRUE(picker->switches[1].animated);
    advance(MonthCalendarView::kSwitchDuration + 0.01);
    EXPECT_FALSE(calendar->isAnimating());
    // The selection survives the switch: 30 December is boxed in blue.
    const auto cells = calendar->dayCells();
    EXPECT_EQ(cells[35].title, "30");
    EXPECT_EQ(cells[35].box, DayCell::Box::Selected);
    int selected = 0;
    for (const DayCell& c : cells) selected += c.box == DayCell::Box::Selected;
    EXPECT_EQ(selected, 1);

    tapAt(*calendar, {100, 116});  // third column of the second row: 4 December, no switch
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_EQ(picker->selected.back(), dayOf(2019, 12, 4));
}

TEST_F(MonthCalendarViewTest, ArrowsSwitchMonthsWithASlideAndASecondSwitchAskedWhileSlidingIsIgnored) {
    auto calendar = showCalendar();
    tapAt(*calendar, {300, 20});  // right arrow
    EXPECT_TRUE(calendar->isAnimating());
    ASSERT_TRUE(calendar->animationViewA() && calendar->animationViewB());
    ui::View* holder = calendar->animationViewA()->superview();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->clipsToBounds());
    EXPECT_EQ(holder->frame(), (ui::Rect{0, 60, 320, 231}));  // the taller of January and February
    // January's last row shows 1 February: the new grid comes in from one column short of the
    // old one's end, and the old one leaves with its last column where the new one's first ends.
    EXPECT_EQ(calendar->animationViewB()->layer().presentation().position.x, 320 - 44 + 160);
    EXPECT_EQ(calendar->animationViewB()->frame().x, 0);
    EXPECT_EQ(calendar->animationViewA()->frame().x, 44 - 320);
    const std::weak_ptr<ui::View> holderRef = holder->shared_from_this();

    calendar->showNextMonth();   // as a swipe or a picked day of another month asks
    EXPECT_EQ(DateConvenience::month(*calendar->currentMonth()), 2);
    advance(MonthCalendarView::kSwitchDuration + 0.01);
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_EQ(calendar->animationViewA(), nullptr);
    EXPECT_EQ(calendar->animationViewB(), nullptr);
    EXPECT_TRUE(holderRef.expired());

    tapAt(*calendar, {20, 20});  // left arrow, back to January
    advance(MonthCalendarView::kSwitchDuration + 0.01);
    EXPECT_EQ(DateConvenience::month(*calendar->currentMonth()), 1);
    tapAt(*calendar, {160, 20});  // between the arrows: nothing
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_EQ(picker->switches.size(), 3u);  // reset, February, January
}

// Clicking an arrow faster than the slide: every click counts, a click during a slide ending it
// where it would end; three years back takes 36 clicks, and nothing of the slides stays behind.
TEST_F(MonthCalendarViewTest, EveryArrowTapCountsAlsoDuringTheSlide) {
    auto calendar = showCalendar();
    for (int click = 0; click < 36; ++click) {
        tapAt(*calendar, {20, 20});   // left arrow; the tap itself takes 0.05 s
        advance(0.05);
        ASSERT_TRUE(calendar->isAnimating());
    }
    EXPECT_EQ(DateConvenience::year(*calendar->currentMonth()), 2017);
    EXPECT_EQ(DateConvenience::month(*calendar->currentMonth()), 1);
    EXPECT_EQ(picker->switches.size(), 1u + 36);   // the reset, then one a click
    EXPECT_EQ(calendar->subviews().size(), 2u);    // the month label and the one slide's holder
    advance(MonthCalendarView::kSwitchDuration);
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_EQ(calendar->animationViewA(), nullptr);
    EXPECT_EQ(calendar->subviews().size(), 1u);
    EXPECT_EQ(calendar->frame().height, calendar->calendarHeight());
}

TEST_F(MonthCalendarViewTest, ColumnsFollowTheScreenWidth) {
    struct Case { ui::Size screen; double cell; double text; };
    const Case cases[] = {
        {{320, 568}, 44, 44}, {{375, 667}, 53, 53}, {{414, 736}, 60, 58}, {{768, 1024}, 768 / 7.0, 768 / 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width);
        auto calendar = showCalendar(c.screen);
        const auto cells = calendar->dayCells();
        EXPECT_DOUBLE_EQ(cells[1].frame.x, std::trunc(c.cell));
        EXPECT_DOUBLE_EQ(cells[1].frame.width, c.cell);
        EXPECT_DOUBLE_EQ(cells[1].titleRect.width, c.text);
    }
}

// ---- pictures ------------------------------------------------------------------------

bool near(ui::Image::Rgba p, uint32_t rgb) {
    return std::abs(p.r - int(rgb >> 16)) < 4 && std::abs(p.g - int(rgb >> 8 & 0xff)) < 4 &&
           std::abs(p.b - int(rgb & 0xff)) < 4;
}

TEST_F(MonthCalendarViewTest, DrawsHeaderGridTodaySelectionAndStars) {
    auto calendar = showCalendar({414, 736});
    calendar->setNeededMarkDate({"2020-01-15", "2020-01-16"});
    calendar->setSelectedDate(dayOf(2020, 1, 20));
    const ui::ImagePtr shot = ui::snapshotView(*calendar, 2);
    ASSERT_TRUE(shot->writePng(testsupport::snapshotPath("month-calendar.png")));
    const auto at = [&](double x, double y) { return shot->rgbaAt(int(x * 2), int(y * 2)); };
    EXPECT_EQ(calendar->labelCurrentMonth().text(), "一月 2020");
    EXPECT_TRUE(near(at(200, 5), 0xffffff));    // header
    EXPECT_TRUE(near(at(24, 24), 0x000000));    // inside the left arrow
    EXPECT_TRUE(near(at(10, 70), 0xf3f3f3));    // grid background
    EXPECT_TRUE(near(at(60.25, 70), 0xcfd4d8));  // dark line of a 59-point line column
    EXPECT_TRUE(near(at(59.25, 70), 0xffffff));  // and its light twin
    EXPECT_TRUE(near(at(120 + 4, 60 + 4), 0x000000));  // today, 1 January (third column)
    EXPECT_TRUE(near(at(0 + 4, 60 + 3 * 46 + 4), 0x006dbc));  // 20 January, a Monday
    int stars = 0;
    for (const auto& v : calendar->subviews()) stars += v->tag() == MonthCalendarView::kStarTag;
    EXPECT_EQ(stars, 2);
    (void)ui::snapshotView(*calendar, 1);  // drawn again: the old stars go first
    stars = 0;
    for (const auto& v : calendar->subviews()) stars += v->tag() == MonthCalendarView::kStarTag;
    EXPECT_EQ(stars, 2);
    EXPECT_EQ(calendar->viewWithTag(MonthCalendarView::kStarTag)->frame(), (ui::Rect{120 + 30, 60 + 2 * 46, 15, 15}));
}

// ---- helpers -------------------------------------------------------------------------

TEST(DateConvenience, ComponentsMonthFactsOffsetsAndWeeks) {
    const foundation::Date d = dayOf(2012, 1, 31, 15);
    EXPECT_EQ(DateConvenience::year(d), 2012);
    EXPECT_EQ(DateConvenience::month(d), 1);
    EXPECT_EQ(DateConvenience::day(d), 31);
    EXPECT_EQ(DateConvenience::firstWeekDayInMonth(d), 7);  // 1 January 2012 was a Sunday
    EXPECT_EQ(DateConvenience::numDaysInMonth(DateConvenience::offsetMonth(d, 1)), 29);
    EXPECT_EQ(DateConvenience::offsetMonth(d, 1), dayOf(2012, 2, 29, 15));
    EXPECT_EQ(DateConvenience::offsetDay(d, 1), dayOf(2012, 2, 1, 15));
    EXPECT_EQ(DateConvenience::offsetHours(d, 9), dayOf(2012, 2, 1, 0));
    EXPECT_EQ(DateConvenience::dateStartOfDay(d), dayOf(2012, 1, 31));

    foundation::VirtualClock clock(foundation::WallTime(std::chrono::seconds(1578916800)));  // Mon 13 Jan 2020 12:00 UTC
    EXPECT_EQ(DateConvenience::dateStartOfWeek(clock), dayOf(2020, 1, 13));
    EXPECT_EQ(DateConvenience::dateEndOfWeek(clock), dayOf(2020, 1, 19));
}

TEST(MonthCalendarHelpers, DatesFromTextAndMarkedDays) {
    EXPECT_EQ(MonthCalendarView::dateFromString("2014-1-5"), dayOf(2014, 1, 5));
    EXPECT_EQ(MonthCalendarView::dateFromString("2014-01-05"), dayOf(2014, 1, 5));
    EXPECT_FALSE(MonthCalendarView::dateFromString("2014/01/05"));
    EXPECT_FALSE(MonthCalendarView::dateFromString(""));

    foundation::VirtualClock clock;
    foundation::MainLoop loop(clock);
    MonthCalendarView calendar;
    calendar.setNeededMarkDate({"2014-01-05", "2014-1-6"});
    EXPECT_TRUE(calendar.isMarkedDate(dayOf(2014, 1, 5, 18)));
    EXPECT_FALSE(calendar.isMarkedDate(dayOf(2014, 1, 6)));  // compared as text: "2014-01-06"
    calendar.markDates({dayOf(2014, 1, 5), dayOf(2014, 1, 6)});
    EXPECT_EQ(calendar.markedColors(), (std::vector<ui::Color>(2, ui::Color::clearColor())));
}

TEST(ArrayConvenience, MovesOneElement) {
    struct Case { size_t from, to; std::vector<int> want; };
    const Case cases[] = {
        {0, 6, {1, 2, 3, 4, 5, 6, 0}},  // Sunday to the end
        {2, 2, {0, 1, 2, 3, 4, 5, 6}},
        {5, 1, {0, 5, 1, 2, 3, 4, 6}},
        {1, 40, {0, 2, 3, 4, 5, 6, 1}},
        {9, 0, {0, 1, 2, 3, 4, 5, 6}},  // nothing there: unchanged
    };
    for (const Case& c : cases) {
        std::vector<int> v{0, 1, 2, 3, 4, 5, 6};
        moveObjectFromIndex(v, c.from, c.to);
        EXPECT_EQ(v, c.want) << c.from << " -> " << c.to;
    }
}

}  // namespace
}  // namespace shell
