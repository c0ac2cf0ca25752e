// The date search's place in the program: its factory for the router and its tour step.
#include "screens/datesearch/DateSearchRegistration.h"

#include <foundation/DateFormatter.h>

#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>

#include <optional>

#include "screens/datesearch/SearchViewController.h"

namespace screens::datesearch {
namespace {

// The centre of the day's cell in window coordinates, or none when the shown month lacks it.
std::optional<ui::Point> dayInWindow(const shell::MonthCalendarView& calendar, const std::string& day) {
    const foundation::DateFormatter format("yyyy-MM-dd");
    for (const shell::DayCell& cell : calendar.dayCells())
        if (cell.inShownMonth && format.format(cell.date) == day)
            return calendar.convertPointTo({cell.frame.x + cell.frame.width / 2, cell.frame.y + cell.frame.height / 2},
                                           nullptr);
    return std::nullopt;
}

// The footprint map's date icon opens the date search; the calendar opens on today's month, and the
// stand-in's footprints are dated 2014, so the step turns the calendar there (a jump to May, then a
// swipe back to April, which asks for 2014) and picks 20 April, which the map then searches for.
void pickAFootprintDay(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapText("足迹地图");
    guide.tapIcon("three_dimensional_date_select_icon");
    guide.expectText("选择日期");
    auto* search = dynamic_cast<SearchViewController*>(guide.root().topViewController());
    if (!guide.expect(search != nullptr, "the footprint map's date icon opened the date search")) return;
    guide.expectTag(SearchViewController::kCalendarTag);
    shell::MonthCalendarView* calendar = nullptr;
    if (!guide.expect(guide.waitFor([&] {
                          calendar = search->calendar();
                          return calendar && calendar->currentMonth();
                      }),
                      "the calendar shows a month"))
        return;

    calendar->setCurrentMonth(shell::MonthCalendarView::dateFromString("2014-05-01"));
    guide.driver().drag({60, 500}, {260, 500}, 0.2, 8);   // a swipe right on the page below the grid
    guide.expect(guide.waitFor([&] {
                     return !calendar->isAnimating() &&
                            calendar->isMarkedDate(*shell::MonthCalendarView::dateFromString("2014-04-20"));
                 }),
                 "April 2014 shows its footprint days");
    guide.snapshot("date-search-april-2014");

    const std::optional<ui::Point> day = dayInWindow(*calendar, "2014-04-20");
    if (!guide.expect(day.has_value(), "20 April is in the grid")) return;
    if (!guide.tapWhenReachable(*calendar, *day, "20 April")) return;
    guide.expect(guide.waitFor([&] { return guide.root().topViewController() != search; }), "the date search closed");
    guide.expectQuietNetwork();   // the map's search for the day
    guide.expectNoText("加载中");   // and its loading indicator gone
    guide.advance(shell::kMapSettleSeconds);   // the map goes to the day's place and draws it
}

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kSearch,
                          [](const shell::ScreenSetup&) { return std::make_shared<SearchViewController>(); });
}

void addTourSteps(shell::Tour& tour) { tour.addStep("date-search", 580, pickAFootprintDay); }

}  // namespace screens::datesearch
