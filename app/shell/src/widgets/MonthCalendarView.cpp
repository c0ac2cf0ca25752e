// Index: [state] creation, reset, size; [switch] selection and the sliding
// month switch; [touches] (a pick when a touch lifts where it came down); [drawing] header, grid lines, cells.
#include "shell/widgets/MonthCalendarView.h"

#include <foundation/ChineseCalendar.h>
#include <foundation/DateFormatter.h>
#include <foundation/GregorianCalendar.h>
#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/ColorExpanded.h"
#include "shell/ViewConvenience.h"
#include "shell/widgets/ArrayConvenience.h"
#include "shell/widgets/DateConvenience.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Gestures.h"
#include "ui/Screen.h"

namespace shell {
namespace {

// The first reset runs this long after construction. Until then currentMonth_ is empty, so numRows
// gives 0 and draw, pick, switchMonth and dayCells do nothing.
constexpr double kResetDelay = 0.1;
constexpr double kSlideOverlap = 3;  // when the old grid shows none of the month coming in
// Tap area of the left arrow. pick builds the matching right-arrow area 50 points in from the
// right edge.
const ui::Rect kLeftArrowArea{0, 0, 50, 40};

// Column widths for the main screen's width and what they are used for.
struct Columns {
    double cell;     // weekday names, cell x, boxes, hit testing
    double line;     // grid lines
    double text;     // day numbers, holidays, Chinese-calendar names
    double overlap;  // the slide animation
};

// Chosen by exact screen width. 320 gives 44 for every use and 375 gives 53. Over 500 each width
// is width / 7, so 768 gives about 109.7. Any other width, such as 414, gives 60, 59, 58 and 61.
Columns columnsForScreen() {
    const double width = ui::Screen::main().bounds().width;
    if (width == 320) return {44, 44, 44, 44};
    if (width == 375) return {53, 53, 53, 53};
    if (width > 500) return {width / 7, width / 7, width / 7, width / 7};
    return {60, 59, 58, 61};
}

double screenWidth() { return ui::Screen::main().bounds().width; }
bool isPad() { return ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad; }

const ui::Color kGridBackground = colorWithRGBHex(0xf3f3f3);
const ui::Color kDarkLine = colorWithRGBHex(0xcfd4d8);
const ui::Color kSelectedBox = colorWithRGBHex(0x006dbc);
const ui::Color kNeighbourGrey = colorWithRGBHex(0xaaaaaa);
const ui::Color kNeighbourDark = colorWithRGBHex(0x383838);

ui::Font boldFont(double size) { return ui::Font::named("HelveticaNeue-Bold", size); }

struct Holiday {
    int month;
    int day;
    const char* name;
};
// "植树节" stands on 1 November as the table has always had it.
constexpr Holiday kHolidays[] = {
    {1, 1, "元旦"},   {2, 14, "情人节"}, {3, 8, "妇女节"},  {5, 1, "劳动节"},  {6, 1, "儿童节"},
    {8, 1, "建军节"}, {9, 10, "教师节"}, {10, 1, "国庆节"}, {11, 1, "植树节"}, {11, 11, "光棍节"},
};

foundation::Date now() { return foundation::Date::now(foundation::RunLoop::current().clock()); }

// Year and month as one comparable number.
int monthOrdinal(foundation::Date date) { return DateConvenience::year(date) * 12 + DateConvenience::month(date); }

}  // namespace

// ---- [state] --------------------------------------------------------------------------

MonthCalendarView::MonthCalendarView() : ui::View(ui::Rect{0, 0, screenWidth(), 0}) {
    // Clipping keeps the grids sliding during a switch inside the view.
    setContentMode(ui::ContentMode::Top);
    setClipsToBounds(true);
    // Leaves 34 points at each side for the arrows; draw later sizes the label to its text and
    // centres it.
    labelCurrentMonth_ = std::make_shared<ui::Label>(ui::Rect{34, 0, screenWidth() - 68, 40});
    labelCurrentMonth_->setBackgroundColor(ui::Color::whiteColor());
    labelCurrentMonth_->setFont(boldFont(17));
    labelCurrentMonth_->setTextColor(kNeighbourDark);
    labelCurrentMonth_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(labelCurrentMonth_);
    // Cancelled by the destructor, so it never runs on a destroyed calendar.
    foundation::RunLoop::current().postDelayed(kResetDelay, [this] { reset(); }, this);
}

// Tasks posted with this view as the token are dropped, including a reset that has not run yet.
MonthCalendarView::~MonthCalendarView() { foundation::RunLoop::current().cancelDelayedTasks(this); }

// Any day of the month works as currentMonth_, since only its year and month are read. The
// delegate hears of the new height with animated false.
void MonthCalendarView::reset() {
    currentMonth_ = DateConvenience::dateStartOfDay(now());
    updateSize();
    setNeedsDisplay();
    labelCurrentMonth_->setFont(boldFont(17));
    if (auto d = delegate_.lock()) d->switchedToMonth(*this, DateConvenience::month(*currentMonth_), calendarHeight(), false);
}

int MonthCalendarView::numRows() const {
    if (!currentMonth_) return 0;
    // Cells before day 1 plus the days. Example: a month of 31 days whose first weekday is 6 gives
    // 36 cells, so ceil(36 / 7) = 6 rows. A month of 28 days starting on weekday 1 gives 4 rows.
    const int cells = DateConvenience::numDaysInMonth(*currentMonth_) + DateConvenience::firstWeekDayInMonth(*currentMonth_) - 1;
    return int(std::ceil(float(cells) / 7.0f));
}

// 61 points sit above and below the rows, on top of one kRowHeight per row.
float MonthCalendarView::calendarHeight() const { return float(numRows() * kRowHeight + 61); }

void MonthCalendarView::updateSize() {
    setFrameHeight(*this, calendarHeight());
    setNeedsDisplay();
}

void MonthCalendarView::markDates(std::vector<foundation::Date> dates) {
    // Each date is paired with a clear colour, so the two lists stay the same length.
    markedColors_.assign(dates.size(), ui::Color::clearColor());
    markedDates_ = std::move(dates);
    setNeedsDisplay();
}

// The colours are taken as given, matched to the dates by position.
void MonthCalendarView::markDates(std::vector<foundation::Date> dates, std::vector<ui::Color> colors) {
    markedDates_ = std::move(dates);
    markedColors_ = std::move(colors);
    setNeedsDisplay();
}

// Looks the day up as a yyyy-MM-dd string in neededMarkDate_, not in markedDates_, so the time of
// day plays no part.
bool MonthCalendarView::isMarkedDate(foundation::Date date) const {
    const std::string day = foundation::DateFormatter("yyyy-MM-dd").format(date);
    return std::find(neededMarkDate_.begin(), neededMarkDate_.end(), day) != neededMarkDate_.end();
}

// Read in the local time zone; an empty optional comes back when the text does not parse.
std::optional<foundation::Date> MonthCalendarView::dateFromString(const std::string& text) {
    return foundation::DateFormatter("yyyy-MM-dd", foundation::TimeZone::local(), "zh_CN").parse(text);
}

// Linear search of the fixed table; an empty string means no holiday, and dayCells then shows the
// day number.
std::string MonthCalendarView::getJieRi(int month, int day) {
    for (const Holiday& h : kHolidays)
        if (h.month == month && h.day == day) return h.name;
    return {};
}

std::string MonthCalendarView::getChineseMonthWithDate(std::optional<foundation::Date> date) {
    if (!date) return {};
    return foundation::ChineseCalendar().dayName(*date);
}

// Snapshots everything below the header. Shifting the drawing up by kHeaderHeight makes the image
// start at the grid's top edge. switchMonth uses it for the old and the new grid.
ui::ImagePtr MonthCalendarView::drawCurrentState() {
    const ui::Size size{screenWidth(), calendarHeight() - kHeaderHeight};
    return ui::Image::render(size, ui::Screen::main().scale(), false, [this](ui::Context& context) {
        context.translate(0, -kHeaderHeight);
        ui::drawViewHierarchy(*this, context);
    });
}

// ---- [switch] -------------------------------------------------------------------------

void MonthCalendarView::selectDate(int day) {
    // day counts from the shown month. pick also passes values below 1 or past the month's end for
    // the neighbour cells; when the calendar resolves them into another month, the comparison
    // below slides there.
    if (!currentMonth_) return;
    foundation::log::debug("date:", day);
    const foundation::GregorianCalendar calendar;
    const foundation::DateComponents shown = calendar.components(*currentMonth_);
    selectedDate_ = calendar.date(shown.year, shown.month, day);
    const int selected = monthOrdinal(*selectedDate_), current = monthOrdinal(*currentMonth_);
    // Switching leaves selectedDate_ set, so the new grid highlights it. The delegate hears of the
    // date only after the switch has started.
    if (selected < current)
        showPreviousMonth();
    else if (selected > current)
        showNextMonth();
    else
        setNeedsDisplay();
    if (auto d = delegate_.lock()) d->dateSelected(*this, *selectedDate_);
}

void MonthCalendarView::showNextMonth() { switchMonth(Direction::Next); }
void MonthCalendarView::showPreviousMonth() { switchMonth(Direction::Previous); }

// The old grid slides out and the new one in from the side, overlapping by
// one column when the old grid already shows days of the month coming in.
void MonthCalendarView::switchMonth(Direction direction) {
    // A second switch is ignored while one slides; pick calls finishSwitch first so arrow taps
    // still count.
    if (isAnimating_ || !currentMonth_) return;
    const bool forward = direction == Direction::Next;
    markedDates_.clear();
    isAnimating_ = true;
    (forward ? prepAnimationNextMonth_ : prepAnimationPreviousMonth_) = true;
    setNeedsDisplay();

    const int oldFirstWeekday = DateConvenience::firstWeekDayInMonth(*currentMonth_);
    // Forward: the old grid has trailing cells of the next month when f + n fits in the rows. For
    // f 6 and n 31 that is 37 ≤ 42, so yes; for f 1 and n 28 in 4 rows it is 29 > 28, so no.
    // Backward: leading cells exist whenever f > 1.
    const bool showsIncomingDays = forward ? oldFirstWeekday + DateConvenience::numDaysInMonth(*currentMonth_) <= numRows() * 7
                                           : oldFirstWeekday > 1;
    const double overlap = showsIncomingDays ? columnsForScreen().overlap : kSlideOverlap;
    // Kept from before the month changes, so the holder can cover the taller of the two grids.
    const float oldHeight = calendarHeight();
    const ui::ImagePtr oldGrid = drawCurrentState();

    // The direction's integer value is the number of months added.
    currentMonth_ = DateConvenience::offsetMonth(*currentMonth_, int(direction));
    // The delegate gets the new month's height before the slide starts, with animated true.
    if (auto d = delegate_.lock()) d->switchedToMonth(*this, DateConvenience::month(*currentMonth_), calendarHeight(), true);
    // Cleared so the new-grid snapshot draws its neighbour days normally.
    prepAnimationNextMonth_ = prepAnimationPreviousMonth_ = false;
    setNeedsDisplay();
    const ui::ImagePtr newGrid = drawCurrentState();

    const double width = screenWidth();
    // Placed below the header, which stays fixed. It is clipped and tall enough for either
    // snapshot, so neither is cut during the slide.
    auto holder = ui::View::make({0, kHeaderHeight, width, std::max(oldHeight, calendarHeight()) - kHeaderHeight});
    holder->setClipsToBounds(true);
    addSubview(holder);
    animationViewA_ = std::make_shared<ui::ImageView>(oldGrid);
    animationViewA_->setFrame({0, 0, oldGrid->size().width, oldGrid->size().height});
    animationViewB_ = std::make_shared<ui::ImageView>(newGrid);
    const ui::Rect a = animationViewA_->frame();
    const double bWidth = newGrid->size().width;
    // B starts beside A, covering `overlap` points of it. Example: a 375 grid with overlap 53
    // starts B at 322 going forward, or at -322 going back.
    const double bStart = forward ? a.x + a.width - overlap : a.x - bWidth + overlap;
    animationViewB_->setFrame({bStart, 0, bWidth, newGrid->size().height});
    holder->addSubview(animationViewA_);
    holder->addSubview(animationViewB_);

    std::weak_ptr<ui::View> weak = weak_from_this();
    std::weak_ptr<ui::View> weakHolder = holder;
    ui::View::animate(
        kSwitchDuration,
        [&] {
            updateSize();
            // Going forward, A ends with its right edge at `overlap`, so its last column lies
            // under B's first and the shared days stay in place while they slide.
            setFrameX(*animationViewA_, forward ? overlap - a.width : bWidth - overlap);
            setFrameX(*animationViewB_, 0);
        },
        [weak, weakHolder](bool) {
            auto self = std::static_pointer_cast<MonthCalendarView>(weak.lock());
            if (!self) return;
            if (self->animationViewA_) self->animationViewA_->removeFromSuperview();
            if (self->animationViewB_) self->animationViewB_->removeFromSuperview();
            self->animationViewA_.reset();
            self->animationViewB_.reset();
            self->isAnimating_ = false;
            if (auto h = weakHolder.lock()) h->removeFromSuperview();
        });
}

void MonthCalendarView::finishSwitch() {
    // With no switch running there is nothing to stop.
    if (!isAnimating_) return;
    // Held: the switch's completion, run as its animations go, lets go of the two grids.
    const std::shared_ptr<ui::View> slides[] = {animationViewA_, animationViewB_, shared_from_this()};
    for (const auto& view : slides)
        if (view) view->layer().removeAllAnimations();
}

// ---- [touches] ------------------------------------------------------------------------

void MonthCalendarView::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    touchStart_ = touches.front()->locationInView(this);
}

