// The disk stores of the traffic, satellite and vector-map datasets, closed and opened again
// through the map-data component's query objects.
#pragma once

namespace _tavin_framework {

class IVMapDataengineInterface;

// Closes each store the component holds (their changes committed): 1.
int CloseDatasetStores(IVMapDataengineInterface& engine);
// Opens each store again as it was opened: 1 when any was opened, 0 when none (or no store).
int ReopenDatasetStores(IVMapDataengineInterface& engine);

}  // namespace _tavin_framework
