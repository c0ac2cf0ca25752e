// Hands the engine what the phone's platform would report to it: folders, screen, system,
// the device's client parameters, the map servers, and the way onto the main thread.
#pragma once

namespace sdk {

// Main thread, before the engine manager starts its components; again after the settings
// (QXSDKHost) or the home folder changed. The client identifier is made here on the first
// run. Engine messages go to the main loop from now on (queued, also from the main thread).
void QXInstallEngineHost();

}  // namespace sdk