void MonthCalendarView::touchesMoved(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty() || !touchStart_) return;
    const ui::Point p = touches.front()->locationInView(this);
    // A touch that strays beyond the tap slop can no longer pick.
    if (std::hypot(p.x - touchStart_->x, p.y - touchStart_->y) > ui::TapGestureRecognizer::kTapSlop) touchStart_.reset();
}

void MonthCalendarView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    // The lift point gets the same slop check. exchange clears touchStart_, so one touch picks at
    // most once.
    touchesMoved(touches, event);
    if (const std::optional<ui::Point> start = std::exchange(touchStart_, std::nullopt)) pick(*start);
}

void MonthCalendarView::touchesCancelled(const ui::TouchSet&, const ui::Event&) { touchStart_.reset(); }

// A pick always drops the selection first. Below the header it selects a day; in the header it
// only acts on the arrow areas.
void MonthCalendarView::pick(ui::Point p) {
    if (!currentMonth_) return;
    selectedDate_.reset();
    if (p.y > kHeaderHeight) {
        const int column = int(std::floor(p.x / columnsForScreen().cell));
        const int row = int(std::floor((p.y - kHeaderHeight) / kRowHeight));
        // Cell index to day: column + 7 * row + 2 - f. With f 4, column 0 of row 0 gives -2, a day
        // of the previous month; column 3 gives day 1, matching dayCells' i - f + 2.
        selectDate(column + 7 * row + 2 - DateConvenience::firstWeekDayInMonth(*currentMonth_));
        return;
    }
    // Any tap in the header clears the marks, even outside the arrows.
    markedDates_.clear();
    markedColors_.clear();
    const double w = bounds().width;
    const bool previous = kLeftArrowArea.contains(p);
    if (!previous && !ui::Rect{w - 50, 0, 50, 40}.contains(p)) return;
    // Every tap on an arrow counts: one during a slide ends that slide where it would end.
    finishSwitch();
    if (previous)
        showPreviousMonth();
    else
        showNextMonth();
}

