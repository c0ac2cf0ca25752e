// The transparent strip along the top of the video player.
#pragma once

#include "ui/View.h"

namespace screens::video {

// A clear view with no content. Main thread only.
class TopToolBar : public ui::View {
public:
    explicit TopToolBar(const ui::Rect& frame);
};

}  // namespace screens::video
