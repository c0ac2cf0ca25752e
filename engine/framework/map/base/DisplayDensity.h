// The display density scale shared by every map control: screen points to engine pixels.
#pragma once

namespace _tavin_framework {

// fdpi / 330 above 180 dpi, else fdpi / 275; 1.0 until a control sets it. Status offsets
// are in points and are divided by it; the camera's world scale is multiplied by it.
// Set by the control's Init on the main thread, read by the render and data threads.
void SetDisplayDensityScale(float scale);
float GetDisplayDensityScale();

}  // namespace _tavin_framework
