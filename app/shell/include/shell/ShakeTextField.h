// The wobble that tells the user a field holds something invalid.
#pragma once

#include "ui/View.h"

namespace shell {

// The animation key of the wobble; a new shake replaces a running one.
inline constexpr const char* kShakeAnimationKey = "TextAnim";

// Moves the field's drawn position left and right by 5 points for 0.5 s
// (key frames at tenths of the duration) and back; its frame never changes.
void shake(ui::View& field);

}  // namespace shell
