// Which write of a fault loop fails: the Nth, once or from then on.
#pragma once

struct FaultPlan {
    int failWriteNumber = 0;   // 1 = the first write fails; 0 = none
    bool keepFailing = false;  // every later write fails too
    int writes = 0;
    bool fired = false;

    // Counts one write and tells whether it is to fail.
    bool failNow() {
        ++writes;
        if (failWriteNumber == 0 || writes < failWriteNumber) return false;
        if (writes > failWriteNumber && !keepFailing) return false;
        fired = true;
        return true;
    }
};
