// The box of the common failure alert: a title strip, a body and one message
// line; it shows at once and shrinks away by itself.
#pragma once

#include <string>

#include "ui/View.h"

namespace shell {

// Owned by the screen view it is added to. Main thread only.
class AnimationView : public ui::View {
public:
    static constexpr int kMessageLabelTag = 10;

    using ui::View::View;

    // Adds the message line and runs the appearing animation (to full scale,
    // 0.15 s; nothing shrinks it first, so it shows at full size at once).
    void load(const std::string& message);
    // Shrinks to 0.6 over 0.15 s, then takes itself out of its superview.
    void removeFailAnimation();
};

}  // namespace shell
