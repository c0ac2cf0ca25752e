// The offline traffic city list (offlinetraffic.cfg). The store only holds it; the list
// itself is not built yet and stays empty.
#pragma once

namespace _tavin_framework {

class CBVDCTraffic {};

}  // namespace _tavin_framework
