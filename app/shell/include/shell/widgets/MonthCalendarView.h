// A self-drawing month calendar used as a date picker: a header with the
// month and two arrows, weekday names from Monday, and a grid of 46-point day
// cells with Chinese-calendar day names, holidays, stars and today's and the
// selected day's boxes. Months change with a horizontal slide.
#pragma once

#include <foundation/Date.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace shell {

class MonthCalendarView;

// What one cell of the grid shows, in the calendar's coordinates.
struct DayCell {
    enum class Box { None, Selected, Today };
    ui::Rect frame;              // the cell: its column's x, 46 high
    foundation::Date date;       // 00:00 of its day
    bool inShownMonth = false;
    std::string title;           // the day number, or a holiday of the shown month
    std::string chineseDayName;  // "初一" .. "三十"
    ui::Color textColor;
    Box box = Box::None;
    bool starred = false;
    ui::Rect titleRect;          // where the title is drawn, centred
    ui::Rect chineseDayNameRect;
};

class MonthCalendarViewDelegate {
public:
    virtual ~MonthCalendarViewDelegate() = default;
    // The month shown now (1-12) and the height the calendar takes for it.
    virtual void switchedToMonth(MonthCalendarView& calendar, int month, float targetHeight, bool animated) = 0;
    virtual void dateSelected(MonthCalendarView& calendar, foundation::Date date) = 0;
};

// Made with std::make_shared. Its first real state comes from reset(), which
// it schedules 0.1 s after being made; until then it shows no month and is
// 0 high. The delegate is not owned. Main thread only.
class MonthCalendarView : public ui::View {
public:
    static constexpr double kHeaderHeight = 60;
    static constexpr double kRowHeight = 46;
    static constexpr int kStarTag = 10;
    static constexpr double kSwitchDuration = 0.25;

    MonthCalendarView();
    ~MonthCalendarView() override;

    // Shows today's month, sizes the view and tells the delegate (not animated).
    void reset();
    int numRows() const;
    // numRows() x 46 + 61.
    float calendarHeight() const;
    void setCalendarHeight(float height) { calendarHeightField_ = height; }
    void updateSize();
    // Slide to the next or previous month; ignored while a slide runs (a tap on an arrow ends
    // that slide first, so every tap counts).
    void showNextMonth();
    void showPreviousMonth();
    // Selects that day of the shown month; numbers outside it fall into the
    // neighbouring months, which are then shown.
    void selectDate(int day);
    // Kept for the owner; they change nothing that is drawn.
    void markDates(std::vector<foundation::Date> dates);
    void markDates(std::vector<foundation::Date> dates, std::vector<ui::Color> colors);
    // True when the date, as "yyyy-MM-dd", is one of neededMarkDate.
    bool isMarkedDate(foundation::Date date) const;
    // The grid without the header, as drawn now.
    ui::ImagePtr drawCurrentState();
    // The cells of the grid, row by row, as the next drawing shows them.
    std::vector<DayCell> dayCells() const;

    // "yyyy-MM-dd" (one-digit month and day accepted); none when it does not parse.
    static std::optional<foundation::Date> dateFromString(const std::string& text);
    // The holiday of a Gregorian month and day, or "".
    static std::string getJieRi(int month, int day);
    // "初一" .. "三十" for the date's day in the Chinese calendar; "" for none.
    static std::string getChineseMonthWithDate(std::optional<foundation::Date> date);

    void setDelegate(const std::shared_ptr<MonthCalendarViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<MonthCalendarViewDelegate> delegate() const { return delegate_.lock(); }
    const std::optional<foundation::Date>& currentMonth() const { return currentMonth_; }
    void setCurrentMonth(std::optional<foundation::Date> month) { currentMonth_ = month; }
    const std::optional<foundation::Date>& selectedDate() const { return selectedDate_; }
    void setSelectedDate(std::optional<foundation::Date> date) { selectedDate_ = date; }
    // Days to star, as "yyyy-MM-dd".
    const std::vector<std::string>& neededMarkDate() const { return neededMarkDate_; }
    void setNeededMarkDate(std::vector<std::string> days) { neededMarkDate_ = std::move(days); setNeedsDisplay(); }
    const std::vector<foundation::Date>& markedDates() const { return markedDates_; }
    const std::vector<ui::Color>& markedColors() const { return markedColors_; }
    bool isAnimating() const { return isAnimating_; }
    ui::Label& labelCurrentMonth() { return *labelCurrentMonth_; }
    const std::shared_ptr<ui::ImageView>& animationViewA() const { return animationViewA_; }
    const std::shared_ptr<ui::ImageView>& animationViewB() const { return animationViewB_; }

    void draw(ui::Context& context, const ui::Rect& rect) override;
    // A touch picks what is under it when it lifts where it came down; one that wandered (a swipe
    // the screen turns into a month switch) picks nothing.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    void pick(ui::Point p);
    enum class Direction { Previous = -1, Next = 1 };
    void switchMonth(Direction direction);
    // Ends a slide under way at once, in its final state.
    void finishSwitch();
    void drawHeader(ui::Context& context);
    void drawGridLines(ui::Context& context, int rows);
    void drawCell(ui::Context& context, const DayCell& cell);

    std::weak_ptr<MonthCalendarViewDelegate> delegate_;
    std::optional<foundation::Date> currentMonth_;
    std::shared_ptr<ui::Label> labelCurrentMonth_;
    bool isAnimating_ = false;
    std::optional<ui::Point> touchStart_;   // while a touch that may still pick is down
    bool prepAnimationPreviousMonth_ = false;
    bool prepAnimationNextMonth_ = false;
    std::shared_ptr<ui::ImageView> animationViewA_;
    std::shared_ptr<ui::ImageView> animationViewB_;
    std::vector<foundation::Date> markedDates_;
    std::vector<ui::Color> markedColors_;
    std::vector<std::string> neededMarkDate_;
    float calendarHeightField_ = 0;
    std::optional<foundation::Date> selectedDate_;
};

}  // namespace shell
