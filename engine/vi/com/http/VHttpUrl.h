// Resolving a reference (a redirect's Location) against the URL it came from.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// The absolute URL a reference names when read against base, the URL of the request that
// carried it: a reference with a scheme stands alone (its dot segments removed); "//host"
// takes base's scheme (its dot segments removed too); "/path" base's origin; any other path is read in base's folder
// ("../" climbs, never above the root); an empty path keeps base's path (and its query
// when the reference has none). The fragment is dropped: it never goes on the wire. A
// base without a scheme is taken as http.
CVString V_HttpResolveUrl(const CVString& base, const CVString& reference);

}  // namespace _tavin_vi
