/*
 * Shows a month calendar whose marked days come from the date service, one year per call.
 * viewDidLoad lays out a grey strip twice the screen's width, with the calendar page inside it,
 * and asks for the current year. The first reply builds the calendar and its swipe recognizers;
 * later replies only hand it the grown list of dates. switchedToMonth asks for each year that is
 * neither answered nor in flight, tracked by askedYear_ and answeredYears_. A tapped day goes to
 * the delegate as a "yyyy-MM-dd" condition, and btnBack then cancels any call in flight and pops
 * the screen.
 */
#include "screens/datesearch/SearchViewController.h"

#include <foundation/DateFormatter.h>

#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>

#include <shell/HeaderControls.h>
#include <shell/ViewConvenience.h>
#include <shell/widgets/DateConvenience.h>

#include <algorithm>

#include <ui/Gestures.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

namespace screens::datesearch {
namespace {

// The lowest part of the screen that the calendar page leaves plain grey.
constexpr double kBottomMargin = 53;

// Read through the CommUtils clock, so the year asked for at load and the month that gets the two
// extra marks follow whatever clock is set there.
foundation::Date today() { return foundation::Date::now(net::CommUtils::clock()); }

net::ResourceOctimeService& datesService() { return net::ResourceOctimeService::sharedResourceOctimeService(); }

}  // namespace

SearchViewController::SearchViewController() = default;

// Cancels any call registered for this object, so the service has nothing left to deliver to it
// after destruction.
SearchViewController::~SearchViewController() { datesService().cancelRequest(this); }

shell::MonthCalendarView* SearchViewController::calendar() {
    // Returns null before the view exists rather than forcing it to load; the tag lookup is also
    // null until the first reply has built the calendar.
    if (!isViewLoaded()) return nullptr;
    return dynamic_cast<shell::MonthCalendarView*>(view().viewWithTag(kCalendarTag));
}

// ---- life cycle ---------------------------------------------------------------------------------

void SearchViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self<SearchViewController>();
    const double w = ui::Screen::main().bounds().width;
    const double H = view().bounds().height;
    const double N = net::CommUtils::navHeight();

    view().setBackgroundColor(shell::screenGrey());
    // Carries kPageStripTag so that btnBack can find it and move it back to x = 0.
    auto strip = ui::View::make({0, 0, 2 * w, H});
    strip->setTag(kPageStripTag);
    strip->setBackgroundColor(shell::screenGrey());
    view().addSubview(strip);
    // The page starts under the navigation bar, at y = N, and is kBottomMargin shorter than the
    // view.
    secondView_ = ui::View::make({0, N, w, H - kBottomMargin});
    strip->addSubview(secondView_);

    shell::addHeaderBar(view(), w);
    shell::addHeaderTitle(view(), w, {50, shell::headerTop(20, 0), w - 50, 44}, "选择日期", 20);
    auto back = shell::calling(self, &SearchViewController::btnBack);
    shell::addImageButton(view(), {10, shell::headerTop(32, 12), 19, 19}, "后退_图标", back);
    // A transparent 64-point-wide button over the left of the header also calls btnBack, so a tap
    // near the back icon closes the screen too.
    shell::addClearButton(view(), {0, 0, 64, N}, back);

    // The only request made at load; every other year is asked for from switchedToMonth.
    requestDatesOfYear(shell::DateConvenience::year(today()));
}

// ---- the call and its replies -------------------------------------------------------------------

void SearchViewController::requestDatesOfYear(int year) {
    // Set before sending, so a month change during the call sees this year as in flight and does
    // not ask for it again.
    askedYear_ = year;
    datesService().requestResourceOctime(
        &SearchViewController::requestFinish, self<SearchViewController>(),
        foundation::Value::dictionary({{"columns", "4"}, {"year", std::to_string(year)}}));
}

