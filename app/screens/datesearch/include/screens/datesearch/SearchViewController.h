// The date search of the footprint map: a month calendar with the days that have footprints
// marked; the day the user taps goes back to the opener as a "yyyy-MM-dd" condition.
#pragma once

#include <foundation/Value.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <shell/BaseViewController.h>
#include <shell/ChoseConditionProtocol.h>
#include <shell/widgets/MonthCalendarView.h>

namespace screens::datesearch {

// Pushed by the footprint map, which then makes itself the delegate (held weakly). Main thread
// only. The dates come from the content server a year at a time: the year shown when the screen
// opens, and each other year the calendar is turned to. Closing cancels the call in flight, so a
// late reply changes nothing.
class SearchViewController : public shell::BaseViewController,
                             public shell::ConditionPicker,
                             public shell::MonthCalendarViewDelegate {
public:
    static constexpr int kPageStripTag = 19539546;
    static constexpr int kCalendarTag = 6097523;
    // The kind of condition this screen picks: a date.
    static constexpr int kDateCondition = 2;

    SearchViewController();
    ~SearchViewController() override;

    void setDelegate(std::weak_ptr<shell::ChoseConditionProtocol> delegate) override { delegate_ = std::move(delegate); }

    void viewDidLoad() override;

    void requestFinish(const foundation::Value& reply);
    void requestFail() override;
    void leftSwipeAction();
    void rightSwipeAction();
    void btnBack();

    void switchedToMonth(shell::MonthCalendarView& calendar, int month, float targetHeight, bool animated) override;
    void dateSelected(shell::MonthCalendarView& calendar, foundation::Date date) override;

    // The dates marked so far, as "yyyy-MM-dd".
    const std::vector<std::string>& markedDate() const { return markedDate_; }
    // The calendar page, empty until the first reply.
    ui::View* secondView() const { return secondView_.get(); }
    shell::MonthCalendarView* calendar();

private:
    void requestDatesOfYear(int year);
    void buildCalendar();

    std::weak_ptr<shell::ChoseConditionProtocol> delegate_;
    std::shared_ptr<ui::View> secondView_;
    std::vector<std::string> markedDate_;
    std::optional<int> askedYear_;      // the year of the call in flight
    std::set<int> answeredYears_;
};

}  // namespace screens::datesearch
