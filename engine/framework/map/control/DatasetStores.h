// The disk stores of the traffic, satellite and vector-map datasets, closed and opened again
// through the map-data component's query objects; those and the heat map's committed once
// their batches are due.
#pragma once

namespace _tavin_framework {

class IVMapDataengineInterface;

// Closes each store the component holds (their changes committed): 1.
int CloseDatasetStores(IVMapDataengineInterface& engine);
// Opens each store again as it was opened: 1 when any was opened, 0 when none (or no store).
int ReopenDatasetStores(IVMapDataengineInterface& engine);
// Commits each store's batch (the heat map's too) that has waited its age, under the lock
// its dataset guards it with: 1 when any did.
int CommitDueDatasetStores(IVMapDataengineInterface& engine);

}  // namespace _tavin_framework
