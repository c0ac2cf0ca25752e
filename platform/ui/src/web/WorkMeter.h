// A budget of work, taken from as the work is spent. Once a charge no longer fits, the meter is
// spent for good: every later charge is refused too, so what comes after is done the cheap way
// throughout rather than in patches.
#pragma once

#include <cstdint>

namespace ui::web {

class WorkMeter {
public:
    explicit WorkMeter(uint64_t budget) : budget_(budget) {}

    // Takes `units` from the budget; false (and nothing taken) once they do not fit.
    bool charge(uint64_t units) {
        if (spent_ || units > budget_ - used_) {
            spent_ = true;
            return false;
        }
        used_ += units;
        return true;
    }
    bool spent() const { return spent_; }
    uint64_t used() const { return used_; }
    // A full budget again, of `budget` units.
    void restart(uint64_t budget) {
        budget_ = budget;
        used_ = 0;
        spent_ = false;
    }

private:
    uint64_t budget_;
    uint64_t used_ = 0;
    bool spent_ = false;
};

}  // namespace ui::web
