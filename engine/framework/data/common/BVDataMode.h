// The engine-wide data mode: 1 low resolution (the initial mode), 2 high resolution. Set by
// the query component's Init; read by the request composer and the point-label reader.
#pragma once

namespace _tavin_framework {

int BVGetDataMode();
void BVSetDataMode(int mode);

}  // namespace _tavin_framework