// The status is not read: any reply builds the calendar, with the dates it gives, if any.
void SearchViewController::requestFinish(const foundation::Value& reply) {
    // Moves the year from in flight to answered; when no year is in flight, nothing is recorded.
    if (askedYear_) answeredYears_.insert(*askedYear_);
    askedYear_.reset();
    // Entries that are not strings are skipped, and so is any date already in the list, so the
    // list grows across years without repeats; a reply with no "etimes" adds nothing.
    for (const foundation::Value& date : reply["etimes"].items())
        if (date.isString() && std::find(markedDate_.begin(), markedDate_.end(), date.stringView()) == markedDate_.end())
            markedDate_.push_back(date.string());
    // When the calendar already exists it gets the whole list again, not just this reply's dates.
    if (shell::MonthCalendarView* shown = calendar()) {
        shown->setNeededMarkDate(markedDate_);
        return;
    }
    buildCalendar();
}

void SearchViewController::buildCalendar() {
    auto calendar = std::make_shared<shell::MonthCalendarView>();
    calendar->setNeededMarkDate(markedDate_);
    calendar->setDelegate(self<SearchViewController>());
    calendar->setTag(kCalendarTag);
    secondView_->addSubview(calendar);

    // Captured weakly so that the recognizers, which the view holds, do not keep the screen alive.
    std::weak_ptr<SearchViewController> weak = self<SearchViewController>();
    auto left = std::make_shared<ui::SwipeGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->leftSwipeAction();
    });
    left->setDirection(ui::SwipeDirectionLeft);
    view().addGestureRecognizer(left);
    auto right = std::make_shared<ui::SwipeGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->rightSwipeAction();
    });
    right->setDirection(ui::SwipeDirectionRight);
    view().addGestureRecognizer(right);
}

// The common notice; the calendar page stays as it was (empty when the first call failed).
void SearchViewController::requestFail() {
    // Clearing the in-flight year lets a later turn to a month of that year ask again, because the
    // year was never added to answeredYears_.
    askedYear_.reset();
    BaseViewController::requestFail();
}

// ---- the calendar -------------------------------------------------------------------------------

void SearchViewController::leftSwipeAction() {
    if (shell::MonthCalendarView* shown = calendar()) shown->showNextMonth();
}

void SearchViewController::rightSwipeAction() {
    if (shell::MonthCalendarView* shown = calendar()) shown->showPreviousMonth();
}

// In a month numbered like today's, days 1 and 5 go to the calendar's marked list (which the
// calendar keeps but does not draw). A month of a year not asked for yet asks for that year.
void SearchViewController::switchedToMonth(shell::MonthCalendarView& calendar, int month, float, bool) {
    if (!calendar.currentMonth()) return;
    const foundation::Date shown = shell::DateConvenience::dateStartOfDay(*calendar.currentMonth());
    // Only the month number is compared, so every year's copy of today's month gets the marks. If
    // the shown date is the 17th, the offset is 1 - 17 = -16, which gives day 1, and day 1 + 4
    // gives day 5.
    if (month == shell::DateConvenience::month(today())) {
        const foundation::Date first = shell::DateConvenience::offsetDay(shown, 1 - shell::DateConvenience::day(shown));
        calendar.markDates({first, shell::DateConvenience::offsetDay(first, 4)});
    }
    const int year = shell::DateConvenience::year(shown);
    // Turning from May 2014 to April 2014 asks for 2014 once; turning back to May asks for
    // nothing.
    if (!answeredYears_.contains(year) && askedYear_ != year) requestDatesOfYear(year);
}

void SearchViewController::dateSelected(shell::MonthCalendarView&, foundation::Date date) {
    const std::string day = foundation::DateFormatter("yyyy-MM-dd").format(date);
    // If the delegate is gone, the day goes nowhere, but the screen still closes.
    if (auto delegate = delegate_.lock()) delegate->choseSearchCondition(day, kDateCondition);
    btnBack();
}

void SearchViewController::btnBack() {
    // The in-flight year is cleared along with the call, and popping happens only when the screen
    // sits in a navigation controller.
    datesService().cancelRequest(this);   // a reply after closing changes nothing
    askedYear_.reset();
    if (ui::View* strip = view().viewWithTag(kPageStripTag)) shell::setFrameX(*strip, 0);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace screens::datesearch
