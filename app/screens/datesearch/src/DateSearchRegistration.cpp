// The date search's place in the program: its factory for the router and its tour step.
#include "screens/datesearch/DateSearchRegistration.h"

#include <foundation/DateFormatter.h>

#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>

#include <cstdio>

#include "screens/datesearch/SearchViewController.h"

namespace screens::datesearch {
namespace {

// Stands in for the footprint map, which opens the date search and runs a search on the day.
class PickedCondition final : public shell::ChoseConditionProtocol {
public:
    void choseSearchCondition(const std::string& condition, int type) override {
        condition_ = condition;
        type_ = type;
    }
    std::string condition_;
    int type_ = 0;
};

// The centre of the day's cell in window coordinates, or none when the shown month lacks it.
std::optional<ui::Point> dayInWindow(const shell::MonthCalendarView& calendar, const std::string& day) {
    const foundation::DateFormatter format("yyyy-MM-dd");
    for (const shell::DayCell& cell : calendar.dayCells())
        if (cell.inShownMonth && format.format(cell.date) == day)
            return calendar.convertPointTo({cell.frame.x + cell.frame.width / 2, cell.frame.y + cell.frame.height / 2},
                                           nullptr);
    return std::nullopt;
}

// The calendar opens on today's month; the stand-in's footprints are dated 2014, so the step turns
// the calendar there (a jump to May, then a swipe back to April, which asks for 2014) and picks
// 20 April.
void pickAFootprintDay(shell::TourGuide& guide) {
    guide.returnHome();
    auto picked = std::make_shared<PickedCondition>();
    auto screen = shell::ScreenRouter::shared().makeScreen(shell::screen_names::kSearch);
    auto* search = dynamic_cast<SearchViewController*>(screen.get());
    if (!guide.expect(search != nullptr, "the date search is registered")) return;
    search->setDelegate(picked);
    guide.root().pushViewController(screen, true);
    guide.expectText("选择日期");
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
    guide.expect(guide.waitFor([&] { return calendar->isMarkedDate(*shell::MonthCalendarView::dateFromString("2014-04-20")); }),
                 "April 2014 shows its footprint days");
    guide.snapshot("date-search-april-2014");

    const std::optional<ui::Point> day = dayInWindow(*calendar, "2014-04-20");
    if (!guide.expect(day.has_value(), "20 April is in the grid")) return;
    guide.driver().tap(*day);
    guide.expect(guide.waitFor([&] {
                     return picked->condition_ == "2014-04-20" && picked->type_ == SearchViewController::kDateCondition;
                 }),
                 "the opener got 2014-04-20 as a date");
    std::printf("tour:   date search picked %s (type %d)\n", picked->condition_.c_str(), picked->type_);
    guide.expect(guide.root().topViewController() != screen.get(), "the date search closed");
}

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kSearch,
                          [](const shell::ScreenSetup&) { return std::make_shared<SearchViewController>(); });
}

void addTourSteps(shell::Tour& tour) { tour.addStep("date-search", 580, pickAFootprintDay); }

}  // namespace screens::datesearch
