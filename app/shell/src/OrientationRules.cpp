/*
 * Decides rotation for any view controller with one test: a controller whose dynamic type is a
 * VideoViewControllerKind may turn to landscape right and autorotate, and every other controller
 * is held to portrait.
 */
#include "shell/OrientationRules.h"

namespace shell {

bool isVideoViewController(const ui::ViewController& controller) {
    return dynamic_cast<const VideoViewControllerKind*>(&controller) != nullptr;
}

unsigned supportedInterfaceOrientationsFor(const ui::ViewController& controller) {
    return isVideoViewController(controller) ? ui::InterfaceOrientationMaskLandscapeRight
                                             : ui::InterfaceOrientationMaskPortrait;
}

bool shouldAutorotateFor(const ui::ViewController& controller) { return isVideoViewController(controller); }

bool shouldAutorotateToInterfaceOrientationFor(const ui::ViewController& controller,
                                               ui::InterfaceOrientation orientation) {
    // A video screen accepts any orientation it is asked about; any other screen accepts only
    // Portrait, so it answers false for LandscapeLeft.
    return isVideoViewController(controller) || orientation == ui::InterfaceOrientation::Portrait;
}

}  // namespace shell
