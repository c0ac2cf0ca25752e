// Helpers shared by the engine base tests.
#pragma once

#include <string>

#include "vi/vos/VGlobalInit.h"
#include "vi/vos/vbase/VString.h"

namespace vitest {

// UTF-16 literal as the engine's unit pointer.
inline const unsigned short* W(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

inline std::u16string U16(const _tavin_vi::CVString& s) {
    const unsigned short* p = s.GetBuffer();
    return p ? std::u16string(reinterpret_cast<const char16_t*>(p), size_t(s.GetLength())) : std::u16string();
}

// The engine base started once for the whole test program, as the engine manager does.
inline bool EngineStarted() {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    return started;
}

}  // namespace vitest
