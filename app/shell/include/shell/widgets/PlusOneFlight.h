// The praise button's "+1": a small green label that grows as it rises from just under the
// navigation bar, then fades out and leaves.
#pragma once

#include "ui/View.h"

namespace shell {

// Adds the label (tagged `tag`) to `container` at `x`, ten points under the navigation bar, 35 x 25
// in bold 12 points; over two seconds it grows to 55 x 55 in bold 30 points while rising to y 40,
// then fades out over 0.9 s and removes itself. The screen stays touchable while it flies.
void flyPlusOne(ui::View& container, double x, int tag);

}  // namespace shell