// ---- [drawing] ------------------------------------------------------------------------

void MonthCalendarView::draw(ui::Context& context, const ui::Rect& rect) {
    if (!currentMonth_) return;
    const int rows = numRows();
    labelCurrentMonth_->setText(foundation::DateFormatter("MMMM yyyy", foundation::TimeZone::local(), "zh_CN")
                                    .format(*currentMonth_));
    labelCurrentMonth_->sizeToFit();
    labelCurrentMonth_->setFont(boldFont(17));
    const double labelWidth = labelCurrentMonth_->frame().width;
    // Centred across the view's width, 10 points from the top.
    setFrameOrigin(*labelCurrentMonth_, {std::round(bounds().width / 2 - labelWidth / 2), 10});
    labelCurrentMonth_->setTextColor(ui::Color::blackColor());

    context.clearRect(rect);
    context.setFillColor(ui::Color::whiteColor());
    context.fillRect({0, 0, bounds().width, kHeaderHeight});
    // Stars are subviews added anew by each draw, so the old ones are removed by tag first.
    // Iterating a copy keeps the removals from changing the list being walked.
    const auto stars = subviews();
    for (const auto& star : stars)
        if (star->tag() == kStarTag) star->removeFromSuperview();

    // Order matters: the grid background covers the area below the header, then cells draw on top.
    drawHeader(context);
    drawGridLines(context, rows);
    for (const DayCell& cell : dayCells()) drawCell(context, cell);
}

