// A timer on the process's processor time, as a page's layout is held to its share of it
// (LayoutBudget.h): when it fires, the handler given runs, in a signal handler, and ends the
// process (the layout process's ends it with kLayoutOutOfTime; the fuzz target's reports the page).
#pragma once

#include <signal.h>
#include <time.h>

#include <cmath>

namespace ui::web {

class LayoutDeadline {
public:
    explicit LayoutDeadline(void (*outOfTime)(int)) {
        struct sigaction action {};
        action.sa_handler = outOfTime;
        sigaction(SIGXCPU, &action, nullptr);
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGXCPU;
        armed_ = timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer_) == 0;
    }
    ~LayoutDeadline() {
        if (armed_) timer_delete(timer_);
    }
    LayoutDeadline(const LayoutDeadline&) = delete;
    LayoutDeadline& operator=(const LayoutDeadline&) = delete;

    // From now: `seconds` of processor time, or none (0).
    void set(double seconds) {
        if (!armed_) return;
        itimerspec due{};
        due.it_value.tv_sec = time_t(seconds);
        due.it_value.tv_nsec = long((seconds - std::floor(seconds)) * 1e9);
        timer_settime(timer_, 0, &due, nullptr);
    }

private:
    timer_t timer_{};
    bool armed_ = false;
};

}  // namespace ui::web
