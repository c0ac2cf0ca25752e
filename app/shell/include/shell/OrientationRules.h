// The orientation answers of the application's own screens and containers:
// the video screen turns to landscape right, every other screen stays portrait.
#pragma once

#include "ui/ViewController.h"

namespace shell {

// Inherited by the video screen, so that the shell can tell it apart without
// depending on the screens that build on it.
class VideoViewControllerKind {
public:
    virtual ~VideoViewControllerKind() = default;
};

bool isVideoViewController(const ui::ViewController& controller);

// Landscape right for the video screen, portrait for any other.
unsigned supportedInterfaceOrientationsFor(const ui::ViewController& controller);
// Only the video screen turns.
bool shouldAutorotateFor(const ui::ViewController& controller);
// The video screen to any orientation, others to portrait only.
bool shouldAutorotateToInterfaceOrientationFor(const ui::ViewController& controller,
                                               ui::InterfaceOrientation orientation);

}  // namespace shell
