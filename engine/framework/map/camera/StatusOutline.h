// The ground a map status shows, outlined as its frame outlines it: the plane points under
// the window's lower-left, upper-left, lower-right and upper-right corners, the upper two
// taken below the sky band of a view tilted past 45 degrees. No GL.
#pragma once

#include "framework/map/camera/MapCameraMath.h"
#include "framework/map/status/MapStatus.h"

namespace _tavin_framework {

// The height in pixels of the sky band over a view tilted past 45 degrees; 0 otherwise.
unsigned SkyBandHeight(float overlook, int windowHeight);

// With a camera already set up for status (the frame's render camera).
tagQuadrangle GroundOutline(const CMapCameraMath& camera, const CMapStatus& status);
// With a camera of its own, set up for status as a frame sets up its render camera (status
// as the control keeps it: centre offsets in pixels before the display density).
tagQuadrangle GroundOutline(const CMapStatus& status);

}  // namespace _tavin_framework
