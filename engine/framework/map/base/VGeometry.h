// The plane and screen value types the layers and the map status use: engine/vi's, named in
// the framework's namespace as well.
#pragma once

#include "vi/vos/VGeometry.h"
#include "vi/vos/VSize.h"

namespace _tavin_framework {

using _tavin_vi::CVPoint;
using _tavin_vi::CVRect;
using _tavin_vi::CVSize;
using _tavin_vi::tagQuadrangle;

}  // namespace _tavin_framework