// Two filled triangles inside the arrow tap areas, pointing left and right.
void MonthCalendarView::drawHeader(ui::Context& context) {
    const double w = bounds().width;
    context.setFillColor(ui::Color::blackColor());
    context.beginPath();
    context.moveTo({28, 18});
    context.lineTo({28, 30});
    context.lineTo({20, 24});
    context.closePath();
    context.fillPath();
    context.beginPath();
    context.moveTo({w - 28, 18});
    context.lineTo({w - 20, 24});
    context.lineTo({w - 28, 30});
    context.closePath();
    context.fillPath();

    std::vector<std::string> names = foundation::DateFormatter::shortWeekdaySymbols("zh_CN");
    moveObjectFromIndex(names, 0, 6);  // Monday first
    const double column = columnsForScreen().cell;
    for (size_t i = 0; i < names.size(); ++i)
        context.drawText(names[i], {double(i) * column, 40, column, 20}, ui::Font::named("HelveticaNeue", 12),
                         ui::Color::blackColor(), ui::TextAlignment::Center, 1, ui::LineBreakMode::Clip);
}

void MonthCalendarView::drawGridLines(ui::Context& context, int rows) {
    const double w = screenWidth(), line = columnsForScreen().line;
    const double gridBottom = kHeaderHeight + rows * kRowHeight + 1;
    // Antialiasing is off so 1-point lines land on whole pixels; it is turned back on afterwards.
    context.setShouldAntialias(false);
    context.setFillColor(kGridBackground);
    context.fillRect({0, kHeaderHeight, bounds().width, rows * kRowHeight + 1});

    // Each line is drawn twice, a light one a point off a dark one, for a raised look.
    for (const bool light : {true, false}) {
        const double shift = light ? 1 : 0;
        context.setLineWidth(1);
        context.setStrokeColor(light ? ui::Color::whiteColor() : kDarkLine);
        context.beginPath();
        context.moveTo({0, kHeaderHeight + shift});
        context.lineTo({w, kHeaderHeight + shift});
        for (int i = 1; i <= 6; ++i) {
            const double x = i * (line + 1) - shift;
            context.moveTo({x, kHeaderHeight});
            context.lineTo({x, gridBottom});
            // Only the lines between rows are horizontal; the vertical lines always run the full
            // grid.
            if (i > rows - 1) continue;
            const double y = kHeaderHeight + shift + kRowHeight * i;
            context.moveTo({0, y});
            context.lineTo({w, y});
        }
        // The bottom edge gets only the dark line.
        if (!light) {
            context.moveTo({0, gridBottom});
            context.lineTo({w, gridBottom});
        }
        context.strokePath();
    }
    context.setShouldAntialias(true);
}

