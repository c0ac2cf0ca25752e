// Helpers shared by the map engine tests.
#pragma once

#include "vi/vos/VGlobalInit.h"

namespace maptest {

// The engine base started once for the whole test program (code pages for CVString).
inline bool EngineStarted() {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    return started;
}

}  // namespace maptest