// One cell per slot of numRows() * 7, with leading cells from the previous month and trailing ones
// from the next.
std::vector<DayCell> MonthCalendarView::dayCells() const {
    if (!currentMonth_) return {};
    const foundation::Date shown = *currentMonth_;
    const int year = DateConvenience::year(shown), month = DateConvenience::month(shown);
    const int f = DateConvenience::firstWeekDayInMonth(shown), n = DateConvenience::numDaysInMonth(shown);
    const int p = DateConvenience::numDaysInMonth(DateConvenience::offsetMonth(shown, -1));
    const Columns columns = columnsForScreen();
    const double screen = screenWidth();

    int selectedIndex = -1;
    bool prevDark = prepAnimationPreviousMonth_, nextDark = prepAnimationNextMonth_;
    if (selectedDate_) {
        const int selectedDay = DateConvenience::day(*selectedDate_);
        const int selected = monthOrdinal(*selectedDate_), current = monthOrdinal(shown);
        if (selected < current) {
            // Index of a selected day in the previous month. With f 4, a 30-day month and day 29:
            // 4 - 2 - 30 + 29 = 1. Cell 1 then shows 1 + 30 - 4 + 2 = 29.
            selectedIndex = f - 2 - DateConvenience::numDaysInMonth(*selectedDate_) + selectedDay;
            prevDark = true;
        } else if (selected > current) {
            // Next month with f 4, n 30 and day 2 gives 34; cell 34 shows 34 - 30 - 4 + 2 = 2.
            selectedIndex = f - 2 + n + selectedDay;
            prevDark = false;
            nextDark = true;
        } else {
            selectedIndex = f - 2 + selectedDay;
            prevDark = nextDark = false;
        }
    }
    const foundation::Date today = now();
    // -1 when today is not in the shown month, so no cell matches.
    const int todayIndex = monthOrdinal(today) == monthOrdinal(shown) ? f - 2 + DateConvenience::day(today) : -1;

    const foundation::GregorianCalendar calendar;
    std::vector<DayCell> cells;
    for (int i = 0; i < numRows() * 7; ++i) {
        DayCell cell;
        // Cell x is cut to whole points.
        const double x = std::trunc((i % 7) * columns.cell);
        const double top = kHeaderHeight + kRowHeight * (i / 7);
        cell.frame = {x, top, columns.cell, kRowHeight};
        int number = i - f + 2, cellMonth = month;
        cell.textColor = ui::Color::blackColor();
        if (i < f - 1) {
            number = i + p - f + 2;
            cellMonth = month - 1;
            cell.textColor = prevDark ? kNeighbourDark : kNeighbourGrey;
        } else if (i >= n + f - 1) {
            number = i - n - f + 2;
            cellMonth = month + 1;
            cell.textColor = nextDark ? kNeighbourDark : kNeighbourGrey;
        }
        cell.inShownMonth = cellMonth == month;
        // The selection wins over today. The box shift is only on 375-wide screens, or also over
        // 500 for today.
        if (i == selectedIndex) {
            cell.box = DayCell::Box::Selected;
            cell.frame.x += screen == 375 ? 2.8 : 0;
        } else if (i == todayIndex) {
            cell.box = DayCell::Box::Today;
            cell.frame.x += screen == 375 || screen > 500 ? 5 : 0;
        }
        // Both box kinds are dark, so their text turns white.
        if (cell.box != DayCell::Box::None) cell.textColor = ui::Color::whiteColor();
        cell.date = calendar.date(year, cellMonth, number);  // month 0 and 13 roll into the next years
        cell.chineseDayName = getChineseMonthWithDate(cell.date);
        cell.starred = isMarkedDate(cell.date);
        // Holiday names go only on days of the shown month; neighbour cells keep their numbers.
        const std::string holiday = cell.inShownMonth ? getJieRi(month, number) : std::string();
        cell.title = holiday.empty() ? std::to_string(number) : holiday;
        // Title and Chinese day name are stacked 10 and 27 points below the cell top, one text
        // column wide.
        cell.titleRect = {x + 2, top + 10, columns.text, 44};
        cell.chineseDayNameRect = {x + 2, top + 27, columns.text, 44};
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Box first, then the Chinese day name, an optional star and the title on top. Today's box is
// black, filled and stroked 2 points wide.
void MonthCalendarView::drawCell(ui::Context& context, const DayCell& cell) {
    if (cell.box == DayCell::Box::Selected) {
        context.setFillColor(kSelectedBox);
        context.fillRect(cell.frame);
    } else if (cell.box == DayCell::Box::Today) {
        context.setLineWidth(2);
        context.setFillColor(ui::Color::blackColor());
        context.setStrokeColor(ui::Color::blackColor());
        context.beginPath();
        context.addRect(cell.frame);
        context.fillAndStrokePath();
    }
    context.drawText(cell.chineseDayName, cell.chineseDayNameRect, boldFont(12), cell.textColor,
                     ui::TextAlignment::Center, 1, ui::LineBreakMode::Clip);
    if (cell.starred) {
        auto star = std::make_shared<ui::ImageView>(ui::Image::named("star_icon.png"));
        const double x = cell.titleRect.x - 2;  // the column's x, whatever box shift the cell has
        // The star sits 30 points into the column, 60 more on a pad, at the cell top, 15 points
        // square.
        star->setFrame({x + 30 + (isPad() ? 60 : 0), cell.frame.y, 15, 15});
        star->setTag(kStarTag);
        addSubview(star);
    }
    context.drawText(cell.title, cell.titleRect, boldFont(14), cell.textColor, ui::TextAlignment::Center, 1,
                     ui::LineBreakMode::Clip);
}

}  // namespace shell
